/* The determinism self-check: at intervals it snapshots the running game, records a window
 * of frames (pad input and state digests), then loads the snapshot and re-simulates the
 * window with the recorded input, comparing digests between runs. Off unless
 * PSX_RB_SELFCHECK asks for it; its lines go to standard error. Emulator thread only. */
#ifndef VDZ_SAVESTATE_SELFCHECK_H
#define VDZ_SAVESTATE_SELFCHECK_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Phase not 0 (also in machine/seams/savestate.h). */
PSX_EXPORT int psx_selfcheck_enabled(void);
/* A window is under way (snapshot wanted up to re-simulating): presentation waits. */
PSX_EXPORT int psx_selfcheck_defer_present(void);
PSX_EXPORT int psx_selfcheck_input_locked(void);
PSX_EXPORT int psx_selfcheck_resim_active(void);
PSX_EXPORT int psx_selfcheck_replay_input(void);
/* Once per frame after the pads were sampled; a non-zero hold keeps a window from starting. */
PSX_EXPORT void psx_selfcheck_finish_frame(int hold);
/* Nonzero, with the word, when the self-check's masher replaces the pad this frame. */
PSX_EXPORT int psx_selfcheck_mash_override(uint16_t* out);
/* The pad sample of the frame, for the self-check window. */
PSX_EXPORT void psx_selfcheck_note_pad(int port, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry,
                                       uint8_t type);
/* Runs a self-check load that waits for the frame boundary. */
PSX_EXPORT void psx_selfcheck_flush_load(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::savestate {

// The settings as psx_selfcheck_init read them.
struct SelfCheckSettings {
    uint32_t interval = 600;
    uint32_t span = 32;
    bool fault = false;
    uint32_t prime = 1;
    bool mash = false;
    uint32_t mash_rate = 75;
    uint32_t mash_seed = 12648430;
};
// The environment's settings, bounds applied.
SelfCheckSettings selfcheck_settings_from_env();

// What tests look at: 0 off, 1 waiting, 2 snapshot wanted, 3 recording, 4 load wanted,
// 5 re-simulating.
int selfcheck_phase();
uint32_t selfcheck_frame();
uint32_t selfcheck_next_window();
const SelfCheckSettings& selfcheck_settings();
// Back to off with nothing held; the switches are read again at the next init (tests).
void selfcheck_reset();

} // namespace psx::savestate
#endif

#endif
