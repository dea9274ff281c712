#pragma once
// The network screens' face: their archive Data\Interface\Menu\multiplay.les (a signals room in
// steel plates for each of the four screens, fields, buttons, the colour flags, the ready lamps),
// the prepared chat messages of Save\NetMessages.txt and the screens' texts.
#include <span>
#include <string>
#include <vector>

#include "archives.h"
#include "sample_strings.h"

namespace sampledata {

constexpr const char* kMultiplayArchive = "Data/Interface/Menu/multiplay.les";
constexpr const char* kNetMessagesFile = "Save/NetMessages.txt";

std::vector<LesSource> NetScreenPictures();
// The ten prepared messages as the file holds them (FF FE, UTF-16LE lines).
std::vector<std::uint8_t> NetMessagesFile();
std::span<const SampleString> NetScreenStrings();
bool WriteNetScreenFiles(const std::string& outDir);

} // namespace sampledata
