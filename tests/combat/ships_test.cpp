/*
 * Tests ships from their archive data to their behaviour at sea. Byte-built records go through the
 * parsers, and pictures of ship parts are loaded and released through replaced services. The route
 * planner runs on small hand-drawn grids, and real units are sailed on the test world. Movement
 * tests place a ship, give it a course with Sail, call MakeMoveShip for single steps and read the
 * unit's fields. The part services and the list of ship units are global, so fixtures must take
 * care of what they leave there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "map/map_fixture.h"
#include "orders_world.h"
#include "sample_types.h"
#include "scene/ship_graphics.h"
#include "scene/ship_waves.h"
#include "support/test_world.h"
#include "test_support.h"
#include "unit_graphics.h"
#include "world/combat/ship_geometry.h"
#include "world/combat/ship_movement.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_orders.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/world_events.h"

namespace ships_test {

namespace {

constexpr float kPi = 3.14159265f;

using ErrorLogCapture = maptest::LogWatch;

// --- archive fixtures ---

void PutF32(std::vector<std::uint8_t>& out, float v)
{
    // The bits are copied out as an integer and written lowest byte first, whatever the byte order
    // of the machine.
    std::uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Entry 0 of a ship archive: two layers, one tower, a keel along y and a four-point outline.
std::vector<std::uint8_t> ShipRecord()
{
    // Field order and sizes must match ParseShipRecord exactly, since the record has no names or
    // offsets: one byte too many shifts everything behind it.
    std::vector<std::uint8_t> b{2, 2, 7, 7, 0, 1, 2, 3 /* k */, 1 /* towers */};
    for (float v : {0.0f, 10.0f, 0.0f})
        PutF32(b, v);
    b.push_back(1);
    // Angles are stored in degrees; the parser turns them into radians, so 90 here is read back as
    // pi / 2.
    for (float v : {90.0f, -90.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        PutF32(b, v);
    PutF32(b, 0.0f);
    b.push_back(2);
    PutF32(b, 0.05f);
    b.push_back(3);
    for (int i = 0; i < 12; ++i)
        PutF32(b, 1.0f);
    b.push_back(1); // m
    b.push_back(9);
    b.insert(b.end(), 12, 0);
    // The number of points comes first, followed by three floats for each.
    b.push_back(2); // keel
    for (float v : {0.0f, -30.0f, 0.0f, 0.0f, 30.0f, 0.0f})
        PutF32(b, v);
    b.push_back(1); // outline
    for (float v : {1.0f, 2.0f, 3.0f})
        PutF32(b, v);
    b.push_back(4); // hull frames per sector
    b.push_back(2);
    b.push_back(3);
    // Four tables of three bytes, each filled with its own number, so a table read from the wrong
    // place shows up: the last must come back as 3, 3, 3.
    for (int t = 0; t < 4; ++t)
        b.insert(b.end(), 3, static_cast<std::uint8_t>(t));
    return b;
}

// A part entry of frames x layers pictures, each one tile of 2 x 1 pixels.
std::vector<std::uint8_t> PartEntry(std::uint8_t frames, std::uint8_t layers)
{
    // Two head bytes, then 25 bytes for each picture: 1 + 12 + 8 + 4. An entry of 3 frames and 2
    // layers is thus 2 + 6 * 25 = 152 bytes.
    std::vector<std::uint8_t> b{frames, layers};
    for (int i = 0; i < frames * layers; ++i) {
        b.push_back(1); // one tile
        // Six 16-bit values, written low byte first.
        for (std::uint16_t v : {0, 0, 2, 1, 2, 1}) {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        // Two 32-bit values; the first equals the number of data bytes that follow them.
        for (std::uint32_t v : {4u, 0u})
            for (int k = 0; k < 4; ++k)
                b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        b.insert(b.end(), 4, 0xAB);
    }
    return b;
}

TEST(ShipArchive, RecordReadsKeelFramesAndTowersScaled)
{
    const std::vector<std::uint8_t> entry = ShipRecord();
    TShipData d;
    ASSERT_TRUE(ParseShipRecord(entry, d));
    EXPECT_EQ(d.layerCount, 2);
    EXPECT_EQ(d.hullFrames, 4);
    EXPECT_EQ(d.constructionFrames, 2);
    EXPECT_EQ(d.wreckFrames, 3);
    ASSERT_EQ(d.keel.size(), 2u);
    // Lengths are stored unscaled and multiplied by SHIP_POINT_SCALE while reading, so code using
    // the keel must not scale it again.
    EXPECT_FLOAT_EQ(d.keel[1].y, 30.0f * SHIP_POINT_SCALE);
    ASSERT_EQ(d.towers.size(), 1u);
    EXPECT_EQ(d.towers[0].barrelCount, 2);
    EXPECT_NEAR(d.towers[0].sectors[0][0], kPi / 2.0f, 1e-5f);
    EXPECT_EQ(d.tables[3], (std::vector<std::uint8_t>{3, 3, 3}));
    // Every shorter record is refused with a log line, never read past its end.
    for (std::size_t n = 0; n < entry.size(); ++n) {
        // A new log for each length, so the line counted belongs to this cut and not to an earlier
        // one.
        ErrorLogCapture log;
        TShipData cut;
        EXPECT_FALSE(ParseShipRecord({entry.data(), n}, cut)) << n;
        EXPECT_GE(log.Count("Ship archive"), 1) << n;
    }
}

TEST(ShipArchive, SampleShipsReadBackWhole)
{
    for (std::size_t index : {17u, 18u, 19u, 20u}) {
        const sampledata::SampleUnitType& type = sampledata::kSampleUnitTypes[index];
        std::vector<int> ids;
        // The entry's id tells which parser it needs: 0 is the ship record, SHIP_BOILING_ENTRY the
        // foam line, and the others are pictures.
        for (const sampledata::LesSource& e : sampledata::MakeSampleShipArchive(type)) {
            ids.push_back(e.id);
            TShipData d;
            TShipPartFrames f;
            if (e.id == 0) {
                ASSERT_TRUE(ParseShipRecord(e.data, d)) << type.name;
                EXPECT_EQ(d.hullFrames, 4);
                EXPECT_EQ(d.towers.size(), type.type == 17 ? 0u : type.type == 18 ? 1u : 2u) << type.name;
                // The keel runs from the bow ahead of the ship's point (heading 0: up the screen).
                EXPECT_LT(ShipProject(d.keel[0]).y, 0.0f);
                EXPECT_NEAR(ShipProject(d.keel[0]).x, 0.0f, 1e-3f);
            } else if (e.id == SHIP_BOILING_ENTRY) {
                EXPECT_TRUE(ParseShipBoiling(e.data, d)) << type.name;
            } else {
                ASSERT_TRUE(ParseShipPartEntry(e.data, f)) << type.name << " entry " << e.id;
                EXPECT_EQ(f.layerCount, 2);
                // Entries 1 to 8 are the hull in its eight orientations, 9 and 10 the two
                // construction views with 17 frames, and 11 to 18 the wreck.
                EXPECT_EQ(f.frameCount, e.id <= 8 ? 4 : e.id <= 10 ? 17 : 4);
            }
        }
        std::vector<int> expected;
        for (int id = 0; id <= 18; ++id)
            expected.push_back(id);
        expected.push_back(255);
        // The archive may list its entries in any order; what counts is that none is missing,
        // doubled or added.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected) << type.name;
    }
}

TEST(ShipArchive, BoilingLineAndPartEntries)
{
    TShipData d;
    // The foam line is plain text, unlike the other entries: the second number is the count of 5,
    // and the first point begins with the 10.
    const std::string text = "1 5 10 0 0 -10 0 0";
    ASSERT_TRUE(ParseShipBoiling({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, d));
    EXPECT_EQ(d.boilingCount, 5);
    // The length of the point is compared rather than its coordinates, so the check holds
    // whichever way the parser turns it.
    EXPECT_NEAR(std::hypot(d.boiling[0].x, d.boiling[0].y), 10.0f * SHIP_POINT_SCALE, 1e-3f);
    TShipPartFrames f;
    const std::vector<std::uint8_t> part = PartEntry(3, 2);
    ASSERT_TRUE(ParseShipPartEntry(part, f));
    // The layer comes first and the frame second. Three frames make 2 the last, which is also what
    // a request for frame 9 falls back to.
    ASSERT_NE(f.Picture(1, 2), nullptr);
    EXPECT_EQ(f.Picture(1, 2)->Tiles()[0].dataWidth, 2);
    EXPECT_EQ(f.Picture(1, 9), f.Picture(1, 2)) << "a frame beyond the part shows its last";
    ErrorLogCapture log;
    // The size must fit exactly: one byte short is refused, and so is one byte left over.
    EXPECT_FALSE(ParseShipPartEntry({part.data(), part.size() - 1}, f));
    std::vector<std::uint8_t> longer = part;
    longer.push_back(0);
    EXPECT_FALSE(ParseShipPartEntry(longer, f));
}

// --- parts ---

class ShipPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The services are one global struct, so the original is kept and put back for later
        // tests.
        saved = g_ShipPartServices;
        // Stands in for the background loader. With loadNow set, the load runs inside the request,
        // so a part is finished when GetShipPart returns; without it the part stays requested.
        g_ShipPartServices.request = [this](TShipData* d, std::uint8_t kind, std::uint8_t second) {
            requests.push_back({kind, second});
            if (loadNow)
                ShipPartsStep(d, kind, second, 0);
        };
        // Gives the same one-picture entry for any id, so tests can follow the ids in reads
        // without real art. A null return plays a missing entry.
        g_ShipPartServices.readEntry = [this](std::uint32_t, std::uint16_t id, std::uint32_t* size) -> std::uint8_t* {
            reads.push_back(id);
            if (id == badEntry)
                return nullptr;
            const std::vector<std::uint8_t> e = PartEntry(1, 1);
            // The test does not free this buffer; it passes to the loading code with the return
            // value.
            auto* buffer = new std::uint8_t[e.size()];
            std::memcpy(buffer, e.data(), e.size());
            *size = static_cast<std::uint32_t>(e.size());
            return buffer;
        };
    }
    void TearDown() override { g_ShipPartServices = saved; }

    TShipPartServices saved;
    // Kind and second number of each request, in order. For a hull the second number is the
    // orientation plus 1.
    std::vector<std::pair<int, int>> requests;
    std::vector<int> reads;
    bool loadNow = true;
    // Entry ids are unsigned, so -1 matches none and all reads succeed.
    int badEntry = -1;
    TShipData data;
};

TEST_F(ShipPartsTest, UseCountsLoadOnceAndFreeOnLastRelease)
{
    // The second call finds the part loaded and just raises its use count: one request and one
    // read for two users. Pictures survive the first release and are dropped by the second, so
    // each successful GetShipPart needs its own ReleaseShipPart.
    ASSERT_TRUE(GetShipPart(&data, SHIP_PART_HULL, 3));
    ASSERT_TRUE(GetShipPart(&data, SHIP_PART_HULL, 3));
    EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(reads, (std::vector<int>{4}));
    TShipPart* part = GetShipPartSlot(&data, SHIP_PART_HULL, 3);
    EXPECT_EQ(part->state.load(), SHIP_PART_LOADED);
    ReleaseShipPart(&data, SHIP_PART_HULL, 3);
    EXPECT_NE(part->frames, nullptr);
    ReleaseShipPart(&data, SHIP_PART_HULL, 3);
    EXPECT_EQ(part->frames, nullptr);
    EXPECT_EQ(part->state.load(), SHIP_PART_NOT_LOADED);
    // Construction pictures exist for orientations 5 and 7 only, from entries 10 and 9.
    EXPECT_EQ(GetShipPartSlot(&data, SHIP_PART_CONSTRUCTION, 6), nullptr);
    EXPECT_FALSE(GetShipPart(&data, SHIP_PART_CONSTRUCTION, 0));
    // Construction runs against the order of the orientations, while hulls use orientation + 1 and
    // wrecks orientation + 11: wreck 7 is entry 18.
    EXPECT_EQ(ShipPartEntryId(SHIP_PART_CONSTRUCTION, 5), 10);
    EXPECT_EQ(ShipPartEntryId(SHIP_PART_CONSTRUCTION, 7), 9);
    EXPECT_EQ(ShipPartEntryId(SHIP_PART_WRECK, 7), 18);
}

TEST_F(ShipPartsTest, UnreadablePartEndsFailedAndReleasesWithoutWaiting)
{
    // Entry 12 is the wreck in orientation 1.
    badEntry = 12;
    ErrorLogCapture log;
    // True here means the part exists and was asked for, not that it loaded; the caller has to
    // look at the state. The user still counts, so a failed part must be released as well.
    ASSERT_TRUE(GetShipPart(&data, SHIP_PART_WRECK, 1));
    TShipPart* part = GetShipPartSlot(&data, SHIP_PART_WRECK, 1);
    EXPECT_EQ(part->state.load(), SHIP_PART_FAILED);
    EXPECT_EQ(part->frames, nullptr);
    EXPECT_EQ(log.Count("part entry missing"), 1);
    ReleaseShipPart(&data, SHIP_PART_WRECK, 1);
    // The last release clears the failure too, which puts the slot back to its starting state.
    EXPECT_EQ(part->state.load(), SHIP_PART_NOT_LOADED);
    // A dropped request ends failed too.
    loadNow = false;
    ASSERT_TRUE(GetShipPart(&data, SHIP_PART_HULL, 0));
    EXPECT_EQ(GetShipPartSlot(&data, SHIP_PART_HULL, 0)->state.load(), SHIP_PART_REQUESTED);
    // The 1 is the request's second number, so it names orientation 0.
    ShipPartDropped(&data, SHIP_PART_HULL, 1);
    EXPECT_EQ(GetShipPartSlot(&data, SHIP_PART_HULL, 0)->state.load(), SHIP_PART_FAILED);
}

TEST(ShipDrawing, BuildFacingOtherThanFiveOrSevenIsRefused)
{
    TShipData d;
    ErrorLogCapture log;
    // An orientation covers 45 degrees, so 6 * 45 gives the refused 6. The added 0.01 keeps the
    // angle clear of the border, where float rounding could tip it into 5.
    DrawBuild(&d, 6.0f * kPi / 4.0f + 0.01f, 0, 0.0f, 0.0f);
    EXPECT_EQ(log.Count("Wrong orient for ship building in DrawBuild() !!!"), 1);
    DrawBuild(&d, 5.0f * kPi / 4.0f + 0.01f, 0, 0.0f, 0.0f);
    // Orientation 5 is accepted: the count stays at 1 although the ship has no pictures to draw.
    EXPECT_EQ(log.Count("Wrong orient"), 1);
    AddShipBoiling(&d, 0.0f, 0.0f, 0);
    EXPECT_EQ(log.Count("No have boiling for ship "), 1);
}

// --- planner and line test ---

TShipPlanGrid SmallGrid(const std::vector<const char*>& rows)
{
    // Builds a grid from text, with 10 for '#', 15 for 's' and 0 for open water. Cells are stored
    // row by row and the width is taken from the first row, so the rows must be equally long.
    TShipPlanGrid g;
    g.height = static_cast<std::int32_t>(rows.size());
    g.width = static_cast<std::int32_t>(std::strlen(rows[0]));
    for (const char* r : rows)
        for (const char* c = r; *c; ++c)
            g.cells.push_back(*c == '#' ? 10 : *c == 's' ? 15 : 0);
    return g;
}

TEST(ShipPlanner, LineTestAndRouteRoundAnIsland)
{
    const TShipPlanGrid g = SmallGrid({
        "..........",
        "....#.....",
        "....#.....",
        "....#.....",
        "..........",
    });
    EXPECT_TRUE(ShipLineClear(g, 0, 0, 9, 0));
    // The island fills column 4 from row 1 to row 3, so row 2 is cut while row 0 passes above it.
    EXPECT_FALSE(ShipLineClear(g, 0, 2, 9, 2));
    std::int32_t c = 0, r = 0;
    ASSERT_TRUE(ShipPlan(g, 0, 2, 9, 2, c, r));
    // ShipPlan gives back just the next corner of the route, not the whole way, and a ship must be
    // able to sail to it in a straight line.
    EXPECT_TRUE(ShipLineClear(g, 0, 2, c, r));
    EXPECT_TRUE(c > 0 && (r == 0 || r == 4 || c >= 3)) << c << "," << r;
    // A goal walled in cannot be reached, and the search ends.
    const TShipPlanGrid walled = SmallGrid({
        "......###.",
        "......#.#.",
        "......###.",
    });
    // The goal cell itself is open; it is the ring around it that cannot be crossed.
    EXPECT_FALSE(ShipPlan(walled, 0, 1, 7, 1, c, r));
    // Ship cells block the line only between the third and the fourteenth step.
    const TShipPlanGrid ships = SmallGrid({"..s............s.."});
    // The two ships stand in columns 2 and 15, just outside the blocking stretch of 3 to 14.
    EXPECT_TRUE(ShipLineClear(ships, 0, 0, 17, 0));
    const TShipPlanGrid mid = SmallGrid({"......s..........."});
    // Column 6 is within that stretch.
    EXPECT_FALSE(ShipLineClear(mid, 0, 0, 17, 0));
}

TEST(ShipPlanner, LargeOpenSeaNeverOverrunsTheQueue)
{
    TShipPlanGrid g;
    g.width = 300;
    g.height = 300;
    g.cells.assign(300 * 300, 0);
    // A wall down column 150 leaves a gap in the bottom row alone. The search has to spread over
    // the whole left half of 90,000 cells before it gets through, which puts the most strain on
    // its queue.
    for (int r = 0; r < 299; ++r)
        g.cells[static_cast<std::size_t>(r) * 300 + 150] = 10;
    std::int32_t c = 0, r = 0;
    ASSERT_TRUE(ShipPlan(g, 10, 10, 290, 10, c, r));
    EXPECT_TRUE(ShipLineClear(g, 10, 10, c, r));
}

// --- movement on the test world ---

class ShipMoveTest : public ::testing::Test {
protected:
    ShipMoveTest() : world({{0, 0}, {1, 0}}) {}
    // Makes an idle ship at an exact pixel position. The position is written past the unit's cell,
    // which still belongs to (10, 10), so a test that depends on the cell must call
    // UpdateUnitCell.
    TUnit* Ship(float x, float y, std::uint16_t type = testworld::kDestroyer, std::uint8_t player = 0)
    {
        TUnit* u = world.AddUnit(player, type, 10, 10);
        u->X = x;
        u->Y = y;
        u->Work = UNIT_NO_WORK;
        u->Upright = SHIP_MODE_FORWARD;
        // Adding the unit may have listed it already; a second entry would make the ship meet
        // itself twice.
        if (std::find(g_ShipUnits.begin(), g_ShipUnits.end(), u) == g_ShipUnits.end())
            g_ShipUnits.push_back(u);
        return u;
    }
    // Sets a steady course: the heading agrees with the velocity, so no turn comes first, and the
    // goal lies 1000 steps off, so arrival does not disturb a single step.
    static void Sail(TUnit* u, float vx, float vy)
    {
        u->VX = vx;
        u->VY = vy;
        u->Heading = ShipVelocityHeading(vx, vy);
        u->StepX = u->GoalX = u->X + vx * 1000.0f;
        u->StepY = u->GoalY = u->Y + vy * 1000.0f;
    }
    orderstest::OrdersWorld world;
};

TEST_F(ShipMoveTest, BlocksWayByAngleBands)
{
    struct Case {
        const char* name;
        float ox, oy;      // the other ship relative to this one (this one sails up the screen)
        float otherHeading; // radians, 0 up the screen
        bool blocks;
    };
    // The offset (-380, -320) lies about 497 pixels away and 50 degrees off the bow. At that angle
    // a crossing ship blocks but one head-on or on the same course does not, while (100, -600), 9
    // degrees off, blocks at 608 pixels.
    const Case cases[] = {
        {"close ahead", 0.0f, -200.0f, kPi / 2.0f, true},
        {"behind", 0.0f, 300.0f, 0.0f, false},
        {"far ahead within 45 degrees", 100.0f, -600.0f, kPi / 2.0f, true},
        {"head-on beyond 700", 0.0f, -800.0f, kPi, false},
        {"head-on at 50 degrees off the bow", -380.0f, -320.0f, kPi, false},
        {"crossing at 50 degrees off the bow", -380.0f, -320.0f, kPi / 2.0f, true},
        {"same course at 50 degrees off the bow", -380.0f, -320.0f, 0.0f, false},
    };
    TUnit* a = Ship(1500.0f, 1000.0f);
    TUnit* b = Ship(0.0f, 0.0f);
    for (const Case& c : cases) {
        Sail(a, 0.0f, -3.0f);
        b->X = a->X + c.ox;
        b->Y = a->Y + c.oy;
        b->Heading = c.otherHeading;
        EXPECT_EQ(ShipBlocksWay(a, b), c.blocks) << c.name;
    }
}

TEST_F(ShipMoveTest, BlockedDistancesByType)
{
    TUnit* a = Ship(1500.0f, 1000.0f);
    TUnit* b = Ship(1500.0f, 550.0f);
    Sail(a, 0.0f, -3.0f);
    b->Heading = kPi / 2.0f; // crossing
    EXPECT_TRUE(IsShipBlocked(a)) << "450 pixels ahead";
    // Both of type 18: only within 500.
    b->Y = 1000.0f - 550.0f;
    EXPECT_FALSE(IsShipBlocked(a));
    // The distance is still 550 pixels; a type 19 ship blocks where a second type 18 did not, so
    // the limit depends on both types.
    b->Type = 19;
    EXPECT_TRUE(IsShipBlocked(a));
    // The ship is still in the list of ship units, so the search has to pass over dead ones
    // itself.
    b->Dead = 1;
    EXPECT_FALSE(IsShipBlocked(a));
}

// A transport's riders are now and then listed in the ship's cell; they stand at the ship's point
// then, not at the point they boarded from.
TEST_F(ShipMoveTest, RidersListedInTheShipsCellStandAtTheShipsPoint)
{
    TUnit* s = Ship(1500.0f, 1500.0f, testworld::kTransportShip);
    // Ship wrote the position directly, so the cell has to catch up before riders are compared
    // with it.
    UpdateUnitCell(s);
    TUnit* rider = world.AddUnit(0, testworld::kRifleman, 4, 40);
    rider->Work = UNIT_NO_WORK;
    ASSERT_TRUE(rider->PutMeInTransport(s));
    const float boardedX = rider->X;
    Sail(s, 0.0f, -4.0f);
    s->Work = UNIT_NO_WORK;
    // Every draw is 1 modulo 5, so this step is one that lists the riders.
    world.SetNextRandomValues(std::vector<std::uint16_t>(40, 6));
    MakeMoveShip(s);
    EXPECT_EQ(rider->MapX, s->MapX);
    EXPECT_EQ(rider->MapY, s->MapY);
    EXPECT_NE(rider->X, boardedX);
    // The 8 pixels cover the ship's own step of 4, so it does not matter whether the riders are
    // placed before or after it advances.
    EXPECT_NEAR(rider->X, s->X, 8.0f);
    EXPECT_NEAR(rider->Y, s->Y, 8.0f);
}

TEST_F(ShipMoveTest, RampsScaleTheStepAndTurningHoldsTheShip)
{
    TUnit* s = Ship(1500.0f, 1500.0f);
    Sail(s, 0.0f, -4.0f);
    // Starting and stopping scale the velocity by the count left in WorkObject. At 10 both give
    // half, so a velocity of 4 moves the ship 2 pixels, from 1500 to 1498.
    s->Work = SHIP_WORK_STARTING;
    s->WorkObject = 11; // counted down to 10 first: half the velocity
    MakeMoveShip(s);
    EXPECT_NEAR(s->Y, 1498.0f, 1e-3f);
    s->Work = SHIP_WORK_STOPPING;
    s->WorkObject = 11;
    const float y = s->Y;
    MakeMoveShip(s);
    EXPECT_NEAR(s->Y, y - 2.0f, 1e-3f);
    // Facing away from the course: the ship turns one step and does not advance.
    Sail(s, 0.0f, -4.0f);
    s->Work = UNIT_NO_WORK;
    // Set after Sail, which had turned the ship onto its course. It now faces a quarter turn away
    // and must come back by one TurnStep the short way, towards 0.
    s->Heading = kPi / 2.0f;
    const float x0 = s->X, y0 = s->Y;
    MakeMoveShip(s);
    EXPECT_EQ(s->X, x0);
    EXPECT_EQ(s->Y, y0);
    EXPECT_NEAR(s->Heading, kPi / 2.0f - s->Basic->TurnStep, 1e-4f);
}

TEST_F(ShipMoveTest, OutlineAndKeelFollowTheHeading)
{
    TUnit* s = Ship(1000.0f, 1000.0f);
    TShipData d;
    // One frame for each of the eight orientations gives drawing angles 45 degrees apart.
    d.hullFrames = 1;
    d.keel = {{0.0f, -100.0f, 0.0f}, {0.0f, 100.0f, 0.0f}};
    s->Heading = 0.0f;
    s->GroundHeight = 0.0f;
    const TShipQuad q = ShipHullOutline(&d, s);
    // The keel (0, +-100) projects to (-+86.6, -+50) about the ship, lowered 55.
    EXPECT_NEAR((q[0].x + q[3].x) / 2.0f, 1000.0f + 86.6025f, 1e-2f);
    // Corners 0 and 3 share one end of the keel, so their middle is that end: 100 * cos 30 = 86.6
    // across and 100 * sin 30 = 50 down, plus the 55.
    EXPECT_NEAR((q[0].y + q[3].y) / 2.0f, 1000.0f + 50.0f + 55.0f, 1e-2f);
    EXPECT_TRUE(ShipQuadContains(q, 1000.0f, 1055.0f));
    EXPECT_FALSE(ShipQuadContains(q, 1000.0f, 900.0f));
    // The point asked for lies far to the right, beyond the keel, so the answer stops at the
    // keel's end and does not run on along its line.
    const TShipVec3 k = ShipNearestKeelPoint(&d, s, 2000.0f, 1050.0f);
    EXPECT_NEAR(k.x, 1000.0f + 86.6025f, 1e-2f);
    // Turned by less than one frame step (45 degrees here), the drawing angle and outline stay.
    s->Heading = 0.5f;
    const TShipQuad same = ShipHullOutline(&d, s);
    EXPECT_NEAR(same[0].x, q[0].x, 1e-3f);
    TUnit* other = Ship(1050.0f, 1030.0f);
    other->GroundHeight = 0.0f;
    EXPECT_TRUE(ShipQuadsIntersect(q, ShipHullOutline(&d, other)));
    other->X = 1000.0f;
    other->Y = 1300.0f;
    EXPECT_FALSE(ShipQuadsIntersect(q, ShipHullOutline(&d, other)));
}

TEST_F(ShipMoveTest, BowWavesAreSetWhenTheSceneTakesTheEventsOfTheCycle)
{
    TUnit* s = Ship(1000.0f, 1000.0f);
    ASSERT_NE(s->m_pAnimations, nullptr);
    // The two waves stand in the animation array right behind the type's own animations.
    const int first = s->Basic->m_AnimCount;
    ASSERT_GE(s->m_AnimationCount, first + UNIT_SHIP_WAVES);
    auto wave = [&](int side) { return dynamic_cast<TShipWave*>(s->m_pAnimations[first + side]); };
    ASSERT_NE(wave(0), nullptr);
    ASSERT_NE(wave(1), nullptr);
    // Drops events left from building the world, so the single event counted below comes from the
    // call under test.
    TakeWorldEvents();
    for (const bool moving : {false, true, false}) {
        for (int side = 0; side < UNIT_SHIP_WAVES; ++side) {
            // The position and the opposite state are markers: a change made too early, or not
            // made at all, can be seen.
            wave(side)->m_Position = 7.0f;
            wave(side)->m_State = moving ? 0u : 1u;
        }
        // ResetShipWaves leads to state 1 and StartShipWaves to state 0. Both just queue an event;
        // the pictures change when TakeShipWaves handles it.
        if (moving)
            s->ResetShipWaves();
        else
            s->StartShipWaves();
        // The cycle leaves the pictures alone.
        EXPECT_EQ(wave(0)->m_Position, 7.0f);
        std::vector<TWorldEvent> events = TakeWorldEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, TWorldEventKind::ShipWaves);
        // The event carries the ship's id, not a pointer, so it can outlive the ship.
        EXPECT_EQ(events[0].id, s->UniqueId());
        TakeShipWaves(events[0]);
        for (int side = 0; side < UNIT_SHIP_WAVES; ++side) {
            EXPECT_EQ(wave(side)->m_State, moving ? 1u : 0u) << moving << side;
            EXPECT_EQ(wave(side)->m_Side, static_cast<std::uint32_t>(side));
            EXPECT_EQ(wave(side)->m_Position, static_cast<float>(wave(side)->m_FirstFrame));
        }
    }
    // A ship deleted before the hand-over: its event finds nothing and touches nothing.
    s->StartShipWaves();
    std::vector<TWorldEvent> events = TakeWorldEvents();
    ASSERT_EQ(events.size(), 1u);
    s->WorkObject = UNIT_DELETE_PARAM;
    TUnit* gone = s;
    // A copy of the pointer is passed because DeleteUnit takes its address.
    DeleteUnit(&gone);
    TakeShipWaves(events[0]);
}

TEST_F(ShipMoveTest, AShipWithNoWayStopsAfterItsRetries)
{
    // The test world has no water: no leg can ever be planned.
    TUnit* s = Ship(1500.0f, 1000.0f);
    GoToPoint(s, 2500.0f, 1000.0f, 1);
    // The first failed attempt is already made inside GoToPoint, which counts it and sets a wait
    // of 40 cycles before the next.
    EXPECT_EQ(s->m_PathRetries, 1);
    EXPECT_EQ(s->WaitCount, 40);
    int cycles = 0;
    // The ship has given up when its goal is its own position and the retry count is back at 0.
    // The limit of 2000 ends the loop if that does not happen.
    while (cycles < 2000 && (s->GoalX != s->X || s->m_PathRetries != 0)) {
        MakeMoveShip(s);
        ++cycles;
    }
    EXPECT_LT(cycles, 2000) << "the ship gives up";
    // At least nine full waits of 40 cycles, 360 in all, must pass, so the ship does not give up
    // early.
    EXPECT_GE(cycles, 9 * 40);
    EXPECT_EQ(s->VX, 0.0f);
    EXPECT_EQ(s->VY, 0.0f);
    EXPECT_EQ(s->X, 1500.0f);
    EXPECT_EQ(s->Work, UNIT_NO_WORK);
    EXPECT_EQ(s->Upright, SHIP_MODE_FORWARD);
}

TEST_F(ShipMoveTest, FireAtStopsAndTurnsTowardTheTarget)
{
    TUnit* s = Ship(1000.0f, 1000.0f);
    Sail(s, 0.0f, -3.0f);
    // A destroyer keeps sailing at a unit target beyond 900 pixels.
    ShipFireAt(s, 1000.0f, 0.0f, 0, 0);
    EXPECT_EQ(s->VY, -3.0f);
    // At 500 pixels the target is within range. The goal becomes the ship's own position, and the
    // velocity turns into a pointer of length 10 towards the target, here (10, 0), no longer the
    // sailing speed of 3.
    ShipFireAt(s, 1500.0f, 1000.0f, 0, 0);
    EXPECT_EQ(s->GoalX, 1000.0f);
    EXPECT_NEAR(ShipVelocityHeading(s->VX, s->VY), ShipVelocityHeading(500.0f, 0.0f), 1e-4f);
    EXPECT_NEAR(std::hypot(s->VX, s->VY), 10.0f, 1e-4f);
}

} // namespace

} // namespace ships_test
