/*
 * Answers the per-frame netplay calls with fixed idle values, so a host loop can call them
 * unconditionally.
 */
#include "netplay/netplay_frame.h"

#include <cstdio>

extern "C" {
void psx_netplay_finish_frame(void) {}
void netplay_barrier_admit(int32_t) {}
void psx_netplay_rb_flush_resume(void) {}
int psx_netplay_rb_tip_holding(void) { return 0; }
int psx_netplay_catchup_budget(void) { return 0; }
void psx_netplay_catchup_consume_frame(void) {}
int psx_netplay_local_port(void) { return -1; }
int psx_netplay_in_load_barrier(void) { return 0; }
uint64_t psx_netplay_rb_take_replay_ticks(void) { return 0; }
uint64_t psx_netplay_timing_take(uint64_t* guest_ticks, uint64_t* admit_ticks, uint32_t*, uint32_t,
                                 uint32_t* gap_count) {
    // Each total may be null. A gap count of 0 tells the caller that the gap buffer, which is left
    // unwritten, holds no samples.
    if (guest_ticks) *guest_ticks = 0;
    if (admit_ticks) *admit_ticks = 0;
    if (gap_count) *gap_count = 0;
    return 0;
}
}
extern "C" void psx_netplay_on_rb_snap_loaded(void) {}
