#pragma once
// The in-game message windows: the message and pause panels with their close button, the mission
// window, and the question dialog with its answers and the officer who asks.
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

// Entries of the interface archive: the pause panel and the close button.
std::vector<LesSource> MessagePictures();
// Data\Interface\WindowMessage.les, InfoMission.les and Dialog.les.
bool WriteMessageArchives(const std::string& outDir);

} // namespace sampledata
