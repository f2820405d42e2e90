// What the launcher's entry calls of the launcher screens (launcher_ui/ implements it): the
// window loop, run once per launcher run on the opened window.
#pragma once

#include "machine/seams/seam_entry.h"
#include "runtime_ui/launcher_theme.h"

struct LauncherModel;
struct LauncherPlatform;

// Runs frames until the model's exit code is set or the window closes; returns the exit
// code (1 play, 2 quit, 3 relaunch after a build).
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
// The name of the toolkit the screens are drawn with.
const char* launcher_backend_name();

namespace psx {
// The entry's call into the screens, through this table rather than the name so the
// launcher links without them. launcher_ui/launcher_seams.cpp fills it as the program
// starts; until then a run shows nothing and ends with no exit code, as a closed window.
struct LauncherUiSeams {
    PSX_SEAM(launcher_backend_run);
};
extern LauncherUiSeams launcher_ui_seams;
} // namespace psx
