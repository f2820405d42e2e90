/* The rollback scheduler's hooks. Without a transport nothing rolls back: every query is
 * 0 (the sticky resume address 0 means none, a null program counter is not recovered),
 * every notice does nothing. Entries no caller passes arguments to are declared without. */
#ifndef VDZ_NETPLAY_ROLLBACK_HOOKS_H
#define VDZ_NETPLAY_ROLLBACK_HOOKS_H

#include <stdint.h>

#include "gpu/seams/netplay.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/netplay.h"

/* The definitions sit in an extern "C" block, so the declarations need the same linkage, or the
   compiler would see two conflicting declarations of one function. The opening and closing macros
   must therefore stay a pair around all of them. */
PSX_BEGIN_DECLS

/* The source context with its program counter cleared, for the present digest. */
PSX_EXPORT void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* src);
/* Ticks spent replaying rolled-back frames since the last take. */
PSX_EXPORT uint64_t psx_netplay_rb_take_replay_ticks(void);
/* Both tick queries are 64 bits wide and both give 0, so the total always agrees with the sum of
   the takes. */
PSX_EXPORT uint64_t psx_netplay_rb_replay_ticks_total(void);

/* The queries from here on share the int return type, whether the result is used as a flag, a
   count or a time. The void parameter list makes the compiler reject a call with arguments, so
   giving one of them a parameter means changing declaration, definition and callers together. */
PSX_EXPORT int psx_netplay_rb_top_level_resume_active(void);
/* Asks for an action and reports on it: 0 says that no rewind began, and no state has moved. */
PSX_EXPORT int psx_netplay_rb_begin_rewind(void);
PSX_EXPORT int psx_netplay_rb_tip_extend(void);
PSX_EXPORT int psx_netplay_rb_rewind_suppressed(void);
PSX_EXPORT int psx_netplay_rb_fmv_defer_rewind(void);
PSX_EXPORT int psx_netplay_rb_fmv_media_active(void);
PSX_EXPORT int psx_netplay_rb_lockstep_no_invent(void);
PSX_EXPORT int psx_netplay_rb_fmv_settle_active(void);
PSX_EXPORT int psx_netplay_rb_fmv_desync_hold(void);
PSX_EXPORT int psx_netplay_rb_post_fmv_heal_eligible(void);
PSX_EXPORT int psx_netplay_rb_fmv_episode_unsafe(void);
PSX_EXPORT int psx_netplay_rb_media_kf_probe_match(void);
PSX_EXPORT int psx_netplay_rb_media_kf_on_ready(void);
PSX_EXPORT int psx_netplay_rb_media_kf_busy(void);
PSX_EXPORT int psx_netplay_rb_take_promote_sweep(void);
PSX_EXPORT int psx_netplay_rb_fmv_unlock_grace_active(void);
PSX_EXPORT int psx_netplay_rb_boot_dig0_gate(void);
PSX_EXPORT int psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
PSX_EXPORT int psx_netplay_rb_active(void);
/* Agrees with psx_netplay_is_resimulating, which is also 0. The two are separate functions, so a
   change to one has to be carried over to the other by hand. */
PSX_EXPORT int psx_netplay_rb_is_resimulating(void);
PSX_EXPORT int psx_netplay_rb_tip_holding(void);
PSX_EXPORT int psx_netplay_rb_episode_target(void);
PSX_EXPORT int psx_netplay_rb_tip_hold_invent_slack(void);
PSX_EXPORT int psx_netplay_rb_tip_hold_rereplay_pending(void);
PSX_EXPORT int psx_netplay_rb_tip_hold_rereplay_from(void);
PSX_EXPORT int psx_netplay_rb_tip_runway(void);
PSX_EXPORT int psx_netplay_rb_ignore_peer_frame_commit(void);
PSX_EXPORT int psx_netplay_rb_abort_resim_core_mismatch(void);
PSX_EXPORT int psx_netplay_rb_load_pending(void);
PSX_EXPORT int psx_netplay_rb_baseline_fork_cap(void);
PSX_EXPORT int psx_netplay_rb_try_admit(void);
/* Frontier and remainder are both 0, so neither can serve as a measure of how far a simulation has
   come. */
PSX_EXPORT int psx_netplay_rb_confirmed_frontier(void);
PSX_EXPORT int psx_netplay_rb_confirmed_remaining(void);
PSX_EXPORT int psx_netplay_rb_episode_count(void);
PSX_EXPORT int psx_netplay_rb_phase(void);
PSX_EXPORT int psx_netplay_rb_snap_count(void);
PSX_EXPORT int psx_netplay_rb_rtt_estimate_ms(void);

/* These return nothing, so a caller cannot learn from the call whether anything happened. */
PSX_EXPORT void psx_netplay_rb_bind(void);
PSX_EXPORT void psx_netplay_rb_start(void);
PSX_EXPORT void psx_netplay_rb_shutdown(void);
PSX_EXPORT void psx_netplay_rb_cold_reset(void);
PSX_EXPORT void psx_netplay_rb_poll(void);
PSX_EXPORT void psx_netplay_rb_flush_resume(void);
PSX_EXPORT void psx_netplay_rb_request_snap(void);
PSX_EXPORT void psx_netplay_rb_clear_fmv_desync_hold(void);
PSX_EXPORT void psx_netplay_rb_request_post_fmv_heal_kf(void);
PSX_EXPORT void psx_netplay_rb_poll_replay_stall(void);
PSX_EXPORT void psx_netplay_rb_pump(void);
PSX_EXPORT void psx_netplay_rb_boot_dig0_note_local(void);
PSX_EXPORT void psx_netplay_rb_boot_dig0_note_peer(void);
PSX_EXPORT void psx_netplay_rb_tip_hold_block_quiet(void);
PSX_EXPORT void psx_netplay_rb_finish_frame(void);
PSX_EXPORT void psx_netplay_rb_ownership_step(void);

PSX_END_DECLS

#endif
