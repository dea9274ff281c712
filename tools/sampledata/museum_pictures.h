#pragma once
// The picture gallery of the sample game: Data\Museum\Museum.les (the screen's backdrop, buttons
// and list pieces), Data\Museum\Pictures.les (the exhibits' pictures: the game's own units,
// buildings and landscapes of the five nations, drawn large) and Data\Museum\Museum.mus, written
// by the game's own gallery writer.
#include <string>

#include "ui/frontend/museum.h"

namespace sampledata {

constexpr int kMuseumPictureWidth = 384;
constexpr int kMuseumPictureHeight = 296;

// The sample exhibits (nations as the first categories; arms, buildings and landscapes as the
// second).
void FillSampleMuseum(TMuseumList& list);
bool WriteMuseumFiles(const std::string& outDir);

} // namespace sampledata
