#include "debug/rings/frame_history.h"

#include <cstdlib>
#include <cstring>

#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_switches.h"
#include "debug/rings/frame_record.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/input/input_overrides.h"
#include "debug/server/png_pictures.h"
#include "debug/rings/present_image_ring.h"
#include "debug/seams/renderers.h"
#include "debug/server/server_rings.h"
#include "devices/sio/sio.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_diagnostics.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace psx::debug {
namespace {

static_assert(sizeof(FrameHistoryRecord) <= 1024, "the frame history ring's slots are 1 KiB");

constexpr size_t kVramWords = 1024 * 512;
constexpr uint32_t kTimelineCapture = 8;
// The fingerprint record's reset words; nothing else changes it.
constexpr uint64_t kFpSeed = 0x14650FB0739D0383ull;
constexpr uint64_t kFpReset[9] = {kFpSeed, kFpSeed, 0, 0, kFpSeed, 0, kFpSeed, 0, 0};

struct DisplaySlot {
    uint32_t frame;
    bool valid;
    GpuDisplayInfo info;
};

struct FingerprintEntry {
    uint32_t frame;
    uint64_t words[9];
    uint64_t cycles;
};

struct State {
    uint64_t count = 0;
    DisplaySlot display[kDisplayRing] = {};
    uint16_t* display_vram = nullptr; // 64 x 1 MiB, on first use
    uint64_t fp_words[9] = {kFpReset[0], kFpReset[1], kFpReset[2], kFpReset[3], kFpReset[4],
                            kFpReset[5], kFpReset[6], kFpReset[7], kFpReset[8]};
    uint32_t fp_index = 0;
    uint64_t fp_entries = 0;
    bool fp_reset_pending = false;
    int fmv_quiet = 0;
    CaptureMark mark;
};
State s;
FingerprintEntry s_fp_ring[kFingerprintRing];

FrameHistoryRecord* slot_of(uint64_t f) {
    RingStore& ring = server_ring(ServerRing::FrameHistory);
    if (!ring.data) return nullptr;
    return reinterpret_cast<FrameHistoryRecord*>(ring.data + (f % kFrameHistory) * ring.entry_bytes);
}

void fill_record(FrameHistoryRecord& r, uint64_t f, const CPUState& cpu) {
    std::memset(&r, 0, sizeof r);
    r.frame = static_cast<uint32_t>(f);
    r.verify = -1;
    std::memcpy(r.gpr, cpu.gpr, sizeof r.gpr);
    r.hi = cpu.hi;
    r.lo = cpu.lo;
    r.sr = cpu.cop0[12];
    r.cause = cpu.cop0[13];
    r.epc = cpu.cop0[14];
    r.i_stat = i_stat;
    r.i_mask = i_mask;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    r.disp_x = static_cast<uint16_t>(d.vram_x);
    r.disp_y = static_cast<uint16_t>(d.vram_y);
    r.disp_w = static_cast<uint16_t>(d.width);
    r.disp_h = static_cast<uint16_t>(d.height);
    r.disp_off = d.disabled ? 1 : 0;
    r.pad = sio_get_pad_buttons();
    r.sio_stat = static_cast<uint16_t>(sio_peek_stat());
    r.sio_ctrl = static_cast<uint16_t>(sio_peek_ctrl());
    r.total_dispatches = f;
    std::snprintf(r.last_func, sizeof r.last_func, "(no tracking)");
    const FrameRecord& slots = frame_record();
    for (int i = 0; i < 4; ++i) {
        const uint32_t a = slots.snapshot_addr[i];
        r.snapshot_addr[i] = a;
        if (!slots.snapshot_active[i] || a == 0) continue;
        for (uint32_t k = 0; k < 128; ++k) r.snapshot[i][k] = static_cast<uint8_t>(psx_read_byte(a + k));
    }
}

void keep_display(uint64_t f) {
    static const bool on = psx::switches::kDisplayRing.get();
    if (!on || s.mark.frozen) return;
    if (!s.display_vram) {
        s.display_vram = static_cast<uint16_t*>(std::malloc(kDisplayRing * kVramWords * sizeof(uint16_t)));
        if (!s.display_vram) return;
    }
    DisplaySlot& e = s.display[f % kDisplayRing];
    e.frame = static_cast<uint32_t>(f);
    e.valid = false;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (d.disabled || d.width == 0 || d.height == 0) return;
    gpu_timeline_note(kTimelineCapture, 0, d.vram_x | d.vram_y << 16);
    e.info = d;
    uint16_t* copy = s.display_vram + (f % kDisplayRing) * kVramWords;
    const uint16_t* vram = gpu_get_vram();
    const bool peeked = !d.depth24 && gl_renderer_fbo_peek_deferred(0, 0, 1024, 512, copy) > 0;
    if (!peeked) {
        if (!vram) return;
        std::memcpy(copy, vram, kVramWords * sizeof(uint16_t));
    }
    e.valid = true;
}

} // namespace

uint64_t history_count() { return s.count; }
uint64_t history_oldest() { return s.count >= kFrameHistory ? s.count - kFrameHistory : 0; }
bool history_ring_allocated() { return server_ring(ServerRing::FrameHistory).data != nullptr; }

const FrameHistoryRecord* history_frame(uint64_t f, bool* mismatch) {
    if (mismatch) *mismatch = false;
    if (f < history_oldest() || f >= s.count) return nullptr;
    const FrameHistoryRecord* r = slot_of(f);
    if (r && r->frame != static_cast<uint32_t>(f)) {
        if (mismatch) *mismatch = true;
        return nullptr;
    }
    return r;
}

bool display_ring_started() { return s.display_vram != nullptr; }

bool display_ring_entry(uint64_t frame, DisplayRingEntry* out) {
    if (!s.display_vram) return false;
    const DisplaySlot& e = s.display[frame % kDisplayRing];
    if (!e.valid || e.frame != frame) return false;
    if (out) *out = {e.frame, e.valid, e.info, s.display_vram + (frame % kDisplayRing) * kVramWords};
    return true;
}

DisplayRingStats display_ring_stats() {
    DisplayRingStats st{0, 0, 0};
    if (!s.display_vram) return st;
    for (const DisplaySlot& e : s.display) {
        if (!e.valid) continue;
        st.oldest = st.valid == 0 || e.frame < st.oldest ? e.frame : st.oldest;
        st.newest = st.valid == 0 || e.frame > st.newest ? e.frame : st.newest;
        ++st.valid;
    }
    return st;
}

uint64_t fingerprint_entries() { return s.fp_entries; }
bool fingerprint_of(uint64_t n, FingerprintView* out) {
    const uint64_t back = s.fp_entries - n; // 1 for the newest, whose slot is the one before fp_index
    if (!out || n >= s.fp_entries || back > kFingerprintRing) return false;
    const FingerprintEntry& e = s_fp_ring[(s.fp_index + kFingerprintRing - back) % kFingerprintRing];
    out->frame = e.frame;
    std::memcpy(out->words, e.words, sizeof out->words);
    out->cycles = e.cycles;
    return true;
}
void fingerprint_reset_request() { s.fp_reset_pending = true; }

const CaptureMark& capture_mark() { return s.mark; }

void capture_mark_release() {
    s.mark.frozen = false;
    gpu_gp0_ring_set_frozen(0);
    present_image_ring_set_frozen(0);
    gpu_timeline_set_frozen(0);
}

void frame_history_reset() {
    std::free(s.display_vram);
    s.~State();
    new (&s) State();
    std::memset(s_fp_ring, 0, sizeof s_fp_ring);
}

} // namespace psx::debug

using psx::debug::s;

extern "C" {

void debug_server_record_frame(void) {
    if (s.fmv_quiet) {
        ++s_frame_count;
        s.count = s_frame_count;
        return;
    }
    const CPUState* cpu = debug_cpu_ptr;
    psx::debug::FrameHistoryRecord* r = psx::debug::slot_of(s_frame_count);
    if (!r || !cpu) return;
    const uint64_t f = s_frame_count;
    psx::debug::fill_record(*r, f, *cpu);
    psx::debug::keep_display(f);
    s_frame_count = f + 1;
    s.count = f + 1;
    psx::debug::FingerprintEntry& e = psx::debug::s_fp_ring[s.fp_index];
    e.frame = static_cast<uint32_t>(f + 1);
    std::memcpy(e.words, s.fp_words, sizeof e.words);
    e.cycles = psx_get_cycle_count();
    s.fp_index = (s.fp_index + 1) % psx::debug::kFingerprintRing;
    ++s.fp_entries;
}

void debug_server_set_fmv_quiet(int quiet) {
    static const bool allowed = psx::switches::kDebugFmvQuiet.get();
    s.fmv_quiet = quiet && allowed ? 1 : 0;
}

int debug_server_fmv_quiet(void) { return s.fmv_quiet; }

void debug_server_note_savestate_loaded(void) {
    psx::debug::input_route_note_state_loaded();
    if (!s.fp_reset_pending) return;
    s.fp_reset_pending = false;
    std::memcpy(s.fp_words, psx::debug::kFpReset, sizeof s.fp_words);
    s.fp_index = 0;
    s.fp_entries = 0;
}

void debug_server_capture_mark(void) {
    psx::debug::CaptureMark& m = s.mark;
    if (m.frozen) return;
    m.frame = s_frame_count;
    ++m.count;
    char name[512];
    std::snprintf(name, sizeof name, "capture_mark_%llu_wide.png", static_cast<unsigned long long>(m.frame));
    m.file = name;
    const char* error = write_wide_png(name, nullptr, nullptr);
    m.failed = error != nullptr;
    m.error = error ? error : "";
    m.frozen = true;
    gpu_gp0_ring_set_frozen(1);
    gl_renderer_render_thread_sync("capture_mark");
    present_image_ring_set_frozen(1);
    gpu_timeline_set_frozen(1);
}

} // extern "C"
