/* The determinism self-check's frame steps. Off unless a self-check run was asked for. */
#ifndef VDZ_SAVESTATE_SELFCHECK_H
#define VDZ_SAVESTATE_SELFCHECK_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_selfcheck_input_locked(void);
PSX_EXPORT int psx_selfcheck_resim_active(void);
PSX_EXPORT int psx_selfcheck_replay_input(void);
PSX_EXPORT void psx_selfcheck_finish_frame(int flags);
/* Runs a self-check load that waits for the frame boundary. */
PSX_EXPORT void psx_selfcheck_flush_load(void);

PSX_END_DECLS

#endif
