// View 0's body: the console profile's dashboard panels in a narrow or wide layout.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// 1 while the game panel stands alone in the left column (it then fills the column).
extern uint8_t g_dash_game_alone;
// 1 while the save panel draws in the many-players layout's fixed-height column.
extern uint8_t g_dash_save_compact;

void dashboard_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
