// Replay and input-route control of the host frame: reads the replay switches once,
// starts playback and recording at their frames (the boot recording on the first),
// chooses each frame's pad word (live input, the route's forced pad or a scripted test
// pattern) and hands it to the replay boundary, follows the session (record limit, fast
// replay, the REC indicator, the compiled-code tier), keeps the per-frame timing list and
// ends the process with the replay's exit code. choose_pad_word (frame_steps.h) runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "frontend/input/pads/pad_input.h"

namespace psx::frontend {

inline constexpr uint32_t kCentredSticks = 0x80808080u; // four stick bytes, first in the low byte

// Process exit codes of replay runs.
inline constexpr int kReplayExitInSync = 0;
inline constexpr int kReplayExitDiverged = 3;
inline constexpr int kReplayExitNotPlayed = 4;
inline constexpr int kReplayExitNotRecorded = 5;

// What the step calls outside itself; each starts as the real one (tests script doubles).
struct ReplayNeighbours {
    int (*state)();
    int (*last_result)();
    int (*rec_visible)(uint32_t now_ms);
    void (*set_rec_indicator)(bool on);
    void (*set_verdict_path)(const char* path);
    int (*play_file)(const char* path);
    int (*record_to)(const char* path);
    int (*boot_path)(const char* folder, const char* title, time_t now, char* out, size_t size);
    int (*record_power_on)(const char* path);
    void (*toggle_record)();
    int (*boundary)(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks);
    const char* (*game_title)();
    const char* (*disc_serial)();
    const char* (*savestate_root_dir)();
    const char* (*savestate_dir)();
    bool (*tier_held_for_replay)();
    void (*tier_release)(int holder);
    bool (*resolve_live_pad)(LivePad* out);
    uint64_t (*now_ms)();
    uint64_t (*now_us)(); // steady clock
    uint64_t (*guest_cycles)();
    int (*video_is_pal)();
    time_t (*calendar_now)();
};
ReplayNeighbours& replay_neighbours();

// The pad word and sticks the replay supplied last; -1 and centred before any.
int32_t replay_last_pad();
uint32_t replay_last_sticks();
// Frames that reached the step.
uint64_t replay_frame_counter();
// The file of a running boot recording; empty when none started.
const char* replay_boot_recording_path();

// Back to a process that has run no frame (tests): state, neighbours, switches.
void replay_control_reset();

} // namespace psx::frontend
