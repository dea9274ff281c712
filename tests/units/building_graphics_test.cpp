/*
 * Checks how building phase pictures are requested, shared, drawn and freed, and how damaged
 * picture data is refused. ShowPhase only posts a world event; DeliverHousePhases passes it to
 * TakeShownHousePhase, which takes the reference and queues a load that FakeLoader holds until
 * RunAll. A test can therefore stop between any two of these steps and look at reference counts,
 * phase states and the queue. The type table, the event list and the graphic services are shared
 * state, so tests build a fresh HouseWorld and clear old events before counting new ones. The
 * tests on raw depth and texture entries use no queue and call the loading or parsing code
 * directly.
 */
#include "scene/building_graphics.h"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "building_graphics.h"
#include "core/archive.h"
#include "core/loader_thread.h"
#include "house_fixture.h"
#include "map/map_fixture.h"
#include "platform/raster.h"
#include "platform/texture.h"
#include "world/world_events.h"

namespace building_graphics_test {

using housetest::HouseWorld;
using maptest::LogWatch;

namespace {

// Requests wait here until the test runs them, as the loader thread would.
class FakeLoader {
public:
    // The services are copied in the initialiser list, before the body replaces two of them, so
    // the destructor can put back exactly what was there.
    FakeLoader()
        : m_Saved(HouseGraphicServices())
    {
        // The lambda keeps a pointer to this object, so the service must not be called once the
        // object is gone.
        HouseGraphicServices().request = [this](std::unique_ptr<TLoaderRequest> r) { queue.push_back(std::move(r)); };
        // A wait that sleeps through this service returns at once instead of slowing the test
        // down.
        HouseGraphicServices().sleepMs = [](std::uint32_t) {};
    }
    // A destructor's body runs before the members are destroyed, so the services stop pointing at
    // the queue while it still exists.
    ~FakeLoader() { HouseGraphicServices() = m_Saved; }
    void RunAll()
    {
        // Loading must not queue a further request here, because growing the vector would
        // invalidate this loop. A request with another payload kind makes std::get throw.
        for (auto& r : queue) {
            const auto& p = std::get<THouseSpritesPayload>(r->payload);
            p.phase->LoadSprites(p.houseType, p.phaseCode);
        }
        // The queue owns the requests, so they are freed only after each of them has run. A second
        // RunAll then has nothing to repeat.
        queue.clear();
    }
    std::vector<std::unique_ptr<TLoaderRequest>> queue;

private:
    THouseGraphicServices m_Saved;
};

// What the game does after the frame's cycles with the buildings' events.
void DeliverHousePhases()
{
    // Events of other kinds are passed over, so a test that needs them must read them before
    // calling this.
    for (const TWorldEvent& event : TakeWorldEvents())
        if (event.kind == TWorldEventKind::HousePhaseShown)
            TakeShownHousePhase(event);
}

// Returns void because the ASSERT macros need that. A failed one leaves only this helper, not the
// test that called it.
void SetUpBarracksGraphics()
{
    const auto& sample = sampledata::kSampleHouseTypes[HOUSE_BARRACKS];
    ASSERT_TRUE(sampledata::WriteLesArchive(".", "Data\\Objects\\Houses\\Barracks.les",
                                            sampledata::BuildHouseArchiveEntries(sample, false)));
    // The type's depth kind and phase counts are filled in, and the archive is on disk, before
    // Load is called.
    THouseType& t = HouseType(0, HOUSE_BARRACKS);
    t.m_DepthKind = sampledata::kSampleHouseDepthKind;
    t.m_ConstructionPhaseCount = sampledata::kSampleHouseConstructionStages;
    t.m_RuinPhaseCount = sampledata::kSampleHouseRuins;
    CHousePhaseGraphic::Load(t.m_ArchiveSlot, "Barracks");
    ASSERT_NE(t.m_pFinishedPhase, nullptr);
}

TEST(BuildingGraphics, PhaseCodes)
{
    // The code is 0 for finished, 10 + 10 x index for construction and 50 + 10 x index for ruins.
    // Construction stage 3 gives 40, just below the first ruin at 50. A third ruin or an unknown
    // state gives -1.
    EXPECT_EQ(HousePhaseCode(HOUSE_STATE_FINISHED, 0), 0);
    EXPECT_EQ(HousePhaseCode(HOUSE_STATE_CONSTRUCTION, 0), 10);
    EXPECT_EQ(HousePhaseCode(HOUSE_STATE_CONSTRUCTION, 3), 40);
    EXPECT_EQ(HousePhaseCode(HOUSE_STATE_RUIN, 0), 50);
    EXPECT_EQ(HousePhaseCode(HOUSE_STATE_RUIN, 1), 60);
    EXPECT_EQ(HousePhaseCode(HOUSE_STATE_RUIN, 2), -1);
    EXPECT_EQ(HousePhaseCode(3, 0), -1);
}

TEST(BuildingGraphics, TheOldPhaseStaysShownUntilTheNewOneIsLoaded)
{
    // Locals are destroyed in reverse order, so the loader restores the services before the world
    // is torn down.
    HouseWorld w;
    FakeLoader loader;
    SetUpBarracksGraphics();
    THouseType& t = HouseType(0, HOUSE_BARRACKS);
    THouse& h = w.Place(0, 12, 30, HOUSE_BARRACKS);
    ResetWorldEvents();
    // The cycle only selects the phase; drawing takes its picture from the event after the cycle.
    ASSERT_TRUE(h.ShowPhase(HOUSE_STATE_CONSTRUCTION, 0));
    CHousePhaseGraphic* stage = t.m_pConstructionPhases[0];
    // Selecting the phase takes no reference and queues no load; both wait for the delivery below.
    EXPECT_EQ(stage->m_RefCount, 0);
    EXPECT_TRUE(loader.queue.empty());
    DeliverHousePhases();
    EXPECT_EQ(stage->m_RefCount, 1);
    EXPECT_EQ(stage->State(), PHASE_LOADING);
    ASSERT_EQ(loader.queue.size(), 1u);
    loader.RunAll();
    ASSERT_EQ(stage->State(), PHASE_LOADED);
    EXPECT_NE(stage->m_pTexture, nullptr);
    EXPECT_NE(stage->m_pDepthMap, nullptr);
    EXPECT_EQ(stage->m_OverlayFlag, 1);

    // Finished, but its picture is still loading: the construction stage stays held and drawn.
    h.BuildWork = 0;
    ASSERT_TRUE(h.ShowPhase(HOUSE_STATE_FINISHED, 0));
    DeliverHousePhases();
    // Asked to give back what is no longer needed, the building must keep the stage, since the
    // finished picture cannot be drawn yet.
    h.ReleasePhaseGraphic();
    EXPECT_EQ(stage->m_RefCount, 1);
    // In the cases checked here, the bit number is the phase code divided by 10: finished is bit 0
    // (0x01), construction stage 0 is bit 1 (0x02) and the second ruin, code 60, is bit 6 (0x40).
    EXPECT_EQ(HousePhaseRefs(h) & 0x02, 0x02);
    plat::RasterVertex quad[4];
    EXPECT_TRUE(h.MakeDrawQuad(quad));
    // The quad's width tells which picture is drawn: it is still that of the construction stage.
    EXPECT_FLOAT_EQ(quad[1].x - quad[0].x, static_cast<float>(stage->m_TextureInfo.width));

    // Once the finished picture is loaded, the same release call does let the stage go.
    loader.RunAll();
    h.ReleasePhaseGraphic();
    EXPECT_EQ(HousePhaseRefs(h), 0x01); // the finished phase only
    // Giving the picture back is drawing's business: the record, which the checksum and the save
    // hold, still says the building went through the stage.
    EXPECT_EQ(h.ConstructionHeld[0], 1);
    EXPECT_EQ(h.FinishedHeld, 1);
    EXPECT_EQ(stage->m_RefCount, 0);
    EXPECT_EQ(stage->State(), PHASE_NOT_LOADED); // the last reference freed it
    EXPECT_EQ(t.m_pFinishedPhase->m_RefCount, 1);
    EXPECT_TRUE(h.MakeDrawQuad(quad));
}

// Between the cycle that shows a phase and the delivery, the building may stay, be handed to
// another player (its record moves to another slot and its old place is reset) or go with its
// array: the picture goes to the building that shows the phase, and to nothing else.
TEST(BuildingGraphics, ThePhaseShownInACycleIsTakenByTheBuildingThatShowsIt)
{
    enum class Then { Stays, HandedOver, ArrayGoes };
    for (const Then then : {Then::Stays, Then::HandedOver, Then::ArrayGoes}) {
        SCOPED_TRACE(static_cast<int>(then));
        HouseWorld w;
        FakeLoader loader;
        SetUpBarracksGraphics();
        THouseType& t = HouseType(0, HOUSE_BARRACKS);
        THouse& h = w.Place(0, 12, 30, HOUSE_BARRACKS);
        h.ResetPhaseFlags();
        // Drops events left from placing the building, so the count of 1 below can come only from
        // ShowPhase.
        ResetWorldEvents();
        ASSERT_TRUE(h.ShowPhase(HOUSE_STATE_RUIN, 1));
        ASSERT_EQ(WorldEventCount(), 1u);
        THouse* shows = &h;
        if (then == Then::HandedOver) {
            // The event was posted before this move and is not posted again, so delivery has to
            // find the building in its new slot.
            THouse moved;
            moved.TakeFrom(h);
            h.ResetPhaseFlags();
            const std::uint16_t index = AddHouse(1, &moved);
            ASSERT_NE(index, HOUSE_NONE);
            shows = &g_pHouse[1][index];
        } else if (then == Then::ArrayGoes) {
            // From here on h must not be read, as its array is gone. The later check on h
            // therefore runs only for the handed-over case.
            DeleteHouseArray(g_pHouse[0]);
            g_pHouse[0] = NewHouseArray(HOUSE_PLAYER_CAPACITY);
            NumHouse[0] = 0;
            shows = nullptr;
        }
        DeliverHousePhases();
        // The phase object hangs on the type, not on the building, so it can be examined even
        // after the array has gone.
        CHousePhaseGraphic* ruin = t.m_pRuinPhases[1];
        ASSERT_NE(ruin, nullptr);
        EXPECT_EQ(ruin->m_RefCount, shows != nullptr ? 1 : 0);
        EXPECT_EQ(loader.queue.size(), shows != nullptr ? 1u : 0u);
        if (shows != nullptr)
            EXPECT_EQ(HousePhaseRefs(*shows), 0x40); // the second ruin only
        if (then == Then::HandedOver)
            EXPECT_EQ(HousePhaseRefs(h), 0);
        loader.RunAll();
    }
}

TEST(BuildingGraphics, TypesNamingAnotherTypeShareItsPhases)
{
    HouseWorld w;
    FakeLoader loader;
    SetUpBarracksGraphics();
    THouseType& other = HouseType(1, HOUSE_BARRACKS);
    other = HouseType(0, HOUSE_BARRACKS);
    // The copied type brought side 0's phase pointers along. They are cleared so that the pointers
    // found later are those Load put there.
    other.m_pFinishedPhase = nullptr;
    for (auto& p : other.m_pConstructionPhases)
        p = nullptr;
    for (auto& p : other.m_pRuinPhases)
        p = nullptr;
    CHousePhaseGraphic::Load(static_cast<std::uint32_t>(HouseGraphicsSlot(1, HOUSE_BARRACKS)), "103");
    EXPECT_EQ(other.m_pFinishedPhase, HouseType(0, 3).m_pFinishedPhase); // "103": side 0, type 3
    // The first digit less one is the side and the other two are the type, so "104" names side 0,
    // type 4. The borrower takes over the archive slot as well as the phases.
    CHousePhaseGraphic::Load(static_cast<std::uint32_t>(HouseGraphicsSlot(2, HOUSE_BARRACKS)), "104");
    THouseType& third = HouseType(2, HOUSE_BARRACKS);
    EXPECT_EQ(third.m_pFinishedPhase, HouseType(0, HOUSE_BARRACKS).m_pFinishedPhase);
    EXPECT_EQ(third.m_ArchiveSlot, static_cast<std::uint32_t>(HouseGraphicsSlot(0, HOUSE_BARRACKS)));

    THouse* a = CreateHouseRecord(10, 30, HOUSE_BARRACKS, 0);
    THouse* b = CreateHouseRecord(20, 30, HOUSE_BARRACKS, 2);
    AcquireHousePhase(*a, HOUSE_STATE_RUIN, 1);
    // The phase is already loading for the first building, so this raises the count to 2 without a
    // second request.
    AcquireHousePhase(*b, HOUSE_STATE_RUIN, 1);
    CHousePhaseGraphic* ruin = HouseType(0, HOUSE_BARRACKS).m_pRuinPhases[1];
    EXPECT_EQ(ruin->m_RefCount, 2);
    EXPECT_EQ(loader.queue.size(), 1u); // one load for both
    loader.RunAll();
    EXPECT_EQ(ruin->State(), PHASE_LOADED);
    a->ReleaseAllPhases();
    EXPECT_EQ(ruin->State(), PHASE_LOADED);
    b->ReleaseAllPhases();
    EXPECT_EQ(ruin->State(), PHASE_NOT_LOADED);
    delete a;
    delete b;

    // The watch starts after both records are gone, so it counts only the surplus release below,
    // which is logged and leaves no reference to give back.
    LogWatch log;
    ruin->Release();
    EXPECT_EQ(log.Count("CHousePhaseGraphic::m_RefCount = 0"), 1);
}

TEST(BuildingGraphics, AFailingArchiveEndsInTheFinalStateAndTeardownFinishes)
{
    HouseWorld w;
    FakeLoader loader;
    // Three bytes are too few for a picture, so the archive itself opens but its finished phase
    // cannot load.
    std::vector<sampledata::LesSource> entries = {{"phase0.img", 0, {1, 2, 3}}};
    ASSERT_TRUE(sampledata::WriteLesArchive(".", "Data\\Objects\\Houses\\Broken.les", entries));
    THouseType& t = HouseType(0, HOUSE_MARKET);
    t.m_ConstructionPhaseCount = 1;
    t.m_RuinPhaseCount = 1;
    CHousePhaseGraphic::Load(t.m_ArchiveSlot, "Broken");
    THouse* h = CreateHouseRecord(10, 30, HOUSE_MARKET, 0);
    ASSERT_TRUE(AcquireHousePhase(*h, HOUSE_STATE_FINISHED, 0));
    LogWatch log;
    loader.RunAll();
    EXPECT_EQ(t.m_pFinishedPhase->State(), PHASE_FAILED);
    EXPECT_EQ(t.m_pFinishedPhase->m_pPicture, nullptr);
    EXPECT_GT(log.Count("CHousePhaseGraphic::LoadSprites"), 0);
    plat::RasterVertex quad[4];
    EXPECT_FALSE(h->MakeDrawQuad(quad));
    // No second request for a phase that cannot load.
    AcquireHousePhase(*h, HOUSE_STATE_FINISHED, 0);
    EXPECT_TRUE(loader.queue.empty());
    h->ReleaseAllPhases(); // frees without waiting for ever
    EXPECT_EQ(t.m_pFinishedPhase->State(), PHASE_NOT_LOADED);
    delete h;
}

TEST(BuildingGraphics, RawDepthArraysMustHoldTheWholeSprite)
{
    HouseWorld w;
    // The sample picture of the finished barracks, then a raw depth entry of a given size.
    std::vector<sampledata::LesSource> entries;
    for (const auto& e : sampledata::BuildHouseArchiveEntries(sampledata::kSampleHouseTypes[HOUSE_BARRACKS], false))
        if (e.id == 0)
            entries.push_back(e);
    ASSERT_EQ(entries.size(), 1u);
    // Raw depth takes two bytes per pixel: 4 x 2 needs 16, so 16 loads and 15 fails. The last row
    // brings enough bytes for its size, so only the limit on the side can refuse it.
    const struct {
        std::uint16_t w, h;
        std::size_t depthBytes;
        std::uint8_t state;
    } cases[] = {
        {4, 2, 16, PHASE_LOADED},
        {4, 2, 15, PHASE_FAILED},
        // 65535 x 32769 x 2 is 65534 modulo 2^32.
        {65535, 32769, 65534, PHASE_FAILED},
        {HOUSE_SPRITE_MAX_SIDE + 1, 1, 2 * (HOUSE_SPRITE_MAX_SIDE + 1), PHASE_FAILED},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> depth(c.depthBytes);
        // Each byte holds its own index modulo 256, so a depth value shows which bytes it was read
        // from.
        for (std::size_t i = 0; i < depth.size(); ++i)
            depth[i] = static_cast<std::uint8_t>(i);
        auto archive = entries;
        archive.push_back({"depth", 2, depth});
        ASSERT_TRUE(sampledata::WriteLesArchive(".", "Data\\Objects\\Houses\\Raw.les", archive));
        THouseType& t = HouseType(0, HOUSE_MARKET);
        t.m_DepthKind = 0;
        t.m_SpriteWidth = c.w;
        t.m_SpriteHeight = c.h;
        // The type still holds the phases of the round before, so they are freed before the
        // rewritten archive is loaded.
        CHousePhaseGraphic::Free(t);
        CHousePhaseGraphic::Load(t.m_ArchiveSlot, "Raw");
        CHousePhaseGraphic& phase = *t.m_pFinishedPhase;
        LogWatch log;
        phase.LoadSprites(&t, 0);
        EXPECT_EQ(phase.State(), c.state) << c.w << " x " << c.h;
        if (c.state == PHASE_LOADED) {
            ASSERT_NE(phase.m_pDepth, nullptr);
            // Element 7 covers bytes 14 and 15, which hold 0x0E and 0x0F; read low byte first they
            // make 0x0F0E.
            EXPECT_EQ(phase.m_pDepth[7], 0x0F0E);
        }
        phase.WaitAndFree();
    }
}

TEST(BuildingGraphics, TextureEntriesAreCheckedBeforeUse)
{
    const std::vector<std::uint8_t> good = sampledata::EncodeHouseTexture(2, 1, {1, 0}, {255, 0, 0, 0, 0, 0});
    THouseTextureInfo info;
    const std::uint8_t* pixels = nullptr;
    ASSERT_TRUE(ParseHouseTexture(good.data(), static_cast<std::uint32_t>(good.size()), info, pixels));
    EXPECT_EQ(info.width, 2);
    // The first pixel is stored as 0x00 and then 0xFF, joined here with the low byte first.
    EXPECT_EQ(pixels[0] | (pixels[1] << 8), 0xFF00);
    // One byte less than the encoded size is enough for the entry to be refused.
    EXPECT_FALSE(ParseHouseTexture(good.data(), static_cast<std::uint32_t>(good.size() - 1), info, pixels));
    std::vector<std::uint8_t> bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(ParseHouseTexture(bad.data(), static_cast<std::uint32_t>(bad.size()), info, pixels));
    int side = 0, type = 0;
    // "622" gives side 6 - 1 = 5. "725" would name side 6 and type 25 and is refused, and a name
    // made of letters is not a borrowed one.
    EXPECT_TRUE(ParseBorrowedHouseName("622", side, type));
    EXPECT_EQ(side, 5);
    EXPECT_FALSE(ParseBorrowedHouseName("725", side, type));
    EXPECT_FALSE(ParseBorrowedHouseName("Barracks", side, type));
}

} // namespace

} // namespace building_graphics_test
