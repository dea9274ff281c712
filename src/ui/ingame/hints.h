#pragma once
// The hint texts (Data\Interface\Hints\Hints.uni) and the hint window that pages through them.
// Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TButton;
class TContainer;

constexpr const char* HINTS_FILE = "Data\\Interface\\Hints\\Hints.uni";
constexpr const char* HINTS_ARCHIVE_PATH = "Data\\Interface\\Hints.les";

// A hints file image: u32 count, then count records {u32 n; n UTF-16 units}. The hints read, or
// none (logged) when the image ends early or declares more than it holds.
std::vector<std::u16string> ParseHints(std::span<const std::uint8_t> file);
// Reads the file at a game path; its hint count (0, logged, for a file that is missing or bad).
std::size_t ReadHints(const char* path, std::vector<std::u16string>& out);

// The loaded hints (read with the frame's pictures, freed with them) and the current index.
void ReloadHints();
void FreeHints();
const std::vector<std::u16string>& Hints();
std::size_t HintIndex();
void SetHintIndex(std::size_t index);

// The index after Next and Prev: one step, five with Shift, wrapping round the count. With no
// hints both give 0.
std::size_t NextHintIndex(std::size_t index, std::size_t count, bool shift);
std::size_t PrevHintIndex(std::size_t index, std::size_t count, bool shift);

// The hint window (null while closed): one at a time; it pauses single play while open.
extern TContainer* g_HintWindow;
void ShowHintWindow();
void OnHintClose(TButton* button, std::int32_t x, std::int32_t y);
void OnHintNext(TButton* button, std::int32_t x, std::int32_t y);
void OnHintPrev(TButton* button, std::int32_t x, std::int32_t y);
// Closes the window from outside its callbacks (the frame's teardown).
void CloseHintWindow();
