#pragma once
// The interface's four fonts, made at start-up from the font list (entries 0 and 1 regular,
// 2 and 3 bold), and the pen buttons draw their framed outline with. Written at start-up and
// shutdown only; main thread. The text renderer reads g_hFont3 from other threads, which is safe
// because the fonts live from before the first frame until after the last.
#include "platform/draw.h"

namespace plat {
class Font;
class Surface;
} // namespace plat

extern plat::Font* g_hFont0;
extern plat::Font* g_hFont1;
extern plat::Font* g_hFont2;
extern plat::Font* g_hFont3;
extern plat::Pen g_hSelectionPen;

// The 40 x 40 shade that unavailable buttons and labels draw over themselves (shadowforbutton.bmp
// of the interface archive): made when a game or the editor is loaded, released at teardown, null
// outside a game (nothing is drawn then). Main thread only.
extern plat::Surface* g_pButtonShadow;
