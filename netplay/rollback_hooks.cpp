/*
 * Supplies the rollback scheduler's entry points for a build in which no frame is ever rolled
 * back. One function does real work, preparing a processor context for the present digest; the
 * others return 0 or do nothing. No state is kept, so a notice never changes what a later query
 * answers, and start, poll and shutdown need no particular order.
 */
#include "netplay/rollback_hooks.h"

#include <cstring>

extern "C" {

// Works on a copy so that the running context keeps its program counter. The two pointers must
// name separate objects, because memcpy does not allow overlap.
void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* src) {
    // With either pointer null the destination stays as it was, so the caller must not digest it
    // as a fresh copy.
    if (!dst || !src) return;
    std::memcpy(dst, src, sizeof *dst);
    // Has to follow the copy, which would otherwise bring the source's value back. Two contexts
    // that differ in the program counter alone become equal here.
    dst->pc = 0;
}
uint64_t psx_netplay_rb_take_replay_ticks(void) { return 0; }
uint64_t psx_netplay_rb_replay_ticks_total(void) { return 0; }
// Neither pointer is read or written, so both may be null, and after the 0 the caller still holds
// the context it passed in.
int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }

int psx_netplay_rb_top_level_resume_active(void) { return 0; }
int psx_netplay_rb_begin_rewind(void) { return 0; }
int psx_netplay_rb_tip_extend(void) { return 0; }
int psx_netplay_rb_rewind_suppressed(void) { return 0; }
int psx_netplay_rb_fmv_defer_rewind(void) { return 0; }
int psx_netplay_rb_fmv_media_active(void) { return 0; }
int psx_netplay_rb_lockstep_no_invent(void) { return 0; }
int psx_netplay_rb_fmv_settle_active(void) { return 0; }
int psx_netplay_rb_fmv_desync_hold(void) { return 0; }
int psx_netplay_rb_post_fmv_heal_eligible(void) { return 0; }
int psx_netplay_rb_fmv_episode_unsafe(void) { return 0; }
int psx_netplay_rb_media_kf_probe_match(void) { return 0; }
int psx_netplay_rb_media_kf_on_ready(void) { return 0; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }
int psx_netplay_rb_take_promote_sweep(void) { return 0; }
int psx_netplay_rb_fmv_unlock_grace_active(void) { return 0; }
int psx_netplay_rb_boot_dig0_gate(void) { return 0; }
int psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }
int psx_netplay_rb_active(void) { return 0; }
int psx_netplay_rb_is_resimulating(void) { return 0; }
int psx_netplay_rb_tip_holding(void) { return 0; }
int psx_netplay_rb_episode_target(void) { return 0; }
int psx_netplay_rb_tip_hold_invent_slack(void) { return 0; }
int psx_netplay_rb_tip_hold_rereplay_pending(void) { return 0; }
int psx_netplay_rb_tip_hold_rereplay_from(void) { return 0; }
int psx_netplay_rb_tip_runway(void) { return 0; }
int psx_netplay_rb_ignore_peer_frame_commit(void) { return 0; }
int psx_netplay_rb_abort_resim_core_mismatch(void) { return 0; }
int psx_netplay_rb_load_pending(void) { return 0; }
int psx_netplay_rb_baseline_fork_cap(void) { return 0; }
// Not to be confused with psx_netplay_poll_admit, which answers 1 in the session code; this 0
// means the scheduler itself admits nothing.
int psx_netplay_rb_try_admit(void) { return 0; }
int psx_netplay_rb_confirmed_frontier(void) { return 0; }
int psx_netplay_rb_confirmed_remaining(void) { return 0; }
int psx_netplay_rb_episode_count(void) { return 0; }
int psx_netplay_rb_phase(void) { return 0; }
int psx_netplay_rb_snap_count(void) { return 0; }
int psx_netplay_rb_rtt_estimate_ms(void) { return 0; }

void psx_netplay_rb_bind(void) {}
void psx_netplay_rb_start(void) {}
void psx_netplay_rb_shutdown(void) {}
void psx_netplay_rb_cold_reset(void) {}
void psx_netplay_rb_poll(void) {}
void psx_netplay_rb_flush_resume(void) {}
// Queues nothing, so psx_netplay_rb_snap_count stays 0 however often this is called.
void psx_netplay_rb_request_snap(void) {}
void psx_netplay_rb_clear_fmv_desync_hold(void) {}
void psx_netplay_rb_request_post_fmv_heal_kf(void) {}
void psx_netplay_rb_poll_replay_stall(void) {}
void psx_netplay_rb_pump(void) {}
void psx_netplay_rb_boot_dig0_note_local(void) {}
void psx_netplay_rb_boot_dig0_note_peer(void) {}
void psx_netplay_rb_tip_hold_block_quiet(void) {}
void psx_netplay_rb_finish_frame(void) {}
void psx_netplay_rb_ownership_step(void) {}

} // extern "C"
