/*
 * Gathers the timings and outcome of one frame at a time and keeps the newest frames in a ring, to
 * be read back raw or as JSON, CSV or Chrome trace events. A frame is opened, filled in by the
 * setters and then committed; setters called with no open frame have no effect on it. Sequence
 * numbers tie the open record, its ring slot and the outputs together. All of it shares one static
 * object without a lock, so callers must keep their calls from overlapping.
 */
#include "render_gl/passes/frame_trace.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "render_gl/context/render_gl_switches.h"

// These offsets are a contract with raw readers. The 116 bytes from 56 to 172 hold 29 four-byte
// stage times, as many as kStageNames lists, so another stage would shift the fields behind it.
static_assert(sizeof(FrameTraceRecord) == 288, "FrameTraceRecord is read back raw");
static_assert(offsetof(FrameTraceRecord, stages_us) == 56);
static_assert(offsetof(FrameTraceRecord, shed) == 172);
static_assert(offsetof(FrameTraceRecord, vram_leaks) == 212);
static_assert(offsetof(FrameTraceRecord, tex_bytes) == 216);
static_assert(offsetof(FrameTraceRecord, xr_display_delta_us) == 224);
static_assert(offsetof(FrameTraceRecord, flags) == 228);
static_assert(offsetof(FrameTraceRecord, eye_failed) == 232);
static_assert(offsetof(FrameTraceRecord, source) == 236);
static_assert(offsetof(FrameTraceRecord, xr_submit_fresh) == 237);
static_assert(offsetof(FrameTraceRecord, note) == 240);
static_assert(offsetof(FrameTraceRecord, failure) == 264);

namespace {

// Indexed by stage number, so the order must follow the numbers passed to psx_frame_trace_add. The
// names also become JSON keys, CSV columns and trace event names.
constexpr const char* kStageNames[PSX_FRAME_TRACE_STAGES] = {
    "guest_sim",      "pair_total",   "eye_begin_l",  "eye_guest_l", "eye_end_l",     "eye_restore_l",
    "eye_begin_r",    "eye_guest_r",  "eye_end_r",    "eye_restore_r", "xr_wait_frame", "xr_begin_frame",
    "xr_acquire",     "xr_wait_image", "xr_copy",     "xr_release",  "xr_end_frame",  "pose_age",
    "hud_capture",    "hud_draw",     "hud_readback", "game_env",    "game_world",    "game_text",
    "game_traverse",  "game_icon",    "game_submit",  "game_laser",  "game_select"};

constexpr uint32_t kDefaultCapacity = 2048;

struct FrameTrace {
    bool enabled = false;
    bool configured = false;
    // Slots in use at the front of ring. It must be a power of two, because slots are found with
    // the mask capacity - 1.
    uint32_t capacity = kDefaultCapacity;
    FrameTraceRecord ring[PSX_FRAME_TRACE_RING];
    FrameTraceRecord open;
    bool is_open = false;
    // Counts opened records and supplies seq. With one record open at a time, a record's seq
    // equals committed once it is stored, which for_each_record relies on.
    uint64_t records = 0;
    uint64_t committed = 0;
    uint64_t missing = 0;
    // The latest open_ms handed out, kept so that times never run backwards.
    uint64_t clock_max = 0;
    // Needed beside published_ms because 0 is a valid open time, as when no clock is set.
    bool published_seen = false;
    uint64_t published_ms = 0;
    char runtime[128] = {};
    uint32_t target_period_us = 0;
    PsxFrameTraceClock clock = nullptr;
};

FrameTrace s_ft;

void configure_once() {
    if (!s_ft.configured) psx_frame_trace_configure_from_env();
}

void copy_text(char (&dst)[PSX_FRAME_TRACE_TEXT], const char* src) {
    std::memset(dst, 0, sizeof dst);
    // Copies at most one byte less than the array, so the cleared last byte always ends the text.
    // A null source gives an empty string.
    if (src) std::strncpy(dst, src, sizeof dst - 1);
}

uint32_t add_saturating(uint32_t a, uint64_t b) {
    // The sum is taken in 64 bits so that overflow shows: 0xFFFFFFF0 + 0x20 is 0x100000010, which
    // is stored as 0xFFFFFFFF instead of wrapping to 0x10.
    const uint64_t sum = uint64_t{a} + b;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// Appends formatted pieces at the current length; past the end only the length grows.
class TextOut {
  public:
    // A null buffer counts as size 0, so put only measures.
    TextOut(char* buf, int size) : buf_(buf), size_(buf ? static_cast<size_t>(size) : 0) {
        if (buf_ && size_) buf_[0] = 0;
    }
    [[gnu::format(printf, 2, 3)]] void put(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        char* at = nullptr;
        size_t room = 0;
        if (buf_ && len_ < size_) {
            at = buf_ + len_;
            room = size_ - len_;
        }
        // With no room left, vsnprintf writes nothing but still returns the full length. In a
        // 10-byte buffer, pieces of 8 and 5 characters leave 9 characters and the terminator,
        // while length() reports 13.
        const int n = std::vsnprintf(at, room, fmt, ap);
        va_end(ap);
        if (n > 0) len_ += static_cast<size_t>(n);
    }
    int length() const { return static_cast<int>(len_); }

  private:
    char* buf_;
    size_t size_;
    size_t len_ = 0;
};

// JSON string escaping that stops before the first escape that no longer fits in limit.
void escape_json(const char* src, char* out, size_t limit) {
    size_t n = 0;
    // Read as unsigned so that bytes from 128 up pass through unchanged instead of comparing below
    // 32.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p; ++p) {
        char piece[8];
        if (*p == '\n')
            std::memcpy(piece, "\\n", 3);
        else if (*p == '"' || *p == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", *p);
        else if (*p < 32)
            std::snprintf(piece, sizeof piece, "\\u%04x", *p);
        else
            std::snprintf(piece, sizeof piece, "%c", *p);
        const size_t k = std::strlen(piece);
        // Checked per whole piece, so an escape is never cut in half. The output array needs limit
        // + 1 bytes for the terminator.
        if (n + k > limit) break;
        std::memcpy(out + n, piece, k);
        n += k;
    }
    out[n] = 0;
}

// The records the outputs cover: the newest n, oldest first; calls f for each one found.
template <typename F>
void for_each_record(uint32_t max, F&& f) {
    const uint64_t held = s_ft.committed < s_ft.capacity ? s_ft.committed : s_ft.capacity;
    // A max of 0, or one above what the ring holds, means everything held. With 10 committed and
    // max 3, the loop visits seq 8, 9 and 10; with none committed it does not run.
    const uint64_t n = max >= 1 && max <= held ? max : held;
    for (uint64_t seq = s_ft.committed - n + 1; seq <= s_ft.committed; ++seq) {
        const FrameTraceRecord& r = s_ft.ring[(seq - 1) & (s_ft.capacity - 1)];
        // A slot may hold another record after the capacity changed. Seq 100 stored at capacity
        // 128 sits in slot 99, but at capacity 64 the lookup goes to slot 35, whose seq differs.
        if (r.seq != seq) continue;
        f(r);
    }
}

// Values below 64 (unset included) leave the default.
uint32_t capacity_for(uint32_t value) {
    if (value < 64) return kDefaultCapacity;
    const uint32_t want = value < PSX_FRAME_TRACE_RING ? value : PSX_FRAME_TRACE_RING;
    // Rounds up to a power of two for the slot mask: 64 stays 64 and 100 becomes 128. Staying
    // within the ring relies on PSX_FRAME_TRACE_RING being a power of two itself.
    uint32_t cap = 64;
    while (cap < want) cap <<= 1;
    return cap;
}

} // namespace

extern "C" {

// Overwrites any earlier psx_frame_trace_set_enabled choice but leaves the stored records in
// place.
void psx_frame_trace_configure_from_env(void) {
    s_ft.enabled = psx::gl::switches::kFrameTrace.get();
    s_ft.capacity = capacity_for(psx::gl::switches::kFrameTraceCap.get());
    s_ft.configured = true;
}

int psx_frame_trace_enabled(void) {
    configure_once();
    return s_ft.enabled ? 1 : 0;
}

void psx_frame_trace_set_enabled(int on) {
    // Must come first: otherwise the first later query would load the switches and undo the value
    // set here.
    configure_once();
    s_ft.enabled = on != 0;
}

void psx_frame_trace_set_clock(PsxFrameTraceClock clock) { s_ft.clock = clock; }

// Restarts numbering at 1 and discards an open record uncommitted. The enabled state, the capacity
// and the clock survive.
void psx_frame_trace_reset(void) {
    std::memset(s_ft.ring, 0, sizeof s_ft.ring);
    std::memset(&s_ft.open, 0, sizeof s_ft.open);
    s_ft.is_open = false;
    s_ft.records = s_ft.committed = s_ft.missing = 0;
    s_ft.clock_max = 0;
    s_ft.published_seen = false;
    s_ft.published_ms = 0;
    s_ft.runtime[0] = 0;
    s_ft.target_period_us = 0;
}

int psx_frame_trace_open(void) {
    // Only opening checks the enabled state, so a record already open when tracing is turned off
    // can still be filled and committed.
    if (!psx_frame_trace_enabled() || s_ft.is_open) return 0;
    FrameTraceRecord& r = s_ft.open;
    std::memset(&r, 0, sizeof r);
    r.seq = ++s_ft.records;
    // 0 is a valid eye, so -1 stands for no failed eye.
    r.eye_failed = -1;
    const uint64_t now = s_ft.clock ? s_ft.clock() : 0;
    // If the clock steps back from 500 to 480, the record still gets 500. The age subtraction in
    // commit depends on this order.
    r.open_ms = now > s_ft.clock_max ? now : s_ft.clock_max;
    s_ft.clock_max = r.open_ms;
    s_ft.is_open = true;
    return 1;
}

void psx_frame_trace_add(uint32_t stage, uint32_t microseconds) {
    if (!s_ft.is_open || stage >= PSX_FRAME_TRACE_STAGES) return;
    // Repeated calls for a stage add up within the frame.
    s_ft.open.stages_us[stage] = add_saturating(s_ft.open.stages_us[stage], microseconds);
}

void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle) {
    if (!s_ft.is_open) return;
    s_ft.open.guest_frame = guest_frame;
    s_ft.open.guest_cycle = guest_cycle;
}

void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed_streak, uint32_t streak_ms) {
    if (!s_ft.is_open) return;
    s_ft.open.attempt = attempt;
    s_ft.open.shed = shed_streak;
    s_ft.open.shed_ms = streak_ms;
    // The mark also keeps commit from counting a frame without stage times as missing.
    if (shed_streak) s_ft.open.flags |= PSX_FT_SHED;
}

void psx_frame_trace_result(int published, uint64_t pair_id, int eye, const char* failure) {
    if (!s_ft.is_open) return;
    FrameTraceRecord& r = s_ft.open;
    r.pair_id = pair_id;
    r.eye_failed = eye < 0 ? -1 : eye;
    if (published) {
        r.flags |= PSX_FT_PUBLISHED;
        r.source = 1;
        return;
    }
    r.flags |= PSX_FT_STALE;
    // A null or empty failure leaves the record stale but not failed.
    if (failure && *failure) {
        r.flags |= PSX_FT_FAILED;
        copy_text(r.failure, failure);
    }
}

void psx_frame_trace_source(uint32_t value) {
    // The first nonzero source wins here, though a published result still sets it to 1.
    if (s_ft.is_open && s_ft.open.source == 0) s_ft.open.source = static_cast<uint8_t>(value);
}

void psx_frame_trace_draw(uint32_t eye, uint32_t prims, uint32_t tex_prims) {
    if (!s_ft.is_open || eye > 1) return;
    FrameTraceRecord& r = s_ft.open;
    (eye ? r.prims_r : r.prims_l) = prims;
    (eye ? r.tex_prims_r : r.tex_prims_l) = tex_prims;
    // The totals follow the latest call and are not a sum: 900 for eye 0 and then 950 for eye 1
    // leaves prims at 950.
    r.prims = prims;
    r.tex_prims = tex_prims;
}

void psx_frame_trace_eye_cycles(uint32_t eye, uint32_t cycles) {
    if (!s_ft.is_open || eye > 1) return;
    (eye ? s_ft.open.cycles_r : s_ft.open.cycles_l) = cycles;
}

void psx_frame_trace_gpu(uint64_t bytes, uint32_t leaks) {
    if (!s_ft.is_open) return;
    s_ft.open.tex_bytes += bytes;
    s_ft.open.vram_leaks = add_saturating(s_ft.open.vram_leaks, leaks);
}

void psx_frame_trace_xr_cadence(uint32_t display_delta_us, int fresh) {
    if (!s_ft.is_open) return;
    s_ft.open.xr_display_delta_us = display_delta_us;
    s_ft.open.xr_submit_fresh = fresh ? 1 : 0;
    if (!fresh) s_ft.open.flags |= PSX_FT_XR_REPEAT;
}

void psx_frame_trace_flag(uint32_t bits) {
    if (s_ft.is_open) s_ft.open.flags |= bits;
}

void psx_frame_trace_note(const char* text) {
    if (s_ft.is_open) copy_text(s_ft.open.note, text);
}

void psx_frame_trace_io(const char* text) {
    if (!s_ft.is_open) return;
    s_ft.open.flags |= PSX_FT_IO;
    // A null text keeps the earlier note, whereas psx_frame_trace_note clears it.
    if (text) copy_text(s_ft.open.note, text);
}

void psx_frame_trace_session(const char* runtime, uint32_t target_period_us) {
    // Ignored while tracing is off, so the session has to be reported after enabling.
    if (!psx_frame_trace_enabled()) return;
    std::snprintf(s_ft.runtime, sizeof s_ft.runtime, "%s", runtime ? runtime : "");
    s_ft.target_period_us = target_period_us;
}

void psx_frame_trace_commit(void) {
    if (!s_ft.is_open) return;
    FrameTraceRecord& r = s_ft.open;
    bool any_stage = false;
    for (uint32_t s : r.stages_us) any_stage = any_stage || s != 0;
    // A frame with no stage time and no shed mark counts as missing, yet it is still stored,
    // flagged as such.
    if (!any_stage && !(r.flags & PSX_FT_SHED)) {
        ++s_ft.missing;
        r.flags |= PSX_FT_NO_TELEMETRY;
    }
    if (r.flags & PSX_FT_PUBLISHED) {
        s_ft.published_seen = true;
        s_ft.published_ms = r.open_ms;
        r.pair_age_ms = 0;
    } else if (s_ft.published_seen) {
        // Age since the last published record opened: published at 1000 and stale at 1033 gives
        // 33. Before any publication the age stays 0.
        r.pair_age_ms = r.open_ms - s_ft.published_ms;
    }
    // At capacity 64, seq 65 lands in slot 0 and replaces seq 1.
    s_ft.ring[(r.seq - 1) & (s_ft.capacity - 1)] = r;
    ++s_ft.committed;
    s_ft.is_open = false;
}

uint32_t psx_frame_trace_capacity(void) {
    configure_once();
    return s_ft.capacity;
}
uint64_t psx_frame_trace_committed(void) { return s_ft.committed; }
uint64_t psx_frame_trace_dropped(void) {
    // Records overwritten in the ring: 70 commits at capacity 64 give 6.
    return s_ft.committed > s_ft.capacity ? s_ft.committed - s_ft.capacity : 0;
}
uint64_t psx_frame_trace_missing(void) { return s_ft.missing; }

uint32_t psx_frame_trace_read(FrameTraceRecord* out, uint32_t max) {
    if (!out || max == 0) return 0;
    uint32_t n = 0;
    // Since max is at least 1 here, no more than max records arrive, so out needs room for max
    // entries.
    for_each_record(max, [&](const FrameTraceRecord& r) { out[n++] = r; });
    return n;
}

void psx_frame_trace_flag_names(uint32_t flags, char* buf, int size) {
    // The position in this table is the flag's bit number.
    static constexpr const char* kNames[10] = {"published", "stale", "shed",     "failed",          "xr_empty",
                                               "scene",     "io",    "no_telemetry", "baseline_reused", "xr_repeat"};
    if (!buf || size <= 0) return;
    buf[0] = 0;
    size_t len = 0;
    for (int bit = 0; bit < 10; ++bit) {
        if (!(flags & (1u << bit))) continue;
        const int n = std::snprintf(buf + len, static_cast<size_t>(size) - len, "%s%s", len ? "|" : "", kNames[bit]);
        // Equality fails too, because the terminator needs a byte. With flags 3 and size 12,
        // "published" fits but "|stale" would reach 15, so the text is cut back to the first name.
        if (n < 0 || len + static_cast<size_t>(n) >= static_cast<size_t>(size)) {
            buf[len] = 0; // a name that does not fit is left out whole
            return;
        }
        len += static_cast<size_t>(n);
    }
}

const char* psx_frame_trace_stage_name(uint32_t stage) {
    return stage < PSX_FRAME_TRACE_STAGES ? kStageNames[stage] : "?";
}

int psx_frame_trace_to_json(char* buf, int size, uint32_t max) {
    // A null buffer measures: allocate the returned length plus one and call again. With a buffer,
    // a result of size or more means the text was cut.
    if (size < 0 || (buf && size == 0)) return 0;
    TextOut out(buf, size);
    char runtime[256];
    escape_json(s_ft.runtime, runtime, 255);
    out.put("{\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,\"runtime\":\"%s\","
            "\"target_period_us\":%u,\"records\":[",
            s_ft.enabled ? 1 : 0, s_ft.capacity, static_cast<unsigned long long>(s_ft.committed),
            static_cast<unsigned long long>(psx_frame_trace_dropped()), static_cast<unsigned long long>(s_ft.missing),
            runtime, s_ft.target_period_us);
    bool first = true;
    for_each_record(max, [&](const FrameTraceRecord& r) {
        char failure[56], note[56];
        // The limit can shorten heavily escaped text: control characters take six bytes each, so
        // nine fit in 55 and a tenth is dropped.
        escape_json(r.failure, failure, 55);
        escape_json(r.note, note, 55);
        out.put("%s{\"seq\":%llu,\"open_ms\":%llu,\"guest_frame\":%llu,\"guest_cycle\":%llu,\"attempt\":%llu,"
                "\"pair_id\":%llu,\"pair_age_ms\":%llu,\"source\":%u,\"eye_failed\":%d,\"shed\":%u,\"shed_ms\":%u,"
                "\"prims\":%u,\"tex_prims\":%u,\"prims_l\":%u,\"prims_r\":%u,\"tex_prims_l\":%u,\"tex_prims_r\":%u,"
                "\"cycles_l\":%u,\"cycles_r\":%u,\"vram_leaks\":%u,\"tex_bytes\":%llu,\"flags\":%u,"
                "\"xr_display_delta_us\":%u,\"xr_submit_fresh\":%u,\"failure\":\"%s\",\"note\":\"%s\",\"stages_us\":{",
                first ? "" : ",", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.open_ms),
                static_cast<unsigned long long>(r.guest_frame), static_cast<unsigned long long>(r.guest_cycle),
                static_cast<unsigned long long>(r.attempt), static_cast<unsigned long long>(r.pair_id),
                static_cast<unsigned long long>(r.pair_age_ms), static_cast<unsigned>(r.source), r.eye_failed, r.shed,
                r.shed_ms, r.prims, r.tex_prims, r.prims_l, r.prims_r, r.tex_prims_l, r.tex_prims_r, r.cycles_l,
                r.cycles_r, r.vram_leaks, static_cast<unsigned long long>(r.tex_bytes), r.flags, r.xr_display_delta_us,
                static_cast<unsigned>(r.xr_submit_fresh), failure, note);
        for (uint32_t s = 0; s < PSX_FRAME_TRACE_STAGES; ++s)
            out.put("%s\"%s\":%u", s ? "," : "", kStageNames[s], r.stages_us[s]);
        out.put("}}");
        // Cleared only after a record is written, so skipped slots leave no stray comma.
        first = false;
    });
    out.put("]}");
    return out.length();
}

int psx_frame_trace_to_csv(char* buf, int size, uint32_t max) {
    if (size < 0 || (buf && size == 0)) return 0;
    TextOut out(buf, size);
    out.put("seq,open_ms,guest_frame,guest_cycle,attempt,pair_id,pair_age_ms,source,eye_failed,flags,shed,streak_ms,"
            "prims,tex_prims,prims_l,prims_r,tex_prims_l,tex_prims_r,cycles_l,cycles_r,vram_leaks,tex_bytes,"
            "xr_display_delta_us,xr_submit_fresh");
    // Header and rows must keep the same column order: the fixed fields, then the stages, then the
    // two texts.
    for (const char* name : kStageNames) out.put(",%s", name);
    out.put(",failure,note\n");
    for_each_record(max, [&](const FrameTraceRecord& r) {
        // All ten names with their separators take 84 characters, so none is left out here.
        char flags[128];
        psx_frame_trace_flag_names(r.flags, flags, sizeof flags);
        out.put("%llu,%llu,%llu,%llu,%llu,%llu,%llu,%u,%d,\"%s\",%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%llu,%u,%u",
                static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.open_ms),
                static_cast<unsigned long long>(r.guest_frame), static_cast<unsigned long long>(r.guest_cycle),
                static_cast<unsigned long long>(r.attempt), static_cast<unsigned long long>(r.pair_id),
                static_cast<unsigned long long>(r.pair_age_ms), static_cast<unsigned>(r.source), r.eye_failed, flags,
                r.shed, r.shed_ms, r.prims, r.tex_prims, r.prims_l, r.prims_r, r.tex_prims_l, r.tex_prims_r,
                r.cycles_l, r.cycles_r, r.vram_leaks, static_cast<unsigned long long>(r.tex_bytes),
                r.xr_display_delta_us, static_cast<unsigned>(r.xr_submit_fresh));
        for (uint32_t s : r.stages_us) out.put(",%u", s);
        out.put(",\"%s\",\"%s\"\n", r.failure, r.note);
    });
    return out.length();
}

int psx_frame_trace_to_chrome_json(char* buf, int size, uint32_t max) {
    if (size < 0 || (buf && size == 0)) return 0;
    TextOut out(buf, size);
    out.put("{\"traceEvents\":[");
    bool first = true;
    for_each_record(max, [&](const FrameTraceRecord& r) {
        char flags[128];
        psx_frame_trace_flag_names(r.flags, flags, sizeof flags);
        // Trace events count in microseconds, while open_ms is in milliseconds.
        uint64_t ts = r.open_ms * 1000;
        for (uint32_t s = 0; s < PSX_FRAME_TRACE_STAGES; ++s) {
            const uint32_t dur = r.stages_us[s];
            if (dur) {
                out.put("%s{\"name\":\"%s\",\"ph\":\"X\",\"ts\":%llu,\"dur\":%llu,\"pid\":1,\"tid\":1,\"args\":{"
                        "\"seq\":%llu,\"attempt\":%llu,\"pair_id\":%llu,\"flags\":\"%s\"}}",
                        first ? "" : ",", kStageNames[s], static_cast<unsigned long long>(ts),
                        static_cast<unsigned long long>(dur), static_cast<unsigned long long>(r.seq),
                        static_cast<unsigned long long>(r.attempt), static_cast<unsigned long long>(r.pair_id), flags);
                first = false;
            }
            // Only durations are recorded, so stages are laid end to end in table order. For
            // open_ms 5 and stages of 200 and 300, the events start at 5000 and 5200; a zero stage
            // gives no event.
            ts += dur;
        }
    });
    out.put("]}");
    return out.length();
}

} // extern "C"
