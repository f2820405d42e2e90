/* The netplay session's part of each host frame. Without a transport every frame is
 * local: nothing to finish, admit, resume or catch up. */
#ifndef VDZ_NETPLAY_NETPLAY_FRAME_H
#define VDZ_NETPLAY_NETPLAY_FRAME_H

#include <stdint.h>

#include "codegen/seams/netplay.h"
#include "machine/exported.h"
#include "machine/seams/netplay.h"

PSX_BEGIN_DECLS

PSX_EXPORT void psx_netplay_finish_frame(void);
PSX_EXPORT void netplay_barrier_admit(int32_t pad_word);
PSX_EXPORT void psx_netplay_rb_flush_resume(void);
PSX_EXPORT int psx_netplay_rb_tip_holding(void);
PSX_EXPORT int psx_netplay_catchup_budget(void);
PSX_EXPORT void psx_netplay_catchup_consume_frame(void);
/* The local player's console port; -1 outside a session. */
PSX_EXPORT int psx_netplay_local_port(void);
/* Nonzero while the peers wait for each other's disc loads. */
PSX_EXPORT int psx_netplay_in_load_barrier(void);
/* Ticks spent replaying rolled-back frames since the last take. */
PSX_EXPORT uint64_t psx_netplay_rb_take_replay_ticks(void);
/* The frame-timing samples kept since the last take: returns their count and fills the
 * guest and admit tick totals and up to capacity present gaps in milliseconds; clears them. */
PSX_EXPORT uint64_t psx_netplay_timing_take(uint64_t* guest_ticks, uint64_t* admit_ticks, uint32_t* gaps_ms,
                                            uint32_t gap_capacity, uint32_t* gap_count);

/* The host frame's presentation: whether rolled-back FMV media plays, the re-present of
 * the last frame while a re-simulation holds it, this player's half of a vertically split
 * screen (0 or 1; negative for none) and the note of each present for the timing samples. */
PSX_EXPORT int psx_netplay_rb_fmv_media_active(void);
PSX_EXPORT void netplay_hold_last_present_tick(void);
PSX_EXPORT int netplay_local_viewport_slot(void);
PSX_EXPORT void netplay_note_present(void);

/* After a snapshot load of the determinism self-check. */
PSX_EXPORT void psx_netplay_on_rb_snap_loaded(void);

PSX_END_DECLS

#endif
