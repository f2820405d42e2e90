/* Rewind's settings: the player's values given at start-up, the environment's, and the
 * values in force, which are latched the first time rewind is asked whether it is wanted.
 * Emulator thread only. */
#ifndef VDZ_SAVESTATE_REWIND_SETTINGS_H
#define VDZ_SAVESTATE_REWIND_SETTINGS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The player's values. Depth and interval are snapped (0 or less: 50 and 15); once the
 * values are latched they change the values in force too, and so does the flag unless
 * PSX_REWIND decides. */
PSX_EXPORT void psx_rewind_set_enabled(int enabled);
PSX_EXPORT void psx_rewind_set_depth(int depth);
PSX_EXPORT void psx_rewind_set_interval(int frames);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::savestate {

struct RewindSettings {
    bool enabled = false;
    uint32_t interval = 15;    // frames between snapshots
    uint32_t fmv_interval = 4; // while movie-like output runs
    uint32_t depth = 50;       // snapshots kept
};

// The nearest of 1, 4, 8, 12, 15 frames and of 50, 100, 150, 200 snapshots; a tie goes
// to the smaller.
uint32_t rewind_snap_interval(int frames);
uint32_t rewind_snap_depth(int depth);

// The values in force; the first call latches them.
const RewindSettings& rewind_settings();
// After an allocation failure rewind is no longer wanted for the run.
void rewind_settings_disable();
// Tests: forget the player's values and the latch (the switches are read again).
void rewind_settings_reset();

} // namespace psx::savestate
#endif

#endif
