/* Start-button diagnostics: lines on standard error that say when and where each pad's
 * Start is seen, so that a run with netplay and one without can be laid side by side.
 * Each switch is read once; the emulator thread alone calls these. */
#ifndef VDZ_NETPLAY_START_DIAGNOSTICS_H
#define VDZ_NETPLAY_START_DIAGNOSTICS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_start_bisect_enabled(void);
PSX_EXPORT int psx_start_bisect_no_gc_update_in_admit(void);
PSX_EXPORT int psx_start_bisect_no_tiphold_capture(void);
PSX_EXPORT int psx_start_bisect_no_catchup(void);
PSX_EXPORT int psx_start_bisect_no_replay_produce(void);
PSX_EXPORT int psx_start_bisect_spin_log(void);
/* One sample of the Start state along the input path; a negative source is not known. */
PSX_EXPORT void psx_start_bisect_log(const char* path, uint32_t sim, int sdl, int cap, int deb, int sio, int latch,
                                     int tip_hold, int resim);

PSX_EXPORT int psx_start_consumer_enabled(void);
/* The next offline frame number (1 first); 0 while the switch is off. */
PSX_EXPORT uint32_t psx_start_consumer_offline_frame(void);
/* Slot 0 or 1, its tick and its active-low button word; logs each change of either. */
PSX_EXPORT void psx_start_consumer_note(int slot, uint32_t tick, uint16_t buttons);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::netplay {
// Tests only: the switches unread, nothing announced, the counters and slots as at start.
void start_diagnostics_reset();
} // namespace psx::netplay
#endif

#endif
