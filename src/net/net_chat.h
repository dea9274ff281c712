#pragma once
// Chat between the players of a network game: the lobby's chat line and message list, the in-game
// send-message window, the prepared messages of Save\NetMessages.txt and the codes a text may
// carry ("+1" a prepared message, "+A" a fixed phrase, "+T" to the team), and the display of a
// text the host relayed. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TContainer;
class TEditBox;
class TListBox;

constexpr const char* NET_MESSAGES_PATH = "Save\\NetMessages.txt";
constexpr unsigned NET_PREPARED_MESSAGES = 10;
// The keys that send a line: Enter to all, Ctrl+Enter (a line feed) to the team.
constexpr std::uint8_t CHAT_TO_ALL = 13;
constexpr std::uint8_t CHAT_TO_TEAM = 10;
// The lobby's chat line and the send window's line.
constexpr std::size_t LOBBY_CHAT_CHARS = 63;
constexpr std::size_t SEND_WINDOW_CHARS = 80;
// A received text is expanded up to this many characters.
constexpr std::size_t CHAT_EXPANDED_MAX = 1000;
// The lobby's message list keeps this many lines; the oldest give way.
constexpr std::int16_t LOBBY_CHAT_KEPT_LINES = 100;

// Prepared message n of a NetMessages.txt image: UTF-16LE after the bytes FF FE, one message a
// line. False, with an empty text, for n outside 0..9, a file without FF FE or an empty line.
bool ParseNetMessage(std::span<const std::uint8_t> file, unsigned n, std::u16string& text);
// The same from Save\NetMessages.txt.
bool GetNetMessage(unsigned n, std::u16string& text);

// Expands the codes of a chat text into at most max - 1 characters: 1 when the text asked to go
// to the team. A text of max characters or more gives an empty result (logged).
int GetShowChatModeAndMakeTrueString(std::u16string_view text, std::u16string& out, std::size_t max);

// Whether a team text from the player in game slot `sender` is shown at this machine, whose player
// is in slot `local`: always to its sender; from a sender without a team to everybody, as the
// host relays it; otherwise to the players of the sender's team alone, while both are in the game.
bool ShowTeamChatHere(std::uint8_t senderTeam, std::uint8_t localTeam, bool sameSlot, bool bothAlive);

// Sends a chat line to the host (type 16). False when nothing was sent.
bool SendChatText(std::uint8_t mode, const std::u16string& text);

// The lobby's chat line and message list, added to the window; the line takes the focus.
void CreateLobbyChat(TContainer* window);
// The lobby's message list; null while the lobby is not shown.
TListBox* LobbyChatList();
// Appends a line to the lobby's message list (the oldest going beyond the kept lines) and scrolls
// to it; nothing while the lobby is not shown.
void AddLobbyChatLine(const std::u16string& line);
// Forgets the lobby's chat controls (their window is closing).
void ForgetLobbyChat();
// The chat lines' key callback.
void OnChatKey(TEditBox* box, std::uint32_t key);
// Opens or closes the in-game send-message window.
void ToggleSendMessageWindow();
void CloseSendMessageWindow();
bool SendMessageWindowOpen();
// A text the host relayed: the client's block (u16 the sender's place in the list, the text).
void ShowChatMessage(const std::vector<std::uint8_t>& block);
// A test's view of the chat: called with every line this machine shows, in the lobby's list or
// over the game, as it shows it; none by default. Set once at start-up.
void SetChatShownHook(void (*hook)(const std::u16string& line));
