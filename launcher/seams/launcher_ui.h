// What the launcher's entry calls of the launcher screens (launcher_ui/ implements it): the
// window loop, run once per launcher run on the opened window.
#pragma once

#include "runtime_ui/launcher_theme.h"

struct LauncherModel;
struct LauncherPlatform;

// Runs frames until the model's exit code is set or the window closes; returns the exit
// code (1 play, 2 quit, 3 relaunch after a build).
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
// The name of the toolkit the screens are drawn with.
const char* launcher_backend_name();
