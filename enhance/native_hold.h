/* The native 4:3 hold: whether the picture stays as the console drew it (menus, 2D screens,
 * movies, 24-bit pictures) or is widened because the game shows its gameplay view. The
 * decision is asked per primitive; it reads the title's gameplay word, the scene
 * predicates, the GTE's projection counts and the GPU's edge-polygon and backdrop stamps,
 * and checks the display once per frame. The setters are declared in widescreen.h. */
#ifndef VDZ_ENHANCE_NATIVE_HOLD_H
#define VDZ_ENHANCE_NATIVE_HOLD_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The game counts as in gameplay. */
PSX_EXPORT int ws_game_mode(void);
/* Native wide (mode 2) and the picture not held at 4:3. */
PSX_EXPORT int ws_native_wide_active(void);
/* The GTE performed `count` perspective projections. */
PSX_EXPORT void psx_ws_note_gte_project(int count);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::ws {

// The projection stamps as they stand (diagnostics, tests).
struct ProjectionStamps {
    uint32_t count, previous_count;
    uint32_t stamp48, run48, stamp512, run512, game_stamp;
};
ProjectionStamps projection_stamps();

// The configuration as widescreen.cpp holds it: the mode, and whether the netplay local
// viewport is on and drawn native wide. Also points the GTE's projection hook here.
void hold_configure(int mode, bool split_native_wide);

// GTE projections count as gameplay (gpu_ws_set_gte_game_mode).
bool gte_game_mode();

// Flags, gate and predicates cleared, every stamp 1000 frames back (tests).
void hold_reset();

} // namespace psx::ws
#endif

#endif
