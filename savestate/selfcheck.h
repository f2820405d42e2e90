/* The determinism self-check's frame steps. Off unless a self-check run was asked for. */
#ifndef VDZ_SAVESTATE_SELFCHECK_H
#define VDZ_SAVESTATE_SELFCHECK_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_selfcheck_input_locked(void);
PSX_EXPORT int psx_selfcheck_resim_active(void);
PSX_EXPORT int psx_selfcheck_replay_input(void);
PSX_EXPORT void psx_selfcheck_finish_frame(int flags);
/* Nonzero, with the word, when the self-check's masher replaces the pad this frame. */
PSX_EXPORT int psx_selfcheck_mash_override(uint16_t* out);
/* The pad sample of the frame, for the self-check window. */
PSX_EXPORT void psx_selfcheck_note_pad(int port, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry,
                                       uint8_t type);
/* Runs a self-check load that waits for the frame boundary. */
PSX_EXPORT void psx_selfcheck_flush_load(void);

PSX_END_DECLS

#endif
