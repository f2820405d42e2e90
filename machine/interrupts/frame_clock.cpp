/*
 * Turns elapsed guest cycles into VBlank edges and SPU sample events. One of three clocks sets the
 * edge: a fixed period, a sequence of computed field lengths, or a raster machine stepped through
 * the phases of each line. The device service asks for the distance to the next event, advances by
 * at most some step, and the scheduled-event service then fires what is due, unless a card
 * exchange holds the edge back. All clocks share one state block, which the snapshot, wire and
 * timing functions save and restore in parts.
 */
#include "machine/interrupts/frame_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/interrupts_switches.h"
#include "machine/interrupts/root_counters.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"

extern "C" {
// Grows by one with each pass of the scheduled-event service.
uint64_t g_psx_device_gen = 0;
uint64_t spu_sample_last_cycle = 0;
uint64_t spu_sample_cycle_carry = 0;
uint64_t g_spu_sample_deadline_queries = 0;
uint64_t g_spu_sample_enabled_queries = 0;
uint64_t g_spu_sample_mode_rejects = 0;
uint64_t g_spu_sample_pump_null_rejects = 0;
uint64_t g_spu_sample_ctrl_rejects = 0;
uint64_t g_spu_sample_service_checks = 0;
uint64_t g_spu_sample_enabled_services = 0;
uint64_t g_spu_sample_raw_boundaries = 0;
uint64_t g_spu_sample_deferred_mismatches = 0;
uint64_t g_spu_sample_service_pumps = 0;
uint64_t g_spu_sample_last_query_phase = 0;
uint64_t g_spu_sample_last_query_delta = 0;
uint64_t g_spu_sample_last_service_phase = 0;
}

namespace {

// Stands for "no event" wherever a distance in cycles is returned, so a real distance must stay
// below it.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// About 1.585 GPU clocks per cycle, kept as an integer so that the remainders are exact.
constexpr uint64_t kGpuClocksPerCycleQ16 = 103896; // GPU clocks per guest cycle, x65,536
constexpr uint32_t kHblankClocks = 200;
// Two phases per line make this 528 lines, just over two fields of 263, so the search meets each
// line number of a field at least once.
constexpr uint32_t kRasterSearchPhases = 1056;
constexpr uint32_t kFieldFirstPeriod = 566122;
constexpr uint32_t kFieldFirstFraction = 103280;
constexpr const char* kRasterModel = "octoshock-2.2.2-ntsc-raster";
constexpr const char* kFieldModel = "octoshock-2.2.2-ntsc-fields";
constexpr const char* kStatusModel = "octoshock-2.2.2-raster";

// The VBlank, raster and field clocks, the SPU sample events and the test script.
struct FrameClockState {
    // In the period and field clocks this is the position within the current period; the edge
    // subtracts the period instead of clearing it.
    uint32_t cycles_since_vblank = 0;
    uint32_t checks_since_vblank = 0; // interrupt checks outside a handler since the last edge
    bool raster_on = false;
    bool field_on = false;
    bool gpustat_on = false;
    bool raster_restored = false;
    uint32_t field_fraction = 0;
    uint32_t half_line_carry = 0;
    // Selects 262 or 263 lines for the next interlaced field.
    uint32_t profile_field = 0;
    uint32_t next_period = 0;
    // Raster rises that have happened but not yet been raised as an interrupt; the raster clock
    // stops the program if this passes 1.
    int32_t undelivered = 0;
    // Absolute cycle of the next predicted raster rise, or -1 when the search found none.
    int64_t next_vblank_cycle = -1;
    // The last port sequence number seen and the cycle at which it was noticed; together they time
    // the hold of an edge.
    uint32_t sio_seq_seen = 0;
    uint64_t sio_change_cycle = 0;
    PsxMidframeAudioPump pump = nullptr;
    uint32_t test_event = kNone;
    std::vector<uint32_t> test_steps = {};
    bool test_logging = false; // only an armed test records steps
    void (*test_on_event)() = nullptr;
    PsxRasterState rs{};
};
FrameClockState s_fc;

[[noreturn]] void stop(const char* msg) {
    fputs(msg, stderr);
    fflush(stderr);
    fflush(stdout);
    std::exit(4);
}

bool comparison_profile() { return s_fc.raster_on || s_fc.field_on; }

int spu_sample_mode() { return psx::switches::kSpuSampleEvents.get() ? 1 : 0; }

// Rounds up so that an event is never scheduled before its clock has fully passed.
uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Guest cycles from a fraction `frac` until `clocks` whole GPU clocks have passed.
uint64_t cycles_for_clocks(uint64_t clocks, uint32_t frac) {
    // From a zero fraction, 200 clocks are 13107200 in Q16; divided by 103896 that is 126.16, so
    // the answer is 127 cycles. A fraction already gathered shortens the wait.
    uint64_t q16 = clocks << 16;
    return q16 <= frac ? 0 : ceil_div(q16 - frac, kGpuClocksPerCycleQ16);
}

// ---- raster clock ----

struct PhaseEnd {
    bool hblank = false; // an active phase ended
    bool level_change = false;
    bool rise = false;
};

// One phase end of the raster machine; the caller owns the effects.
PhaseEnd raster_phase_end(PsxRasterState& r) {
    PhaseEnd e;
    // Each line is an active phase (0) followed by an HBlank phase (1) of 200 clocks. The line
    // number moves on when HBlank ends.
    if (r.phase == 0) {
        r.phase = 1;
        r.line_counter = kHblankClocks;
        e.hblank = true;
        return e;
    }
    r.alternation ^= 1;
    // Active phases alternate between 3212 and 3213 clocks, so with HBlank a line lasts 3412.5
    // clocks on average.
    r.line_counter = 3213 - r.alternation;
    r.phase = 0;
    r.line += 1;
    // The field is settled on the last line, before the wrap below uses it to choose 263 lines for
    // field 0 or 262 for field 1. Without mode bit 0x20 the field stays 0.
    if (r.line == r.lines - 1) r.field = (r.display_mode & 0x20) ? (r.field ^ 1) : 0;
    if (r.line >= r.lines) {
        r.line = 0;
        r.lines = 263 - r.field;
    }
    const uint32_t before = r.in_vblank;
    bool rose_here = false;
    if (r.line == r.display_end && !r.in_vblank) {
        r.in_vblank = 1;
        r.display_line = 0;
        r.odd_line = (r.display_mode & 0x24) == 0x24 ? (r.field ^ 1) : 0;
        // An empty display range enters and leaves VBlank on the same line, so it reports no rise.
        if (r.display_start == r.display_end)
            r.in_vblank = 0;
        else
            rose_here = e.rise = true;
    }
    if (r.line == r.display_start && !rose_here) r.in_vblank = 0;
    e.level_change = r.in_vblank != before;
    if (r.in_vblank) {
        r.vram_line = r.display_area_y;
    } else {
        // With both mode bits set, each field shows every second row: an odd_line of 1 and a
        // display_line of 10 give row 21. Otherwise the rows follow one another.
        uint32_t shown = (r.display_mode & 0x24) == 0x24 ? r.odd_line + 2 * r.display_line : r.display_line;
        r.vram_line = (r.display_area_y + shown) & 0x1FF;
        r.display_line = (r.display_line + 1) & 0x1FF;
    }
    return e;
}

void raster_ravedaute() {
    // Runs the raster machine ahead on a copy until the next rise, so the live state does not
    // move. It must run again after anything that changes the display range, the mode or the
    // raster position.
    PsxRasterState r = s_fc.rs;
    uint64_t clocks = 0;
    // Stays -1 if no rise turns up, for example when display_end is 300 and no line reaches it.
    s_fc.next_vblank_cycle = -1;
    for (uint32_t i = 0; i < kRasterSearchPhases; ++i) {
        clocks += r.line_counter;
        if (raster_phase_end(r).rise) {
            uint64_t d = cycles_for_clocks(clocks, s_fc.rs.fraction);
            if (d < 0xFFFFFFFFull) s_fc.next_vblank_cycle = (int64_t)(s_fc.rs.cycle + d);
            return;
        }
    }
}

void raster_advance(uint32_t n) {
    PsxRasterState& r = s_fc.rs;
    // Event times are measured from the start of this step, so the starting fraction is saved
    // before it is overwritten below.
    const uint32_t old_frac = r.fraction;
    const uint32_t rises_before = r.rises;
    const bool t1 = timers_source_raster_enabled() != 0;
    uint64_t g = (uint64_t)n * kGpuClocksPerCycleQ16 + r.fraction;
    uint64_t whole = g >> 16;
    r.fraction = (uint32_t)(g & 0xFFFF);
    uint64_t consumed = 0;
    // A long step may cross several phases; each is ended in turn so that no HBlank or VBlank
    // event is lost.
    while (whole >= r.line_counter) {
        whole -= r.line_counter;
        consumed += r.line_counter;
        // r.cycle still holds the start of the step here; it moves only after the loop, and moving
        // it earlier would shift each timestamp.
        const uint64_t at = r.cycle + cycles_for_clocks(consumed, old_frac);
        PhaseEnd e = raster_phase_end(r);
        if (e.rise) {
            r.rise_cycle = at;
            r.rises += 1;
        }
        // The timers receive the VBlank level as it stands after the phase end. For a single phase
        // end, the HBlank event and the level change exclude each other.
        if (t1 && e.hblank) timers_source_raster_event(nullptr, at, 1, (int)r.in_vblank);
        if (t1 && e.level_change) timers_source_raster_event(nullptr, at, 2, (int)r.in_vblank);
    }
    r.line_counter -= (uint32_t)whole;
    r.cycle += n;
    // The timers are brought to the end of the step even if no phase ended in it.
    if (t1) timers_source_raster_finish(r.cycle);
    if (r.rises != rises_before) {
        s_fc.undelivered += (int32_t)(r.rises - rises_before);
        if (s_fc.undelivered > 1)
            stop("[input-raster-clock] more than one undelivered VBlank; comparison unsupported\n");
        // The old prediction has been passed, so the next one is worked out from the new position.
        raster_ravedaute();
    }
}

bool raster_state_valid(const PsxRasterState& r) {
    // With both starting at zero, the fraction follows from the cycle count: 38360 is 103896 -
    // 65536, the part left per cycle modulo 65536. At cycle 2 it is 76720 - 65536 = 11184.
    const uint32_t want = (uint32_t)((r.cycle * 38360u) & 0xFFF8u);
    if (r.fraction != want) {
        fprintf(stderr, "[raster-wire] refusing raster state: fraction %u inconsistent with cycle %llu (want %u)\n",
                r.fraction, (unsigned long long)r.cycle, want);
        return false;
    }
    if (r.line_counter < 1 || r.line_counter > 3213) return false;
    // HBlank lasts 200 clocks, so a larger remainder cannot belong to phase 1.
    if (r.phase >= 2 || (r.phase == 1 && r.line_counter > kHblankClocks)) return false;
    if (r.alternation >= 2 || (r.display_mode & ~0xF7u)) return false;
    if (r.lines != 262 && r.lines != 263) return false;
    if (r.line >= r.lines || r.field >= 2) return false;
    if (r.display_start >= 1024 || r.display_end >= 1024 || r.in_vblank >= 2) return false;
    if (r.display_area_y >= 512 || r.display_line >= 512 || r.vram_line >= 512 || r.odd_line >= 2) return false;
    return r.cycle >= r.rise_cycle;
}

void raster_reset() {
    s_fc.rs = PsxRasterState{};
    s_fc.rs.line_counter = 3212;
    s_fc.rs.lines = 263;
    s_fc.rs.display_start = 16;
    s_fc.rs.display_end = 256;
    s_fc.rs.in_vblank = 1;
}

// ---- native and field clocks ----

uint32_t frame_length() {
    // The raster length runs from the last rise to the next predicted one. Without a prediction it
    // is kNone, which makes the card hold below very long instead of zero.
    if (s_fc.raster_on)
        return s_fc.next_vblank_cycle < 0 ? kNone : (uint32_t)(s_fc.next_vblank_cycle - (int64_t)s_fc.rs.rise_cycle);
    if (s_fc.field_on) return s_fc.next_period;
    return g_psx_vblank_cycles;
}

void refuse_pal() {
    if (psx::machine_gpu_seams.gpu_video_standard_is_pal())
        stop("[input-field-clock] NTSC comparison profile cannot run PAL display mode\n");
}

bool held_for_sio() {
    if (!psx::machine_devices_seams.sio_card_protocol_active()) return false;
    const uint64_t now = psx_cycle_count;
    // A change cycle ahead of the current count is treated as having just happened, which avoids
    // an unsigned wrap.
    const uint64_t since = now > s_fc.sio_change_cycle ? now - s_fc.sio_change_cycle : 0;
    // The hold ends ten frame lengths after the last port change, even if the card protocol is
    // still active. The 64-bit factor keeps the product from overflowing.
    return since < 10ull * frame_length();
}

void next_field() {
    uint32_t lines;
    if (psx::machine_gpu_seams.gpu_display_is_interlaced()) {
        lines = s_fc.profile_field == 1 ? 263 : 262;
        s_fc.profile_field ^= 1;
    } else {
        lines = 263;
        s_fc.profile_field = 0;
    }
    // Half a clock per line is paid out in whole clocks, and the odd half waits for the next
    // field: 263 lines with a carry of 1 give 264, so 132 extra clocks and a carry of 0.
    const uint32_t b = s_fc.half_line_carry + lines;
    const uint64_t clocks = ((uint64_t)lines * 3412 + b / 2) * 65536 - s_fc.field_fraction;
    // The period is rounded up and the overshoot is taken off the next field, so rounding never
    // accumulates. In the example above with a zero fraction, the period is 566122 cycles and
    // 37744 is left over.
    s_fc.next_period = (uint32_t)ceil_div(clocks, kGpuClocksPerCycleQ16);
    s_fc.field_fraction = (uint32_t)((uint64_t)s_fc.next_period * kGpuClocksPerCycleQ16 - clocks);
    s_fc.half_line_carry = b & 1;
}

void fire_vblank_edge() {
    const uint64_t now = psx_cycle_count;
    psx_devices_note_change(); // the next edge and whatever the host frame touched
    if (s_fc.raster_on) {
        // Consumes one pending rise. The raster may have moved on since then, so the count
        // restarts from the cycle of the rise and not from now.
        s_fc.undelivered -= 1;
        s_fc.cycles_since_vblank = (uint32_t)(s_fc.rs.cycle - s_fc.rs.rise_cycle);
    } else if (s_fc.field_on) {
        refuse_pal();
        // The old period must be subtracted before next_field replaces it. Cycles beyond the edge
        // remain and count towards the next field.
        s_fc.cycles_since_vblank -= s_fc.next_period;
        next_field();
    } else {
        s_fc.cycles_since_vblank -= g_psx_vblank_cycles;
    }
    interrupts_note_vblank_edge();
    psx::machine_debug_seams.event_ring_record_aux(10, 16, (uint32_t)now);
    psx::machine_debug_seams.event_ring_record_aux(9, 16, (uint32_t)(now + g_psx_vblank_cycles));
    i_stat |= 1u;
    psx_irq_refresh_cause_ip2();
    psx::machine_debug_seams.device_trace_note(0, 0);
    g_vblank_raise_count += 1;
    psx::machine_debug_seams.event_ring_record(3, 0);
    psx::machine_gpu_seams.gpu_vblank_tick();
    psx_guest_cycle_scale_vblank();
    // The pump runs last, once the interrupt bit is set and the GPU has had its VBlank tick.
    if (s_fc.pump) s_fc.pump();
}

void raster_to_wire(const PsxRasterState& r, uint8_t* b) {
    // The layout is two 64-bit cycle values followed by sixteen 32-bit words, 80 bytes in all. The
    // word order here and in raster_from_wire must stay the same.
    psx::le::put64(b, r.cycle);
    psx::le::put64(b + 8, r.rise_cycle);
    const uint32_t words[] = {r.fraction,       r.line_counter, r.phase,         r.alternation, r.line,      r.lines,
                              r.field,          r.display_mode, r.display_start, r.display_end, r.in_vblank, r.rises,
                              r.display_area_y, r.display_line, r.vram_line,     r.odd_line};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) psx::le::put32(b + 16 + 4 * i, words[i]);
}

PsxRasterState raster_from_wire(const uint8_t* b) {
    PsxRasterState r;
    r.cycle = psx::le::get64(b);
    r.rise_cycle = psx::le::get64(b + 8);
    uint32_t* words[] = {&r.fraction,       &r.line_counter, &r.phase,         &r.alternation, &r.line,      &r.lines,
                         &r.field,          &r.display_mode, &r.display_start, &r.display_end, &r.in_vblank, &r.rises,
                         &r.display_area_y, &r.display_line, &r.vram_line,     &r.odd_line};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) *words[i] = psx::le::get32(b + 16 + 4 * i);
    return r;
}

void raster_require_sync(const char* msg) {
    // A raster behind or ahead of the guest clock would give a wrong answer, so the program stops
    // instead of going on.
    if (s_fc.rs.cycle != psx_cycle_count) stop(msg);
}

} // namespace

namespace psx {
void frame_clock_test_arm_event(uint32_t cycles, void (*on_event)()) {
    psx_devices_note_change();
    // Arming also turns on logging, which makes the scripted event replace the real clock until
    // frame_clock_test_reset is called.
    s_fc.test_event = cycles;
    s_fc.test_on_event = on_event;
    s_fc.test_logging = true;
}
const std::vector<uint32_t>& frame_clock_test_steps() { return s_fc.test_steps; }
void frame_clock_test_reset() {
    psx_devices_note_change();
    s_fc.test_event = kNone;
    s_fc.test_on_event = nullptr;
    s_fc.test_steps.clear();
    s_fc.test_logging = false;
    s_fc.cycles_since_vblank = 0;
}
} // namespace psx

extern "C" {

void interrupts_frame_clock_init(void) {
    psx_devices_note_change();
    s_fc.raster_on = s_fc.field_on = s_fc.gpustat_on = false;
    s_fc.raster_restored = false;
    s_fc.undelivered = 0;
    s_fc.next_vblank_cycle = -1;
    s_fc.cycles_since_vblank = 0;
    s_fc.field_fraction = s_fc.half_line_carry = s_fc.profile_field = s_fc.next_period = 0;
    raster_reset();
    const std::optional<std::string> model = psx::switches::kInputRouteFieldModel.get();
    const bool route = psx::switches::kInputRouteFile.get();
    if (model && !model->empty()) {
        // Either comparison clock needs an input route; another non-empty model name, or no route,
        // ends the program.
        if (*model == kRasterModel && route) {
            s_fc.raster_on = true;
            raster_ravedaute();
            fprintf(stderr,
                    "[input-raster-clock] experimental NTSC raster VBlank deadlines; first=%llu; native IRQ "
                    "deferral/GPUSTAT/timers retained\n",
                    (unsigned long long)s_fc.next_vblank_cycle);
        } else if (*model == kFieldModel && route) {
            s_fc.field_on = true;
            s_fc.field_fraction = kFieldFirstFraction;
            s_fc.half_line_carry = 1;
            s_fc.profile_field = 0;
            s_fc.next_period = kFieldFirstPeriod;
            fprintf(stderr,
                    "[input-field-clock] experimental cold-boot NTSC field durations; first=%u, ratio=103896/65536\n",
                    kFieldFirstPeriod);
        } else {
            stop("[input-field-clock] invalid model or missing input route\n");
        }
    }
    const std::optional<std::string> status = psx::switches::kGpuStatusModel.get();
    if (status && !status->empty()) {
        // The status model reads the raster state, so it is checked only after the clock model has
        // been chosen.
        if (*status != kStatusModel || !s_fc.raster_on)
            stop("[input-raster-status] invalid model or missing NTSC raster clock\n");
        s_fc.gpustat_on = true;
        fprintf(stderr,
                "[input-raster-status] experimental source GPUSTAT31/13; native readiness and rendering retained\n");
    }
    // Starts the port's hold timing from the present, so a change from before the reset cannot
    // hold an edge.
    interrupts_sio_seq_resync();
}

uint32_t interrupts_cycles_to_vblank(void) {
    if (s_fc.test_logging) return s_fc.test_event;
    uint32_t d;
    if (s_fc.raster_on) {
        // A rise that has passed but was not delivered is due at once; the prediction already
        // points at the one after it.
        if (s_fc.undelivered > 0)
            d = 0;
        else if (s_fc.next_vblank_cycle < 0)
            d = kNone;
        else
            d = (uint64_t)s_fc.next_vblank_cycle > s_fc.rs.cycle
                    ? (uint32_t)(s_fc.next_vblank_cycle - (int64_t)s_fc.rs.cycle)
                    : 0;
    } else {
        const uint32_t period = s_fc.field_on ? s_fc.next_period : g_psx_vblank_cycles;
        // An overdue edge gives 0 and not a wrapped, huge distance.
        d = s_fc.cycles_since_vblank >= period ? 0 : period - s_fc.cycles_since_vblank;
    }
    return d;
}

void interrupts_advance_cycles(uint32_t cycles) {
    s_fc.cycles_since_vblank += cycles;
    if (s_fc.test_logging) {
        s_fc.test_steps.push_back(cycles);
        if (s_fc.test_event == kNone) return;
        // A step that goes past the scripted event counts as reaching it.
        s_fc.test_event = cycles >= s_fc.test_event ? 0 : s_fc.test_event - cycles;
        if (s_fc.test_event == 0) {
            // Cleared before the callback, so that the callback can arm another event without
            // having it erased.
            s_fc.test_event = kNone;
            if (s_fc.test_on_event) s_fc.test_on_event();
        }
        return;
    }
    // The raster moves before the service runs, so a rise crossed in this step can be delivered in
    // the same step.
    if (s_fc.raster_on && cycles) raster_advance(cycles);
    interrupts_service_scheduled_events();
}

void interrupts_service_scheduled_events(void) {
    g_psx_device_gen += 1;
    // The port is looked at before the hold is tested, so a change noticed now extends the hold
    // straight away.
    const uint32_t seq = psx::machine_devices_seams.sio_get_seq();
    if (seq != s_fc.sio_seq_seen) {
        s_fc.sio_seq_seen = seq;
        s_fc.sio_change_cycle = psx_cycle_count;
    }
    if (s_fc.test_logging) return; // a scripted event stands in for the clock's own edges
    if (s_fc.raster_on) {
        // One delivery is enough, since raster_advance does not allow more than one pending rise.
        if (s_fc.undelivered > 0 && !held_for_sio()) fire_vblank_edge();
        return;
    }
    // A step longer than a period leaves several edges due. Each pass takes one period off, until
    // the rest is too short or a card exchange holds the edge.
    for (;;) {
        if (s_fc.field_on) refuse_pal();
        const uint32_t period = s_fc.field_on ? s_fc.next_period : g_psx_vblank_cycles;
        if (s_fc.cycles_since_vblank < period || held_for_sio()) return;
        fire_vblank_edge();
    }
}

void psx_set_midframe_audio_pump(PsxMidframeAudioPump fn) {
    s_fc.pump = fn;
    psx_devices_note_change();
}

uint32_t psx_spu_sample_event_cycles_to_next(void) {
    ++g_spu_sample_deadline_queries;
    if (!spu_sample_mode()) {
        ++g_spu_sample_mode_rejects;
        return kNone;
    }
    if (!s_fc.pump) {
        ++g_spu_sample_pump_null_rejects;
        return kNone;
    }
    ++g_spu_sample_enabled_queries;
    // With the raster clock on, sample boundaries are still reported when control bit 0x40 is
    // clear.
    if (!s_fc.raster_on && !(psx::machine_devices_seams.spu_ctrl_read() & 0x40u)) {
        ++g_spu_sample_ctrl_rejects;
        return kNone;
    }
    const uint32_t phase = (uint32_t)(psx_cycle_count % PSX_SPU_SAMPLE_PERIOD);
    // On a boundary the phase is 0 and the answer is a whole period, so the result lies between 1
    // and the period and never stalls the caller at 0.
    const uint32_t delta = PSX_SPU_SAMPLE_PERIOD - phase;
    g_spu_sample_last_query_phase = phase;
    g_spu_sample_last_query_delta = delta;
    return delta;
}

void psx_spu_sample_event_service(void) {
    ++g_spu_sample_service_checks;
    if (!spu_sample_mode() || !s_fc.pump) return;
    ++g_spu_sample_enabled_services;
    // Taken before the control register is read, to tell a boundary that was met from one lost
    // through that read.
    const bool boundary = psx_cycle_count % PSX_SPU_SAMPLE_PERIOD == 0;
    if (boundary) ++g_spu_sample_raw_boundaries;
    if (!(psx::machine_devices_seams.spu_ctrl_read() & 0x40u)) return;
    // Reading the SPU may have moved the clock on.
    const uint64_t phase = psx_cycle_count % PSX_SPU_SAMPLE_PERIOD;
    g_spu_sample_last_service_phase = phase;
    // The pump runs only if the clock still stands exactly on a boundary; otherwise this sample's
    // event is skipped.
    if (phase != 0) {
        if (boundary) ++g_spu_sample_deferred_mismatches;
        return;
    }
    ++g_spu_sample_service_pumps;
    s_fc.pump();
}

uint32_t interrupts_cycles_since_vblank(void) { return s_fc.cycles_since_vblank; }
uint32_t interrupts_get_cycles_since_vblank(void) { return s_fc.cycles_since_vblank; }

void interrupts_set_cycles_since_vblank(uint32_t cycles) {
    // In a comparison profile, interrupts_note_state_load must first have reported a raster
    // section, or the program ends here.
    if (comparison_profile() && !s_fc.raster_restored)
        stop(
            "[input-field-clock] refuse: comparison profile restore without BS_SEC_RASTER (raster clock would be a "
            "stub)\n");
    s_fc.cycles_since_vblank = cycles;
    psx_devices_note_change();
}

void interrupts_note_state_load(int has_raster_section) {
    s_fc.raster_restored = has_raster_section != 0;
    // The predicted rise is derived from the raster state and not stored with it, so it is worked
    // out again after a load.
    if (s_fc.raster_on) raster_ravedaute();
    psx_devices_note_change();
}

uint64_t interrupts_sio_change_cycle(void) { return s_fc.sio_change_cycle; }

void interrupts_sio_seq_resync(void) {
    s_fc.sio_seq_seen = psx::machine_devices_seams.sio_get_seq();
    s_fc.sio_change_cycle = psx_get_cycle_count();
}

void interrupts_raster_gp1(uint32_t word) {
    if (!s_fc.raster_on) return;
    const char* msg = "[input-raster-clock] unsynchronized GP1 or unsupported PAL mode\n";
    // The write takes effect at the current raster position, so the raster must first have caught
    // up with the guest clock.
    raster_require_sync(msg);
    // Only six command bits count, so 0x48 acts as 0x08.
    const uint32_t cmd = (word >> 24) & 0x3F;
    switch (cmd) {
        case 0x00:
            s_fc.rs.display_mode = 0;
            s_fc.rs.display_start = 16;
            s_fc.rs.display_end = 256;
            s_fc.rs.display_area_y = 0;
            break;
        // The start row changes which memory line is shown but not when VBlank comes, so no new
        // prediction is needed.
        case 0x05: s_fc.rs.display_area_y = (word >> 10) & 0x1FF; return;
        case 0x07:
            s_fc.rs.display_start = word & 0x3FF;
            s_fc.rs.display_end = (word >> 10) & 0x3FF;
            break;
        case 0x08:
            // This bit selects PAL, which the raster clock's NTSC line counts do not cover.
            if (word & 0x08) stop(msg);
            s_fc.rs.display_mode = word & 0xF7;
            break;
        default: return;
    }
    // A new range or mode can bring the next rise closer, so the deadline is predicted again
    // before the devices are told to look at it.
    raster_ravedaute();
    g_psx_cycle_fast_limit = 0;
    psx_devices_note_change();
    psx_devices_mmio_sync();
}

int interrupts_raster_gpu_status(uint32_t* out) {
    if (!s_fc.gpustat_on) return 0;
    raster_require_sync("[input-raster-status] unsynchronized GPUSTAT read\n");
    if (out) *out = ((s_fc.rs.vram_line << 31) | (s_fc.rs.field << 13)) ^ 0x2000u;
    return 1;
}

int interrupts_raster_comparison_active(void) { return s_fc.raster_on; }
void interrupts_note_vblank_edge(void) { s_fc.checks_since_vblank = 0; }

int interrupts_field_comparison_active(void) { return s_fc.field_on; }

void interrupts_observer_field_state(uint32_t out[3]) {
    if (!out) return;
    out[0] = s_fc.cycles_since_vblank;
    out[1] = frame_length();
    // The third word is the field number of the active comparison clock, or kNone under the fixed
    // period.
    out[2] = s_fc.raster_on ? s_fc.rs.field : (s_fc.field_on ? s_fc.profile_field : kNone);
}

void interrupts_raster_state_get(PsxRasterState* out) {
    if (out) *out = s_fc.rs;
}

size_t interrupts_raster_wire_bytes(void) { return PSX_RASTER_WIRE_BYTES; }

void interrupts_raster_wire_write(uint8_t* buf) {
    if (buf) raster_to_wire(s_fc.rs, buf);
}

int interrupts_raster_wire_read(const uint8_t* buf, size_t size) {
    if (!buf || size != PSX_RASTER_WIRE_BYTES) return 0;
    const PsxRasterState r = raster_from_wire(buf);
    if (!raster_state_valid(r)) return 0; // checked before it lands, so a refusal leaves the clock intact
    // Only the raster state is replaced; the prediction is renewed by interrupts_note_state_load.
    s_fc.rs = r;
    return 1;
}

size_t interrupts_source_snapshot_bytes(void) { return s_fc.raster_on ? PSX_RASTER_SNAPSHOT_BYTES : 0; }

void interrupts_source_snapshot_write(uint8_t* buf) {
    if (!buf || !s_fc.raster_on) return;
    psx::le::put32(buf, PSX_RASTER_SNAPSHOT_MAGIC);
    psx::le::put32(buf + 4, s_fc.gpustat_on ? 3u : 1u);
    psx::le::put32(buf + 8, (uint32_t)s_fc.undelivered);
    raster_to_wire(s_fc.rs, buf + 12);
}

int interrupts_source_snapshot_read(const uint8_t* buf, size_t size, int apply) {
    // With the raster clock off the snapshot is empty, so only a size of 0 matches.
    if (!s_fc.raster_on) return size == 0;
    if (!buf || size != PSX_RASTER_SNAPSHOT_BYTES) return 0;
    if (psx::le::get32(buf) != PSX_RASTER_SNAPSHOT_MAGIC) return 0;
    // The stored flags must match the running setup: 3 with the status model on, 1 with it off (1
    // + 2 = 3).
    if (psx::le::get32(buf + 4) + (s_fc.gpustat_on ? 0u : 2u) != 3u) return 0;
    const uint32_t undelivered = psx::le::get32(buf + 8);
    if (undelivered > 1) return 0;
    const PsxRasterState r = raster_from_wire(buf + 12);
    if (!raster_state_valid(r)) return 0;
    // All checks come before this point, so a call without apply only tests the snapshot and a
    // refused one changes nothing.
    if (apply) {
        s_fc.rs = r;
        s_fc.undelivered = (int32_t)undelivered;
        raster_ravedaute();
        // The deadline may now be nearer than the one already planned, so the planned service
        // cycle is dropped.
        psx_next_service_cycle = 0;
    }
    return 1;
}

int interrupts_raster_perturb(const char* name) {
    if (!name) return 0;
    // A step of one in the fraction or the cycle breaks the relation that raster_state_valid
    // tests, so such a state is refused when read back. The rise count is not tested there, so
    // that change passes.
    if (!std::strcmp(name, "raster_fraction")) {
        s_fc.rs.fraction += 1;
        fprintf(stderr, "[tas-stateio] negative control: raster.fraction -> %u\n", s_fc.rs.fraction);
    } else if (!std::strcmp(name, "raster_cycle")) {
        s_fc.rs.cycle += 1;
        fprintf(stderr, "[tas-stateio] negative control: raster.cycle -> %llu\n", (unsigned long long)s_fc.rs.cycle);
    } else if (!std::strcmp(name, "raster_rises")) {
        s_fc.rs.rises += 1;
        fprintf(stderr, "[tas-stateio] negative control: raster.rises -> %u\n", s_fc.rs.rises);
    } else {
        return 0;
    }
    return 1;
}

} // extern "C"

namespace {
// The step length is ignored because the service works from the absolute cycle count.
void spu_sample_events_advance(uint32_t) { psx_spu_sample_event_service(); }

// The edge's distance as the device service takes it. A due edge held for a card exchange
// fires no sooner than the hold's end by time, unless the port changes first: at one of
// its own events, which bound the service's steps anyway, or at a register write or a tick
// of the port outside the service, after which the port asks for a service. Stepping the
// hold cycle by cycle would cost a whole service per cycle and change nothing.
uint32_t cycles_to_edge_or_release() {
    const uint32_t d = interrupts_cycles_to_vblank();
    if (d != 0 || s_fc.test_logging || psx::switches::kHeldVblankEachCycle.get()) return d;
    // A change the edges' service has not seen yet moves the hold: it is seen at once.
    if (psx::machine_devices_seams.sio_get_seq() != s_fc.sio_seq_seen || !held_for_sio()) return 0;
    // Held means now lies before the release, so the distance is at least 1.
    const uint64_t left = s_fc.sio_change_cycle + 10ull * frame_length() - psx_cycle_count;
    // Capped one below kNone, so a very long hold is not taken for "no event".
    return left < kNone ? (uint32_t)left : kNone - 1;
}

[[maybe_unused]] const bool s_units_attached = [] {
    // The distance function is the one that knows about the hold; the plain one would return 0 for
    // as long as a held edge waits.
    psx::clock_attach(psx::ClockSlot::FrameClocks,
                      {interrupts_advance_cycles, cycles_to_edge_or_release, interrupts_service_scheduled_events});
    psx::clock_attach(psx::ClockSlot::SpuSampleEvents,
                      {spu_sample_events_advance, psx_spu_sample_event_cycles_to_next, nullptr});
    return true;
}();
} // namespace

extern "C" uint32_t interrupts_cycles_to_vblank_release(void) { return cycles_to_edge_or_release(); }

namespace psx {

void frame_clock_timing_write(uint8_t* buf) {
    // The reader below uses the same 32-byte layout. The raster state and the cycles since VBlank
    // are not part of it and travel separately.
    psx::le::put32(buf, s_fc.field_fraction);
    psx::le::put32(buf + 4, s_fc.half_line_carry);
    psx::le::put32(buf + 8, s_fc.profile_field);
    psx::le::put32(buf + 12, s_fc.next_period);
    psx::le::put32(buf + 16, (uint32_t)s_fc.undelivered);
    psx::le::put32(buf + 20, s_fc.sio_seq_seen);
    psx::le::put64(buf + 24, s_fc.sio_change_cycle);
}

void frame_clock_timing_read(const uint8_t* buf) {
    s_fc.field_fraction = psx::le::get32(buf);
    s_fc.half_line_carry = psx::le::get32(buf + 4);
    s_fc.profile_field = psx::le::get32(buf + 8);
    s_fc.next_period = psx::le::get32(buf + 12);
    s_fc.undelivered = (int32_t)psx::le::get32(buf + 16);
    s_fc.sio_seq_seen = psx::le::get32(buf + 20);
    s_fc.sio_change_cycle = psx::le::get64(buf + 24);
}

// interrupts_note_vblank_edge sets this count back to zero at each edge.
void frame_clock_count_check() { ++s_fc.checks_since_vblank; }
uint32_t frame_clock_checks_since_vblank() { return s_fc.checks_since_vblank; }

} // namespace psx
