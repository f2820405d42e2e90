/* The delay scheduler's hooks and the time-sync hook. Without a transport no input is
 * late: the real delay is on, nothing is held before admission, and a remote miss is
 * answered at once as "stub". Entries no caller passes arguments to are declared without. */
#ifndef VDZ_NETPLAY_DELAY_SCHEDULER_HOOKS_H
#define VDZ_NETPLAY_DELAY_SCHEDULER_HOOKS_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int np_sched_real_delay_enabled(void);
PSX_EXPORT int np_sched_pre_admit(void);
/* 1, with "stub" stored through tag when it is given. */
PSX_EXPORT int np_sched_on_remote_miss(int a, int b, int c, int d, int e, const char** tag);
PSX_EXPORT const char* np_sched_admit_stall_tag(void);

PSX_EXPORT void np_sched_bind(void);
PSX_EXPORT void np_sched_reset_session(void);
PSX_EXPORT void np_sched_wire_for_sim(void);
PSX_EXPORT void np_sched_sync_delay_from_session(void);
PSX_EXPORT void np_sched_note_remote_hit(void);
PSX_EXPORT void np_sched_post_admit(void);
PSX_EXPORT void np_sched_set_admit_stall(void);
PSX_EXPORT void np_sched_clear_admit_stall(void);
PSX_EXPORT void np_sched_note_mispredict(void);
PSX_EXPORT void np_sched_note_episode_boundary(void);
PSX_EXPORT void psx_netplay_timesync_on_episode_boundary(void);
PSX_EXPORT void np_sched_arm_absurd_invent_catchup(void);

PSX_END_DECLS

#endif
