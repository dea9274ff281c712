/*
 * Turns a sound request into a call to the sound device. PlaySoundEvent first asks whether sound
 * can play, then branches by category: interface, announcement and ambience sounds go out without
 * a place, while the others read their object and, unless that sound is unplaced, work out its
 * offset in pixels from the middle of the view and stop if PlaceSound refuses it. Building and
 * unit records are read through two replaceable function pointers.
 */
#include "scene/sound_placement.h"

#include "core/error_log.h"
#include "devices/display.h"
#include "scene/map_view.h"
#include "world/map/map_file.h"
#include "world/players/strateg.h"
#include "world/units/house.h"
#include "world/units/unit.h"

namespace {

bool (*g_ReadHouse)(const THouse*, THouseSoundFields&) = &GetHouseSoundFields;
bool (*g_ReadUnit)(const TUnit*, TUnitSoundFields&) = &GetUnitSoundFields;

} // namespace

void PlaySoundEvent(std::uint8_t category, const void* object, std::uint8_t subKind, std::uint8_t priority)
{
    if (!SoundCanPlay())
        return;
    priority = SoundPriority(priority);
    const std::int32_t cx = g_ViewPixelX + g_ScreenWidth / 2;
    const std::int32_t cy = g_ViewPixelY + g_ScreenHeight / 2;
    std::int32_t distance = 0;

    switch (category) {
    case SOUND_INTERFACE:
    case SOUND_ANNOUNCE:
        PlayUnplacedSound(category, subKind, priority);
        break;
    case SOUND_AMBIENCE:
        PlayUnplacedSound(SOUND_AMBIENCE, static_cast<std::uint8_t>(g_MapKind), priority);
        break;
    case SOUND_BUILDING: {
        THouseSoundFields h;
        if (!object || !g_ReadHouse(static_cast<const THouse*>(object), h))
            return;
        // An owner of 8 or more, or an empty player slot, counts as nation 0. Nation 2 with house
        // type 15 gives id 215.
        const std::uint8_t nation = h.owner < 8 && g_Strateg[h.owner] ? g_Strateg[h.owner]->Nation : 0;
        const std::uint16_t id = static_cast<std::uint16_t>(nation * 100 + h.houseType);
        // These kinds get no place, so PlaceSound cannot refuse them, and priority 6 replaces the
        // value that came from SoundPriority.
        if (subKind == 1 || subKind == 2 || subKind == 5) {
            UnplaceSound(distance);
            priority = 6;
        } else {
            // Shifts the sound from the house's own point by half the type's extent less its
            // offset: width 200 and offset 60 add 40 pixels to x.
            const float x = h.x - static_cast<float>(cx) + static_cast<float>(h.typeWidth / 2 - h.typeOffsetX);
            const float z = h.y - static_cast<float>(cy) - static_cast<float>(h.typeHeight / 2 - h.typeOffsetY);
            if (!PlaceSound(x, z, distance))
                return;
            // While building work is left, a placed sound other than kind 6 becomes kind 3.
            if (h.buildWork != 0 && subKind != 6)
                subKind = 3;
        }
        StartSound(SOUND_BUILDING, id, subKind, priority, 0, nullptr, distance);
        break;
    }
    case SOUND_UNIT: {
        // subKind indexes u.sounds below, so it is bounded before the unit is read.
        if (subKind >= 10) {
            ReportError("??? sobit>=10");
            return;
        }
        TUnitSoundFields u;
        if (!object || !g_ReadUnit(static_cast<const TUnit*>(object), u) || !u.sounds)
            return;
        const TUnitSoundEntry& e = u.sounds[subKind];
        if (!e.name || !e.name[0] || e.variants == 0)
            return;
        // Height and lift are subtracted because a raised unit stands higher on the screen, where
        // y is smaller.
        if (!e.positioned)
            UnplaceSound(distance);
        else if (!PlaceSound(u.x - static_cast<float>(cx), u.y - static_cast<float>(cy) - u.height - u.lift, distance))
            return;
        StartSound(SOUND_UNIT, static_cast<std::uint16_t>(u.number + 1), subKind, priority, e.loop, &e, distance);
        break;
    }
    case SOUND_LEADIN:
    case SOUND_BLAST: {
        if (!object)
            return;
        const auto* p = static_cast<const TSoundPoint*>(object);
        if (!PlaceSound(static_cast<float>(p->x - cx), static_cast<float>(p->y - cy), distance))
            return;
        StartSound(category, 0, subKind, priority, 0, nullptr, distance);
        break;
    }
    case SOUND_FIRE: {
        THouseSoundFields h;
        if (!object || !g_ReadHouse(static_cast<const THouse*>(object), h))
            return;
        const float x = h.x - static_cast<float>(cx);
        const float z = h.y - static_cast<float>(h.typeOffsetY) - static_cast<float>(cy) + static_cast<float>(h.typeFireY);
        if (!PlaceSound(x, z, distance))
            return;
        StartSound(SOUND_FIRE, static_cast<std::uint16_t>(h.number + 1), 0, priority, 1, nullptr, distance);
        break;
    }
    default:
        break; // category 5 and unknown categories play nothing
    }
}

void SetSoundObjectReaders(bool (*house)(const THouse*, THouseSoundFields&), bool (*unit)(const TUnit*, TUnitSoundFields&))
{
    g_ReadHouse = house ? house : &GetHouseSoundFields;
    g_ReadUnit = unit ? unit : &GetUnitSoundFields;
}
