// Stand-in for the host glue that would run a match: without a transport no frame waits
// for a peer, nothing is timed, no split view is shown, and a failed start reports the
// texts of a build without netplay. The netplay subsystem replaces this file as a whole.
#include <cstdio>

#include "netplay/match_texts.h"
#include "netplay/netplay_config.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"

extern "C" {

void netplay_start_failure(int code, const PsxNetplayConfig* config, PsxNetplayStartFailure* out) {
    const char* reason = "this build has no netplay transport";
    const PsxNetplayConfig empty{};
    const PsxNetplayConfig& c = config ? *config : empty;
    std::fprintf(stderr, "vavadadiz: netplay start failed (%d) \u2014 %s (slot=%d bind=%s peer=%s)\n", code, reason,
                 c.slot, c.bind, c.peer);
    std::fflush(stderr);
    if (!out) return;
    std::snprintf(out->reason, sizeof out->reason, "%s", reason);
    netplay_start_failure_text(code, 0, c.bind, c.peer, 0, 0, nullptr, out->player_text, sizeof out->player_text);
    netplay_start_failure_report_text(code, 0, c.bind, c.peer, 0, 0, nullptr, out->report_text,
                                      sizeof out->report_text);
}

void netplay_barrier_admit(int32_t) {}
uint64_t psx_netplay_timing_take(uint64_t* guest_ticks, uint64_t* admit_ticks, uint32_t*, uint32_t,
                                 uint32_t* gap_count) {
    if (guest_ticks) *guest_ticks = 0;
    if (admit_ticks) *admit_ticks = 0;
    if (gap_count) *gap_count = 0;
    return 0;
}
void netplay_hold_last_present_tick(void) {}
int netplay_local_viewport_slot(void) { return -1; }
void netplay_note_present(void) {}
void apply_netplay_local_viewport_aspect(int) {}

} // extern "C"
