// Views 5 (assist tools, fast-forward speed and shortcut bindings) and 6 (credits) of the
// main screen.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void assist_tools_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
void credits_view_draw(LauncherModel* m, const LauncherTheme* t, float width);
