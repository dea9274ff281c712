#pragma once
// The save and load screens' pictures: their archive Data\Interface\Menu\singleplay.les (the two
// backgrounds, the titles, the square buttons, the list's pieces, the loading gauge, the name
// field and the frames of the cabinet that opens on the list of saves) and the cabinet's
// description Data\Interface\Menu\Door_.inf.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archives.h"

namespace sampledata {

constexpr const char* kSinglePlayArchive = "Data/Interface/Menu/singleplay.les";
constexpr const char* kCabinetName = "Door_";
constexpr int kCabinetFrames = 16;
// The cabinet stands at (524, 348) of the load screen; the list (664, 417, 212 x 304) lies in its
// opening.
constexpr int kCabinetWidth = 372;
constexpr int kCabinetHeight = 392;

std::vector<LesSource> SaveLoadPictures();
std::string CabinetDescription();
bool WriteSaveLoadFiles(const std::string& outDir);

} // namespace sampledata
