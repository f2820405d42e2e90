// The dashboard's START FROM card (draw_start_from, declared with the panels): power-on,
// the save states and the replays the scan found, each a selectable row with its
// thumbnail.
#pragma once

#include <cstddef>

struct LauncherTexture;
struct LauncherTheme;

// One row of the card; with_thumb adds the 56 x 42 picture (texture may be null or empty:
// a grey square), badge may be null or empty. True when the row was activated.
bool start_row(const char* id, bool selected, bool with_thumb, const LauncherTexture* texture, const char* title,
               const char* subtitle, const char* badge, const LauncherTheme* t, float width);

// The thumbnail cache: textures by file and offset, a failed one kept empty so that it is
// not read again. The window loop frees it at its end.
void start_thumbs_free();
// Files read for thumbnails since the cache was last freed.
size_t start_thumb_reads();
