/*
 * Answers the delay scheduler with constants and empty bodies, keeping no state, so the calls may
 * come in any order.
 */
#include "netplay/delay_scheduler_hooks.h"

extern "C" {

int np_sched_real_delay_enabled(void) { return 1; }
int np_sched_pre_admit(void) { return 0; }
int np_sched_on_remote_miss(int, int, int, int, int, const char** tag) {
    // The tag points to a string literal, which the caller must not free.
    if (tag) *tag = "stub";
    return 1;
}
const char* np_sched_admit_stall_tag(void) { return ""; }

void np_sched_bind(void) {}
void np_sched_reset_session(void) {}
void np_sched_wire_for_sim(void) {}
void np_sched_sync_delay_from_session(void) {}
void np_sched_note_remote_hit(void) {}
void np_sched_post_admit(void) {}
void np_sched_set_admit_stall(void) {}
void np_sched_clear_admit_stall(void) {}
void np_sched_note_mispredict(void) {}
void np_sched_note_episode_boundary(void) {}
void psx_netplay_timesync_on_episode_boundary(void) {}
void np_sched_arm_absurd_invent_catchup(void) {}

} // extern "C"
