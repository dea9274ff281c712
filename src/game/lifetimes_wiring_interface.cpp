// The interface's, the network's and the editor's modules joined to their lifetimes: what a game
// (or the editor's session) leaves in them is gone before the next one.
#include "game/lifetimes_wiring.h"
#include "game/lifetimes_listing.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/lifetimes.h"
#include "editor/editor.h"
#include "editor/editor_shell.h"
#include "editor/editor_brush.h"
#include "editor/editor_objects.h"
#include "editor/editor_textures.h"
#include "editor/editor_water.h"
#include "game/frame_drawing.h"
#include "game/game_keys.h"
#include "net/net_game.h"
#include "ui/ingame/command_panel.h"
#include "ui/ingame/diplomacy_window.h"
#include "ui/ingame/hot_keys.h"
#include "ui/ingame/statistics_screen.h"
#include "ui/setup_screen.h"

namespace {

using namespace lifetimes_listing;

template <typename T, std::size_t N>
std::string Row(const T (&values)[N])
{
    std::string row;
    for (const T& v : values)
        row += " " + std::to_string(v);
    return row;
}

} // namespace

void JoinInterfaceLifetimes()
{
    // Not paused, no message waiting, nothing armed on the cursor.
    Join("interface", TLifetime::Game, ResetInterfaceGameState, ListInterfaceGameState);
    // A network game's slot table, pause and cycle count end with its session; a game after it,
    // network or single, starts from none of them (the cycle count is in the simulation's checksum).
    Join("network game", TLifetime::Game, ResetNetGameAfterSession, ListNetGame);
    // The in-game windows' choices and the frame's readings of the last game.
    Join(
        "game windows", TLifetime::Game,
        [] {
            g_bFireWithGas = 0;
            std::memset(g_DiplomacyChoice, 0, sizeof g_DiplomacyChoice);
            std::memset(g_DiplomacyTheirs, 0, sizeof g_DiplomacyTheirs);
            for (float& points : g_StatisticsPoints)
                points = 0.0f;
            g_CycleIndex = 0;
            g_bNetStall = 0;
            g_NetStallFrames = 0;
            g_MouseCellX = 0;
            g_MouseCellY = 0;
        },
        [](TLines& lines) {
            lines.push_back("fire with gas " + Num(g_bFireWithGas) + " cycled unit " + Num(g_CycleIndex));
            lines.push_back("diplomacy" + Row(g_DiplomacyChoice) + " theirs" + Row(g_DiplomacyTheirs));
            lines.push_back("statistics" + Row(g_StatisticsPoints));
            // The mouse's cell is left out: every frame reads it again from wherever the pointer
            // stands, so two games compared after the same moves may hold it apart.
            lines.push_back("network stall " + Num(g_bNetStall) + " " + Num(g_NetStallFrames));
        });
    // The first debug dump of a game starts its file afresh.
    Join("hot keys", TLifetime::Game, ResetDebugData,
         [](TLines& lines) { lines.push_back("debug dumps " + Num(DebugDataWrites())); });
    // The editor's tool windows open as a first session opens them: heights, objects, textures, water.
    Join(
        "editor tools", TLifetime::Game,
        [] {
            g_HeightsTool = HEIGHTS_TOOL_RAISE;
            g_HeightsDirection = 0;
            g_HeightsStrength = 250;
            g_HeightsSetValue = 50;
            g_HeightsPreset = 0;
            g_ObjectsKind = OBJECTS_KIND_HOUSES;
            std::memset(g_ObjectsChosen, 0, sizeof g_ObjectsChosen);
            g_ObjectsOffset = 0;
            g_ObjectsHouseIcon = EDITOR_NO_HOUSE_TYPE;
            g_ObjectsPhaseChoice = OBJECTS_PHASE_FINISHED_CHOICE;
            g_GroundPictureKind = EDITOR_NO_GROUND_PICTURE;
            g_TexturePaletteFirst = 0;
            g_EditorTextureTool = 0;
            g_EditorWaterTool = 0;
        },
        [](TLines& lines) {
            lines.push_back("heights " + Num(g_HeightsTool) + " " + Num(g_HeightsDirection) + " " +
                            Num(g_HeightsStrength) + " " + Num(g_HeightsSetValue) + " " + Num(g_HeightsPreset));
            lines.push_back("objects " + Num(g_ObjectsKind) + Row(g_ObjectsChosen) + " offset " + Num(g_ObjectsOffset) +
                            " icon " + Num(g_ObjectsHouseIcon) + " phase " + Num(g_ObjectsPhaseChoice) + " ground " +
                            Num(g_GroundPictureKind));
            lines.push_back("textures " + Num(g_TexturePaletteFirst) + " tool " + Num(g_EditorTextureTool) + " water " +
                            Num(g_EditorWaterTool));
        });
}
