/*
 * Keeps the host frame's diagnostic state in two statics: the pending shot, and the rings with
 * their running totals. A shot request leaves a path under a mutex, a presenter takes it once and
 * reports back through a result and a sequence number that the requester can poll. A ring slot is
 * the running total modulo the ring size, so old records are overwritten and readers ask by
 * absolute index. The rings have no lock, so writes and reads must not overlap across threads.
 */
#include "frontend/present/present_records.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "gpu/seams/enhance.h"
#include "machine/clock/guest_clock.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"
#include "startup/session_values.h"
#include "debug/seams/frontend.h"

namespace psx::frontend {

namespace {

constexpr size_t kShotPathMax = 511;

// path and pending change only under the mutex; ok and seq are atomics, so polling them takes no
// lock.
struct ShotState {
    std::mutex mutex;
    char path[kShotPathMax + 1] = {};
    bool pending = false;
    std::atomic<int> ok{0};
    std::atomic<uint32_t> seq{0};
};

struct StackSample {
    uint32_t frame;
    uint32_t kb;
};

struct Records {
    PresentRecord presents[kPresentRingSize] = {};
    uint64_t present_total = 0;
    LoadTransitionRecord transitions[kLoadTransitionRingSize] = {};
    uint64_t transition_total = 0;
    StackSample stack[kStackProfileSize] = {};
    uint32_t stack_count = 0;
    uint32_t last_frame = 0;
};

ShotState s_shot;
Records s_records;

// The widescreen's sprite tags, projection counts and backdrop evaluator keep no values:
// they read 0.
void real_ws_view(PresentWsView* out) {
    *out = PresentWsView{};
    out->cur_frame = s_frame_count;
    out->present_native_43 = gpu_ws_present_native_43();
    if (psx::ws::mode() == GPU_WS_MODE_NATIVE_WIDE) out->nw_extra = 2 * ws_nw_configured_offset();
}

PresentWsViewSource s_ws_view = real_ws_view;

uint16_t saturate_u16(uint64_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); }

// The unsigned difference read as signed lets a later `then` come out negative: 10 and 12 give -2.
// A distance outside int32, in either direction, becomes 0x7FFFFFFF.
int32_t frames_between(uint64_t now, uint64_t then) {
    const int64_t d = static_cast<int64_t>(now - then);
    return d < INT32_MIN || d > INT32_MAX ? 0x7FFFFFFF : static_cast<int32_t>(d);
}

// A record i of a ring holding `capacity` is still there while fewer than capacity
// records followed it.
bool ring_holds(uint64_t index, uint64_t total, uint64_t capacity) {
    // With a total of 5000 and a capacity of 4096, indexes 904 to 4999 are held. The first test
    // refuses the record not written yet, whose distance of 0 would pass the second.
    return index < total && total - index <= capacity;
}

// Returns 1 only when the request is stored. There is one slot, so a second request before a
// presenter takes the first replaces its path.
int request_shot(const char* path) {
    if (!path || !*path) return 0;
    const auto& session = psx::startup::session_values();
    if (session.headless || session.vk_presenter) return 0;
    std::lock_guard<std::mutex> lock(s_shot.mutex);
    std::snprintf(s_shot.path, sizeof s_shot.path, "%s", path);
    s_shot.pending = true;
    return 1;
}

} // namespace

// Samples land on multiples of 128, frame 0 included; last_frame moves on every call, so the
// JSON's "now" stays current between samples. The kb value is stored as 0.
void stack_profile_note_frame(uint64_t frame) {
    s_records.last_frame = static_cast<uint32_t>(frame);
    if (frame % kStackProfileStride != 0) return;
    s_records.stack[s_records.stack_count % kStackProfileSize] = StackSample{static_cast<uint32_t>(frame), 0};
    ++s_records.stack_count;
}

void set_present_ws_view_source(PresentWsViewSource source) { s_ws_view = source ? source : real_ws_view; }

void present_records_reset() {
    s_records = Records{};
    s_ws_view = real_ws_view;
    // The mutex and atomics make ShotState unassignable, so its fields are cleared one by one,
    // while Records is replaced whole.
    std::lock_guard<std::mutex> lock(s_shot.mutex);
    s_shot.path[0] = '\0';
    s_shot.pending = false;
    s_shot.ok = 0;
    s_shot.seq = 0;
}

} // namespace psx::frontend

using psx::frontend::s_records;
using psx::frontend::s_shot;

extern "C" {

int present_shot_request(const char* path) { return psx::frontend::request_shot(path); }

// Refuses a path over 511 characters, which request_shot would cut and so name another file; null
// goes on to request_shot, which returns 0.
int psx_video_telemetry_capture(const char* path, int) {
    if (path && std::strlen(path) > psx::frontend::kShotPathMax) return 0;
    return psx::frontend::request_shot(path);
}

int present_shot_take(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::lock_guard<std::mutex> lock(s_shot.mutex);
    if (!s_shot.pending) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", s_shot.path);
    s_shot.pending = false;
    return 1;
}

void present_shot_done(int ok) {
    // The result goes in before seq moves: whoever sees the new number then reads the result of
    // this shot or a later one, not of the one before.
    s_shot.ok.store(ok ? 1 : 0);
    s_shot.seq.fetch_add(1);
}

uint32_t present_shot_seq(void) { return s_shot.seq.load(); }
int present_shot_ok(void) { return s_shot.ok.load(); }

// The slot is cleared first, so a field not set here, such as fallback, reads 0 until the caller
// fills it. The pointer stands for this record until the 4096th later commit reuses the slot.
PresentRecord* present_ring_commit(int kind, int display_width, int lines, int picture_width) {
    PresentRecord& r = s_records.presents[s_records.present_total % psx::frontend::kPresentRingSize];
    psx::frontend::PresentWsView ws;
    psx::frontend::s_ws_view(&ws);
    r = PresentRecord{};
    r.frame = static_cast<uint32_t>(ws.cur_frame);
    r.display_width = static_cast<uint16_t>(display_width);
    r.lines = static_cast<uint16_t>(lines);
    r.picture_width = static_cast<uint16_t>(picture_width);
    r.nw_extra = static_cast<uint16_t>(ws.nw_extra > 0 ? ws.nw_extra : 0);
    r.kind = static_cast<uint8_t>(kind);
    r.game_mode = static_cast<uint8_t>(ws.game_mode);
    r.native_43 = static_cast<uint8_t>(ws.present_native_43);
    r.frames_since_tag = psx::frontend::frames_between(ws.cur_frame, ws.last_tag_frame);
    r.gte_verts = psx::frontend::saturate_u16(ws.gte_verts);
    r.ovh_prims = psx::frontend::saturate_u16(ws.ovh_prims);
    r.backdrop_veto = ws.backdrop_veto ? 1 : 0;
    ++s_records.present_total;
    return &r;
}

uint64_t present_ring_total(void) { return s_records.present_total; }

int present_ring_get(uint64_t index, PresentRecord* out) {
    if (!out || !psx::frontend::ring_holds(index, s_records.present_total, psx::frontend::kPresentRingSize)) return 0;
    *out = s_records.presents[index % psx::frontend::kPresentRingSize];
    return 1;
}

int psx_debug_present_ring_words(uint64_t index, int32_t out[14]) {
    PresentRecord r{};
    if (!out || !present_ring_get(index, &r)) return 0;
    // The third word is picture_width for kind 2 and display_width for the others, so a kind 1
    // record of width 320 has 320 in both the third and fourth words.
    const bool wide = r.kind == 2;
    const int32_t words[14] = {static_cast<int32_t>(r.frame), r.kind,
                               wide ? r.picture_width : r.display_width, r.display_width, r.lines, r.game_mode,
                               r.native_43, r.fallback, r.frames_since_tag, r.nw_extra, r.gte_verts, r.ovh_prims,
                               r.backdrop_veto, 0};
    for (int i = 0; i < 14; ++i) out[i] = words[i];
    return 1;
}

void load_transition_push(const LoadTransitionRecord* record) {
    if (!record) return;
    s_records.transitions[s_records.transition_total % psx::frontend::kLoadTransitionRingSize] = *record;
    ++s_records.transition_total;
}

uint64_t load_transition_total(void) { return s_records.transition_total; }

int load_transition_get(uint64_t index, LoadTransitionRecord* out) {
    if (!out || !psx::frontend::ring_holds(index, s_records.transition_total, psx::frontend::kLoadTransitionRingSize))
        return 0;
    *out = s_records.transitions[index % psx::frontend::kLoadTransitionRingSize];
    return 1;
}

int stack_profile_json(char* buffer, size_t size) {
    if (!buffer) size = 0;
    long long written = 0;
    // Appends as snprintf counts, writing only what still fits: a short buffer gets a
    // terminated cut and the length the whole text needs.
    auto append = [&](const char* fmt, auto... args) {
        const bool fits = static_cast<unsigned long long>(written) < size;
        char* at = fits ? buffer + written : nullptr;
        const size_t room = fits ? size - static_cast<size_t>(written) : 0;
        const int n = std::snprintf(at, room, fmt, args...);
        if (n > 0) written += n;
    };
    const uint32_t count = s_records.stack_count;
    const uint32_t n = count < psx::frontend::kStackProfileSize ? count : psx::frontend::kStackProfileSize;
    append("{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[", s_records.last_frame,
           0u, 0u, static_cast<unsigned>(psx::frontend::kStackProfileStride), count);
    // Stopping 48 bytes short leaves room for one more sample (at most 33 characters), the closing
    // "]}" and the terminator, so no sample is cut. Signed arithmetic turns a size below 48 into a
    // negative limit and no samples.
    const long long limit = static_cast<long long>(size) - 48;
    for (uint32_t i = 0; i < n && written < limit; ++i) {
        // Oldest first: after 600 samples n is 512 and the walk starts at 600 - 512 = 88, the slot
        // the next sample will overwrite.
        const auto& s = s_records.stack[(count - n + i) % psx::frontend::kStackProfileSize];
        append("%s{\"f\":%u,\"kb\":%u}", i ? "," : "", s.frame, s.kb);
    }
    append("]}");
    return static_cast<int>(written);
}
}
