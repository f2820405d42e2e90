/* What the runtime-UI library needs of the launcher: the theme lookup by console id.
 * Implemented by the launcher (launcher/launcher_theme.cpp). */
#ifndef VDZ_FRONTEND_RUNTIME_UI_SEAMS_LAUNCHER_H
#define VDZ_FRONTEND_RUNTIME_UI_SEAMS_LAUNCHER_H

#include "runtime_ui/launcher_theme.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The whole theme for a console id such as "psx"; null or unknown ids give the default theme. */
PSX_EXPORT LauncherTheme launcher_theme_by_name(const char* name);

PSX_END_DECLS

#endif
