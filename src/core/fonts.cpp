/*
 * Holds the shared drawing objects; the pointers start out null.
 */
#include "core/fonts.h"

plat::Font* g_hFont0 = nullptr;
plat::Font* g_hFont1 = nullptr;
plat::Font* g_hFont2 = nullptr;
plat::Font* g_hFont3 = nullptr;
plat::Pen g_hSelectionPen;
plat::Surface* g_pButtonShadow = nullptr;
