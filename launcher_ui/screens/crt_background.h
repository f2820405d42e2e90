// The launcher's backdrop behind every window: a two-part vertical gradient, a faint
// accent glow along the top and, for themes that ask for them, scanlines over everything.
#pragma once

#include "runtime_ui/launcher_theme.h"

struct ImVec2;

// The theme the running window loop draws with (null outside the loop).
extern const LauncherTheme* g_th;

void draw_crt_background(const ImVec2& pos, const ImVec2& size);
// The number of scanlines an area of this height gets: one every third pixel row.
int crt_scanline_count(float height);
