/*
 * Keeps the state of a match's end and carries out the soft exit. netplay_soft_exit settles the
 * reason, restores presentation, shuts the session down, releases the overlay tier, and then
 * either asks for the lobby or calls the installed process end. The host installs its two
 * callbacks beforehand; a missing one is skipped.
 */
#include "netplay/netplay_match.h"

#include <cstdio>
#include <cstring>

#include "codegen/loader/overlay_loader.h"
#include "machine/core/post_mortem.h"
#include "machine/kernel/scheduler.h"
#include "netplay/host_glue.h"
#include "netplay/netplay_switches.h"
#include "startup/session_values.h"

namespace {
struct MatchState {
    char exit_reason[320] = "";
    PsxNetplayProcessEnd process_end = nullptr;
    PsxNetplayPresentationReset presentation_reset = nullptr;
    bool overlay_pinned = false;
};
MatchState s_match;
// Holds the caller's pointer, not a copy, so an origin must outlive its use in later reports; a
// string literal does.
const char* s_soft_exit_origin = ""; // the last soft exit's origin
} // namespace

extern "C" {

const char* netplay_exit_reason(void) { return s_match.exit_reason; }
void netplay_set_exit_reason(const char* reason) {
    std::snprintf(s_match.exit_reason, sizeof s_match.exit_reason, "%s", reason ? reason : "");
}
void netplay_set_process_end(PsxNetplayProcessEnd end) { s_match.process_end = end; }
void netplay_set_presentation_reset(PsxNetplayPresentationReset reset) { s_match.presentation_reset = reset; }

const char* netplay_soft_exit_reason(void) { return s_soft_exit_origin; }

void netplay_soft_exit(const char* origin) {
    // A peer that vanished while the boot digests disagreed left because they disagreed.
    if (origin && std::strcmp(origin, "netplay_peer_disconnect") == 0 &&
        psx::netplay::glue_neighbours().boot_mismatch_since_ms() != 0)
        origin = "netplay_boot_mismatch";
    s_soft_exit_origin = origin ? origin : "";
    const char* text = netplay_exit_reason_text(origin);
    // Replaces any pending reason; an origin without a table entry leaves it empty.
    netplay_set_exit_reason(text);
    psx_crash_trace_set_exit_origin(origin ? origin : "");
    // Only a lockstep match turned vsync off; its cadence goes back to the local one.
    if (psx::startup::session_values().netplay_pacing) {
        // Cleared before the callback, so a second soft exit does not reset the presentation
        // again.
        psx::startup::session_values().netplay_pacing = false;
        if (s_match.presentation_reset) s_match.presentation_reset();
    }
    psx_netplay_shutdown();
    netplay_overlay_unpin();
    if (psx::startup::session_values().keep_lobby) {
        std::printf("vavadadiz: netplay ended (%s) \u2014 returning to lobby\n", origin ? origin : "?");
        std::fflush(stdout);
        psx_request_return_to_lobby();
        return;
    }
    if (s_match.exit_reason[0]) std::fprintf(stderr, "vavadadiz: %s\n", s_match.exit_reason);
    // Leaves through the host's planned exit (runtime shutdown, status 0), never from here.
    if (s_match.process_end) s_match.process_end(s_soft_exit_origin);
}

void netplay_overlay_pin(void) {
    if (s_match.overlay_pinned || psx::switches::kNetplayNoOverlayPin.get()) return;
    // The flag records whether the hold succeeded, so a release is made only for a hold that was
    // obtained. Pinning twice takes one hold.
    s_match.overlay_pinned = overlay_loader_tier_hold(1) != 0;
}
int netplay_overlay_pinned(void) { return s_match.overlay_pinned ? 1 : 0; }
void netplay_overlay_unpin(void) {
    if (!s_match.overlay_pinned) return;
    s_match.overlay_pinned = false;
    overlay_loader_tier_release(1);
}

} // extern "C"
