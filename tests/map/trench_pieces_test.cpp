/*
 * Tests the trench pieces from laid code to drawn vertices, and the mouse tool that lays them in
 * lines. A fixture swaps the device and path services for lambdas that record each call or hand
 * back a canned path, so a test arranges map heights, pieces or mouse state, calls the code and
 * then reads the recorder. Line kinds are worked out from a start cell and a list of step
 * directions, then merged with the pieces already on the map. Map, view origin, piece list and
 * input state are globals, so SetUp and TearDown must bring them back to a known state round every
 * test.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "devices/cursor_state.h"
#include "devices/mouse.h"
#include "editor/trench_tool.h"
#include "game/wiring_world.h"
#include "map_device_fixture.h"
#include "map_fixture.h"
#include "scene/map_view.h"
#include "trench_pictures.h"
#include "world/map/trench_pieces.h"

namespace trench_pieces_test {

namespace {

// Every device call of the pieces and the line tool's path, recorded.
struct TRecorder {
    // One draw call, with the texture and depth-write state that were in force when it was made.
    // Keeping them per call lets a test check the state of an early draw after later ones have
    // changed it. A strip leaves the indices empty.
    struct Draw {
        bool indexed = false;
        std::vector<TScreenVertex> vertices;
        std::vector<std::uint16_t> indices;
        plat::Texture* texture = nullptr;
        std::uint32_t zWrite = 0;
    };
    std::vector<Draw> draws;
    plat::Texture* texture = nullptr;
    std::uint32_t zWrite = 0;
    std::vector<std::pair<D3DState, std::uint32_t>> states;
    // The directions the path stub hands out, whatever start and end it is asked for. A test sets
    // them before it moves the mouse.
    std::vector<std::uint8_t> path;
    bool pathFound = true;
};

class TrenchPiecesTest : public MapDeviceTest {
protected:
    void SetUp() override
    {
        MapDeviceTest::SetUp();
        ASSERT_TRUE(sampledata::WriteTrenchFiles("."));
        map = std::make_unique<maptest::TestMap>(40, 60);
        ASSERT_TRUE(map->ok);
        // With the view at the origin, expected screen positions equal map pixels; a test that
        // wants a scrolled view sets its own values afterwards.
        g_ViewPixelX = g_ViewPixelY = 0;
        g_ViewDepthBase = 0;
        // The lambdas below capture this fixture, so they must not outlive it: TearDown puts the
        // wired services back.
        TTrenchPieceServices& s = TrenchPieceServices();
        s.SetTexture = [this](plat::Texture* t) {
            rec.texture = t;
            return true;
        };
        s.SetRenderState = [this](D3DState state, std::uint32_t value) {
            rec.states.push_back({state, value});
            if (state == D3DState::ZWriteEnable)
                rec.zWrite = value;
            return true;
        };
        s.DrawIndexedTriangles = [this](const TScreenVertex* v, std::uint32_t n, const std::uint16_t* idx,
                                        std::uint32_t ni) {
            // The vertex and index ranges are copied, so the record does not depend on the
            // caller's buffers after the call returns.
            rec.draws.push_back({true, {v, v + n}, {idx, idx + ni}, rec.texture, rec.zWrite});
            return true;
        };
        s.DrawStrip = [this](const TScreenVertex* v, std::uint32_t n) {
            rec.draws.push_back({false, {v, v + n}, {}, rec.texture, rec.zWrite});
            return true;
        };
        // Stands in for the path search and also checks two entries of the cost table the tool
        // passes: 9 for direction 1 and 255 for direction 5.
        s.FindPath = [this](const plat::Point&, const plat::Point&, const std::uint8_t cost[9],
                            std::vector<std::uint8_t>& path) {
            EXPECT_EQ(cost[1], 9);
            EXPECT_EQ(cost[5], 255);
            path = rec.path;
            return rec.pathFound;
        };
        ASSERT_TRUE(TrenchesInit());
    }
    void TearDown() override
    {
        // The pieces are freed while the recording services are still in place, and the map goes
        // before the base fixture is torn down.
        TrenchesFree();
        TrenchPieceServices() = WiredTrenchPieceServices();
        // The input globals outlive the fixture; a button left held here would start a drag in the
        // next test that calls PlaceTrench.
        SetMouse(0, 0, {0, 0});
        map.reset();
        MapDeviceTest::TearDown();
    }
    // Sets the whole mouse state in one go under the input lock, which is released on return,
    // before the test calls the tool.
    static void SetMouse(std::uint8_t held, std::uint8_t up, plat::Point cursor)
    {
        std::lock_guard lock(g_InputLock);
        g_bLButtonHeld = held;
        g_bLButtonUp = up;
        g_CursorCellX = static_cast<std::uint16_t>(cursor.x);
        g_CursorCellY = static_cast<std::uint16_t>(cursor.y);
    }
    static std::uint16_t Code(std::int32_t x, std::int32_t y) { return GetObjectFromMap(plat::Point{x, y}); }

    std::unique_ptr<maptest::TestMap> map;
    TRecorder rec;
};

// Gives one kind per step, for the cell that step enters. The start cell gets none, so three
// directions yield three kinds.
std::vector<std::uint8_t> KindsAlong(plat::Point start, std::vector<std::uint8_t> dirs)
{
    return TrenchLineKinds(start, dirs);
}

} // namespace

TEST_F(TrenchPiecesTest, InitLoadsBothPicturesOfEveryKindOnce)
{
    for (int k = 0; k < kTrenchPieceKinds; ++k) {
        EXPECT_NE(g_TrenchPieceTextures[k], nullptr) << g_TrenchPieceNames[k];
        EXPECT_NE(g_TrenchDepthTextures[k], nullptr) << g_TrenchPieceNames[k];
    }
    // A second init while the pieces are loaded is refused; after TrenchesFree it works again, and
    // the last call leaves them loaded for TearDown.
    EXPECT_FALSE(TrenchesInit());
    TrenchesFree();
    EXPECT_EQ(g_pTrenchPieces, nullptr);
    EXPECT_EQ(g_TrenchPieceTextures[0], nullptr);
    EXPECT_TRUE(TrenchesInit());
}

TEST_F(TrenchPiecesTest, LineKinds)
{
    const plat::Point s{10, 20};
    struct Case {
        std::vector<std::uint8_t> dirs;
        std::vector<std::uint8_t> kinds;
        const char* what;
    };
    // A middle cell's kind depends on the step into it and the step out of it. The corner pairs
    // number those steps: direction 4 is 0, 2 is 1, 1 is 2 and 3 is 3. So {4, 4, 1} turns by (0,
    // 2) at its second cell, which gets kind 6. The last cell takes the end that a line starting
    // in the opposite direction would have: direction 2 starts with 2 and ends with 3, direction 4
    // starts with 3 and ends with 2.
    const Case cases[] = {
        {{2, 2, 2}, {2, 0, 3}, "three steps along direction 2: LUE, L, RDE"},
        {{1}, {15}, "one step: a dot"},
        {{4, 4}, {3, 2}, "two steps: the first end takes the second step's code"},
        {{1, 1, 1, 1}, {5, 1, 1, 4}, "straight R with its ends"},
        {{4, 4, 1}, {3, 6, 4}, "corner (0, 2)"},
        {{2, 2, 3}, {2, 7, 5}, "corner (1, 3)"},
        {{1, 1, 2}, {5, 8, 3}, "corner (2, 1)"},
        {{3, 3, 4}, {4, 9, 2}, "corner (3, 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindsAlong(s, c.dirs), c.kinds) << c.what;
}

TEST_F(TrenchPiecesTest, LinesMergeWithPiecesAlreadyThere)
{
    const plat::Point s{10, 20};
    const plat::Point a = GetNeighbourPoint(s, 1);
    const plat::Point b = GetNeighbourPoint(a, 1);
    const plat::Point c = GetNeighbourPoint(b, 1);
    // Existing L pieces: an R crossing one gives Cross, the line's end (kind 4) on one LDCross.
    for (const plat::Point& p : {b, c})
        ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y), 0));
    // On free ground these steps give 5, 1, 4. Cells b and c hold kind 0, so the table, indexed by
    // existing kind and then new kind, turns 1 into 14 and 4 into 13.
    EXPECT_EQ(KindsAlong(s, {1, 1, 1}), (std::vector<std::uint8_t>{5, 14, 13}));
    // A one-step line onto a piece is dropped; elsewhere it lays a dot, and a dot is never merged.
    EXPECT_TRUE(KindsAlong(a, {1}).empty());
    EXPECT_EQ(KindsAlong(s, {3}), std::vector<std::uint8_t>{15});
    // The dot lies on the line's first cell, yet that cell still gets the plain end 5.
    ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, static_cast<std::uint16_t>(a.x), static_cast<std::uint16_t>(a.y), 15));
    EXPECT_EQ(KindsAlong(s, {1, 1, 1}), (std::vector<std::uint8_t>{5, 14, 13}));
    // Samples of the merge table.
    EXPECT_EQ(g_TrenchMergeTable[0][1], 14);
    EXPECT_EQ(g_TrenchMergeTable[0][4], 13);
    EXPECT_EQ(g_TrenchMergeTable[3][5], 9);
    EXPECT_EQ(g_TrenchMergeTable[14][9], 14);
}

TEST_F(TrenchPiecesTest, AddTrenchPieceCodesAndRefusals)
{
    // Any value other than 65535 would do here: it shows that adding the piece is what overwrites
    // the base.
    g_pCellInfo[CellIndex(7, 9)].base = 12;
    ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, 7, 9, 1));
    ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, 8, 9, 2));
    ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, 7, 9, 14)); // laid again: a new code
    // A code is 11000 plus the piece's index in the list. The piece laid again is the third entry,
    // hence 11002; the first stays in the list, but the map no longer points to it.
    EXPECT_EQ(Code(7, 9), 11002);
    EXPECT_EQ(Code(8, 9), 11001);
    EXPECT_EQ(g_pCellInfo[CellIndex(7, 9)].base, 65535);
    EXPECT_EQ(TrenchPieceKindAt({7, 9}), 14);
    EXPECT_EQ(g_pTrenchPieces->pieces.size(), 3u);
    maptest::LogWatch log;
    // Columns run from 0 to 39, so 40 is refused: one message is logged and the list does not
    // grow.
    EXPECT_FALSE(AddTrenchPiece(g_pTrenchPieces, 40, 9, 1));
    EXPECT_EQ(log.Count(std::string(kMsgSetObjectXY)), 1);
    EXPECT_EQ(g_pTrenchPieces->pieces.size(), 3u);
    // A code past the pieces (a stale map) reads as no piece.
    SetObjectMap(plat::Point{9, 9}, 11500);
    EXPECT_EQ(TrenchPieceKindAt({9, 9}), kTrenchPieceNone);
}

TEST_F(TrenchPiecesTest, MeshVerticesFollowTheTerrainAndTheDepthRule)
{
    // Cross (kind 14) uses samples 5, 6, 9, 10: C0, C1, C2, C3 at offset 0.
    const std::uint16_t x = 10, y = 21; // an odd row
    map->SetHeight(10, 21, 8);          // C0
    map->SetHeight(11, 20, 16);         // C1: direction 1 of an odd row
    map->SetHeight(11, 22, 24);         // C2
    map->SetHeight(11, 21, 4);          // C3
    g_ViewPixelX = 100;
    g_ViewPixelY = 50;
    g_ViewDepthBase = 48;
    ASSERT_TRUE(DrawTrenchPiece(x, y, 14));
    ASSERT_EQ(rec.draws.size(), 1u);
    const auto& d = rec.draws[0];
    EXPECT_TRUE(d.indexed);
    ASSERT_EQ(d.vertices.size(), 4u);
    // Two triangles sharing the edge from C1 to C2, the tile's vertical diagonal.
    EXPECT_EQ(d.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
    // An odd row has no half-tile shift, so px is 860 and py is 454. Height lifts a vertex on the
    // screen but is added to its depth: C0 with height 8 is drawn at y 446, while its depth is
    // taken from 454 + 8 + 48 + 1024 = 1534.
    const float px = 2 * 10 * 48 - 100.0f, py = 21 * 24 - 50.0f;
    struct Expect {
        float dx, dy, h, u, v;
    };
    const Expect e[4] = {{0, 0, 8, 0, 0}, {48, -24, 16, 0.99999f, 0}, {48, 24, 24, 0, 0.99999f}, {96, 0, 4, 0.99999f, 0.99999f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.vertices[i].x, px + e[i].dx) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].y, py + e[i].dy - e[i].h) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].z, ClampedDepth(py + e[i].dy + e[i].h + 48 + 1024)) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].u, e[i].u) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].v, e[i].v) << i;
    }
}

TEST_F(TrenchPiecesTest, MeanPointsTakeTheMeanOfTheirTwoSamples)
{
    // L (kind 0): vertex 1 is point 16 (sample 5, C0), vertex 0 point 15 = mean of 14 and 16; point
    // 14 is sample 4: C2 one column left. Row 20 is even: C1 = (10, 19), C2 = (10, 21).
    map->SetHeight(10, 20, 10);
    map->SetHeight(9, 21, 30);
    ASSERT_TRUE(DrawTrenchPiece(10, 20, 0));
    ASSERT_EQ(rec.draws.size(), 1u);
    const auto& v = rec.draws[0].vertices;
    ASSERT_EQ(v.size(), 10u);
    // An even row starts half a tile further left, so px is 912 and py is 480. Point 14 lies at
    // (-48, 24) from C0 with height 30, point 16 at (0, 0) with height 10. Their mean is offset
    // (-24, 12) and height 20, which puts vertex 0 at (888, 472).
    const float px = (2 * 10 - 1) * 48.0f, py = 20 * 24.0f;
    EXPECT_FLOAT_EQ(v[1].y, py - 10);
    EXPECT_FLOAT_EQ(v[0].x, px - 24);
    EXPECT_FLOAT_EQ(v[0].y, py + 12 - 20);
    EXPECT_EQ(rec.draws[0].indices.size(), 24u);
}

TEST_F(TrenchPiecesTest, OffMapSamplesReportAndCountAsZero)
{
    maptest::LogWatch log;
    // For cell (0, 0) the direction 1 neighbour is (0, -1), above the map. Both draws still
    // succeed and only log the miss.
    ASSERT_TRUE(DrawTrenchPiece(0, 0, 14));
    ASSERT_TRUE(DrawTrenchPieceDepth(0, 0));
    EXPECT_GE(log.Count(std::string(kMsgGetHeightPoint)), 1);
    EXPECT_GE(log.Count(std::string(kMsgGetHeightXY)), 1);
    // The dot has no mesh: nothing is drawn, and that is no failure.
    rec.draws.clear();
    EXPECT_TRUE(DrawTrenchPiece(10, 20, kTrenchPieceDot));
    EXPECT_TRUE(rec.draws.empty());
}

TEST_F(TrenchPiecesTest, DrawTrenchesDrawsDepthsThenPicturesAndEmptiesTheQueue)
{
    ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, 10, 21, 0));
    ASSERT_TRUE(AddTrenchPiece(g_pTrenchPieces, 12, 21, 15));
    map->SetHeight(10, 21, 6);
    map->SetHeight(11, 22, 12);
    // Pieces are picked by their index in the list, here 0 and 1; index 7 adds no draw.
    BuildTrenchPieces(g_pTrenchPieces, 0);
    BuildTrenchPieces(g_pTrenchPieces, 1);
    BuildTrenchPieces(g_pTrenchPieces, 7); // no such piece
    DrawTrenches(g_pTrenchPieces);
    ASSERT_EQ(rec.draws.size(), 3u); // two diamonds, one mesh (the dot has none)
    EXPECT_FALSE(rec.draws[0].indexed);
    EXPECT_EQ(rec.draws[0].texture, g_TrenchDepthTextures[0]);
    // The depth diamonds of all queued pieces come first with depth writing on; the picture mesh
    // follows with it off.
    EXPECT_EQ(rec.draws[0].zWrite, 1u);
    EXPECT_EQ(rec.draws[1].texture, g_TrenchDepthTextures[15]);
    EXPECT_TRUE(rec.draws[2].indexed);
    EXPECT_EQ(rec.draws[2].texture, g_TrenchPieceTextures[0]);
    EXPECT_EQ(rec.draws[2].zWrite, 0u);
    // The diamond of (10, 21): left corner lifted by C0, bottom corner by C2 = (11, 22).
    const auto& q = rec.draws[0].vertices;
    // With the view at the origin px is 960 and py is 504. The left corner is drawn at 504 - 6 =
    // 498 and the bottom one at 504 + 24 - 12 = 516. In strip order, vertex 0 is the left corner,
    // 2 the bottom and 3 the right.
    const float px = 2 * 10 * 48.0f, py = 21 * 24.0f;
    EXPECT_FLOAT_EQ(q[0].x, px);
    EXPECT_FLOAT_EQ(q[0].y, py - 6);
    EXPECT_FLOAT_EQ(q[0].z, ClampedDepth(py + 6 + 1024));
    EXPECT_FLOAT_EQ(q[2].x, px + 48);
    EXPECT_FLOAT_EQ(q[2].y, py + 24 - 12);
    EXPECT_FLOAT_EQ(q[3].x, px + 96);
    EXPECT_TRUE(g_pTrenchPieces->queue.empty());
    rec.draws.clear();
    // The queue lasts for one draw, so pieces must be queued again before the next.
    DrawTrenches(g_pTrenchPieces);
    EXPECT_TRUE(rec.draws.empty());
}

TEST_F(TrenchPiecesTest, LineToolPreviewsWhileHeldAndCommitsOnRelease)
{
    const plat::Point start{10, 20};
    // The stub ignores the cursor, so the end cell is walked out by hand to agree with this path.
    rec.path = {2, 2, 2};
    plat::Point end = start;
    for (std::uint8_t d : rec.path)
        end = GetNeighbourPoint(end, d);
    SetMouse(0, 0, start);
    PlaceTrench();
    EXPECT_EQ(g_bTrenchDragging, 0);
    SetMouse(1, 0, start);
    PlaceTrench();
    EXPECT_EQ(g_bTrenchDragging, 1);
    EXPECT_EQ(g_TrenchDragStartX, 10u);
    EXPECT_EQ(g_TrenchDragStartY, 20u);
    // One mesh for each of the three steps. The preview adds nothing to the piece list, which is
    // still empty while the button is held.
    EXPECT_EQ(rec.draws.size(), 3u); // the preview
    EXPECT_TRUE(g_pTrenchPieces->pieces.empty());
    SetMouse(0, 1, end);
    // Cleared first, so the 1 found below can only come from the release.
    g_bMapViewDirty = 0;
    PlaceTrench();
    EXPECT_EQ(g_bTrenchDragging, 0);
    EXPECT_EQ(g_bMapViewDirty, 1);
    ASSERT_EQ(g_pTrenchPieces->pieces.size(), 3u);
    plat::Point c = start;
    const std::uint8_t kinds[3] = {2, 0, 3};
    for (int i = 0; i < 3; ++i) {
        c = GetNeighbourPoint(c, 2);
        // The pieces are laid in path order from the first cell after the start, so their codes
        // run 11000, 11001, 11002.
        EXPECT_EQ(Code(c.x, c.y), 11000 + i);
        EXPECT_EQ(g_pTrenchPieces->pieces[i]->kind, kinds[i]);
    }
    EXPECT_EQ(Code(start.x, start.y), 0); // the start cell carries no piece
}

TEST_F(TrenchPiecesTest, ReleaseWithoutAPathCommitsNothingAndEndsTheDrag)
{
    // The canned path is left empty as well. The press then has nothing to preview, and the
    // release must still end the drag although it lays no piece.
    rec.pathFound = false;
    SetMouse(1, 0, {10, 20});
    PlaceTrench();
    EXPECT_TRUE(rec.draws.empty());
    SetMouse(0, 1, {14, 20});
    PlaceTrench();
    EXPECT_EQ(g_bTrenchDragging, 0);
    EXPECT_TRUE(g_pTrenchPieces->pieces.empty());
}

} // namespace trench_pieces_test
