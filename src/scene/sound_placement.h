#pragma once
// The scene's side of the sound effects: a sound asked for by a category and its object is placed
// relative to the centre of the view and chosen by the owner's nation, then handed to the sound
// device (devices/sound.h) to play. Main thread only.
#include <cstdint>

#include "devices/sound.h"

class THouse;
class TUnit;
struct THouseSoundFields;
struct TUnitSoundFields;

// object: null, a THouse, a TUnit or a TSoundPoint by category.
void PlaySoundEvent(std::uint8_t category, const void* object, std::uint8_t subKind, std::uint8_t priority);
// Tests replace the readers of building and unit records (null restores the default).
void SetSoundObjectReaders(bool (*house)(const THouse*, THouseSoundFields&),
                           bool (*unit)(const TUnit*, TUnitSoundFields&));
