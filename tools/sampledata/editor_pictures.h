#pragma once
// The map editor's pictures: the toolbar's plate and its eleven buttons, in the interface's
// steel. The toolbar reads them from Editor\Editor.les; the editor keeps its own archive
// Editor\Data\Editor.les (the same pictures) open while it runs.
#include <string>
#include <vector>

#include "archives.h"

namespace sampledata {

constexpr const char* kEditorToolbarArchive = "Editor/Editor.les";
constexpr const char* kEditorArchive = "Editor/Data/Editor.les";
constexpr int kEditorToolbarWidth = 175;
constexpr int kEditorToolbarHeight = 479;
constexpr int kEditorButtonWidth = 128;
constexpr int kEditorButtonHeight = 26;

std::vector<LesSource> EditorPictures();
bool WriteEditorFiles(const std::string& outDir);

} // namespace sampledata
