/* The netplay session's part of each host frame. Without a transport every frame is
 * local: nothing to finish, admit, resume or catch up. */
#ifndef VDZ_NETPLAY_NETPLAY_FRAME_H
#define VDZ_NETPLAY_NETPLAY_FRAME_H

#include <stdint.h>

#include "machine/exported.h"
#include "netplay/netplay_session.h"
#include "netplay/rollback_hooks.h"

PSX_BEGIN_DECLS

PSX_EXPORT void netplay_barrier_admit(int32_t pad_word);
/* The frame-timing samples kept since the last take: returns their count and fills the
 * guest and admit tick totals and up to capacity present gaps in milliseconds; clears them. */
PSX_EXPORT uint64_t psx_netplay_timing_take(uint64_t* guest_ticks, uint64_t* admit_ticks, uint32_t* gaps_ms,
                                            uint32_t gap_capacity, uint32_t* gap_count);

/* The host frame's presentation: the re-present of the last frame while a re-simulation
 * holds it, this player's half of a vertically split screen (0 or 1; negative for none)
 * and the note of each present for the timing samples. */
PSX_EXPORT void netplay_hold_last_present_tick(void);
PSX_EXPORT int netplay_local_viewport_slot(void);
PSX_EXPORT void netplay_note_present(void);

PSX_END_DECLS

#endif
