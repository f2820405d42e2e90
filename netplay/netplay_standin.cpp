// Stand-in for netplay: no transport and no lobby client, so a match never starts, netplay
// is never active and never re-simulates, nothing is left over between sessions and no
// title carries a netplay profile. The netplay subsystem replaces this file as a whole.
#include <cstdio>

#include "codegen/seams/netplay.h"
#include "devices/seams/netplay.h"
#include "gpu/seams/netplay.h"
#include "machine/seams/netplay.h"
#include "netplay/netplay_config.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "netplay/netplay_session.h"

extern "C" {

// What the machine, the devices and compiled code ask.
int psx_netplay_active(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_cd_bisect_active(void) { return 0; }
void psx_netplay_poll_snap(CPUState*, uint32_t) {}
int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }

// Configuration: nothing the environment could choose, no lobby hand-over.
void psx_netplay_apply_env(PsxNetplayConfig*) {}
int psx_lobby_handoff_active(void) { return 0; }

// The match.
int psx_netplay_start(const PsxNetplayConfig*) { return -1; }
const char* psx_netplay_transport_name(void) { return "none"; }
uint32_t psx_netplay_sim_tick(void) { return 0; }
void psx_netplay_shutdown(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_bind_cpu(CPUState*) {}

PsxLobbyMatchCaps psx_lobby_match_caps(void) { return PsxLobbyMatchCaps{}; }
void psx_lobby_set_disc_fp(const char*) {}
void psx_lobby_disconnect(void) {}
int psx_lobby_set_ready(void) { return -1; }
void psx_lobby_clear_launch_pending(void) {}

void netplay_start_failure(int code, const PsxNetplayConfig* config, PsxNetplayStartFailure* out) {
    const char* reason = "this build has no netplay transport";
    const PsxNetplayConfig empty{};
    const PsxNetplayConfig& c = config ? *config : empty;
    std::fprintf(stderr, "vavadadiz: netplay start failed (%d) \u2014 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code,
                 reason, "", "", "", c.slot, c.bind, c.peer);
    std::fflush(stderr);
    if (!out) return;
    std::snprintf(out->reason, sizeof out->reason, "%s", reason);
    std::snprintf(out->player_text, sizeof out->player_text,
                  "The match could not be opened, so it cannot start.\n\nThis program was built without online "
                  "play.");
    std::snprintf(out->report_text, sizeof out->report_text, "netplay start failed (%d): %s", code, reason);
}

// The frame: rollback, catch-up and load barriers.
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
    if (guest_ticks) *guest_ticks = 0;
    if (admit_ticks) *admit_ticks = 0;
    if (gap_count) *gap_count = 0;
    return 0;
}
void psx_netplay_on_rb_snap_loaded(void) {}
int psx_netplay_rb_fmv_media_active(void) { return 0; }
void netplay_hold_last_present_tick(void) {}
int netplay_local_viewport_slot(void) { return -1; }
void netplay_note_present(void) {}

// The session and the titles' netplay profiles.
void psx_netplay_cold_reset(void) {}
const PsxModNetplayProfile* psx_mod_netplay_profile(void) { return nullptr; }
int psx_mod_netplay_aspect(void) { return 0; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
int psx_mod_netplay_is_active(void) { return 0; }
// No transport, so no local view is ever kept.
void psx_netplay_local_view_clear(void) {}
void apply_netplay_local_viewport_aspect(int) {}
int psx_mod_netplay_savestates_supported(void) { return 1; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }

} // extern "C"
