#pragma once
// The pictures of the editor's tool windows (the players and map-properties window, the heights
// window, the texture and water windows with their pieces), the brush pictures, the fill
// description Maps\Fill.txt, and the texts those windows look up.
#include <span>
#include <string>
#include <vector>

#include "archives.h"
#include "sample_strings.h"

namespace sampledata {

// Appended to both editor archives (entry ids from 400).
void AddEditorToolPictures(std::vector<LesSource>& out);
// Maps\Fill.txt: a base of grasses with patches of earth, field and mud above it.
std::string FillDescriptionText();
bool WriteFillDescription(const std::string& outDir);
std::span<const SampleString> EditorToolStrings();

} // namespace sampledata
