/* The look shared by the launcher screens and the in-game menus, the theme by console id and
 * the builders of the console-family themes. Menus read the record by position, so its
 * layout is fixed. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_LAUNCHER_THEME_H
#define VDZ_FRONTEND_RUNTIME_UI_LAUNCHER_THEME_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct LauncherRgba {
    float r, g, b, a;
} LauncherRgba;

typedef struct LauncherTheme {
    /* Colours 0 to 16. */
    LauncherRgba bg;
    LauncherRgba bg_raised;
    LauncherRgba panel;
    LauncherRgba panel_raised;
    LauncherRgba control;
    LauncherRgba control_hover;
    LauncherRgba border;
    LauncherRgba accent;
    LauncherRgba accent_deep;
    LauncherRgba on_accent;
    LauncherRgba highlight;
    LauncherRgba text;
    LauncherRgba text_dim;
    LauncherRgba good;
    LauncherRgba warn;
    LauncherRgba focus;
    LauncherRgba shadow;
    /* Metrics 0 to 10. */
    float space_xs;
    float space_s;
    float space_m;
    float space_l;
    float frame_rounding;
    float panel_rounding;
    float row_height;
    float font_size;
    float title_size;
    float small_size;
    float line_width;
    /* Non-zero: the CRT background draws scanlines in `shadow`. */
    int32_t scanlines;
} LauncherTheme;

#ifdef __cplusplus
static_assert(sizeof(LauncherTheme) == 320, "LauncherTheme is read by position");
#else
_Static_assert(sizeof(LauncherTheme) == 320, "LauncherTheme is read by position");
#endif

/* The whole theme for a console id such as "psx"; null or unknown ids give the default theme. */
PSX_EXPORT LauncherTheme launcher_theme_by_name(const char* name);

/* Each builder writes the whole record; a null record is left alone. */
PSX_EXPORT void launcher_theme_n64(LauncherTheme* out);
PSX_EXPORT void launcher_theme_nes(LauncherTheme* out);
PSX_EXPORT void launcher_theme_gbc(LauncherTheme* out);
PSX_EXPORT void launcher_theme_gb(LauncherTheme* out);
PSX_EXPORT void launcher_theme_genesis(LauncherTheme* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* What every theme shares: the good, warn, focus and shadow colours, the metrics, and the flag. */
void launcher_theme_shared_parts(LauncherTheme* theme, int32_t scanlines);
} // namespace psx
#endif

#endif
