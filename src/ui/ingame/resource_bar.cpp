/*
 * Draws five stocks and the population of the local player as a row of numbers, then queues a
 * housing warning once the population reaches its cap. It does nothing without players or a state
 * for the local player, and a draw context that cannot be had skips the warning too.
 */
#include "ui/ingame/resource_bar.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/string_table.h"
#include "devices/display.h"
#include "platform/draw.h"
#include "ui/widgets/text_renderer.h"
#include "world/players/economy.h"
#include "world/players/resources.h"
#include "world/players/strateg.h"

void DrawResourceBar()
{
    const TStrateg* me = MyPlayer < STRATEG_MAX_PLAYERS ? g_Strateg[MyPlayer] : nullptr;
    if (g_wNumPlayer == 0 || me == nullptr)
        return;
    {
        plat::DrawContext dc(g_pDDSBack);
        if (!dc)
            return;
        dc.SelectFont(g_TextFont);
        dc.SetBkMode(plat::kBkTransparent);
        dc.SetTextColor(0x0099F7FF); // RGB (255, 247, 153)
        // The bar was laid out for a screen 1024 pixels wide.
        const float factor = g_ScreenWidth / 1024.0f;
        // Only x is scaled: at a width of 1280 the factor is 1.25 and 109 becomes 136.
        static constexpr int kX[6] = {109, 242, 384, 670, 807, 940};
        const double amounts[6] = {me->Res[RESOURCE_GOLD].spendable, me->Res[RESOURCE_FOOD].spendable,
                                   me->Res[RESOURCE_WOOD].spendable, me->Res[RESOURCE_IRON].spendable,
                                   me->Res[RESOURCE_OIL].spendable,  static_cast<double>(GetPopulation(MyPlayer))};
        for (int i = 0; i < 6; ++i) {
            // Stocks beyond the integers are shown at the integers' end, never as undefined values.
            const double shown = std::clamp(amounts[i], -2147483648.0, 2147483647.0);
            char16_t number[16];
            dc.TextOut(static_cast<int>(factor * kX[i]), 5, IntToWStr(static_cast<std::int32_t>(shown), number));
        }
    }
    // Checked after the block above has ended the draw context. The warning is left out in editor
    // mode.
    if (g_bEditorMode == 0 && GetPopulation(MyPlayer) >= GetPopulationCap(MyPlayer))
        QueueText(30, 22, GetResString(u"IDS_DEMANDHOUSE"), 1, 0xFFFFFF, 0);
}
