/*
 * Chooses the pad word for each frame and, on the way, starts, feeds, limits and ends replay
 * recordings and playbacks. choose_pad_word is the per-frame entry: its first call reads the
 * switches, then pending playback and recording requests are carried out, and while a session is
 * active session_frame hands the input to the session's boundary call and takes back the pad to
 * use. Progress between frames lives in s_rc. The session, clocks and live pad are reached through
 * the replaceable table s_n, so a test can drive the whole path with its own functions.
 */
#include "frontend/session/replay_control.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/session/host_exit.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "platform/platform.h"
#include "frontend/osd/savestate_notices.h"
#include "gpu/video_timing.h"
#include "machine/clock/guest_clock.h"
#include "modrt/plan/mod_runtime.h"
#include "frontend/frame/load_acceleration.h"
#include "frontend/session/mod_presentation.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_frame_times.h"
#include "savestate/replay/replay_host.h"
#include "savestate/replay/replay_session.h"
#include "savestate/slots/savestate_paths.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

// Pad bits are active low: a set bit is a released button, so all ones means nothing is pressed.
constexpr uint16_t kReleased = 0xFFFF;
constexpr int kStateIdle = 0;
constexpr int kStateRecording = 2;
constexpr int kResultInSync = 1;
constexpr int kResultDiverged = 2;
constexpr uint32_t kNoFreeNameMs = 2600;
constexpr uint64_t kPatternPeriod = 8; // frames a test pad is held
// Room beyond the folder and title for the stamp, suffix and extension the session adds.
constexpr size_t kBootNameRoom = 64;

bool playing(int state) { return state == 3 || state == 4; }

// A negative record_at starts no recording by frame number, and a record_frames of zero or less
// sets no length limit. play_file is emptied once playback has been tried.
struct Switches {
    std::string play_file; // pending until taken
    std::string record_file;
    int64_t record_at = -1;
    int64_t record_frames = 0;
    bool exit_at_end = false;
    bool fast = false;
    bool record_boot = false;
};

// The scripted input of recording tests: an LCG drawn every 8th frame.
struct TestPattern {
    bool seed_read = false;
    uint32_t state = 0; // 0: off
    uint64_t frames = 0;
    uint16_t pad = kReleased;
};

struct FrameTimes {
    bool read = false;
    bool on = false;
    uint64_t stamp_us = 0;
    uint64_t stamp_cycles = 0;
};

struct ReplayControl {
    bool switches_read = false;
    Switches sw;
    FrameTimes times;
    uint64_t frame_counter = 0;
    std::string boot_path;
    uint64_t record_boundaries = 0;
    int previous_state = kStateIdle;
    // The fast-forward latch as it stood before a fast replay forced it on: 0 or 1, and -1 while
    // nothing is saved.
    int saved_latch = -1;
    TestPattern pattern;
    int32_t last_pad = -1;
    uint32_t last_sticks = kCentredSticks;
};
ReplayControl s_rc;

// The on-screen display has no REC indicator yet.
void osd_rec_indicator(bool on) { host_osd_set_rec(on ? 1 : 0); }
bool tier_held_for_replay() {
    OverlayTierWitness w{};
    overlay_loader_tier_witness(&w);
    return w.holders_replay > 0;
}
uint64_t steady_us() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
time_t calendar_now() { return std::time(nullptr); }

// The host settings a replay carries and restores.
savestate::ReplayHostSettings host_settings() {
    savestate::ReplayHostSettings h;
    h.turbo_loads = [] { return int(g_turbo_loads_enabled != 0); };
    h.set_turbo_loads = [](int on) { g_turbo_loads_enabled = on ? 1 : 0; };
    h.turbo_load_wall = [] { return int(load_acceleration_settings().speed_factor); };
    h.set_turbo_load_wall = [](int value) {
        // Works on a copy of the current settings so that the other load acceleration fields keep
        // their values.
        LoadAccelerationSettings next = load_acceleration_settings();
        next.speed_factor = value;
        set_load_acceleration_settings(next);
    };
    h.auto_skip_fmv = [] { return int(mod_presentation().auto_skip_fmv); };
    h.set_auto_skip_fmv = [](int on) { psx_mod_set_auto_skip_fmv(on ? 1 : 0); };
    h.mods_fingerprint = [] { return VAVAdadizV4::mod_runtime_fingerprint(); };
    return h;
}

const ReplayNeighbours kRealNeighbours{
    replay_session_state,
    replay_session_last_result,
    replay_session_rec_visible,
    osd_rec_indicator,
    replay_session_set_verdict_path,
    replay_session_play_file,
    replay_session_record_to,
    replay_session_boot_path,
    replay_session_record_power_on,
    replay_session_toggle_record,
    replay_session_boundary,
    replay_host_game_title,
    replay_host_disc_serial,
    savestate_root_dir,
    savestate_dir,
    tier_held_for_replay,
    overlay_loader_tier_release,
    pad_ext_resolve,
    platform::ticks_ms,
    steady_us,
    psx_get_cycle_count,
    psx_video_timing_is_pal,
    calendar_now,
};
ReplayNeighbours s_n = kRealNeighbours;

bool nonempty(const char* t) { return t && *t; }

void record_frame_times() {
    FrameTimes& t = s_rc.times;
    // The first call sets the starting stamps and appends nothing; each later call appends the
    // time and guest cycles since the previous one. Three calls therefore give two entries.
    if (!t.read) {
        t.read = true;
        const auto path = psx::switches::kReplayFrameTimes.get();
        t.on = path && !path->empty();
        if (t.on) {
            savestate::replay_frame_times_start(*path);
            // Kept outside s_rc because replay_control_reset clears that: a second run in the same
            // process must not register the writer again.
            static bool s_writer_registered = false; // atexit cannot be undone
            if (!s_writer_registered) s_writer_registered = std::atexit(replay_frame_times_write) == 0;
        }
    } else if (t.on) {
        const uint64_t us = s_n.now_us(), cycles = s_n.guest_cycles();
        savestate::replay_frame_times_append(us - t.stamp_us, static_cast<uint32_t>(s_n.state()),
                                             cycles - t.stamp_cycles, s_n.video_is_pal() != 0);
    }
    // The clocks are read afresh after the append, so the time spent recording an entry is not
    // counted in the next one.
    if (t.on) {
        t.stamp_us = s_n.now_us();
        t.stamp_cycles = s_n.guest_cycles();
    }
}

void read_switches() {
    namespace sw = psx::switches;
    Switches& s = s_rc.sw;
    const psx::startup::SessionValues& session = psx::startup::session_values();
    // A file given by the session values wins over the switch; the verdict path below follows the
    // same order.
    s.play_file = session.replay_file ? session.replay_file : sw::kReplayFile.get().value_or("");
    s.record_file = sw::kReplayRecordFile.get().value_or("");
    s.record_at = sw::kReplayRecordAt.get();
    s.record_frames = sw::kReplayRecordFrames.get();
    s.exit_at_end = sw::kReplayExitAtEnd.get();
    const std::string verdict =
        session.replay_verdict_file ? session.replay_verdict_file : sw::kReplayVerdict.get().value_or("");
    if (!verdict.empty()) s_n.set_verdict_path(verdict.c_str());
    s.fast = session.replay_fast || sw::kReplayFast.get();
    // Playback takes precedence: with a file to play, no recording from boot is started. This must
    // be settled here, since play_file is emptied later in the same frame.
    s.record_boot = s.play_file.empty() && (sw::kReplayRecordBoot.get() || session.record_from_boot);
    replay_host_set_record_run(!s.record_file.empty() || sw::kReplayRecordBoot.get());
    savestate::replay_host_set_settings(host_settings());
}

void recording_failed() {
    // Without exit_at_end a failed recording is not fatal and the game simply runs on.
    if (s_rc.sw.exit_at_end) host_exit("replay_not_recorded", kReplayExitNotRecorded);
}

std::string replays_folder() {
    std::string root = nonempty(s_n.savestate_root_dir()) ? s_n.savestate_root_dir() : "";
    if (root.empty() && nonempty(s_n.savestate_dir())) root = s_n.savestate_dir();
    return (root.empty() ? std::string(".") : root) + "/replays";
}

void start_boot_recording() {
    const std::string folder = replays_folder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The second test covers a path that exists but is no folder; ec may then be clear, hence the
    // fixed text in the message.
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "vavadadiz: replay not recorded: cannot use the replays folder %s (%s)\n", folder.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        recording_failed();
        return;
    }
    const char* title = s_n.game_title();
    if (!nonempty(title)) title = s_n.disc_serial();
    if (!nonempty(title)) title = "replay";
    // A folder of 20 characters and a title of 10 give a buffer of 94 bytes, the terminator
    // included.
    std::vector<char> path(folder.size() + std::char_traits<char>::length(title) + kBootNameRoom, '\0');
    if (!s_n.boot_path(folder.c_str(), title, s_n.calendar_now(), path.data(), path.size())) {
        const char* message = "Replay not recorded: no free file name in the replays folder";
        std::printf("replay_osd: %s\n", message);
        host_osd_push(message, kNoFreeNameMs);
        recording_failed();
        return;
    }
    if (!s_n.record_power_on(path.data())) {
        recording_failed();
        return;
    }
    // Stored only once recording has started. A non-empty boot_path thus also tells session_frame
    // that the length limit applies, and gives the end check its file.
    s_rc.boot_path = path.data();
}

void release_tier_when_idle() {
    // Called before the session step and again after it, because the boundary or the length limit
    // can turn the state idle within the frame.
    if (s_n.state() == kStateIdle && s_n.tier_held_for_replay()) s_n.tier_release(0);
}

uint32_t pack_sticks(const uint8_t sticks[4]) {
    // The first byte lands in the lowest bits: {1, 2, 3, 4} packs to 0x04030201.
    return static_cast<uint32_t>(sticks[0]) | static_cast<uint32_t>(sticks[1]) << 8 |
           static_cast<uint32_t>(sticks[2]) << 16 | static_cast<uint32_t>(sticks[3]) << 24;
}

// Player 1's live pad, released while a load holds the pads; -1 when nothing resolves.
int32_t live_pad(uint32_t* sticks) {
    LivePad pad;
    if (!s_n.resolve_live_pad(&pad)) return -1;
    // The sticks are left untouched here, so the caller's centred value stays in force.
    if (savestate_pads_held()) return kReleased;
    *sticks = pack_sticks(pad.sticks);
    return pad.buttons;
}

uint16_t next_test_pad() {
    TestPattern& p = s_rc.pattern;
    // Calls 0, 8, 16 and so on draw a new pad; the calls between repeat it. The state wraps at 32
    // bits, so the same seed always yields the same sequence.
    if (p.frames++ % kPatternPeriod == 0) {
        p.state = p.state * 1664525u + 1013904223u;
        // Bit 20 decides between a press and a released pad. With direction pick 2 and face pick 1
        // the bits are 0x0040 and 0x2000, and the inverted word is 0xDFBF.
        if (p.state >> 20 & 1) {
            const uint32_t direction = 16u << (p.state >> 28 & 3); // one of bits 4-7
            const uint32_t face = 4096u << (p.state >> 24 & 3);    // one of bits 12-15
            p.pad = static_cast<uint16_t>(~(direction | face));
        } else {
            p.pad = kReleased;
        }
    }
    return p.pad;
}

void follow_fast_replay(int state) {
    if (!s_rc.sw.fast) return;
    if (playing(state)) {
        // Saved on the first playing frame only; later frames would read back the value forced
        // here. The latch is set again on each playing frame, so a change made during playback
        // does not last.
        if (s_rc.saved_latch < 0) s_rc.saved_latch = fast_forward_latched() ? 1 : 0;
        set_fast_forward_latched(true);
    } else if (s_rc.saved_latch >= 0) {
        set_fast_forward_latched(s_rc.saved_latch != 0);
        s_rc.saved_latch = -1;
    }
}

bool readable(const std::string& path) {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

void exit_when_replay_ended(int state) {
    const int previous = s_rc.previous_state;
    // Acts just on the change from an active state to idle, which is why previous_state must still
    // hold the preceding frame's value.
    if (!s_rc.sw.exit_at_end || previous == kStateIdle || state != kStateIdle) return;
    int code;
    // States above recording are playback and are judged by the session's result. Otherwise a
    // recording has ended, and it counts as good when its file can be opened for reading.
    if (previous > kStateRecording) {
        const int result = s_n.last_result();
        code = result == kResultInSync     ? kReplayExitInSync
               : result == kResultDiverged ? kReplayExitDiverged
                                           : kReplayExitNotPlayed;
    } else {
        const std::string& file = s_rc.sw.record_file.empty() ? s_rc.boot_path : s_rc.sw.record_file;
        code = readable(file) ? kReplayExitInSync : kReplayExitNotRecorded;
    }
    host_exit("replay_end", code);
}

// One frame of an active session (or the frame it went idle); returns the pad word.
int32_t session_frame(int state, int32_t route_override) {
    TestPattern& pattern = s_rc.pattern;
    if (!pattern.seed_read) {
        pattern.seed_read = true;
        pattern.state = psx::switches::kReplayTestInputSeed.get();
    }
    const bool recording_requested = !s_rc.sw.record_file.empty() || s_rc.sw.record_boot;
    uint32_t sticks = kCentredSticks;
    // The test pattern comes first, but only for a requested recording and never during playback.
    // Next comes a route override of zero or more, and the live pad serves when there is none.
    int32_t input;
    if (pattern.state != 0 && recording_requested && state != kStateIdle && !playing(state))
        input = next_test_pad();
    else if (route_override < 0)
        input = live_pad(&sticks);
    else
        input = route_override;

    // If the boundary call supplies no pad, the route override is returned as it came, not the
    // live or test input offered to the session.
    int32_t pad = route_override;
    int32_t out_pad = -1;
    uint32_t out_sticks = kCentredSticks;
    if (s_n.boundary(input, sticks, &out_pad, &out_sticks)) {
        pad = out_pad;
        s_rc.last_pad = out_pad;
        s_rc.last_sticks = out_sticks;
        const bool has_file = !s_rc.sw.record_file.empty() || !s_rc.boot_path.empty();
        // The state is read again because the boundary may have changed it. The counter is last in
        // the condition, so it advances only for boundaries that leave a recording active; with
        // record_frames 600 the 600th stops it, and the equality lets that happen once.
        if (s_n.state() == kStateRecording && has_file && s_rc.sw.record_frames > 0 &&
            ++s_rc.record_boundaries == static_cast<uint64_t>(s_rc.sw.record_frames))
            s_n.toggle_record();
    }
    release_tier_when_idle();
    const int now_state = s_n.state();
    follow_fast_replay(now_state);
    exit_when_replay_ended(now_state);
    // Updated last, since the end check above compares against the old value.
    s_rc.previous_state = now_state;
    return pad;
}

} // namespace

int32_t choose_pad_word(int32_t route_override) {
    record_frame_times();
    s_n.set_rec_indicator(s_n.rec_visible(static_cast<uint32_t>(s_n.now_ms())) != 0);
    if (!s_rc.switches_read) {
        s_rc.switches_read = true;
        read_switches();
    }
    // The index is taken before the increment, so the first frame is 0, the one on which a boot
    // recording starts.
    const uint64_t index = s_rc.frame_counter++;
    replay_host_note_frame(static_cast<int64_t>(index)); // the power-on mark

    // The name is taken out before playing, so playback is tried once even if it fails. The
    // explicit clear is needed because a moved-from string has unspecified content.
    if (!s_rc.sw.play_file.empty()) {
        const std::string file = std::move(s_rc.sw.play_file);
        s_rc.sw.play_file.clear();
        if (!s_n.play_file(file.c_str()) && s_rc.sw.exit_at_end) host_exit("replay_not_played", kReplayExitNotPlayed);
    }
    // The sign is tested before the cast; otherwise -1 would turn into a huge frame number.
    if (!s_rc.sw.record_file.empty() && s_rc.sw.record_at >= 0 && static_cast<uint64_t>(s_rc.sw.record_at) == index &&
        !s_n.record_to(s_rc.sw.record_file.c_str()))
        recording_failed();
    if (index == 0 && s_rc.sw.record_boot) start_boot_recording();
    release_tier_when_idle();

    const int state = s_n.state();
    int32_t pad = route_override;
    // The step also runs once when the session went idle between frames, so that the fast-forward
    // latch is restored and the exit check sees the change.
    if (state != kStateIdle || s_rc.previous_state != kStateIdle) pad = session_frame(state, route_override);
    // Buttons held across a load do not reach the game.
    if (pad < 0 && savestate_pads_held()) pad = kReleased;
    return pad;
}

ReplayNeighbours& replay_neighbours() { return s_n; }

// Stays -1 until a boundary call has supplied a pad; the sticks read as centred until then.
int32_t replay_last_pad() { return s_rc.last_pad; }
uint32_t replay_last_sticks() { return s_rc.last_sticks; }
uint64_t replay_frame_counter() { return s_rc.frame_counter; }
const char* replay_boot_recording_path() { return s_rc.boot_path.c_str(); }

void replay_control_reset() {
    // Fresh state makes the next choose_pad_word call frame 0 again, with switches, seed and frame
    // times read anew.
    s_rc = ReplayControl{};
    s_n = kRealNeighbours;
    replay_host_note_frame(-1);
    replay_host_set_record_run(0);
    namespace sw = psx::switches;
    for (const auto* s : {&sw::kReplayFile, &sw::kReplayRecordFile, &sw::kReplayVerdict, &sw::kReplayFrameTimes})
        s->reset();
    for (const auto* s : {&sw::kReplayRecordAt, &sw::kReplayRecordFrames}) s->reset();
    for (const auto* s : {&sw::kReplayExitAtEnd, &sw::kReplayFast, &sw::kReplayRecordBoot}) s->reset();
    sw::kReplayTestInputSeed.reset();
    savestate::replay_frame_times_reset();
}

} // namespace psx::frontend
