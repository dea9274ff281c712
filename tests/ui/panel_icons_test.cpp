// The sample panel icons: every unit and building type has one, drawn from its sprite (shaded
// pictures, not flat plates), and the national types differ between nations.
#include "panel_icons.h"

#include <gtest/gtest.h>

#include <set>

#include "sample_types.h"

namespace panel_icons_test {

namespace {

// The colour that marks an empty pixel of a portrait; LookOf leaves it out of both counts.
constexpr std::uint32_t kKey = 0xFF00FF;

struct TLook {
    int drawn = 0;
    std::size_t colours = 0;
};

// Measures a portrait by two numbers: how many pixels the figure covers and how many different
// colours it uses. A flat plate could cover enough pixels but would fail on the colours.
TLook LookOf(const std::vector<std::uint32_t>& portrait)
{
    TLook look;
    std::set<std::uint32_t> colours;
    for (std::uint32_t p : portrait)
        if (p != kKey) {
            ++look.drawn;
            colours.insert(p);
        }
    look.colours = colours.size();
    return look;
}

TEST(PanelIcons, PortraitsAreShadedFiguresThatFillTheirField)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> portrait;
    };
    const Case cases[] = {
        {"rifleman", sampledata::UnitPortrait(2, 0)},  {"worker", sampledata::UnitPortrait(0, 0)},
        {"tank", sampledata::UnitPortrait(14, 3)},     {"farm", sampledata::HousePortraitIcon(15)},
        {"town hall", sampledata::HousePortraitIcon(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.portrait.size(), static_cast<std::size_t>(sampledata::kPanelIconSide * sampledata::kPanelIconSide));
        const TLook look = LookOf(c.portrait);
        // The two bounds work together: more than 120 pixels rules out an empty or tiny figure,
        // fewer than 1600 rules out one that fills the whole field.
        EXPECT_GT(look.drawn, 120) << "the figure fills a good part of the icon";
        EXPECT_LT(look.drawn, 40 * 40) << "with the field showing round it";
        EXPECT_GT(look.colours, 20u) << "shaded, not flat";
    }
    // Both portraits are of type 14, so a difference can come from the nation alone.
    EXPECT_NE(sampledata::UnitPortrait(14, 0), sampledata::UnitPortrait(14, 1)) << "each nation's tank in its colours";
}

TEST(PanelIcons, EveryTypeHasItsEntry)
{
    // Collects the entry ids first, so each house type is a plain lookup and a missing one is
    // reported by its name.
    std::set<std::uint16_t> houses;
    for (const auto& e : sampledata::HouseIconEntries())
        houses.insert(e.id);
    for (const auto& t : sampledata::kSampleHouseTypes)
        EXPECT_TRUE(houses.count(t.type)) << t.name;
    // The pontoon is checked by its own constant, apart from the loop over the sample types.
    EXPECT_TRUE(houses.count(sampledata::kPontoonIconEntry));
}

} // namespace

} // namespace panel_icons_test
