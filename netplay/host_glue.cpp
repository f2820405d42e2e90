/*
 * Holds the game at a barrier until the session admits the next tick, and keeps the last picture
 * showing meanwhile. Most calls to the session, window and renderer go through the table s_n,
 * which begins with session functions and do-nothing front-end entries and is replaced as a whole.
 * Timing, view modes and present flags live together in s_present, which the barrier, the hold and
 * the present functions share. Around these stand small helpers that choose the local pad word,
 * read limits from text and work out sizes.
 */
#include "netplay/host_glue.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>

#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "machine/core/host_time.h"
#include "machine/kernel/scheduler.h"
#include "machine/seams/netplay.h"
#include "netplay/lobby_client.h"
#include "netplay/match_texts.h"
#include "netplay/netplay_config.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "netplay/netplay_profile.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_switches.h"
#include "netplay/rollback_hooks.h"
#include "netplay/start_diagnostics.h"
#include "startup/session_values.h"

namespace psx::netplay {
namespace {

constexpr uint32_t kStallDefaultMs = 20000;
constexpr uint32_t kStallMinMs = 2000;
constexpr uint32_t kStallMaxMs = 600000;
constexpr uint32_t kCatchupMinRemaining = 25;
constexpr uint64_t kCatchupIntervalMs = 150;
constexpr uint32_t kBootMismatchLimitMs = 3000;
constexpr int kGapSamples = 128;
constexpr uint64_t kLinkTimeoutMs = 90000;
constexpr uint64_t kWaitLogMs = 2000;

uint32_t boot_mismatch_since() { return static_cast<uint32_t>(psx_netplay_rb_boot_dig0_mismatch_since_ms()); }
int keep_lobby_now() { return psx::startup::session_values().keep_lobby ? 1 : 0; }
void no_events() {}
void no_fixed_aspect(uint32_t, uint32_t) {}
void no_adaptive_aspect(uint32_t, uint32_t) {}
void four_by_three(int* w, int* h) {
    *w = 4;
    *h = 3;
}
uint32_t episode_target() { return static_cast<uint32_t>(psx_netplay_rb_episode_target()); }
// The front end's entries until it installs its own: no window, nothing to hold.
void no_pause(int) {}
void nothing() {}
int no() { return 0; }
const char* no_ending() { return nullptr; }
void no_pad(int, uint16_t, int) {}
double ntsc_interval() { return 1000.0 / 60.0; }

// The entries are matched to the fields of GlueNeighbours by position. Neighbouring entries can
// have the same signature, so a swapped pair may still compile.
GlueNeighbours s_n = {
    psx_netplay_active,
    psx_host_mono_ms,
    psx_netplay_local_port,
    gpu_last_frame_vertical_split_screen,
    boot_mismatch_since,
    keep_lobby_now,
    no_events,
    psx_netplay_peer_disconnected,
    psx_netplay_poll_admit,
    psx_return_to_lobby_requested,
    psx_netplay_sim_tick,
    psx_netplay_is_running,
    psx_netplay_in_load_barrier,
    psx_netplay_wait_recv,
    no_fixed_aspect,
    no_adaptive_aspect,
    four_by_three,
    psx_netplay_needs_local_sample,
    psx_netplay_rb_tip_holding,
    psx_netplay_rb_media_kf_busy,
    psx_netplay_rb_fmv_media_active,
    psx_netplay_rb_active,
    psx_netplay_rb_is_resimulating,
    episode_target,
    psx_netplay_rb_flush_resume,
    no_pause,
    nothing,
    no,
    no_ending,
    nothing,
    no_pad,
    ntsc_interval,
    no,
    no,
    nothing,
    no,
    no,
    no,
};
// Copies s_n, so it has to stay below it: objects in one source file are initialised in order of
// definition.
const GlueNeighbours s_defaults = s_n;

struct PresentState {
    int split_mode = 0;
    int aspect_mode = 0;
    uint64_t last_live_catchup_ms = 0;
    // No tick has been logged yet; with 0 here the line for tick 0 would be lost.
    uint32_t last_logged_tick = UINT32_MAX;
    uint64_t last_note_ms = 0;
    uint32_t gaps[kGapSamples] = {};
    uint32_t gap_count = 0;
    // Counted in performance counter ticks, unlike the millisecond fields around it.
    uint64_t admit_ticks = 0;
    uint64_t last_admit_ms = 0;
    uint64_t last_hold_ms = 0;
    NetplayPresentFlags flags;
};
PresentState s_present;

struct DiscExpectTemplate {
    VAVAdadizV4::NetplayDiscExpect base;
    std::map<std::string, std::string> per_disc;
};
DiscExpectTemplate& disc_template() {
    // Built on first use, so it is ready even for a call made while other static objects are being
    // set up.
    static DiscExpectTemplate t;
    return t;
}

// Made before main runs and destroyed after it returns, as the process's own.
const AeLanLobbyState s_lan_lobby{};

// A stored time is never 0, so 0 can mean "never".
uint64_t stamp(uint64_t ms) { return ms ? ms : 1; }

bool s_timing = false;
bool timing_on() { return s_timing; }

} // namespace

const GlueNeighbours& default_glue_neighbours() { return s_defaults; }
const GlueNeighbours& glue_neighbours() { return s_n; }
// Returns the former table so the caller can put it back. Entries are called without a null test,
// so the new table must fill each one that is used.
GlueNeighbours set_glue_neighbours(const GlueNeighbours& n) {
    const GlueNeighbours before = s_n;
    s_n = n;
    return before;
}

void set_present_timing(bool on) { s_timing = on; }
bool present_timing() { return s_timing; }

NetplayPresentFlags& present_flags() { return s_present.flags; }

int effective_present_scale(int configured) {
    const NetplayPresentFlags& f = s_present.flags;
    // Any one of these flags forces the native scale, whatever is configured.
    if (f.dual_raster || f.present_ready || f.scale_pinned) return 1;
    return configured < 1 ? 1 : configured;
}

uint32_t hold_interval_ms(double frame_interval_ms) {
    // Rounds to the nearest millisecond: 16.67 becomes 17. Zero, negative and NaN intervals take
    // the 0.0 branch and end at the lower bound of 8.
    const double rounded = frame_interval_ms > 0 ? frame_interval_ms + 0.5 : 0.0;
    // The bound is tested before the cast, because converting a double that does not fit in
    // uint32_t is undefined.
    const uint32_t ms = rounded >= 1e6 ? 1000000u : static_cast<uint32_t>(rounded);
    return ms < 8 ? 8 : ms > 33 ? 33 : ms;
}

void present_state_reset() {
    // The view modes are the player's choice and outlive the reset; the timings, gap list and
    // present flags go back to their defaults.
    const int split = s_present.split_mode, aspect = s_present.aspect_mode;
    s_present = PresentState{};
    s_present.split_mode = split;
    s_present.aspect_mode = aspect;
}

LocalPadChoice choose_local_pad(int32_t forced, uint32_t tick, bool has_window, bool negotiates_settings) {
    // A pad word is active low, so 0xFFFF means no button is pressed.
    LocalPadChoice c{kPadReleased, 0xFFFF, tick < kReleasedTicks ? 1 : 0};
    const int scripted = scripted_test_word(tick);
    // The sources are tried in order of rank: the test script, a forced word, the window's live
    // pad, then a released word for a session that negotiates settings. A forced value outside 0
    // to 0xFFFF counts as none.
    if (scripted >= 0) {
        c.source = kPadScripted;
        c.word = static_cast<uint16_t>(scripted);
    } else if (forced >= 0 && forced <= 0xFFFF) {
        c.source = kPadForced;
        c.word = static_cast<uint16_t>(forced);
    } else if (has_window) {
        c.source = kPadLive;
    } else if (negotiates_settings) {
        c.source = kPadForced; // a released word through the controller policy
    }
    // During the first kReleasedTicks ticks this overrides scripted and forced words too, while
    // the source keeps its value.
    if (c.released) c.word = 0xFFFF;
    return c;
}

void set_disc_expect(const VAVAdadizV4::NetplayDiscExpect& base, const std::map<std::string, std::string>& per_disc) {
    disc_template().base = base;
    disc_template().per_disc = per_disc;
}

// Drops the folder and the last extension, then upper-cases: "discs/Game (Disc 1).cue" gives "GAME
// (DISC 1)". The per-disc map is searched for exactly this form, so its keys must be stored that
// way.
std::string disc_stem_key(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem;
}

void set_local_view_modes(int split_mode, int aspect_mode) {
    s_present.split_mode = split_mode;
    s_present.aspect_mode = aspect_mode;
}
int local_split_mode_from(const char* text) { return text && std::strcmp(text, "vertical_split") == 0 ? 1 : 0; }
int local_view_aspect_mode_from(const char* text) {
    if (!text) return 0;
    // The position plus one is the mode number that apply_netplay_local_viewport_aspect tests, so
    // "21:9" is 2. Reordering the list would change what each mode does.
    static const char* const kModes[] = {"16:9", "21:9", "adaptive", "fixed"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, kModes[i]) == 0) return i + 1;
    return 0;
}

uint32_t admit_stall_ms_from(const char* text) {
    if (!text || !*text) return kStallDefaultMs;
    // Digits are checked first because strtoull would also take leading spaces and a sign, and
    // would turn "-1" into a huge number.
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return kStallDefaultMs;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // spoil a good value.
    errno = 0;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    // Values out of range are not clamped: "1500" and "700000" both give 20000.
    if (errno != 0 || v < kStallMinMs || v > kStallMaxMs) return kStallDefaultMs;
    return static_cast<uint32_t>(v);
}
uint32_t admit_stall_ms() {
    // The switch is read at the first call only; changing it later has no effect.
    static const uint32_t cached = admit_stall_ms_from(psx::switches::kNetAdmitStallMs.get());
    return cached;
}

int test_input_word(uint32_t seed, uint32_t from_tick, bool hold, uint32_t tick) {
    // Seed 0 means there is no script, and -1 lets choose_local_pad go on to its other sources.
    if (seed == 0) return -1;
    if (tick < kReleasedTicks) return 0xFFFF;
    // In hold mode bit 14 stays pressed from from_tick onwards.
    if (hold) return tick < from_tick ? 0xFFFF : 0xBFFF;
    // The division keeps one word for eight ticks: ticks 16 to 23 all use block 2. The word
    // depends on the arguments alone, so simulating a tick again gives the same input.
    uint32_t h = seed ^ ((tick / 8u) * 0x9e3779b1u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    // Bit 20 of the hash decides whether this block presses anything or rests.
    if (!((h >> 20) & 1u) || tick < from_tick) return 0xFFFF;
    // Clears one bit among 4 to 7 and one among 12 to 15. If both picks are 0, the word is 0xEFEF.
    const uint32_t face = 1u << (4 + ((h >> 28) & 3u));
    const uint32_t shoulder = 1u << (12 + ((h >> 24) & 3u));
    return static_cast<int>(0xFFFFu & ~face & ~shoulder);
}

int scripted_test_word(uint32_t tick) {
    const uint32_t seed = psx::switches::kNetTestInputSeed.get();
    if (seed == 0) return -1;
    const uint32_t from = psx::switches::kNetTestInputFrom.get();
    // A static initialiser runs once, so the notice is printed a single time although this is
    // called for many ticks.
    static const bool announced = [&] {
        std::printf("vavadadiz: netplay TEST INPUT on (PSX_NET_TEST_INPUT_SEED=%u, from sim tick %u): this player's pad "
                    "is scripted. Test tooling only.\n",
                    seed, from);
        return true;
    }();
    (void)announced;
    return test_input_word(seed, from, psx::switches::kNetTestInputHold.get(), tick);
}

int present_logical_width(int scale, int aspect_w, int aspect_h) {
    const int height = 480 * (scale < 1 ? 1 : scale);
    if (aspect_w <= 0 || aspect_h <= 0) return 640;
    // Scale 2 at 16:9 gives 960 * 16 / 9 = 1706, rounded down. The product is taken in long long
    // so that a large aspect number does not overflow int.
    const long long width = static_cast<long long>(height) * aspect_w / aspect_h;
    return width > 0 ? static_cast<int>(width) : 640;
}

const AeLanLobbyState& lan_lobby_state() { return s_lan_lobby; }

} // namespace psx::netplay

VAVAdadizV4::NetplayDiscExpect netplay_expect_for_disc(const std::string& path) {
    const auto& t = psx::netplay::disc_template();
    VAVAdadizV4::NetplayDiscExpect e = t.base;
    if (!t.per_disc.empty()) {
        const auto it = t.per_disc.find(psx::netplay::disc_stem_key(path));
        // A disc without an entry of its own keeps the fingerprint of the base.
        if (it != t.per_disc.end()) e.toc_fingerprint = it->second;
    }
    return e;
}

using psx::netplay::s_n;
using psx::netplay::s_present;

extern "C" {

void netplay_start_failure(int code, const PsxNetplayConfig* config, PsxNetplayStartFailure* out) {
    // Stands in for a null config, so the lines below can read its fields without testing.
    const PsxNetplayConfig empty{};
    const PsxNetplayConfig& c = config ? *config : empty;
    char user[192] = "";
    char report[192] = "";
    netplay_start_failure_text(code, 0, c.bind, c.peer, -1, 0, nullptr, user, sizeof user);
    netplay_start_failure_report_text(code, 0, c.bind, c.peer, -1, 0, nullptr, report, sizeof report);
    // No system detail without a transport: the three bracket texts stay empty.
    std::fprintf(stderr, "vavadadiz: netplay start failed (%d) \u2014 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code,
                 user, "", "", "", c.slot, c.bind, c.peer);
    std::fflush(stderr);
    // The log line is already written, so a failure is reported even when the caller wants no
    // texts.
    if (!out) return;
    std::snprintf(out->reason, sizeof out->reason, "%s", user);
    std::snprintf(out->player_text, sizeof out->player_text, "%s", user);
    std::snprintf(out->report_text, sizeof out->report_text, "%s", report);
}

namespace {

// Builds this pass's local pad record and hands it to the front end to stage.
void stage_local_sample(int32_t forced) {
    using namespace psx::netplay;
    const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
    // A null profile, a null id and an empty id all count as not negotiating.
    const bool negotiates = profile && profile->settings_package_id && profile->settings_package_id[0];
    const LocalPadChoice c = choose_local_pad(forced, s_n.sim_tick(), s_n.has_window() != 0, negotiates);
    s_n.stage_local_pad(c.source, c.word, c.released);
}

// The drained window's ending, when it asked for one; true when the barrier must return.
bool end_for_window(const char* reason) {
    if (!reason) return false;
    netplay_soft_exit(reason);
    return true;
}

} // namespace

// Returns on admission and on each ending alike, with no result to tell them apart; the endings go
// through netplay_soft_exit. The forced word is passed on to choose_local_pad on every pass that
// stages a sample.
void netplay_barrier_admit(int32_t forced) {
    if (!s_n.active()) return;
    using namespace psx::netplay;
    s_n.pump_host_events();
    // Fixed for the whole wait: the link and load limits count from here, while the stall limit
    // uses stall_start, which can move.
    const uint64_t start = s_n.now_ms();
    const uint64_t perf_start = timing_on() ? psx_host_perf_counter() : 0;
    s_n.heartbeat_paused(1);
    uint64_t stall_start = 0;
    uint64_t last_log = start;
    // The lowest value makes the first lead reported count as progress.
    int max_lead = INT32_MIN;
    bool first = true;
    bool desync_reported = false;
    const bool no_gc_update = psx_start_bisect_no_gc_update_in_admit() != 0;
    const bool no_tiphold_capture = psx_start_bisect_no_tiphold_capture() != 0;
    // Each ending takes the wait information fresh for its line.
    const auto end_with = [](const char* what, const char* reason) {
        char stall[64] = "";
        uint32_t tick = 0;
        int lead = 0;
        psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
        std::printf("vavadadiz: netplay %s timeout sim=%u stall=%s lead=%d \u2014 returning to lobby\n", what, tick,
                    stall[0] ? stall : "?", lead);
        netplay_soft_exit(reason);
    };
    // Every way out resumes the freeze detector's heartbeat.
    const auto leave = [] { s_n.heartbeat_paused(0); };
    for (;;) {
        const uint64_t now = s_n.now_ms();
        const bool running = s_n.is_running() != 0;
        // The stall clock starts only once the session runs, so time spent linking is not charged
        // to it.
        if (running && !stall_start) stall_start = stamp(now);
        if (running) {
            uint32_t tick = 0;
            int lead = 0;
            psx_netplay_admit_wait_info(nullptr, 0, &tick, &lead);
            // Only a new highest lead restarts the stall clock. With leads 3, 5, 4, 5 it restarts
            // at 3 and at the first 5, so a lead that moves up and down cannot prolong the wait
            // for ever.
            if (lead > max_lead) {
                max_lead = lead;
                stall_start = stamp(now);
            }
        }
        psx_netplay_pump();
        // Limited to the first pass; touching it on each pass would renew the peer's liveness for
        // as long as the loop waits.
        if (first) psx_netplay_touch_peer_liveness();
        const bool loading = s_n.in_load_barrier() != 0;
        // The running timeout applies only to a running session outside a load; in the other
        // phases 0 is passed.
        if (s_n.peer_disconnected(running && !loading ? psx_netplay_running_liveness_timeout_ms() : 0)) {
            netplay_soft_exit("netplay_peer_disconnect");
            return leave();
        }
        // Reads the clock again because the pump above may have just recorded the mismatch. With
        // the older now of 5000 and a start of 5001, the unsigned difference would be 4294967295
        // and end the match at once.
        if (netplay_boot_mismatch_final(s_n.boot_mismatch_since_ms(), static_cast<uint32_t>(s_n.now_ms()),
                                        kBootMismatchLimitMs)) {
            std::printf("vavadadiz: netplay boot digest mismatch held %u ms \u2014 returning to lobby\n",
                        kBootMismatchLimitMs);
            netplay_soft_exit("netplay_boot_mismatch");
            return leave();
        }
        if (psx_netplay_consume_load_apply_failed()) {
            netplay_soft_exit("netplay_load_failed");
            return leave();
        }
        if (loading && now - start >= kLinkTimeoutMs) {
            end_with("state barrier", "netplay_load_stall");
            return leave();
        }
        if (!running && !loading && now - start >= kLinkTimeoutMs) {
            end_with("link stall", "netplay_link_stall");
            return leave();
        }
        // This limit is configurable and counts from the last progress, unlike the two above,
        // which are fixed and count from entry.
        if (running && !loading && stall_start && now - stall_start >= admit_stall_ms()) {
            end_with("admit stall", "netplay_admit_stall");
            return leave();
        }
        if (now - last_log >= kWaitLogMs) {
            last_log = now;
            char stall[64] = "";
            uint32_t tick = 0;
            int lead = 0;
            psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
            // The line shows the time without progress while running, and the time since entry
            // while linking.
            const uint64_t since = running && stall_start ? now - stall_start : now - start;
            std::printf("vavadadiz: netplay admit waiting sim=%u stall=%s lead=%d (%llums%s)\n", tick,
                        stall[0] ? stall : "?", lead, static_cast<unsigned long long>(since),
                        running ? "" : ", linking");
            if (!running) {
                char link[320] = "";
                psx_netplay_link_diag(link, sizeof link);
                std::printf("vavadadiz: netplay link not up: %s\n", link);
            }
        }
        // Placed before the desync branch, so the lobby is still served while the match is stalled
        // there.
        psx_lobby_pump();
        first = false;
        uint32_t desync_tick = 0, local_hash = 0, remote_hash = 0;
        // A desync does not end the wait by itself. The loop skips sampling, admission and window
        // events and sleeps, but the endings above are still tested on each pass.
        if (psx_netplay_input_desync(&desync_tick, &local_hash, &remote_hash)) {
            if (!desync_reported)
                std::printf("vavadadiz: netplay INPUT desync tick=%u local=%08x remote=%08x \u2014 stalled\n",
                            desync_tick, local_hash, remote_hash);
            desync_reported = true;
            psx_host_sleep_ms(16);
            continue;
        }
        // The sample is staged before poll_admit, so the same pass can already be admitted with
        // it.
        if (s_n.needs_local_sample() || (s_n.tip_holding() && !no_tiphold_capture))
            stage_local_sample(forced);
        else if (psx_start_bisect_spin_log() && s_n.has_window())
            psx_start_bisect_log("spin", s_n.sim_tick(), -1, -1, -1, -1, -1, s_n.tip_holding(), s_n.resimulating());
        if (s_n.poll_admit()) {
            desync_reported = false;
            if (timing_on()) {
                // Adds the whole time since entry, waiting included. A wait that ends without
                // admission adds nothing.
                s_present.admit_ticks += psx_host_perf_counter() - perf_start;
                s_present.last_admit_ms = stamp(s_n.now_ms());
            }
            return leave();
        }
        // The pause is lifted for this one call, so the heartbeat is live while it runs, and is
        // set again before the loop goes on.
        s_n.heartbeat_paused(0);
        s_n.flush_resume();
        s_n.heartbeat_paused(1);
        if (s_n.has_window()) {
            // The reason is handed to netplay_soft_exit before the lobby return is tested, and
            // both must hold to leave here.
            if (end_for_window(s_n.drain_window_events()) && s_n.lobby_return_requested()) return leave();
            if (!no_gc_update) s_n.update_gamepads();
        }
        // Also catches a return requested without a window or without a reason from its events.
        if (s_n.lobby_return_requested()) return leave();
        if (s_n.tip_holding() || s_n.media_keyframe_busy() ||
            (s_n.fmv_media_active() && s_n.rollback_active() && !s_n.resimulating()))
            netplay_hold_last_present_tick();
        // Comes last, so a tick that can be admitted returns without paying for this wait.
        s_n.wait_recv(1);
        s_n.starvation_heartbeat();
    }
}

// Hands over the gaps and admit time and clears both, even when the pointers are null. The result
// is the number held, not copied: 100 gaps with room for 64 copy 64 and return 100, and the other
// 36 are dropped. last_note_ms stays, so the next gap still counts from the last present.
uint64_t psx_netplay_timing_take(uint64_t* guest_ticks, uint64_t* admit_ticks, uint32_t* gaps_ms,
                                 uint32_t gap_capacity, uint32_t* gap_count) {
    const uint32_t n = s_present.gap_count < gap_capacity ? s_present.gap_count : gap_capacity;
    if (gaps_ms)
        for (uint32_t i = 0; i < n; ++i) gaps_ms[i] = s_present.gaps[i];
    if (guest_ticks) *guest_ticks = 0;
    if (admit_ticks) *admit_ticks = s_present.admit_ticks;
    if (gap_count) *gap_count = gaps_ms ? n : 0;
    const uint64_t held = s_present.gap_count;
    s_present.gap_count = 0;
    s_present.admit_ticks = 0;
    return held;
}

void netplay_hold_last_present_tick(void) {
    using namespace psx::netplay;
    const uint32_t interval = hold_interval_ms(s_n.frame_interval_ms());
    const bool gl = s_n.gl_in_use() != 0;
    // Done before the rate test, so interpolation is suspended even on calls that present nothing.
    if (gl) s_n.gl_suspend_interpolation();
    const uint64_t now = s_n.now_ms();
    // The barrier may call this on every pass; this keeps the holds at least one interval apart,
    // 17 ms at 60 frames per second.
    if (s_present.last_hold_ms && now - s_present.last_hold_ms < interval) return;
    if (gl) {
        // A failed hold leaves last_hold_ms alone, so the next call tries again without waiting an
        // interval.
        if (!s_n.gl_hold_last()) return;
    } else {
        if (s_n.vk_in_use() || !s_n.software_hold_last()) return;
    }
    if (s_n.active() && timing_on()) {
        // A held picture counts as a present here, just as in netplay_note_present. When the list
        // is full the gap is dropped, but the time below still moves on.
        if (s_present.last_note_ms && s_present.gap_count < kGapSamples)
            s_present.gaps[s_present.gap_count++] = static_cast<uint32_t>(now - s_present.last_note_ms);
        s_present.last_note_ms = stamp(now);
    }
    s_present.last_hold_ms = stamp(now);
}

// Lets a long replay show a live frame now and then: at least 25 must remain and 150 ms must have
// passed since the last one. A result of 1 uses up that interval, so ask only when ready to
// present.
int netplay_replay_catchup_should_live_present(uint32_t remaining) {
    if (remaining < psx::netplay::kCatchupMinRemaining) return 0;
    const uint64_t now = s_n.now_ms();
    if (s_present.last_live_catchup_ms && now - s_present.last_live_catchup_ms < psx::netplay::kCatchupIntervalMs)
        return 0;
    s_present.last_live_catchup_ms = psx::netplay::stamp(now);
    const uint32_t tick = s_n.sim_tick();
    // Several live frames can fall on one tick, but only the first is logged.
    if (tick != s_present.last_logged_tick) {
        s_present.last_logged_tick = tick;
        std::printf("vavadadiz: rb catchup frontier_rem=%u sim=%u target=%u present=live\n", remaining, tick,
                    s_n.episode_target());
    }
    return 1;
}

int netplay_local_viewport_slot(void) {
    // Only the vertical split has a slot per player; otherwise -1 means the whole picture.
    if (s_present.split_mode != 1 || !s_n.active() || !s_n.last_frame_vertical_split()) return -1;
    const int port = s_n.local_port();
    return port == 0 || port == 1 ? port : -1;
}

void netplay_note_present(void) {
    if (!s_n.active() || !psx::netplay::timing_on()) return;
    const uint64_t now = s_n.now_ms();
    // The first present only sets the time. Presents at 1000 and 1017 ms then store a gap of 17.
    if (s_present.last_note_ms && s_present.gap_count < psx::netplay::kGapSamples)
        s_present.gaps[s_present.gap_count++] = static_cast<uint32_t>(now - s_present.last_note_ms);
    s_present.last_note_ms = psx::netplay::stamp(now);
}

int crop_present_to_netplay_local_viewport(uint32_t* pixels, int* width, int rows) {
    if (!pixels || !width || rows <= 0 || *width <= 1) return 0;
    if (s_present.split_mode != 1 || !s_n.active() || !s_n.last_frame_vertical_split()) return 0;
    const int port = s_n.local_port();
    if (port < 0 || port > 1) return 0;
    const int w = *width;
    const int half = w / 2;
    // The right half is measured from the right edge: with a width of 641, half is 320 and port 1
    // starts at column 321, so column 320 belongs to neither player.
    const int from = port == 0 ? 0 : w - half;
    // Packs the rows in place at the new width, which becomes the row pitch for the caller. Going
    // from the top down matters: row y is written no further than (y + 1) * half, before the next
    // source row begins. memmove is needed because a row can overlap its own source.
    for (int y = 0; y < rows; ++y)
        std::memmove(pixels + static_cast<size_t>(y) * half, pixels + static_cast<size_t>(y) * w + from,
                     static_cast<size_t>(half) * sizeof(uint32_t));
    *width = half;
    return 1;
}

int netplay_gl_dual_quality(void) {
    const psx::netplay::NetplayPresentFlags& f = s_present.flags;
    return f.dual_raster && s_n.gl_in_use() && !f.sw_forced && s_n.gl_cpu_auth_dual() ? 1 : 0;
}

int netplay_game_local_view(const GpuDisplayInfo* info) {
    // A local view needs an enabled display of non-zero size that is not in 24-bit colour.
    if (!info || info->depth24 || info->disabled || info->width == 0 || info->height == 0) return 0;
    return psx_netplay_local_view() ? 1 : 0;
}

void apply_netplay_local_viewport_aspect(int enable) {
    const int mode = s_present.aspect_mode;
    // Turning the view off clears the widescreen override but leaves the window's aspect as it was
    // last set.
    if (!enable || s_present.split_mode != 1 || mode == 0) {
        gpu_ws_set_netplay_local_viewport(0, 0);
        return;
    }
    gpu_ws_set_netplay_local_viewport(1, s_n.local_port());
    // Mode 3 sets 16:9 here and then the adaptive 21:9 below, so the order of these lines counts.
    if (mode == 1 || mode == 3) s_n.set_fixed_aspect(16, 9);
    if (mode == 2) s_n.set_fixed_aspect(21, 9);
    if (mode == 3) s_n.set_adaptive_aspect(21, 9);
    if (mode == 4) {
        int w = 0, h = 0;
        s_n.display_aspect(&w, &h);
        // Mode 4 follows the display's own aspect, but only an exact 21:9 is kept; 4:3 or anything
        // else becomes 16:9.
        if (w == 21 && h == 9)
            s_n.set_fixed_aspect(21, 9);
        else
            s_n.set_fixed_aspect(16, 9);
    }
}

} // extern "C"
