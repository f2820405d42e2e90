/*
 * Gives the answers of a netplay session that never opens: starting fails, state queries return
 * constants, and notices return without effect. Nothing is stored between calls, so they may come
 * in any order and the answers never change. Three diagnostic calls fill caller-owned buffers with
 * the same fixed text, and optional outputs are skipped when null. The pad release is the one
 * notice that does real work, which it passes on to the serial I/O code.
 */
#include "netplay/netplay_session.h"

#include <cstdio>

#include "devices/sio/sio.h"

namespace {
// Never written: a transport would name its architecture here.
const char s_arch[24] = "off";
// Button words are active-low, a clear bit meaning held, so all sixteen bits set is a pad with
// nothing pressed.
constexpr uint16_t kNothingHeld = 0xFFFF;
constexpr uint32_t kLivenessTimeoutMs = 1500;
constexpr int kInputDelay = 2;
} // namespace

extern "C" {

int psx_netplay_active(void) { return 0; }
// The configuration is not looked at, so a null pointer gives the same -1 as a filled one.
int psx_netplay_start(const PsxNetplayConfig*) { return -1; }
const char* psx_netplay_transport_name(void) { return "none"; }
void psx_netplay_shutdown(void) {}
void psx_netplay_cold_reset(void) {}
void psx_netplay_bind_cpu(CPUState*) {}
void psx_netplay_bind_guest_saves(void) {}

int psx_netplay_is_running(void) { return 0; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_is_spectator(void) { return 0; }
int psx_netplay_host_spectates(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
// Slot and port use -1 for none because 0 is a usable index.
int psx_netplay_local_slot(void) { return -1; }
int psx_netplay_local_port(void) { return -1; }
int psx_netplay_input_player(void) { return 0; }
uint32_t psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_seat_count(void) { return 0; }
int psx_netplay_peer_seats(void) { return 0; }
int psx_netplay_sim_pad(void) { return 0; }
int psx_netplay_content_note(void) { return 0; }

int psx_netplay_ice_failed(void) { return 0; }
int psx_netplay_ice_stash_from_lobby(void) { return 0; }
int psx_netplay_ice_stash_held(void) { return 0; }
void psx_netplay_ice_stash_discard(void) {}

int psx_netplay_local_view(void) { return 0; }
int psx_netplay_local_view_shed(void) { return 0; }
void psx_netplay_local_view_clear(void) {}
void psx_netplay_present_local_view(void) {}
int psx_netplay_needs_local_sample(void) { return 0; }

// The word is written even though the result is 0, so a caller that ignores the result still reads
// a released pad. A zero word would mean every button held.
int psx_netplay_live_pad_buttons(uint16_t* buttons) {
    if (buttons) *buttons = kNothingHeld;
    return 0;
}
void psx_netplay_release_pads(void) { sio_netplay_canonicalize_session_pads(); }
void psx_netplay_stage_local(const struct PsxNetPad*) {}
void psx_netplay_pad_trace_dev(int, int, int, uint16_t) {}
int psx_netplay_input_desync(uint32_t*, uint32_t*, uint32_t*) { return 0; }
int psx_netplay_peer_disconnected(uint32_t) { return 0; }
void psx_netplay_touch_peer_liveness(void) {}
uint32_t psx_netplay_running_liveness_timeout_ms(void) { return kLivenessTimeoutMs; }
int psx_netplay_input_delay(void) { return kInputDelay; }
int psx_netplay_remote_lead(void) { return 0; }
uint32_t psx_netplay_resolved_through(void) { return 0; }
uint32_t psx_netplay_hash_confirm_through(void) { return 0; }
int psx_netplay_rollback_mode(void) { return 0; }

int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }
int psx_netplay_in_load_barrier(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }

// Answers 1 where the neighbouring queries answer 0: there is no peer to wait for, and a 0 would
// keep a caller that polls until admission waiting forever.
int psx_netplay_poll_admit(void) { return 1; }
void psx_netplay_pump(void) {}
void psx_netplay_wait_recv(int) {}
void psx_netplay_finish_frame(void) {}
int psx_netplay_catchup_budget(void) { return 0; }
void psx_netplay_catchup_consume_frame(void) {}
void psx_netplay_poll_snap(CPUState*, uint32_t) {}
void psx_netplay_on_rb_snap_loaded(void) {}
void psx_netplay_cd_bisect_arm(void) {}
int psx_netplay_cd_bisect_active(void) { return 0; }
void psx_netplay_hc_fork_recovery_restart(void) {}
void psx_netplay_hc_fork_recovery_clear(void) {}
void psx_netplay_diag_tick(void) {}

// A null or zero-sized buffer is left alone; otherwise snprintf cuts the text to fit and
// terminates it, so a size of 3 yields "of".
int psx_netplay_diag_snapshot(char* buf, size_t size, int* max_players, int* players) {
    if (buf && size) std::snprintf(buf, size, "%s", s_arch);
    if (max_players) *max_players = 0;
    if (players) *players = 0;
    return 0;
}

void psx_netplay_link_diag(char* buf, size_t size) {
    if (buf && size) std::snprintf(buf, size, "%s", s_arch);
}

// Returns the caller's own pointer, null included. With a size of 0 the buffer comes back
// unwritten, so its content must not be read as text.
char* psx_netplay_admit_wait_info(char* buf, size_t size, uint32_t* wait_tick, int* remote_lead) {
    if (buf && size) std::snprintf(buf, size, "%s", s_arch);
    if (wait_tick) *wait_tick = 0;
    if (remote_lead) *remote_lead = 0;
    return buf;
}

} // extern "C"
