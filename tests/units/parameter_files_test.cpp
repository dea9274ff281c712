/*
 * Checks the loading of parameter files: building and unit records, player colours and ship tower
 * parameters, from raw bytes up to a whole sample folder. The fixture puts recorders in place of
 * the services that build unit types and open graphics, so a test sees what the loader would hand
 * on. Many tests build a good file, change one spot and expect a refusal with its reason in the
 * log and the old data intact. Type tables, counts and services are global, so the order of
 * loading, changing and freeing matters throughout.
 */
#include "game/wiring_world.h"
#include "world/units/parameter_files.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/game_folder_fixture.h"
#include "core/memory_stream.h"
#include "devices/display.h"
#include "parameters.h"
#include "platform/bytes.h"
#include "sample_data.h"
#include "world/combat/tower.h"
#include "world/units/house_types.h"
#include "world/units/unit_types.h"

namespace parameter_files_test {

using namespace sampledata;

namespace {

// Records what the loader hands to the unit-type and graphics code.
class ParameterFiles : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // Returning true reports success, so the loader carries on with the next record.
        g_ParameterServices.makeUnitType = [this](int side, int index, const TUnitParamRecord& r) {
            made.push_back({side, index, r});
            return true;
        };
        // Side and index are packed into one number: 429 is side 4, type 29. At most 40 types per
        // side keeps the two parts apart.
        g_ParameterServices.loadUnitGraphics = [this](int side, int index) { unitGraphics.push_back(side * 100 + index); };
        g_ParameterServices.loadHouseGraphics = [this](std::uint32_t slot, const char* name) {
            houseGraphics.push_back({slot, name});
        };
        // Counts left by an earlier test would make a refused file look as if it had been loaded.
        for (int s = 0; s < PARAM_SIDES; ++s)
            g_NationHouseTypeCount[s] = g_NationUnitTypeCount[s] = 0;
    }
    void TearDown() override
    {
        // The recorders hold a pointer to this fixture, so they have to be replaced before it is
        // destroyed; a later call would otherwise reach a dead object.
        g_ParameterServices = WiredParameterServices();
        FreeShipTowersParams();
        GameFolderTest::TearDown();
    }

    // Keeps its own copy of the record, because the service receives only a reference to it.
    struct Made {
        int side;
        int index;
        TUnitParamRecord record;
    };
    std::vector<Made> made;
    std::vector<int> unitGraphics;
    std::vector<std::pair<std::uint32_t, std::string>> houseGraphics;
};

// With a single building and no units, the building's record starts right after the header, which
// lets a test patch it at PARAM_HEADER_SIZE plus the field's offset.
std::vector<std::uint8_t> OneHouseFile(const THouseType& house)
{
    return BuildParameterFile(std::vector<THouseType>{house}, {});
}

bool Parse(const std::vector<std::uint8_t>& file, int side)
{
    return ParseParameterFile(file, side, "test.dat");
}

} // namespace

TEST_F(ParameterFiles, AnyByteOfTheMagicWrongRefusesTheFile)
{
    // Flipping one bit is sure to change the byte, so each of the four positions is shown to be
    // checked. The three-byte file below is too short to hold the magic at all.
    for (int i = 0; i < 4; ++i) {
        auto file = BuildParameterFile(0);
        file[i] ^= 0x20;
        EXPECT_FALSE(Parse(file, 0)) << "byte " << i;
    }
    EXPECT_FALSE(Parse({'~', 'x', 'g'}, 0));
    EXPECT_TRUE(Logged("Incorrect file format!"));
    EXPECT_EQ(g_NationHouseTypeCount[0], 0);
    EXPECT_TRUE(made.empty());
}

TEST_F(ParameterFiles, EmptyCountsLoadASideWithoutTypes)
{
    // A leftover count: a file with no types must set it to 0, not merely skip it.
    g_NationHouseTypeCount[2] = 7;
    ASSERT_TRUE(Parse(BuildParameterFile(std::vector<THouseType>{}, {}), 2));
    EXPECT_EQ(g_NationHouseTypeCount[2], 0);
    EXPECT_EQ(g_NationUnitTypeCount[2], 0);
    EXPECT_TRUE(made.empty());
}

TEST_F(ParameterFiles, BuildingRecordConvertsItsFields)
{
    THouseType h = SampleHouseRecord(1, kSampleHouseTypes[HOUSE_BARRACKS]);
    h.m_Costs[0] = 125.0f;
    // A negative cost is still a finite number and is taken as it stands.
    h.m_Costs[4] = -3.0f;
    h.m_Capacity = 0;
    h.m_PowerNeed = 12.5f;
    h.m_Output = 0.75f;
    auto file = OneHouseFile(h);
    // 125 at record offset 320 is stored as 12 (integer division by 10).
    plat::WriteU16LE(file.data() + PARAM_HEADER_SIZE + 320, 125);
    ASSERT_TRUE(Parse(file, 1));

    // The record's position in the file decides the entry. This barracks is the first record, so
    // it becomes type 0 of side 1, and its archive slot 450 is 400 + 1 * 50 + 0.
    const THouseType& t = HouseType(1, 0);
    EXPECT_EQ(t.m_BuildWork, 12);
    EXPECT_EQ(t.m_Costs[0], 125.0f);
    EXPECT_EQ(t.m_Costs[4], -3.0f);
    EXPECT_EQ(t.m_NoCapacity, 1);
    EXPECT_EQ(t.m_PowerNeed, 12.5f);
    EXPECT_EQ(t.m_Output, 0.75f);
    EXPECT_EQ(t.m_ArchiveSlot, 450u);
    EXPECT_EQ(t.m_TypeNumber, 0);
    EXPECT_EQ(t.m_Upgrade2, 0);
    EXPECT_EQ(t.m_Reserved, 1);
    EXPECT_EQ(std::string(t.m_GraphicName), "Barracks");
    EXPECT_EQ(t.m_Name[0], u'B');
    EXPECT_EQ(t.m_HitPoints, h.m_HitPoints);
    EXPECT_EQ(t.m_Units[0], h.m_Units[0]);
    EXPECT_EQ(t.m_DestructionCount, h.m_DestructionCount);
    EXPECT_EQ(t.m_SpotsBY[1], h.m_SpotsBY[1]);
    EXPECT_EQ(t.m_DepthKind, HOUSE_DEPTH_SPAN_CODED);
    EXPECT_EQ(t.m_GroundFlag, h.m_GroundFlag);
    EXPECT_EQ(g_NationHouseTypeCount[1], 1);

    // a capacity other than 0 clears the flag
    h.m_Capacity = 3;
    // Loading the same side again replaces the entry, so the flag from the first load has to be
    // worked out anew.
    ASSERT_TRUE(Parse(OneHouseFile(h), 1));
    EXPECT_EQ(HouseType(1, 0).m_NoCapacity, 0);
}

TEST_F(ParameterFiles, RequiredBuildingsOfOtherSidesComeFromSideZero)
{
    // Side 0 requires 0 to 9 and side 3 brings 20 to 29, so each loaded number tells which side's
    // list it came from.
    THouseType zero = SampleHouseRecord(0, kSampleHouseTypes[4]);
    THouseType three = zero;
    for (int i = 0; i < HOUSE_LIST_SIZE; ++i) {
        zero.m_RequiredHouses[i] = static_cast<std::uint16_t>(i);
        three.m_RequiredHouses[i] = static_cast<std::uint16_t>(20 + i);
    }
    // Side 0 has to be loaded first: the load of side 3 takes the lists from it, as far as its two
    // types reach.
    ASSERT_TRUE(Parse(BuildParameterFile(std::vector<THouseType>{zero, zero}, {}), 0));
    // side 3 defines one type more than side 0: that one requires nothing
    ASSERT_TRUE(Parse(BuildParameterFile(std::vector<THouseType>{three, three, three}, {}), 3));
    for (int i = 0; i < HOUSE_LIST_SIZE; ++i) {
        EXPECT_EQ(HouseType(3, 0).m_RequiredHouses[i], i);
        EXPECT_EQ(HouseType(3, 1).m_RequiredHouses[i], i);
        // Type 2 has no partner on side 0. Its list is all end markers, and its own 20 to 29 are
        // dropped as well.
        EXPECT_EQ(HouseType(3, 2).m_RequiredHouses[i], HOUSE_LIST_END);
    }
}

TEST_F(ParameterFiles, ShortOrOversizedFilesAreRefusedAndLeaveTheSide)
{
    // A good load comes first, so that there is something a refused file could damage. The
    // recorder is then emptied, so that anything in it at the end must come from a refused file.
    ASSERT_TRUE(Parse(BuildParameterFile(4), 4));
    const std::uint16_t hp = HouseType(4, 0).m_HitPoints;
    made.clear();

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        const char* log;
    };
    // Offsets after PARAM_HEADER_SIZE lie in the first building record, and the part count is
    // reached by stepping over all 25 buildings. The first cut leaves three whole records and 100
    // bytes of the fourth. 0x7FC00000 is the bit pattern of a NaN and 0x7F800000 that of infinity;
    // both are logged as "not a number".
    const Case cases[] = {
        {"cut in a building record", [](auto& f) { f.resize(PARAM_HEADER_SIZE + HOUSE_PARAM_RECORD_SIZE * 3 + 100); },
         "Error of reading from file houses"},
        {"cut in a unit record", [](auto& f) { f.resize(f.size() - 1); }, "Error of reading from file units"},
        {"header cut", [](auto& f) { f.resize(6); }, "the header is cut short"},
        {"26 building types", [](auto& f) { plat::WriteU16LE(f.data() + 4, 26); }, "at most 25 and 40"},
        {"41 unit types", [](auto& f) { plat::WriteU16LE(f.data() + 6, 41); }, "at most 25 and 40"},
        {"11 animations", [](auto& f) { f[PARAM_HEADER_SIZE + 394] = 11; }, "animation count 11"},
        {"11 destruction points", [](auto& f) { f[PARAM_HEADER_SIZE + 456] = 11; }, "destruction point count 11"},
        {"11 muzzle spots", [](auto& f) { f[PARAM_HEADER_SIZE + 538] = 11; }, "muzzle spot count 11"},
        {"11 spots", [](auto& f) { f[PARAM_HEADER_SIZE + 706] = 11; }, "spot count 11"},
        {"3 ruin phases", [](auto& f) { f[PARAM_HEADER_SIZE + 392] = 3; }, "ruin phase count 3"},
        {"5 construction phases", [](auto& f) { f[PARAM_HEADER_SIZE + 393] = 5; }, "construction phase count 5"},
        {"a sprite wider than the bound",
         [](auto& f) { plat::WriteU16LE(f.data() + PARAM_HEADER_SIZE + 300, HOUSE_SPRITE_MAX_SIDE + 1); },
         "has a sprite of 4097 x"},
        {"a sprite whose depth size wraps", [](auto& f) {
             // The product, 65535 * 32769 = 2147516415, is above the largest signed 32-bit number,
             // 2147483647. Each side therefore has to be held against its bound before anything is
             // multiplied.
             plat::WriteU16LE(f.data() + PARAM_HEADER_SIZE + 300, 65535);
             plat::WriteU16LE(f.data() + PARAM_HEADER_SIZE + 302, 32769);
         }, "has a sprite of 65535 x 32769"},
        {"an output that is not a number",
         [](auto& f) { plat::WriteU32LE(f.data() + PARAM_HEADER_SIZE + 700, 0x7FC00000u); }, "not a number"},
        {"an infinite power need",
         [](auto& f) { plat::WriteU32LE(f.data() + PARAM_HEADER_SIZE + 388, 0x7F800000u); }, "not a number"},
        {"5 parts", [](auto& f) { f[PARAM_HEADER_SIZE + 25 * HOUSE_PARAM_RECORD_SIZE + UNIT_REC_PART_COUNT] = 5; },
         "part count 5"},
    };
    for (const Case& c : cases) {
        auto file = BuildParameterFile(4);
        file[PARAM_HEADER_SIZE + 324] ^= 1; // hit points of type 0 differ in every spoiled file
        c.spoil(file);
        // Several cases expect the same text, so the log is emptied to make sure that the message
        // comes from this file.
        testsupport::WriteText(g_ErrorLog.FileName(), "");
        EXPECT_FALSE(Parse(file, 4)) << c.what;
        EXPECT_TRUE(Logged(c.log)) << c.what << ": " << Log();
        // Each spoiled file carries other hit points for type 0. If buildings were stored before
        // the whole file had been checked, for instance when only the last unit record is cut, the
        // change would show here.
        EXPECT_EQ(HouseType(4, 0).m_HitPoints, hp) << c.what;
    }
    // No unit may be handed on either, even where the fault lies in the last record and the
    // earlier ones are good.
    EXPECT_TRUE(made.empty());
}

TEST_F(ParameterFiles, UnitRecordReadsBackFieldByField)
{
    // The written bytes are checked at fixed offsets first and only then read back, so writer and
    // reader are each held to the layout and not just to each other.
    const TUnitParamRecord tank = SampleUnitRecord(0, kSampleUnitTypes[14]);
    TOfStreamMemory out;
    WriteUnitParamRecord(tank, out);
    ASSERT_EQ(out.Size(), UNIT_PARAM_RECORD_SIZE);
    const std::uint8_t* b = out.Data();
    // the offsets every reader of these files relies on
    EXPECT_EQ(plat::ReadU16LE(b + 0), u'T');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 208)), "Tank");
    EXPECT_EQ(b[300], 3);
    EXPECT_EQ(plat::ReadU16LE(b + 302), 80);
    EXPECT_EQ(plat::ReadU16LE(b + 304), 64);
    EXPECT_EQ(plat::ReadF32LE(b + 452 + 4 * 4), 0.3f);
    EXPECT_EQ(b[572 + 5], tank.animationSize[5]);
    EXPECT_EQ(b[2372], 8); // sight radius in cells

    TUnitParamRecord r;
    ASSERT_TRUE(ReadUnitParamRecord({b, static_cast<std::size_t>(out.Size())}, r));
    EXPECT_EQ(std::u16string(r.name), std::u16string(tank.name));
    EXPECT_EQ(std::string(r.graphicName), "Tank");
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.speed, tank.speed);
    EXPECT_EQ(r.turnDistance, 20.0f);
    EXPECT_EQ(r.closePath, 1);
    EXPECT_EQ(r.carrier17, 1);
    EXPECT_EQ(r.playerValues[UNIT_REC_VALUE_RANGE][7], 350);
    EXPECT_EQ(r.playerValues[UNIT_REC_VALUE_HIT_POINTS][0], 600);
    EXPECT_EQ(r.costs[2], 300.0f);
    EXPECT_EQ(r.upkeep[4], tank.upkeep[4]);
    EXPECT_EQ(r.partCount, 1);
    EXPECT_EQ(r.parts[0].mode, 1);
    EXPECT_EQ(r.parts[0].sectors[0][1], -180.0f);
    EXPECT_EQ(r.parts[0].barrels[0][0], tank.parts[0].barrels[0][0]);
    EXPECT_EQ(r.parts[0].maxDistance, 2000.0f);
    EXPECT_EQ(r.gunCount, 2);
    EXPECT_EQ(std::string(r.sounds[1].name), "Vehicle_1.wav");
    EXPECT_EQ(r.sounds[1].variants, 1);
    EXPECT_EQ(r.crushSize, tank.crushSize);
    EXPECT_EQ(r.sightRadius, 8);
    // every other field: the record written again is the same record
    TOfStreamMemory again;
    WriteUnitParamRecord(r, again);
    // A round trip alone would also succeed if reader and writer shared the same wrong offset; the
    // fixed offsets above rule that out for the fields they name.
    EXPECT_EQ(std::memcmp(again.Data(), b, UNIT_PARAM_RECORD_SIZE), 0);
}

// A unit record whose body size is below 0 (the spread of a selection draws modulo size + 1) or
// whose speeds, prices or paces are no finite numbers is refused with its reason.
TEST_F(ParameterFiles, UnitRecordValuesOutOfRangeAreRefused)
{
    // Each change is a function without captures applied to a fresh sample record, so one fault at
    // a time is tested. A negative speed is logged with the same words as NaN and infinity.
    const struct {
        const char* name;
        void (*change)(TUnitParamRecord&);
        const char* logged;
    } kCases[] = {
        {"body size -1", [](TUnitParamRecord& r) { r.crushSize = -1; }, "body size -1"},
        {"body size past its limit", [](TUnitParamRecord& r) { r.crushSize = 300; }, "body size 300"},
        {"speed NaN", [](TUnitParamRecord& r) { r.speed = std::numeric_limits<float>::quiet_NaN(); }, "not a finite number"},
        {"speed backwards", [](TUnitParamRecord& r) { r.speed = -2.0f; }, "not a finite number"},
        {"a price infinite", [](TUnitParamRecord& r) { r.costs[3] = std::numeric_limits<float>::infinity(); }, "not a finite number"},
        {"a pace NaN", [](TUnitParamRecord& r) { r.animationSpeed[2] = std::numeric_limits<float>::quiet_NaN(); }, "not a finite number"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        TUnitParamRecord bad = SampleUnitRecord(0, kSampleUnitTypes[2]);
        k.change(bad);
        TOfStreamMemory out;
        // The writer stores the bad value as it is; the refusal has to come from the reader.
        WriteUnitParamRecord(bad, out);
        TUnitParamRecord r;
        EXPECT_FALSE(ReadUnitParamRecord({out.Data(), static_cast<std::size_t>(out.Size())}, r));
        EXPECT_TRUE(Logged(k.logged)) << Log();
    }
    // Size 0 is the lowest one allowed: the spread then draws modulo 1, which gives 0. A size of
    // -1 would mean modulo 0.
    TUnitParamRecord zero = SampleUnitRecord(0, kSampleUnitTypes[2]);
    zero.crushSize = 0;
    TOfStreamMemory out;
    WriteUnitParamRecord(zero, out);
    TUnitParamRecord r;
    EXPECT_TRUE(ReadUnitParamRecord({out.Data(), static_cast<std::size_t>(out.Size())}, r));
}

TEST_F(ParameterFiles, LoaderRulesOfTheUnitRecords)
{
    std::vector<TUnitParamRecord> units;
    // Units are added in the order of the sample list, so the index there, the record's place in
    // the file and the position in made are all the same number.
    for (const SampleUnitType& t : kSampleUnitTypes)
        units.push_back(SampleUnitRecord(0, t));
    // Deliberately different from what the loader sets for type 23. The 3 and 0.3 expected below
    // can then only come from its rule, not from the file.
    units[23].animationSize[6] = 7;
    units[23].animationSpeed[6] = 2.0f;
    ASSERT_TRUE(Parse(BuildParameterFile(std::vector<THouseType>{}, units), 0));
    ASSERT_EQ(made.size(), units.size());
    EXPECT_EQ(g_NationUnitTypeCount[0], units.size());
    // This rule holds for every unit type, whatever size the file gives for animation 3.
    for (const Made& m : made)
        EXPECT_EQ(m.record.animationSize[3], 1) << m.index;
    const TUnitParamRecord& siege = made[23].record;
    EXPECT_EQ(std::string(siege.graphicName), "SiegeHowitzer_2");
    EXPECT_EQ(siege.animationSpeed[6], 0.3f);
    EXPECT_EQ(siege.animationSize[6], 3);
    EXPECT_EQ(std::string(made[22].record.graphicName), "Howitzer");
}

// The sample's types that close the way (and so march only alone, never in a formation) are the
// ones that drive: its guns and mortars are hauled by their crews and march with the infantry.
TEST(UnitTypeObjects, OnlyTheSamplesDrivingVehiclesCloseTheWay)
{
    const struct {
        std::uint16_t type;
        std::uint8_t closePath;
    } cases[] = {{14, 1}, {15, 1}, {24, 1}, {5, 0}, {8, 0}, {13, 0}, {21, 0}, {22, 0}, {23, 0}, {2, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(SampleUnitRecord(0, kSampleUnitTypes[c.type]).closePath, c.closePath);
    }
}

TEST(UnitTypeObjects, RecordFillsTheTypeObject)
{
    TUnitParamRecord tank = SampleUnitRecord(2, kSampleUnitTypes[14]);
    // The parser is not involved here, so its rules are applied by hand before the object is made.
    // The size of 1 for animation 3 further down depends on this step.
    ApplyUnitTypeLoadRules(tank, 14);
    ASSERT_TRUE(CreateUnitTypeFromParams(2, 14, tank));
    const TBasicUnit* t = GetUnitType(2, 14);
    ASSERT_NE(t, nullptr);
    // The object is named after its archive slot and not after the record: both are 114 for side
    // 2, type 14.
    EXPECT_EQ(std::string(t->m_GraphicName), "114");
    EXPECT_EQ(t->m_Kind, 3);
    EXPECT_EQ(t->ClosePath, 1);
    EXPECT_EQ(t->MaxAmmo, 10);
    EXPECT_EQ(t->m_bAirLike, 1);
    EXPECT_EQ(t->m_bShip, 0);
    EXPECT_EQ(t->m_CentreX, 40.0f);
    EXPECT_EQ(t->Range[5], 350);
    EXPECT_EQ(t->MaxHitPoints[0], 600);
    EXPECT_EQ(t->BuildTime[3], 1000);
    EXPECT_EQ(t->m_ArchiveSlot, 114u);
    EXPECT_EQ(t->AnimationSize[3], 1);
    ASSERT_EQ(t->m_PartCount, 1);
    // Records hold angles in degrees, such as the -180 in the reader's test, while the type object
    // holds radians. Half a turn becomes about 3.14159, hence the small tolerance.
    EXPECT_NEAR(t->m_Parts[0].sectors[0][0], 3.14159f, 1e-4);
    ASSERT_NE(t->m_Sounds[0].name, nullptr);
    EXPECT_EQ(std::string(t->m_Sounds[0].name), "Vehicle_0.wav");
    // A sound entry that is not used has a null name, so code that walks the sounds has to test
    // for it.
    EXPECT_EQ(t->m_Sounds[5].name, nullptr);
    // The handlers are chosen by the unit's kind, here 3, and not by its type number.
    EXPECT_EQ(t->m_MoveHandler, UnitKindHandlers(3).move);

    TUnitParamRecord plane = SampleUnitRecord(2, kSampleUnitTypes[10]);
    ASSERT_TRUE(CreateUnitTypeFromParams(2, 10, plane));
    const TBasicUnit* p = GetUnitType(2, 10);
    EXPECT_EQ(p->m_bAir, 1);
    EXPECT_EQ(p->RunwayLength, 300);
    EXPECT_EQ(p->m_AnimCount, 1);
    EXPECT_EQ(p->MaxAmmo, 0);

    TUnitParamRecord ship = SampleUnitRecord(2, kSampleUnitTypes[19]);
    ASSERT_TRUE(CreateUnitTypeFromParams(2, 19, ship));
    EXPECT_EQ(GetUnitType(2, 19)->m_bShip, 1);
    EXPECT_EQ(GetUnitType(2, 19)->ClosePath, 0);
    // The type objects are global. The pointers fetched above must not be used after this.
    FreeUnitTypes();
}

TEST_F(ParameterFiles, SampleFolderLoadsEveryTypeAndOpensItsGraphics)
{
    ASSERT_TRUE(WriteParameterFiles(dir.Path()));
    ASSERT_TRUE(LoadBasicParametrs());
    for (int s = 0; s < kNeutralSide; ++s) {
        EXPECT_EQ(g_NationHouseTypeCount[s], 25);
        EXPECT_EQ(g_NationUnitTypeCount[s], kSampleUnitTypes.size());
    }
    EXPECT_EQ(g_NationHouseTypeCount[kNeutralSide], kSampleNeutralHouseTypes.size());
    EXPECT_EQ(g_NationUnitTypeCount[kNeutralSide], 0);
    // Five sides bring units and the neutral one has none, so the recorder receives five times the
    // sample list.
    EXPECT_EQ(made.size(), 5 * kSampleUnitTypes.size());
    ASSERT_EQ(unitGraphics.size(), made.size());
    EXPECT_EQ(unitGraphics.front(), 0);
    // Side 4, type 29 comes last, which means that sides are loaded in rising order and types in
    // order within each side.
    EXPECT_EQ(unitGraphics.back(), 400 + 29);
    ASSERT_EQ(houseGraphics.size(), 5 * 25 + kSampleNeutralHouseTypes.size());
    // With 25 buildings per side, entry 26 is side 1, type 1, and its slot is 400 + 1 * 50 + 1 =
    // 451. The last is the sixth neutral type, 400 + 5 * 50 + 5 = 655.
    EXPECT_EQ(houseGraphics[26].first, 451u);
    EXPECT_EQ(houseGraphics[26].second, "Pillbox");
    EXPECT_EQ(houseGraphics.back().first, static_cast<std::uint32_t>(400 + 250 + 5));
    // the tower parameters live only for the load
    TShipTowerParams p;
    EXPECT_FALSE(GetShipTowersParams(0, p));
}

namespace {

// Tables are compared in their saved form, so padding between the members plays no part and the
// comparison covers what a record stores.
std::vector<std::uint8_t> TypeTableBytes()
{
    TOfStreamMemory out;
    SaveHouseTypes(out);
    return {out.Data(), out.Data() + out.Size()};
}

// Builds the expected empty table from default records without touching the global one.
std::vector<std::uint8_t> FreshTypeTableBytes()
{
    TOfStreamMemory out;
    for (int i = 0; i < HOUSE_TYPE_COUNT; ++i)
        SaveHouseType(THouseType{}, out);
    return {out.Data(), out.Data() + out.Size()};
}

// The index of the first record that differs between two tables, -1 when none does.
int FirstDifferentType(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Tables of different length count as different from the first record on; this also keeps the
    // comparison below inside both buffers.
    if (a.size() != b.size())
        return 0;
    for (int i = 0; i < HOUSE_TYPE_COUNT; ++i)
        if (std::memcmp(a.data() + i * HOUSE_TYPE_RECORD_SIZE, b.data() + i * HOUSE_TYPE_RECORD_SIZE,
                        HOUSE_TYPE_RECORD_SIZE) != 0)
            return i;
    return -1;
}

} // namespace

// A game changes its building types (its upgrades, a save's table); the next game, and a map loaded
// without parameter files after it, must not see any of it.
TEST_F(ParameterFiles, TheGamesEndLeavesNoTypeChangeToTheNextLoad)
{
    ASSERT_TRUE(WriteParameterFiles(dir.Path()));
    // Clears what earlier tests may have left, so that the reference table holds only what the
    // files bring.
    FreeUnitAndHouseTypes();
    ASSERT_TRUE(LoadBasicParametrs());
    const std::vector<std::uint8_t> first = TypeTableBytes();
    const int pastNeutral = static_cast<int>(kSampleNeutralHouseTypes.size());
    // The neutral side needs at least one entry that no file fills, or the case of a type past the
    // file's count would test nothing.
    ASSERT_LT(pastNeutral, HOUSE_TYPES_PER_SIDE);
    FreeUnitAndHouseTypes();

    const struct {
        const char* game;
        void (*change)();
    } games[] = {
        {"the first basic stage raised a capacity",
         [] {
             THouseType& t = HouseType(2, HOUSE_BARRACKS);
             // Adding 1 after doubling makes the value change even if it was 0.
             t.m_Capacity = static_cast<std::uint16_t>(t.m_Capacity * 2 + 1);
             t.m_NoCapacity = 1;
         }},
        {"the second stage doubled the parameter at 328",
         [] {
             HouseType(0, HOUSE_ARTILLERY_WORKS).m_Param328 =
                 static_cast<std::uint16_t>(HouseType(0, HOUSE_ARTILLERY_WORKS).m_Param328 * 2 + 1);
             HouseType(0, HOUSE_ARTILLERY_WORKS).m_NoCapacity = 2;
         }},
        {"the third stage raised the hit points",
         [] {
             HouseType(4, HOUSE_DWELLING).m_HitPoints =
                 static_cast<std::uint16_t>(HouseType(4, HOUSE_DWELLING).m_HitPoints * 3 / 2 + 1);
             HouseType(4, HOUSE_DWELLING).m_NoCapacity = 3;
         }},
        {"the last stage counter", [] { HouseType(1, HOUSE_TANK_FACTORY).m_NoCapacity = 6; }},
        {"a save's table held a neutral type past the file's count",
         [] {
             // The files never write this entry, so loading them again would not undo the change;
             // only clearing the table between games does.
             THouseType& t = HouseType(HOUSE_NEUTRAL_SIDE, HOUSE_TYPES_PER_SIDE - 1);
             t.m_FootprintRows = 3;
             t.m_FootprintCells = 4;
             t.m_HitPoints = 900;
         }},
        {"a save's table held another footprint",
         [] { HouseType(3, HOUSE_WORKER_BUILDING).m_FootprintCells = 7; }},
    };
    for (const auto& g : games) {
        ASSERT_TRUE(LoadBasicParametrs()) << g.game;
        g.change();
        // Makes sure that the change reached the saved form. Without it the checks below could
        // pass although nothing had been altered.
        ASSERT_NE(FirstDifferentType(TypeTableBytes(), first), -1) << g.game;
        FreeUnitAndHouseTypes();
        // What a map loaded without parameter files reads: a fresh program's table.
        EXPECT_EQ(FirstDifferentType(TypeTableBytes(), FreshTypeTableBytes()), -1) << g.game;
        // The second load must give the reference table again, which shows that no value is built
        // on what the last game left.
        ASSERT_TRUE(LoadBasicParametrs()) << g.game;
        EXPECT_EQ(FirstDifferentType(TypeTableBytes(), first), -1) << g.game;
        FreeUnitAndHouseTypes();
    }
}

TEST_F(ParameterFiles, MissingFilesFailTheLoad)
{
    ASSERT_TRUE(WriteParameterFiles(dir.Path()));
    std::filesystem::remove(dir / "Data/BasicParams2.dat");
    EXPECT_FALSE(LoadBasicParametrs());
    EXPECT_TRUE(Logged("Data\\BasicParams2.dat  open FAILED"));

    // Writing the whole set again brings back the file removed above, so that the missing tower
    // parameters are the only reason for the second failure.
    ASSERT_TRUE(WriteParameterFiles(dir.Path()));
    std::filesystem::remove(dir / "Data/ShipTowersParams.txt");
    houseGraphics.clear();
    EXPECT_FALSE(LoadBasicParametrs());
    // No building graphics may be requested when the tower parameters are missing, so that failure
    // has to be noticed before graphics are opened.
    EXPECT_TRUE(houseGraphics.empty());
}

TEST_F(ParameterFiles, ColoursBecomeTheFourTables)
{
    // Eight colours of three numbers each. The fifth line tries the odd cases: 300 becomes 255,
    // and both -5 and the word become 0, which gives plain red.
    testsupport::WriteText(dir / "Data/Colors.txt",
                           "255 0 0\n0 255 0\n0 0 255\n1 2 3\n300 -5 abc\n10 20 30\n40 50 60\n70 80 90\n");
    ASSERT_TRUE(LoadColors());
    EXPECT_EQ(g_PlayerColorsD3D[0], 0xFFFF0000u);
    EXPECT_EQ(g_PlayerColorsGdi[0], 0x000000FFu);
    EXPECT_EQ(g_PlayerColorsD3D[1], 0xFF00FF00u);
    EXPECT_EQ(g_PlayerColorsGdi[2], 0x00FF0000u);
    // The same colour 1 2 3 in both orders: Direct3D has red in the third byte under a full alpha,
    // GDI has red in the lowest byte and blue in the third.
    EXPECT_EQ(g_PlayerColorsD3D[3], 0xFF010203u);
    EXPECT_EQ(g_PlayerColorsGdi[3], 0x00030201u);
    // channels beyond 0..255 are clamped, a word without digits is 0
    EXPECT_EQ(g_PlayerColorsD3D[4], 0xFFFF0000u);
    // The palette copy and the 16-bit table have to follow from the same clamped channels, so they
    // are checked against the other tables and not against fixed numbers.
    for (int i = 0; i < PLAYER_COLORS; ++i) {
        EXPECT_EQ(g_PaletteColorsGdi[i], g_PlayerColorsGdi[i]);
        const std::uint32_t c = g_PlayerColorsD3D[i];
        EXPECT_EQ(g_PlayerColors16[i], MakeColor16(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                                   static_cast<std::uint8_t>(c)));
    }
    EXPECT_EQ(g_NeutralColor16, 0xE4F6);
    EXPECT_EQ(g_NeutralColorGdi, 0xC8E4F6u);

    // These are 23 numbers, one short of eight colours.
    testsupport::WriteText(dir / "Data/Colors.txt", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23");
    EXPECT_FALSE(LoadColors());
    EXPECT_TRUE(Logged("fewer than 24 numbers"));
    // Still the red of the first load. Had the short file been taken in part, this would be
    // 0xFF010203.
    EXPECT_EQ(g_PlayerColorsD3D[0], 0xFFFF0000u);

    std::filesystem::remove(dir / "Data/Colors.txt");
    EXPECT_FALSE(LoadColors());
    EXPECT_TRUE(Logged("Cannot open file Data\\Colors.txt"));
}

TEST_F(ParameterFiles, ShipTowerParametersReadPastComments)
{
    const std::string text = SampleShipTowersText();
    ASSERT_TRUE(ParseShipTowersParams({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    TShipTowerParams p;
    ASSERT_TRUE(GetShipTowersParams(1, p));
    EXPECT_EQ(p.a, 500);
    EXPECT_EQ(p.b, 200);
    EXPECT_EQ(p.c, 150);
    EXPECT_EQ(p.d, 1200.0f);
    EXPECT_EQ(p.e, 600.0f);
    EXPECT_TRUE(GetShipTowersParams(5, p));
    // The sample text holds six records, so 5 is the last valid index and 6 is refused.
    EXPECT_FALSE(GetShipTowersParams(6, p));

    // only the low byte of the count counts; comments may stand before every value
    const std::string lowByte = "258 first {a comment} {of words} 7 8 9 {d} 1.5 2.5 x second 1 2 3 4 5 y";
    ASSERT_TRUE(ParseShipTowersParams({reinterpret_cast<const std::uint8_t*>(lowByte.data()), lowByte.size()}));
    ASSERT_TRUE(GetShipTowersParams(1, p));
    EXPECT_EQ(p.a, 1);
    EXPECT_FALSE(GetShipTowersParams(2, p));

    const std::string cut = "2 first 7 8 9 1.5 2.5 x second 1 2";
    EXPECT_FALSE(ParseShipTowersParams({reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()}));
    EXPECT_TRUE(Logged("record 1 is cut short"));
    // Record 0 was complete, yet it is not available, and neither is the table from the parse
    // before: a failed parse leaves no parameters at all.
    EXPECT_FALSE(GetShipTowersParams(0, p));
}

} // namespace parameter_files_test
