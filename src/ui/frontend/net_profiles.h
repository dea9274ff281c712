#pragma once
// The player profiles of save//splayers.dat: a name, how to connect, a host address and a port.
// The single-player profile screen edits the names; the network connection screen edits all of
// it. The store keeps the records between a read and the next write; g_NetProfile keeps the
// profile of the network game after that.
//
// Threads: main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TButton;
class TEditBox;
class TListBox;
class TSelector;

constexpr const char* NET_PROFILES_PATH = "save//splayers.dat";
constexpr std::size_t NET_PROFILE_BYTES = 84;
constexpr std::size_t NET_PROFILE_TEXT_UNITS = 20; // with the terminating 0
constexpr std::uint16_t NET_PROFILE_DEFAULT_PORT = 20005;
// The name fields of both profile screens take at most this many characters.
constexpr std::size_t NET_PROFILE_NAME_CHARS = 14;

enum : std::uint8_t {
    NET_CONNECTION_LAN = 0,
    NET_CONNECTION_INTERNET = 1,
    NET_CONNECTION_INTERNET_HOST = 2, // set only by the command line
};

struct TNetProfile {
    char16_t name[NET_PROFILE_TEXT_UNITS] = {};
    std::uint8_t connection = NET_CONNECTION_LAN;
    std::uint8_t reserved = 0;
    char16_t address[NET_PROFILE_TEXT_UNITS] = {};
    std::uint16_t port = NET_PROFILE_DEFAULT_PORT;
};

// "Player", the local network, 127.000.000.001, port 20005.
TNetProfile DefaultNetProfile();
// Copies a text into a profile field, cut to leave room for the terminator.
void SetNetProfileText(char16_t (&field)[NET_PROFILE_TEXT_UNITS], std::u16string_view text);
std::u16string NetProfileText(const char16_t (&field)[NET_PROFILE_TEXT_UNITS]);

// The store: the records in list order, the selected index (below the count whenever records are
// held) and the current record inside the array (null while no records are held).
extern std::vector<TNetProfile> g_NetProfiles;
extern std::uint32_t g_NetProfileSelected;
extern TNetProfile* g_pCurNetProfile;
// The profile of the network game: filled by every write of the store and by the command-line
// start; what the client is started with.
extern TNetProfile g_NetProfile;

// The file's bytes: u32 count, u32 selected index, count records of 84 bytes. A file whose size is
// not 8 + 84 * count with a count of at least 1 is refused (false, logged); a selected index past
// the end becomes the last record and every text is terminated.
bool ParseNetProfiles(std::span<const std::uint8_t> bytes, std::vector<TNetProfile>& profiles,
                      std::uint32_t& selected);
std::vector<std::uint8_t> SerializeNetProfiles(const std::vector<TNetProfile>& profiles, std::uint32_t selected);

// Reads the file into the store, creating it empty when missing; a new, empty or refused file
// leaves one default profile. False only when the file can neither be opened nor created.
bool LoadNetProfiles();
// True from a read that refused the file (or could not read it) until the player allows it to be
// replaced or a later read takes it: until then no write touches that file.
bool NetProfilesRefused();
// Writes the store (complete before it replaces the old file), copies the current record into
// g_NetProfile and frees the records. False, with nothing changed, when the file cannot be written.
// While the file read was refused nothing is written unless replaceRefused (the player's word):
// the current record still becomes g_NetProfile and the records are freed, and the result is false.
bool CommitNetProfiles(bool replaceRefused = false);
// Drops what a profile screen holds while it is up: the records, the selection, the refusal of the
// file read and the screens' controls. The front end's end; g_NetProfile, the player's, stays.
void ResetNetProfiles();

// The values of a profile screen's fields. The connection screen shows all of them; the
// single-player screen only the name (withConnection false: the record keeps its other values).
struct TNetProfileFields {
    std::u16string name;
    bool withConnection = false;
    std::u16string address;
    std::u16string port;
    std::uint8_t connection = NET_CONNECTION_LAN;
};
// Stores the fields into a record; a port that is not a number from 1 to 65,535 keeps the record's.
void StoreNetProfileFields(TNetProfile& profile, const TNetProfileFields& fields);
// The store's side of Add: a name new to the store becomes a record at the top, selected (true);
// the name of a record already held updates that record from the fields and makes it the current
// one (false); an empty name adds nothing (false).
bool AddNetProfileRecord(const TNetProfileFields& fields);
// The store's side of Delete: with two records or more, removes the selected one and selects the
// one before it (not below the first); false when nothing was removed.
bool DeleteNetProfileRecord();
// The store's side of a chosen row: stores the fields into the current record, then makes the
// row's record current; a row outside the list only stores the fields (false).
bool SelectNetProfileRecord(const TNetProfileFields& fields, std::int32_t row);

// The controls of the open profile screen; the screen sets them when it builds and clears them
// when it closes. Null members are not shown (the single-player screen has only a name and a list).
struct TNetProfileControls {
    TEditBox* name = nullptr;
    TEditBox* address = nullptr;
    TEditBox* port = nullptr;
    TSelector* connection = nullptr;
    TListBox* list = nullptr;
};
extern TNetProfileControls g_NetProfileControls;

// The screens' callbacks over the controls above.
void AddNetProfile(TButton* button, std::int32_t x, std::int32_t y);
void DeleteNetProfile(TButton* button, std::int32_t x, std::int32_t y);
void SelectNetProfile(TListBox* list, std::int32_t x, std::int32_t y);
// What the controls hold now.
TNetProfileFields ReadNetProfileFields();
// Fills the controls from the current record, and the list with every name, the selected row
// chosen (none when the selected index is outside the list).
void FillNetProfileControls();
// Shows the address and port fields as the connection kind asks: the local network neither, the
// Internet both, the command line's host kind the port alone.
void ApplyNetConnectionRule(std::uint8_t connection);
// Key filters of the port (digits) and address (digits and ".") fields: the key just inserted is
// taken out again unless it belongs.
void PortKeyFilter(TEditBox* box, std::uint32_t key);
void AddressKeyFilter(TEditBox* box, std::uint32_t key);
