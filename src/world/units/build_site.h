#pragma once
// Build-site rules: whether a building type may stand at a cell, and when not, why (a text of the
// string table in g_CantBuildReason, which the building cursor shows). The test reads the map
// only; it never changes it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/types.h"

constexpr int CANT_BUILD_REASON_SIZE = 256;
// Emptied at the start of every full test; on refusal the text of the refusal's id, looked up when
// CantBuildReason reads it. Read it through CantBuildReason.
extern char16_t g_CantBuildReason[CANT_BUILD_REASON_SIZE];
// The text of the last refusal (g_CantBuildReason, its text looked up first when due).
const char16_t* CantBuildReason();

// Copies the string-table text of an id into g_CantBuildReason (cut to fit, the rest zero).
void SetCantBuildReason(std::u16string_view id);
// No refusal: the whole text zero, as a fresh game has it.
void ForgetCantBuildReason();

bool CanBuildHouse(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation);
bool CanBuildHouseAt(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation);

// What a refusal rests on, for a searcher that tests the same cells again and again and wants to
// know the answer stands without the whole test.
enum : std::uint8_t {
    kSiteNoteNone,         // accepted, or refused for what is not kept (the units there, the season)
    kSiteNoteFixed,        // the playable border: stands as long as the map's size
    kSiteNoteArea,         // the objects and heights of an area (the tank factory's apron: the pass maps too)
    kSiteNoteObjectCell,   // the object of one footprint cell
    kSiteNoteResourceCell, // the resource on one cell round the footprint
    kSiteNoteFlagCell,     // the advanced-path flag of one footprint cell
    kSiteNoteWaterCell,    // the water under one footprint cell
};
struct TSiteNote {
    std::uint8_t kind = kSiteNoteNone;
    plat::Point cell{};
};
// CanBuildHouse, and on refusal what the refusal rests on.
bool CanBuildHouseNoted(std::uint8_t player, std::int32_t x, std::int32_t y, std::uint16_t type, std::uint8_t nation,
                        TSiteNote& note);
// The first type of the nation whose site test answers as this type's at every cell, whatever the
// map holds, refusals, their notes and texts alike: the same footprint and no rule of its own
// beyond the common one. The type itself when no earlier one does, or when out of range. A
// searcher keeps one set of notes for all the types that share a twin.
std::uint16_t SiteTestTwin(std::uint16_t type, std::uint8_t nation);
// Whether the type's own rule reads the pass maps (the apron kept clear of the vehicles' obstacles):
// an area refusal of such a type rests on them too.
bool SiteRuleReadsPassMaps(std::uint16_t type);
// The cells an area refusal of the type reads, as offsets from the site's cell (a box that holds
// every cell, in either row parity): a write outside it leaves the refusal as it was.
struct TSiteReach {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
TSiteReach SiteAreaReach(std::uint16_t type, std::uint8_t nation);
// The cells the test of a site looks at one by one for what stands on them (the footprint and the
// ring round it): a refusal of one of them for its object, flag or water refuses every site whose
// footprint holds that cell, and stands as long as the cell still refuses.
// In the test's order; none for a type or nation out of range.
std::vector<plat::Point> SiteFootprintCells(std::uint16_t type, std::uint8_t nation, const plat::Point& site);
// A quick test a searcher that keeps area refusals asks before the full one: true only where
// CanBuildHouseNoted refuses the type at (x, y), and for the objects of the cells SiteAreaReach
// gives alone, so that the refusal stands as an area note (kSiteNoteArea) does. It answers the
// refusal that fills most of a search cheaply (a lumber mill short of trees); false tells nothing.
// It sets no refusal text.
bool SiteAreaRefuses(std::uint16_t type, std::int32_t x, std::int32_t y);
// The trees SiteAreaRefuses keeps counted by row rest on a game's map: forgotten with it.
void ForgetTreeRows();
std::size_t KeptTreeRowCells();
// For the notes of one cell: whether that cell still refuses the type, so that the site it was
// noted for is refused again.
bool SiteCellStillRefuses(const TSiteNote& note, std::uint16_t type);

// Whether the cell lies inside the playable border (x 4..W-4, y 10..H-10).
bool IsInPlayableBorder(std::int32_t x, std::int32_t y);
