/* The launcher's look by console id; the record and the console-family builders live with
 * the in-game menus that share them. */
#ifndef VDZ_LAUNCHER_LAUNCHER_THEME_H
#define VDZ_LAUNCHER_LAUNCHER_THEME_H

#include "runtime_ui/launcher_theme.h"
#include "runtime_ui/seams/launcher.h"

#endif
