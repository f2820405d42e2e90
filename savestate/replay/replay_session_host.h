// What the replay session and its slots reach outside themselves: the replay host services
// and a few shared session steps. Each entry starts as the real service; tests put a
// scripted host behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "savestate/replay/replay_file.h"

namespace psx::savestate {

struct ReplaySessionHost {
    void (*osd)(const char* text, int ms);
    int (*can_record)(char* reason, size_t size);
    int (*identity)(InputRouteMeta* record, char* reason, size_t size);
    void (*product)(char* buffer, size_t size);
    const char* (*game_title)();
    int (*frame_rate)();
    const char* (*disc_serial)();
    int (*request_anchor)();
    int (*take_anchor)(uint8_t** out, size_t* size);
    int (*load_anchor)(const uint8_t* data, size_t size);
    int (*take_load_result)();
    int (*at_power_on)();
    void (*power_on_begin)();
    const uint8_t* (*ram)();
    uint64_t (*cycle)();
    int (*state_digest)(ReplayStateDigest* out);
    int (*thumb)(uint32_t* pixels);
    void (*settings_capture)(char* buffer, size_t size);
    void (*settings_apply)(const char* text, char* differences, size_t size);
    void (*settings_restore)();
    int (*cards_capture)(uint8_t* buffer, uint32_t* mask);
    int (*cards_install)(const uint8_t* buffer, uint32_t mask);
    void (*cards_restore)();
    int (*slot_base)(char* dir, size_t dir_size, char* base, size_t base_size);
    const char* (*export_dir)();
};
ReplaySessionHost& replay_session_host();

// Playback refused before it began: "Replay not played: <reason>" on standard error and the
// display, the last result "failed" and a verdict that says so.
void replay_session_refuse_play(const char* reason);

// Tests: an idle session with nothing held, the real host, no verdict path.
void replay_session_reset();

} // namespace psx::savestate
