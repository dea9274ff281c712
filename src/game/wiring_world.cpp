// The world's and the devices' service tables, bound to their modules.
#include "game/wiring_world.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/commented_reader.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/geometry.h"
#include "core/loader_thread.h"
#include "core/memory_stream.h"
#include "core/random_table.h"
#include "core/service_table.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/animation.h"
#include "devices/cursor_state.h"
#include "devices/d3d_device.h"
#include "devices/display.h"
#include "devices/image_files.h"
#include "devices/mouse.h"
#include "devices/picture.h"
#include "devices/quads.h"
#include "devices/sound.h"
#include "devices/span_image.h"
#include "devices/video.h"
#include "editor/editor.h"
#include "game/frame_drawing.h"
#include "game/save_game.h"
#include "game/wiring.h"
#include "net/net_events.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/texture.h"
#include "scene/anim_slots.h"
#include "scene/building_graphics.h"
#include "scene/craters.h"
#include "scene/fog.h"
#include "scene/house_reflection.h"
#include "scene/landscape.h"
#include "scene/map_scene.h"
#include "scene/map_view.h"
#include "scene/minimap.h"
#include "scene/particles.h"
#include "scene/placement_preview.h"
#include "scene/ship_graphics.h"
#include "scene/ship_waves.h"
#include "scene/sound_placement.h"
#include "scene/static_layer.h"
#include "scene/unit_drawing.h"
#include "scene/unit_graphics.h"
#include "ui/ingame/map_mouse.h"
#include "ui/ingame/mission_goals.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/player_services.h"
#include "ui/setup_screen.h"
#include "ui/widgets/picture_windows.h"
#include "ui/widgets/text_renderer.h"
#include "ui/windows.h"
#include "world/combat/battle_services.h"
#include "world/combat/cycle_updates.h"
#include "world/combat/dead_units.h"
#include "world/combat/effects.h"
#include "world/combat/explosions.h"
#include "world/combat/firing.h"
#include "world/combat/game_state.h"
#include "world/combat/house_events.h"
#include "world/combat/ship_geometry.h"
#include "world/combat/ships.h"
#include "world/combat/target_grid.h"
#include "world/combat/target_search.h"
#include "world/combat/timed_effects.h"
#include "world/combat/tower.h"
#include "world/combat/unit_behaviour.h"
#include "world/combat/unit_events.h"
#include "world/combat/unit_queries.h"
#include "world/combat/unit_walk.h"
#include "world/combat/work_states.h"
#include "world/map/map_file.h"
#include "world/map/map_grid.h"
#include "world/map/ship_grid.h"
#include "world/map/site_queries.h"
#include "world/map/terrain.h"
#include "world/map/trench_pieces.h"
#include "world/map/trenches.h"
#include "world/map/water.h"
#include "world/movement/directions.h"
#include "world/movement/group.h"
#include "world/movement/house_moves.h"
#include "world/movement/movement_services.h"
#include "world/movement/passability.h"
#include "world/movement/path_search.h"
#include "world/players/economy.h"
#include "world/players/house_orders.h"
#include "world/players/resources.h"
#include "world/players/selection.h"
#include "world/players/strateg.h"
#include "world/units/build_site.h"
#include "world/units/house.h"
#include "world/units/house_behaviour.h"
#include "world/units/house_links.h"
#include "world/units/house_queue.h"
#include "world/units/house_types.h"
#include "world/units/parameter_files.h"
#include "world/units/record_io.h"
#include "world/units/unit.h"
#include "world/units/unit_lists.h"
#include "world/units/unit_types.h"
#include "world/units/upgrades.h"

// Binds the world, scene and device modules to each other by filling tables of callable slots. A
// function here builds one table by value, with small adapters where a slot needs a range check, a
// null check or a fixed argument. WireWorldServices copies the tables into their live places, and
// ReportUnboundWorldServices then counts the slots that were left empty. The adapters read globals
// such as g_Strateg, g_pWater and g_pD3DDevice when they are called, not when they are bound, so
// the tables can be installed before those objects exist. Many of them answer false, zero or null
// while the object behind them is missing.
TMiniMapServices WiredMiniMapServices()
{
    TMiniMapServices s;
    // The range check has to come before the array read: g_Strateg is read here for 0 to 7 only,
    // so player 8 answers false without touching it.
    s.PlayerActive = [](std::uint8_t p) { return p < 8 && g_Strateg[p] != nullptr; };
    // Dead and hidden units are handed over with their flags, not skipped, so the callback decides
    // what to show. The next link is read after the callback returns, so the callback must not
    // free the unit it was given.
    s.ForEachUnit = [](std::uint8_t p, const std::function<void(const TMiniMapUnit&)>& f) {
        for (const TUnit* u = FirstPlayerUnit(p); u != nullptr; u = u->m_pNext)
            f({u->MapX, u->MapY, u->Dead, u->m_bShown, u->Selected});
    };
    // Returns false and leaves the output untouched unless GetSingleSelectedHouse gives a building
    // and that building has its type record.
    s.LocalSelectedHouse = [](TMiniMapHouse& out) {
        const THouse* h = GetSingleSelectedHouse(MyPlayer);
        if (h == nullptr || h->TypeRecord == nullptr)
            return false;
        // The rally point is kept in pixels while the minimap record wants cells, so it is
        // converted here. The building's own X and Y go over as they are.
        const plat::Point rally = PixelToFlatCell(h->RallyX, h->RallyY);
        out = {h->X, h->Y, rally.x, rally.y, h->Type().m_FootprintRows, h->Type().m_FootprintCells};
        return true;
    };
    return s;
}

// These slots take the functions directly, without adapters. A parameter change that no longer
// fits a slot stops the build here instead of showing up during play.
TTrenchServices WiredTrenchServices()
{
    TTrenchServices s;
    s.PlayerWood = GetPlayerWood;
    s.CanAffordTrench = CanAffordTrench;
    s.MakePartOfBasicMap = MakePartOfBasicMap;
    return s;
}

TMapDrawServices WiredMapDrawServices()
{
    TMapDrawServices s;
    // An empty player slot also answers false, so false does not prove that somebody is playing in
    // that slot. PlayerActive in the minimap table answers that question.
    s.IsPlayerOutOfGame = [](std::uint8_t p) { return p < 8 && g_Strateg[p] != nullptr && g_Strateg[p]->OutOfGame != 0; };
    // Walks the local player's selection list and stops at the first unit that belongs to a group.
    // List nodes without a unit are stepped over, and an empty list gives false, as does a player
    // who is out of the game.
    s.SelectionHasGroup = [] {
        const TStrateg* me = MyPlayer < 8 ? g_Strateg[MyPlayer] : nullptr;
        if (me == nullptr || me->OutOfGame != 0)
            return false;
        for (const TSelectionNode* n = me->SelectionHead; n != nullptr; n = n->next)
            if (n->unit != nullptr && n->unit->m_pGroup != nullptr)
                return true;
        return false;
    };
    // The flag stands at the rally point of the one building the local player has selected, when
    // that building sends out what it makes: it trains units or it is a port.
    s.RallyFlagHouse = []() -> THouse* {
        THouse* h = GetSingleSelectedHouse(MyPlayer);
        // The type record is tested before the lines below read its unit list. A building that is
        // destroyed or not yet finished gets no flag even when it is the one selected.
        if (h == nullptr || h->Destroyed != 0 || h->TypeRecord == nullptr || !h->IsFinished())
            return nullptr;
        // HOUSE_LIST_END in the first entry means that the list of units is empty. A port passes
        // before the list is looked at, so it gets its flag with an empty list too.
        if (h->HouseType == HOUSE_PORT || h->TypeRecord->m_Units[0] != HOUSE_LIST_END)
            return h;
        return nullptr;
    };
    // The piece table is looked up at the moment of the call. A table that is created or replaced
    // after the wiring is therefore the one used.
    s.BuildTrenchPieces = [](std::uint16_t index) { BuildTrenchPieces(g_pTrenchPieces, index); };
    s.DrawTrenches = [] { DrawTrenches(g_pTrenchPieces); };
    s.DrawTrenchPontoons = [] { g_TrenchList.DrawTrenchPontoons(); };
    s.ParticlesUpdateAll = [] { ::ParticlesUpdateAll(); };
    s.ClearShipList = ShipListClear;
    s.StepShipList = ShipListStep;
    s.DrawCraters = ::DrawCraters;
    s.DrawCratersSecondPass = ::DrawCratersPass2;
    s.Explosions = CollectExplosionSprites;
    s.DrawShots = ::DrawShots;
    // The offsets are cut to whole numbers toward zero: 3.9 becomes 3 and -3.9 becomes -3. A null
    // building is passed over and the quad stays as it was.
    s.DrawHouseRotated = [](THouse* house, float dx, float dy, TScreenQuad& quad) {
        if (house != nullptr)
            house->DrawRotated(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), quad.data());
    };
    s.SetReflectionMeshColour = ::SetReflectionMeshColour;
    s.StepHouses = HousesFrameStep;
    s.DrawEditorBrush = ::DrawEditorBrush;
    return s;
}

// Prices and the placement picture come with the players' subsystem and building drawing.
TPlacementServices WiredPlacementServices()
{
    TPlacementServices s;
    // Negative numbers are refused before the casts, because a cast would turn them into plausible
    // values: type -1 would become 65535 and player -1 would become 255. The conditions stop at
    // the first failure, so the real check never sees such a value.
    s.CanBuildHouseAt = [](int player, TCellXY cell, int type, int nation) {
        return player >= 0 && player < 8 && type >= 0 && nation >= 0
            && ::CanBuildHouseAt(static_cast<std::uint8_t>(player), cell.x, cell.y, static_cast<std::uint16_t>(type),
                                 static_cast<std::uint8_t>(nation));
    };
    // Takes the same guard as CanBuildHouseAt above, but asks about the price alone. A caller that
    // needs both answers has to call both slots.
    s.CanAffordHouse = [](int player, int type) {
        return player >= 0 && player < 8 && type >= 0
            && ::CanAffordHouse(static_cast<std::uint8_t>(player), static_cast<std::uint16_t>(type));
    };
    // A phase the archive could not give stays "not loaded": nothing is drawn from it.
    s.PhaseGraphicState = [](int type, int nation) -> int {
        // A negative type or nation gives 0, the same answer as a graphic that is not loaded, so
        // the caller needs no separate case for "nothing chosen".
        if (type < 0 || nation < 0)
            return 0;
        const std::uint8_t state = PlacementPhaseState(static_cast<std::uint16_t>(type), static_cast<std::uint8_t>(nation));
        return state == PHASE_FAILED ? 0 : state;
    };
    // Returns null for a negative type or nation, so the caller has to test the pointer before
    // drawing with it.
    s.MakePlacementTexture = [](int type, int nation) -> plat::Texture* {
        return type >= 0 && nation >= 0
            ? MakeHousePlacementTexture(static_cast<std::uint16_t>(type), static_cast<std::uint8_t>(nation))
            : nullptr;
    };
    // With a negative type or nation the result is false and the output is not written, so the
    // geometry may be read only after a true answer.
    s.Geometry = [](int type, int nation, TPlacementGeometry& out) {
        return type >= 0 && nation >= 0
            && HousePlacementGeometry(static_cast<std::uint16_t>(type), static_cast<std::uint8_t>(nation), out);
    };
    s.Sleep = [](std::uint32_t ms) { plat::SleepMs(ms); };
    // Without a water object every cell counts as dry. Any water kind other than 0 counts as
    // water.
    s.IsOnWater = [](TCellXY c) { return g_pWater != nullptr && g_pWater->GetWaterKind(c.x, c.y) != 0; };
    s.DrawRingCell = DrawPlacementRingCell;
    s.DrawGhost = DrawPlacementGhost;
    s.DrawTrenchPathPreview = DrawTrenchLinePreview;
    s.HasLineStart = HasTrenchLineStart;
    s.ReleasePhaseGraphic = ReleaseHousePhaseGraphic;
    return s;
}

// The players, their units and buildings as the fog reads them.
TFogServices WiredFogServices()
{
    TFogServices s;
    s.NumPlayers = [] { return g_wNumPlayer; };
    s.IsDefeated = [](std::uint8_t p) { return p < 8 && g_Strateg[p] != nullptr && g_Strateg[p]->OutOfGame != 0; };
    // An empty slot on the asking side gives relation 0. The other side serves only as an index
    // into the asker's relations, so its own slot may be empty.
    s.Relation = [](std::uint8_t from, std::uint8_t to) {
        return from < 8 && to < 8 && g_Strateg[from] != nullptr ? g_Strateg[from]->Relations[to] : std::uint8_t{0};
    };
    s.IsRandomMapGame = [] { return g_bRandomMapGame != 0; };
    s.IsNetGame = IsNetGame;
    // No death counter is kept: a dead unit's sight ends at once.
    s.ForEachUnit = [](std::uint8_t p, const std::function<void(const TFogUnitSight&)>& visit) {
        ForEachPlayerUnit(p, [&](const TUnit& u) {
            // A unit without its basic record is still visited, with a sight radius of 0, so the
            // visitor gets the player's whole list.
            const std::uint8_t sight = u.Basic != nullptr ? u.Basic->SightRadius : 0;
            visit({sight, u.Dead, 0, u.MapX, u.MapY, u.X, u.Y});
        });
    };
    // The buildings lie in one array per player, and NumHouse gives how many entries are in use. A
    // player without an array has no visits. The range check comes first because both arrays are
    // indexed by the player.
    s.ForEachHouse = [](std::uint8_t p, const std::function<void(const TFogHouseSight&)>& visit) {
        if (p >= 8 || g_pHouse[p] == nullptr)
            return;
        for (std::uint16_t i = 0; i < NumHouse[p]; ++i) {
            const THouse& h = g_pHouse[p][i];
            // Buildings share one sight range whatever their type. Destroyed ones are visited too,
            // with their flag set, so the visitor has to leave them out itself.
            visit({h.Destroyed, HOUSE_SIGHT_CELLS, h.X, h.Y});
        }
    };
    return s;
}

TMapServices WiredMapServices()
{
    TMapServices s;
    s.CreateMapPlayer = ::CreateMapPlayer;
    s.SetNotPlaying = SetPlayerNotPlaying;
    s.CanReceiveUnits = CanPlayerReceiveUnits;
    // The player comes in as a signed number here, so both ends of the range are tested. A team
    // given for an empty slot is dropped without a report.
    s.SetTeam = [](int p, int team) {
        if (p >= 0 && p < 8 && g_Strateg[p])
            g_Strateg[p]->SetTeam(static_cast<std::uint8_t>(team));
    };
    s.SetRelationsFromTeams = [] {
        for (TStrateg* player : g_Strateg)
            if (player)
                player->SetRelationsFromTeams();
    };
    // A map's building takes the picture of the phase it shows at once, as it is read.
    s.AddMapHouse = [](int player, std::int32_t px, std::int32_t py, const TMapHouseRecord& record) {
        // AddMapHouse names the building to show through this pointer. It starts as null so that a
        // call which sets nothing leads to no picture being taken.
        THouse* shown = nullptr;
        const bool added = ::AddMapHouse(player, px, py, record, &shown);
        // The picture depends on the pointer and not on the returned flag. The two answers are
        // kept apart, and the caller gets the flag unchanged.
        if (shown != nullptr)
            TakeHousePhase(*shown, shown->PhaseState, shown->PhaseVariant);
        return added;
    };
    s.ClearNeutralObjects = ::ClearNeutralObjects;
    s.ReserveNeutralHouses = ::ReserveNeutralHouses;
    // Works like AddMapHouse above, without a player number or a pixel position beside the record.
    s.AddNeutralHouse = [](const TMapHouseRecord& record) {
        THouse* shown = nullptr;
        const bool added = AddNeutralMapHouse(record, &shown);
        if (shown != nullptr)
            TakeHousePhase(*shown, shown->PhaseState, shown->PhaseVariant);
        return added;
    };
    s.CreateMapUnit = CreateMapUnitFromRecord;
    // Every loaded map gets its pass maps: units are placed and paths found on them.
    s.MakeBasicMap = ::MakeBasicMap;
    s.LoadCraters = ::LoadCraters;
    // Outside a game (the map tools) no water object exists, and the block is passed over.
    s.LoadWater = [](TIfStreamMemory& in) {
        // Both branches read from the same stream, so that whatever follows the water block is
        // read from the right place. Skipping works from the map's width and height, so these must
        // be set before the block is reached.
        return g_pWater ? g_pWater->LoadWater(in) : SkipWaterBlock(in, g_MapWidth, g_MapHeight);
    };
    s.LoadTrenchList = [](TIfStreamMemory& in) { return g_TrenchList.LoadTrenchList(in); };
    s.LayTrenchPiece = [](std::uint16_t x, std::uint16_t y, std::uint8_t kind) {
        // Answers false when there is no piece table, the same answer as when AddTrenchPiece
        // itself refuses the piece.
        return g_pTrenchPieces != nullptr && AddTrenchPiece(g_pTrenchPieces, x, y, kind);
    };
    s.TrenchEntryExists = [](std::uint16_t slot) { return g_TrenchList.Entry(slot) != nullptr; };
    s.BuildWaterFromMap = [] {
        if (g_pWater)
            g_pWater->BuildWaterFromMap(0);
    };
    // Kind 0 stands for no water, so a map without a water object reads as dry land.
    s.GetWaterKind = [](int x, int y) -> std::uint8_t { return g_pWater ? g_pWater->GetWaterKind(x, y) : 0; };
    s.LoadGameData = ::LoadGameData;
    s.ScrollToOrigin = [] { ScrollMap(0, 0); };
    s.AdvanceLoadingBar = ::AdvanceLoadingBar;
    return s;
}

TTrenchPieceServices WiredTrenchPieceServices()
{
    TTrenchPieceServices s;
    // Without a device the drawing slots of this table return false and do nothing, so trench code
    // can run where nothing is displayed.
    s.SetTexture = [](plat::Texture* t) { return g_pD3DDevice && g_pD3DDevice->SetTexture(0, t); };
    s.SetRenderState = [](D3DState state, std::uint32_t value) {
        return g_pD3DDevice && g_pD3DDevice->SetRenderState(state, value);
    };
    s.DrawIndexedTriangles = [](const TScreenVertex* v, std::uint32_t n, const std::uint16_t* idx, std::uint32_t ni) {
        return g_pD3DDevice
            && g_pD3DDevice->DrawIndexedPrimitive(plat::PrimitiveType::TriangleList, v, n, idx, ni, kDrawWait);
    };
    s.DrawStrip = [](const TScreenVertex* v, std::uint32_t n) {
        return g_pD3DDevice && g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, v, n, kDrawWait);
    };
    // The search runs on the land pass map, so both ends are points of that map. The cost table
    // must hold nine entries: the array size in a parameter is not enforced by the language.
    s.FindPath = [](const plat::Point& a, const plat::Point& b, const std::uint8_t cost[9], std::vector<std::uint8_t>& path) {
        // Only a result of 1 counts as a path. Any other result becomes false, and the path must
        // then not be used.
        return FindPathFromPointToPointEx(g_pLandPassMap, a.x, a.y, b.x, b.y, cost, path) == 1;
    };
    return s;
}

TMapViewServices WiredMapViewServices()
{
    TMapViewServices s;
    s.RenderMapView = ::RenderMapView;
    s.DrawQuad = DrawViewQuad;
    s.DrawLine = DrawViewLine;
    s.DrawSprite = ::DrawUprightSprite;
    // The caller chooses the position alone. The other arguments are fixed here, so rally effects
    // asked for through this slot differ in nothing but their place.
    s.PortRallyEffect = [](float x, float y) { AddExplosion(3, 0, x, y, 55, 37, 0, 0, 0); };
    s.HouseFields = ::GetHouseMapFields;
    // The window's existence is the whole test: the pointer has to be null again once the window
    // is gone, or the map view goes on taking it as open.
    s.FrontWindowOpen = [] { return g_MainMenuWindow != nullptr; };
    return s;
}

THouseServices WiredHouseServices()
{
    THouseServices s;
    // Straight to the water object: the site checks ask thousands of times a cycle.
    s.isWater = [](std::int32_t x, std::int32_t y) { return g_pWater != nullptr && g_pWater->IsTileOnWater(x, y); };
    s.redrawMiniMap = [](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        RedrawMiniMapCells(x0, y0, x1, y1);
    };
    s.rebuildShipGrid = [](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        RebuildShipGrid(x0, y0, x1, y1);
    };
    s.clearCellPassability = [](std::int32_t x, std::int32_t y) { ClearCellPassability(x, y); };
    s.shipPassValue = [](std::int32_t x, std::int32_t y) { return GetShipPassValue(x, y); };
    s.advancedPathByte = [](std::int32_t x, std::int32_t y) { return GetAdvancedPathByte(x, y); };
    s.mapObjectClass = [](std::uint16_t code) { return GetMapObjectClass(code); };
    s.mapSeason = [] { return g_MapSeason; };
    s.recomputePassability = [](std::int32_t x, std::int32_t y, std::int32_t r) { RecalcPassabilityAround(x, y, r); };
    s.isCellFreeForUnit = [](std::int32_t x, std::int32_t y) {
        // The cell is a local copy, so whatever the check does with it does not reach the caller.
        // No unit is named: the question is about the cell for a unit in general.
        plat::Point cell{x, y};
        return IsCellFreeForUnit(cell, nullptr);
    };
    // The building's own rally fields are handed over, so the clamp moves the stored rally point
    // itself and the caller gets no value back.
    s.clampRallyIntoShipGrid = [](THouse* h) { ClampPointIntoShipGrid(h->RallyX, h->RallyY); };
    s.freePointsAroundHouse = [](const THouse* h) { return GetFreePointsAroundHouse(h); };
    // Units removed through this slot carry HOUSE_NO_DESTROYER where a killer would stand. The
    // slot of the same name in the building behaviour table passes on the killer its caller gives.
    s.removeUnitFromGame = [](TUnit* u) { RemoveUnitFromGame(u, HOUSE_NO_DESTROYER); };
    s.mayPushUnit = [](const TUnit* u) { return MayPushUnit(u); };
    s.pushUnitOut = [](TUnit* u, const THouse* h, TFloatPoint p) { PushUnitOutOfHouse(u, h, p.x, p.y); };
    s.getUnitOutOfHouse = [](THouse* h, TUnit* u) { GetUnitOutOfHouse(h, u); };
    s.leaveHouse = [](TUnit* u) { LeaveHouse(u); };
    s.explosion = [](float x, float y, float lift, std::uint32_t delay) { StartHouseExplosion(x, y, lift, delay); };
    // A building without an owner has a handler of its own. The choice is made from the owner at
    // the moment of the call, so a caller that is about to change the owner gets a different
    // handler before and after the change.
    s.houseLeaveHandler = [](THouse* h) {
        if (h->Owner == HOUSE_NO_OWNER)
            NeutralHouseLeaveHandler(h);
        else
            HouseLeaveHandler(h);
    };
    s.leaveGroups = [](THouse* h) { RemoveHouseFromGroups(h); };
    s.playDestructionSound = [](THouse* h) { PlaySoundEvent(SOUND_BUILDING, h, 0, 0); };
    s.refreshPanel = [] { UpdateInterfacePanel(0); };
    s.takeEmplacementUnitGraphic = [](THouse* h) { TakeEmplacementUnitGraphic(h); };
    s.releaseEmplacementUnitGraphic = [](THouse* h) { ReleaseEmplacementUnitGraphic(h); };
    s.releasePhasePictures = [](THouse& h) { h.ReleaseAllPhases(); };
    s.forgetDrawnHouses = ForgetDrawnHouses;
    s.canAfford = [](std::uint8_t p, std::uint16_t t) { return CanAffordHouse(p, t); };
    s.pay = [](std::uint8_t p, std::uint16_t index) { PayForHouse(p, index); };
    s.sendWorkers = [](std::uint8_t p, THouse* h) { SendSelectedWorkersToHouse(p, h); };
    s.isComputerPlayer = [](std::uint8_t p) { return IsComputerPlayer(p); };
    s.advisorWorkers = [](std::uint8_t p) { return AdvisorWorkersOption(p); };
    // Gives a nation below HOUSE_NEUTRAL_SIDE in every case. An invalid player, an empty slot and
    // a nation at or above that limit all become 0, so the caller cannot tell this fallback from a
    // real nation 0.
    s.nation = [](std::uint8_t p) -> std::uint8_t {
        return p < 8 && g_Strateg[p] != nullptr && g_Strateg[p]->Nation < HOUSE_NEUTRAL_SIDE ? g_Strateg[p]->Nation : 0;
    };
    // The demand is a running sum, so lowering has to use the amount that was raised before:
    // raising 10 and lowering 4 leaves 6 behind. An owner outside 0 to 7 has no entry and is
    // ignored, here and in raisePowerDemand.
    s.lowerPowerDemand = [](std::uint8_t p, float need) {
        if (p < 8)
            g_PowerDemand[p] -= need;
    };
    s.raisePowerDemand = [](std::uint8_t p, float need) {
        if (p < 8)
            g_PowerDemand[p] += need;
    };
    s.houseComeHandler = [](THouse* h) { HouseComeHandler(h); };
    s.tellGroupManager = [](THouse* h) { return TellGroupManagerHouseAttacked(h); };
    s.showRangeRing = [](const THouse* h, float range) { ShowHouseRangeRing(h, range); };
    return s;
}

TUnitServices WiredUnitServices()
{
    TUnitServices s;
    // The owner is used without a test, here and in removeFromTable, so the caller must have a
    // real player in hand. An index from 0 to 7 whose slot may be empty is not enough.
    s.addToTable = [](TStrateg* owner, TUnit* u) { return owner->AddUnit(u); };
    s.removeFromTable = [](TStrateg* owner, std::uint16_t index) { return owner->RemoveUnit(index); };
    s.canAffordUnit = [](std::uint8_t p, std::uint16_t t) { return CanAffordUnit(p, t); };
    s.payForUnit = [](std::uint8_t p, std::uint16_t t) { return PayForUnit(p, t); };
    s.refundUnit = [](std::uint8_t p, std::uint16_t t) { RefundUnit(p, t); };
    s.deselect = [](std::uint8_t p, TUnit* u) { ForgetUnitInSelection(p, u); };
    s.setVelocityToTarget = [](TUnit* u) { SetVelocityToTarget(u); };
    s.canStayInCell = [](TUnit* u) {
        // A map's own units are placed while it loads, before its pass maps are built from it: they
        // stand where the map's author put them, as long as that is on the map.
        if (!PassMapsBuilt())
            return u != nullptr && u->MapX < g_MapWidth && u->MapY < g_MapHeight;
        // From the time the pass maps exist, the answer comes from the full check. The same unit
        // and cell can therefore be accepted during loading and refused later.
        return CanUnitStayInCell(u);
    };
    s.recomputePassability = [](std::int32_t x, std::int32_t y, std::int32_t r) { RecalcPassabilityAround(x, y, r); };
    s.orientToPoint = [](float x0, float y0, float x1, float y1) { return GetOrientToPoint(x0, y0, x1, y1); };
    s.shipPassValue = [](std::int32_t x, std::int32_t y) { return GetShipPassValue(x, y); };
    s.isPointPassable = [](std::uint32_t x, std::uint32_t y, std::uint16_t t) { return IsPointPassable(x, y, t); };
    s.getObjectAt = [](TUnit* u) { GetObjectAt(u); };
    s.stopUnit = [](TUnit* u, std::uint8_t flag) { StopUnit(u, flag); };
    s.cancelOrderAndStop = [](TUnit* u) { CancelOrderAndStop(u); };
    s.getMeFromTransport = [](TUnit* u) { u->GetMeFromTransport(); };
    s.leaveHouse = [](TUnit* u) { LeaveHouse(u); };
    s.stopShipEffect = [](TUnit* u) { StopShipEffect(u); };
    // Despite its name, this slot clears the units from the target grid and does not enter them
    // again. They come back through addUnitToTargetGrid in the unit walk's table.
    s.refreshTargetGridUnits = [] { ClearTargetGridUnits(); };
    s.refreshPanel = [] { UpdateInterfacePanel(0); };
    s.forgetInInterface = [](TUnit* u) { ForgetPanelUnit(u); };
    s.forgetHousesInInterface = [](const THouse* h, std::uint32_t n) { ForgetPanelHouses(h, n); };
    return s;
}

TUnitDrawServices WiredUnitDrawServices()
{
    TUnitDrawServices s;
    // Draws one textured quad. The device keeps its texture states between calls, so the two alpha
    // states changed here are read first and put back at the end; otherwise whatever is drawn next
    // would be blended in the same way.
    s.drawQuad = [](plat::Texture* texture, const TScreenQuad& quad, bool diffuseAlpha) {
        if (g_pD3DDevice == nullptr)
            return;
        std::uint32_t alphaOp = 0, alphaArg2 = 0;
        if (diffuseAlpha) {
            alphaOp = g_pD3DDevice->GetTextureStageState(D3DStageState::AlphaOp);
            alphaArg2 = g_pD3DDevice->GetTextureStageState(D3DStageState::AlphaArg2);
            // Modulate multiplies the two alpha arguments. At stage 0 the Current argument is the
            // vertex colour in Direct3D, so a texture alpha of 0.5 and a vertex alpha of 0.5 give
            // 0.25. The first argument is left as the device has it.
            g_pD3DDevice->SetTextureStageState(0, D3DStageState::AlphaOp, static_cast<std::uint32_t>(plat::TextureOp::Modulate));
            g_pD3DDevice->SetTextureStageState(0, D3DStageState::AlphaArg2, static_cast<std::uint32_t>(plat::TextureArg::Current));
        }
        g_pD3DDevice->SetTexture(0, texture);
        // Four corners drawn as a strip make two triangles, so the corners must come in strip
        // order and not go around the edge.
        g_pD3DDevice->DrawPrimitive(plat::PrimitiveType::TriangleStrip, quad.data(), 4, kDrawWait);
        if (diffuseAlpha) {
            g_pD3DDevice->SetTextureStageState(0, D3DStageState::AlphaOp, alphaOp);
            g_pD3DDevice->SetTextureStageState(0, D3DStageState::AlphaArg2, alphaArg2);
        }
    };
    // Sets the filter for enlarging and leaves the one for shrinking alone. Nothing restores it
    // here: the choice holds until the next call, so a caller that switches it for one drawing has
    // to switch it back.
    s.setLinearFilter = [](bool linear) {
        if (g_pD3DDevice != nullptr)
            g_pD3DDevice->SetTextureStageState(
                0, D3DStageState::MagFilter,
                static_cast<std::uint32_t>(linear ? plat::TextureFilter::Linear : plat::TextureFilter::Point));
    };
    s.drawNumber = [](float x, float y, float height, long long value) { DrawNumberTextured(x, y, height, value); };
    // Without a device the answer is false, so a caller does not take an area as out of view
    // merely because nothing can be displayed.
    s.unseen = [](float left, float top, float right, float bottom) {
        return g_pD3DDevice != nullptr && g_pD3DDevice->ShowsNothingIn(left, top, right, bottom);
    };
    return s;
}

THouseGraphicServices WiredHouseGraphicServices()
{
    THouseGraphicServices s;
    // The request is moved into the loader, which owns it from then on. The caller's pointer is
    // empty after the call, so anything needed from the request has to be read before it.
    s.request = [](std::unique_ptr<TLoaderRequest> r) { LoaderRequest(std::move(r)); };
    s.sleepMs = [](std::uint32_t ms) { plat::SleepMs(ms); };
    s.createTexture = [](int w, int h) { return plat::Texture::Create(w, h, plat::PixelFormat::ARGB4444); };
    s.waterReflections = [] { return g_bWaterReflections != 0; };
    return s;
}

TParameterServices WiredParameterServices()
{
    TParameterServices s;
    s.makeUnitType = CreateUnitTypeFromParams;
    s.loadUnitGraphics = LoadUnitTypeGraphics;
    s.loadHouseGraphics = [](std::uint32_t slot, const char* name) { CHousePhaseGraphic::Load(slot, name); };
    return s;
}

THouseBehaviourServices WiredHouseBehaviourServices()
{
    THouseBehaviourServices s;
    s.isComputerPlayer = [](std::uint8_t p) { return IsComputerPlayer(p); };
    s.nation = [](std::uint8_t p) -> std::uint8_t {
        return p < 8 && g_Strateg[p] != nullptr && g_Strateg[p]->Nation < HOUSE_NEUTRAL_SIDE ? g_Strateg[p]->Nation : 0;
    };
    // Options are counted from 1 while the array starts at 0: option 1 reads entry 0, and option
    // ADVISOR_OPTIONS reads the last entry. Option 0 and numbers past the end are answered as
    // switched off.
    s.economyOption = [](std::uint8_t p, int n) {
        return p < ADVISOR_PLAYERS && n >= 1 && n <= ADVISOR_OPTIONS && g_AdvisorOptions[p][n - 1] != 0;
    };
    // Takes the same numbers and limits as economyOption but reads the war advisor's own array, so
    // option 1 here is a different switch from option 1 there.
    s.warOption = [](std::uint8_t p, int n) {
        return p < ADVISOR_PLAYERS && n >= 1 && n <= ADVISOR_OPTIONS && g_WarAdvisorOptions[p][n - 1] != 0;
    };
    s.compAssist = [](std::uint8_t p) { return p < 8 && g_CompAssist[p] != 0; };
    s.warAssist = [](std::uint8_t p) { return p < 8 && g_WarAssist[p] != 0; };
    s.spendable = [](std::uint8_t p, std::uint8_t r) { return GetSpendableResource(p, r); };
    s.addResource = [](std::uint8_t p, std::uint8_t r, double a) { AddResourceAmount(p, r, a); };
    s.addExtracted = [](std::uint8_t p, std::uint8_t r, double a) { AddExtractedResource(p, r, a); };
    s.resourceFell = [](std::uint8_t p, std::uint8_t r) { return ResourceFellSinceSample(p, r); };
    s.subtractCost = [](std::uint8_t p, const std::int32_t* cost) { SubtractCost(p, cost); };
    s.population = [](std::uint8_t p) { return GetPopulation(p); };
    s.populationCap = [](std::uint8_t p) { return GetPopulationCap(p); };
    s.addPopulationCap = [](std::uint8_t p, std::int32_t d) { AddPopulationCap(p, d); };
    s.relation = [](std::uint8_t p, std::uint8_t q) { return GetPlayerRelation(p, q); };
    s.isDead = [](std::uint8_t p) { return IsPlayerDead(p); };
    // A mark for a player who is not there is dropped, so callers need not test the player first.
    s.markGrid = [](std::uint8_t p, float x, float y, std::uint8_t v) {
        if (p < 8 && g_Strateg[p] != nullptr)
            g_Strateg[p]->MarkGrid(x, y, v);
    };
    s.firstUnit = [](std::uint8_t p) { return FirstPlayerUnit(p); };
    // The written return type matters: without it the lambda would return a copy of the list.
    // Callers see the live list, so an iterator into it does not outlast a change that adds or
    // removes ships.
    s.shipUnits = []() -> const std::vector<TUnit*>& { return g_ShipUnits; };
    s.removeFromQueue = [](std::uint8_t p, std::uint16_t h, std::uint16_t t, std::uint8_t r) {
        RemoveUnitFromHouseQueue(p, h, t, r);
    };
    s.goToObject = [](TUnit* u, TUnit* from, std::uint16_t code, std::uint16_t slot) { GoToObject(u, from, code, slot); };
    s.houseSearchTarget = [](THouse* h) { return HouseSearchTarget(h); };
    s.artilleryFire = [](THouse* h, TUnit* t) { ArtilleryFire(h, t); };
    s.delayedExplosion = [](float x, float y, std::uint32_t type) { AddDelayedExplosion(x, y, type); };
    s.removeUnitFromGame = [](TUnit* u, std::uint8_t killer) { RemoveUnitFromGame(u, killer); };
    s.refreshTargetGridHouses = [] { RefreshTargetGridHouses(); };
    s.isWater = [](std::int32_t x, std::int32_t y) { return HouseServices().isWater(x, y); };
    s.refreshPanel = [] { UpdateInterfacePanel(0); };
    // The flag is one for the whole game and not one per player, so a building that calls this
    // turns the fog off altogether. No slot in this table turns it on again.
    s.fogOff = [] { g_bFogOfWar = 0; };
    return s;
}

TUnitGraphicServices WiredUnitGraphicServices()
{
    TUnitGraphicServices services;
    services.request = [](TBasicUnit* type, std::uint32_t work) {
        LoaderRequest(MakeUnitPhasesRequest(UNIT_LOAD_PRIORITY, type, work));
    };
    services.createTexture = [](std::uint16_t width, std::uint16_t height) -> plat::Texture* {
        plat::Texture* texture = plat::Texture::Create(width, height, plat::PixelFormat::ARGB4444);
        // A texture that exists but has a width of 0 counts as a failure. It is released here,
        // since the caller gets null and could not release it itself, and so a null test is enough
        // for the caller.
        if (texture != nullptr && texture->Width() == 0) {
            texture->Release();
            return nullptr;
        }
        return texture;
    };
    services.waitLoaderIdle = [] { WaitLoaderIdle(); };
    // The entry is chosen by slot and id, and the argument between them stays null. The size comes
    // back through the pointer beside the returned data.
    services.readEntry = [](std::uint32_t slot, std::uint16_t id, std::uint32_t* size) {
        return LoadLesEntry(slot, nullptr, id, size);
    };
    return services;
}

TMovementMapServices WiredMovementMapServices()
{
    TMovementMapServices s;
    // Straight to the water object: the pass maps' rebuilds ask thousands of times a cycle.
    s.isWater = [](std::int32_t x, std::int32_t y) { return g_pWater != nullptr && g_pWater->IsTileOnWater(x, y); };
    // Fills one answer per tile, so the buffer must hold columns times rows bytes: a square 3 wide
    // and 2 high needs 6. One call for a whole square saves the pass maps a call per tile.
    s.isWaterSquare = [](std::int32_t x0, std::int32_t y0, std::int32_t columns, std::int32_t rows, std::uint8_t* asked) {
        // Without a water object the buffer is still filled, with zeros, so the caller never reads
        // old contents. The sizes are tested first because a negative count would become huge as
        // an unsigned number, and they are widened before multiplying so that the product is not
        // formed in 32-bit int.
        if (g_pWater != nullptr)
            g_pWater->TilesOnWater(x0, y0, columns, rows, asked);
        else if (columns > 0 && rows > 0)
            std::fill(asked, asked + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    };
    s.waterChanges = [] { return WaterGridChanges(); };
    return s;
}

TDeadUnitServices WiredDeadUnitServices()
{
    TDeadUnitServices s;
    // The slot has no parameter for the second argument of AddExplosion, which is always null
    // here. Explosions from dead units are therefore started from a position alone.
    s.addExplosion = [](std::uint32_t kind, std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t type,
                        std::int32_t damage, std::int32_t radius, std::uint8_t flag) {
        return AddExplosion(kind, nullptr, x, y, z, type, damage, radius, flag);
    };
    s.addVisualExplosion = AddVisualExplosion;
    s.isWater = IsTileOnWater;
    return s;
}

TShipPartServices WiredShipPartServices()
{
    TShipPartServices s;
    // Hands the loader a request and returns without the part. Code that needs the parts in place
    // has waitIdle below to wait with.
    s.request = [](TShipData* data, std::uint8_t kind, std::uint8_t second) {
        LoaderRequest(MakeShipPartRequest(SHIP_LOAD_PRIORITY, data, kind, second));
    };
    s.readEntry = [](std::uint32_t slot, std::uint16_t id, std::uint32_t* size) {
        return LoadLesEntry(slot, nullptr, id, size);
    };
    s.waitIdle = [] { WaitLoaderIdle(); };
    s.boiling = [](float x0, float y0, float x1, float y1, std::int32_t count) {
        AddBoilingEffect(x0, y0, x1, y1, count);
    };
    return s;
}

TUnitWalkServices WiredUnitWalkServices()
{
    TUnitWalkServices s;
    s.countAllUnits = ::CountAllUnits;
    // The slot hands nothing back, unlike houseSearchTarget in the building behaviour table, which
    // returns what the search gives.
    s.searchTarget = [](TUnit* u) { ::UnitSearchTarget(u); };
    s.addUnitToTargetGrid = ::AddUnitToTargetGrid;
    s.addHouseToTargetGrid = ::AddHouseToTargetGrid;
    s.chargeHouseUpkeep = ::ChargeHouseUpkeep;
    s.population = ::GetPopulation;
    s.populationCap = ::GetPopulationCap;
    return s;
}

TBattleServices WiredBattleServices()
{
    TBattleServices s;
    s.playSound = [](std::uint8_t category, const void* object, std::uint8_t subKind, std::uint8_t priority) {
        PlaySoundEvent(category, object, subKind, priority);
    };
    s.showMessage = [](const char16_t* text, std::uint32_t colour) { ShowMessageLine(text, colour); };
    s.refreshPanel = [] { UpdateInterfacePanel(0); };
    // The last argument of QueueText is fixed at 0, so battle code cannot choose it through this
    // slot.
    s.queueText = [](int x, int y, const char16_t* text, int frames, std::uint32_t colour) {
        QueueText(x, y, text, frames, colour, 0);
    };
    return s;
}

TTimedEffectServices WiredTimedEffectServices()
{
    TTimedEffectServices s;
    s.bulletToPoint = BulletToPoint;
    return s;
}

TMouseHooks WiredMouseHooks()
{
    // The braces clear the table first. A hook that is added to the struct and forgotten here is
    // then empty, not a leftover value, and the check for unbound slots can find it.
    TMouseHooks h{};
    h.starting = MapMouseStarting;
    h.cursorMoved = MapMouseCursorMoved;
    h.cursorSettled = MapMouseCursorSettled;
    h.leftButton = MapMouseLeftButton;
    h.takeRightRelease = MapMouseTakeRightRelease;
    h.rightButton = MapMouseRightButton;
    return h;
}

TMouseServices WiredMouseServices()
{
    TMouseServices s{};
    s.isNetGame = IsNetGame;
    s.isCursorOverInterface = IsCursorOverInterface;
    s.isPointInMiniMap = IsPointInMiniMap;
    s.processMiniMap = ProcessMiniMap;
    s.releaseHousePhaseGraphic = ReleaseHousePhaseGraphic;
    s.postDragEndCommand = PostDragEndCommand;
    s.postMapClickCommand = PostMapClickCommand;
    s.postMapOrderCommand = PostMapOrderCommand;
    s.postOrientationCommand = PostOrientationCommand;
    s.getOrientToPoint = GetOrientToPoint;
    // The player is used without a test, so the mouse code has to make sure there is one before it
    // adds a command.
    s.addCommand = [](TStrateg* strateg, THeapItem* item) { strateg->AddCommand(item); };
    return s;
}

TWaterServices WiredWaterServices()
{
    TWaterServices s{};
    s.getShipFields = [](const TUnit* unit, TShipFields& out) {
        // The ship grid and the water each have their own record type, so the fields are copied
        // one by one. A field added to the water's record stays unset until it is copied here too.
        TShipGridFields f;
        // A unit without ship fields gives false and the output is left untouched, so the caller
        // must not read it then.
        if (!GetShipGridFields(unit, f))
            return false;
        out.x = f.x;
        out.y = f.y;
        out.heading = f.heading;
        out.type = f.type;
        out.dead = f.dead;
        return true;
    };
    s.shipQuery = ShipQuery;
    // The texture is looked up at each call, so it may be created after the wiring. Until then the
    // slot gives null.
    s.plainTexture = []() -> plat::Texture* { return g_pWhiteTexture; };
    s.editorEraseOn = EditorWaterEraseOn;
    s.editorMapPoint = EditorCurrentMapPoint;
    s.editorTile = EditorCurrentTile;
    return s;
}

void WireWorldServices()
{
    // Devices, and the map mouse their thread hands its records to.
    g_MouseHooks = WiredMouseHooks();
    g_MouseServices = WiredMouseServices();
    // This binding and the next are single functions, not tables. They go in through setters and
    // are checked through their own Bound functions in the report.
    SetVideoDisplaySwitch(RecreateDevices);
    SetSpriteLandHeight(GetLandHeight);
    // The world map.
    MiniMapServices() = WiredMiniMapServices();
    TrenchServices() = WiredTrenchServices();
    MapDrawServices() = WiredMapDrawServices();
    PlacementServices() = WiredPlacementServices();
    g_WaterServices = WiredWaterServices();
    FogServices() = WiredFogServices();
    MapServices() = WiredMapServices();
    TrenchPieceServices() = WiredTrenchPieceServices();
    MapViewServices() = WiredMapViewServices();
    // Units and buildings.
    HouseServices() = WiredHouseServices();
    UnitServices() = WiredUnitServices();
    // This table and the one for unit graphics are handed to setters, where the others are
    // assigned in place. The report reads them back through UnitDrawServices and
    // UnitGraphicServices.
    SetUnitDrawServices(WiredUnitDrawServices());
    HouseGraphicServices() = WiredHouseGraphicServices();
    g_ParameterServices = WiredParameterServices();
    HouseBehaviourServices() = WiredHouseBehaviourServices();
    SetUnitGraphicServices(WiredUnitGraphicServices());
    // Movement and combat.
    MovementMapServices() = WiredMovementMapServices();
    DeadUnitServices() = WiredDeadUnitServices();
    g_ShipPartServices = WiredShipPartServices();
    UnitWalkServices() = WiredUnitWalkServices();
    BattleServices() = WiredBattleServices();
    TimedEffectServices() = WiredTimedEffectServices();
}

// Returns how many bindings are missing, with 0 meaning that all those checked are in place. It
// does not stop at the first gap, so one run reports them all: an unset display switch and two
// empty fog slots add up to 3. A new table needs a line here as well as in WireWorldServices, or
// its gaps go unnoticed.
std::size_t ReportUnboundWorldServices()
{
    std::size_t unbound = 0;
    unbound += ReportUnboundSlots("TMouseHooks", g_MouseHooks);
    unbound += ReportUnboundSlots("TMouseServices", g_MouseServices);
    // A single function has no table to walk through, so it is reported by name and counted as one
    // by hand.
    if (!VideoDisplaySwitchBound()) {
        ReportError("VideoDisplaySwitch: the service is not bound");
        ++unbound;
    }
    if (!SpriteLandHeightBound()) {
        ReportError("SpriteLandHeight: the service is not bound");
        ++unbound;
    }
    // The background loader takes its services from the maker when it starts.
    if (TLoaderServicesMaker make = DefaultLoaderServices()) {
        // Builds a table just to look at its slots and drops it at the end of the block. A missing
        // maker counts as one gap, however many slots its table would have had.
        TLoaderServices loader = make();
        unbound += ReportUnboundSlots("TLoaderServices", loader);
    } else {
        ReportError("TLoaderServices: the default services are not bound");
        ++unbound;
    }
    unbound += ReportUnboundSlots("TMiniMapServices", MiniMapServices());
    unbound += ReportUnboundSlots("TTrenchServices", TrenchServices());
    unbound += ReportUnboundSlots("TMapDrawServices", MapDrawServices());
    unbound += ReportUnboundSlots("TPlacementServices", PlacementServices());
    unbound += ReportUnboundSlots("TWaterServices", g_WaterServices);
    unbound += ReportUnboundSlots("TFogServices", FogServices());
    unbound += ReportUnboundSlots("TMapServices", MapServices());
    unbound += ReportUnboundSlots("TTrenchPieceServices", TrenchPieceServices());
    unbound += ReportUnboundSlots("TMapViewServices", MapViewServices());
    unbound += ReportUnboundSlots("THouseServices", HouseServices());
    unbound += ReportUnboundSlots("TUnitServices", UnitServices());
    unbound += ReportUnboundSlots("TUnitDrawServices", UnitDrawServices());
    unbound += ReportUnboundSlots("THouseGraphicServices", HouseGraphicServices());
    unbound += ReportUnboundSlots("TParameterServices", g_ParameterServices);
    unbound += ReportUnboundSlots("THouseBehaviourServices", HouseBehaviourServices());
    unbound += ReportUnboundSlots("TUnitGraphicServices", UnitGraphicServices());
    unbound += ReportUnboundSlots("TMovementMapServices", MovementMapServices());
    unbound += ReportUnboundSlots("TDeadUnitServices", DeadUnitServices());
    unbound += ReportUnboundSlots("TShipPartServices", g_ShipPartServices);
    unbound += ReportUnboundSlots("TUnitWalkServices", UnitWalkServices());
    unbound += ReportUnboundSlots("TBattleServices", BattleServices());
    unbound += ReportUnboundSlots("TTimedEffectServices", TimedEffectServices());
    return unbound;
}
