/*
 * Arming takes a baseline sample and starts a countdown; each later report takes a new sample,
 * prints the growth since the previous one and makes the new sample the next baseline. Frames in
 * which the GP0 count does not grow form a stall, whose PCs are tallied until drawing resumes or
 * the countdown ends. The last report prints the totals and switches the device-advance
 * diagnostics off. The running state sits in s_probe, while sampling and switching go through the
 * s_n table.
 */
#include "frontend/frame/post_load_probe.h"

#include <cstdio>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "frontend/frontend_switches.h"
#include "platform/platform.h"
#include "gpu/gpu_diagnostics.h"
#include "gpu/display_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/vsync_query_hle.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "render_gl/present/gl_presenter.h"

namespace psx::frontend {

namespace {

// Reports 1 to 32 each print a line, then 45, 60, 75 and so on up to 300. Stalled frames and the
// last one print regardless.
constexpr int kEveryLineUpTo = 32;
constexpr int kThenEvery = 15;
constexpr int kPcTableSize = 8;

// A small fixed table of distinct PCs in the order first seen, each with its hit count.
struct PcTally {
    uint32_t pc[kPcTableSize] = {};
    uint32_t hits[kPcTableSize] = {};
    int count = 0;

    void add(uint32_t value) {
        for (int i = 0; i < count; ++i)
            if (pc[i] == value) {
                // The count stops at its maximum instead of wrapping to 0.
                if (hits[i] != 0xFFFFFFFFu) ++hits[i];
                return;
            }
        // Tested after the search, so PCs already in a full table still gain hits.
        if (count == kPcTableSize) return; // a ninth distinct PC is dropped
        pc[count] = value;
        hits[count] = 1;
        ++count;
    }
};

// A countdown of 0 means no probe is running. n numbers the reports since arming, and stall_count
// is the length of the current stall in VBlanks.
struct ProbeState {
    int countdown = 0;
    int n = 0;
    ProbeSample previous;
    uint64_t swap_total = 0, skip_total = 0, dirty_total = 0, gp0_total = 0;
    bool stalled = false;
    int stall_count = 0;
    PcTally stall_pcs, live_pcs;
};

ProbeState s_probe;

// Reads 0 when the CPU state has no read_word callback.
uint32_t guest_word(const CPUState* cpu, uint32_t address) { return cpu->read_word ? cpu->read_word(address) : 0; }

// The thread control block, call-unit and dispatch depths, the VBlank delivery count,
// device advances, the OpenGL dirty rectangle and the CD-ROM drive's state are not kept
// by this build and read 0.
void real_sample(ProbeSample* out) {
    *out = ProbeSample{};
    out->gp0 = gpu_get_gp0_count();
    out->vb_raised = g_vblank_raise_count;
    out->vb_acked = g_vblank_ack_count;
    out->dirty_blocks = g_dirty_ram_blocks_run;
    out->dirty_insns = g_dirty_ram_insns_run;
    out->dirty_pumps = g_dirty_pump_count;
    out->stores = g_guest_store_count;
    out->idle_n = g_idle_skip_count;
    out->idle_cycles = g_idle_skip_cycles;
    // The index order here is the order of the labels in the report's chk(...) group; the ci array
    // below pairs with ci(...) the same way. Reordering one side would mislabel the numbers.
    psx_interrupt_check_path_diag(&out->chk[0], &out->chk[1], &out->chk[2], &out->chk[3], &out->chk[4], &out->chk[5]);
    overlay_loader_get_ci_skip_diag(&out->ci[0], &out->ci[1], &out->ci[2], &out->ci[3], &out->ci[4], &out->ci[5]);
    psx_vsync_query_hle_horizon_totals(&out->hz_n, &out->hz_cycles);
    out->cycles = psx_get_cycle_count();
    const uint64_t frequency = platform::perf_frequency();
    // The counter becomes a double before the multiplication, so large counts cannot overflow 64
    // bits. At 10 MHz, 20000000 ticks give 2000 ms. A frequency of 0 gives 0 instead of a division
    // by zero.
    out->host_ms =
        frequency ? static_cast<double>(platform::perf_counter()) * 1000.0 / static_cast<double>(frequency) : 0;
    // Without a CPU pointer the registers and both gp words stay at the 0 set on entry.
    if (const CPUState* cpu = debug_cpu_ptr) {
        out->live_pc = cpu->pc;
        out->ra = cpu->gpr[31];
        out->sr = cpu->cop0[PSX_COP0_SR];
        out->cause = cpu->cop0[PSX_COP0_CAUSE];
        // Register 28 is the MIPS global pointer and 31 above is the return address. The two words
        // are read at fixed offsets from gp, so their meaning depends on the running game.
        const uint32_t gp = cpu->gpr[28];
        out->gp_9f8 = static_cast<int32_t>(guest_word(cpu, gp + 0x9F8));
        out->gp_a48 = static_cast<int32_t>(guest_word(cpu, gp + 0xA48));
    }
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    out->fb_w = info.width;
    out->fb_h = info.height;
    out->fb_x = info.vram_x;
    out->fb_y = info.vram_y;
    out->disabled = info.disabled ? 1 : 0;
    out->depth24 = info.depth24 ? 1 : 0;
    out->istat = i_stat;
    out->imask = i_mask;
    // These locals only receive outputs that the probe drops; in_exception and cooldown are the
    // values it keeps.
    uint64_t total_checks = 0, entered = 0, refusals = 0;
    uint32_t since_vblank = 0;
    psx_get_freeze_diag(&total_checks, &since_vblank, &out->in_exception, &out->cooldown, &entered, &refusals);
}

// Sets all four outputs to 0, so with the real table the report shows swap, skip, dirty_marks and
// force as 0.
void no_gl_probe(uint64_t* swaps, uint64_t* skips, uint64_t* dirty, int* forced) {
    *swaps = *skips = *dirty = 0;
    *forced = 0;
}
void nothing() {}
void no_diag(bool) {}

void gl_probe_restart() { gl_renderer_present_probe_reset(); }

// Filled by position in the order of ProbeNeighbours.
const ProbeNeighbours kRealNeighbours{real_sample, no_gl_probe, gl_probe_restart, no_diag, nothing};
ProbeNeighbours s_n = kRealNeighbours;

using ull = unsigned long long;

void print_table(const char* name, const char* when, const PcTally& t) {
    if (t.count == 0) return;
    std::string line = std::string("post_load_probe ") + name + " (" + when + "):";
    char entry[40];
    for (int i = 0; i < t.count; ++i) {
        // The two escaped bytes are the UTF-8 multiplication sign, giving entries such as
        // 0x80012340×5. The longest entry takes 24 bytes with its terminator, so it fits the
        // buffer.
        std::snprintf(entry, sizeof entry, " 0x%08X\xC3\x97%u", t.pc[i], t.hits[i]);
        line += entry;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void print_tables(const char* when) {
    print_table("stall_pcs", when, s_probe.stall_pcs);
    print_table("live_pcs", when, s_probe.live_pcs);
}

} // namespace

// The state is cleared first because the baseline is stored inside it. Sampling here makes the
// first report show growth since arming, not totals since start-up. Arming during a running probe
// starts it over.
void post_load_probe_arm() {
    s_probe = ProbeState{};
    s_n.sample(&s_probe.previous);
    s_n.gl_probe_reset();
    s_n.device_advance_diag(true);
    s_probe.countdown = kPostLoadProbeVblanks;
}

void post_load_probe_on_state_loaded() {
    if (!psx::switches::kPostLoadProbeArm.get()) return;
    post_load_probe_arm();
    std::fprintf(stderr,
                 "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
}

int post_load_probe_countdown() { return s_probe.countdown; }

void post_load_probe_report(bool load_turbo, bool reached_present) {
    // Makes the call cheap and silent when no probe is armed, since PostLoadProbeScope calls it at
    // the end of every scope.
    if (s_probe.countdown <= 0) return;
    --s_probe.countdown;
    const int n = ++s_probe.n;

    ProbeSample now;
    s_n.sample(&now);
    // A reference, not a copy: the differences below must be computed before previous is
    // overwritten near the end.
    const ProbeSample& was = s_probe.previous;
    uint64_t swaps = 0, skips = 0, dirty_marks = 0;
    int forced = 0;
    // Taken on every report, printed or not, so the totals of the DONE line also cover frames
    // without a line.
    s_n.gl_probe_take(&swaps, &skips, &dirty_marks, &forced);
    s_probe.swap_total += swaps;
    s_probe.skip_total += skips;
    s_probe.dirty_total += dirty_marks;
    const uint64_t gp0 = now.gp0 - was.gp0;
    s_probe.gp0_total += gp0;

    // A stalled frame is one in which the GP0 count did not move since the previous probe.
    const bool stalled_now = gp0 == 0;
    if (stalled_now) {
        ++s_probe.stall_count;
        s_probe.stalled = true;
        // Prefers the interrupt PC and falls back to the resume PC when it is 0. With func added
        // next, a stalled frame makes two entries here but one in live_pcs.
        s_probe.stall_pcs.add(now.irq_pc ? now.irq_pc : now.resume_pc);
        s_probe.stall_pcs.add(now.func);
        s_probe.live_pcs.add(now.live_pc);
    } else if (s_probe.stalled) {
        // Reached on the first frame that draws again. If reports 10 to 14 are stalled, report 15
        // prints STALL_END at #15 after 5 vblanks; the PCs on that line are from report 15, those
        // in the tables from the stall.
        std::fprintf(stderr,
                     "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                     "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                     n, s_probe.stall_count, now.irq_pc, now.resume_pc, now.func, now.live_pc, now.ra, now.unit_depth,
                     now.dispatch_depth);
        // Has to come before the tallies are cleared for the next stall.
        print_tables("end");
        s_probe.stalled = false;
        s_probe.stall_count = 0;
        s_probe.stall_pcs = PcTally{};
        s_probe.live_pcs = PcTally{};
    }

    const bool last = s_probe.countdown == 0;
    if (n <= kEveryLineUpTo || n % kThenEvery == 0 || stalled_now || last) {
        // Arguments pair with the format by position, so a new field must go into both at the same
        // place. The casts to ull match %llu on platforms where uint64_t is a different type.
        // Counters print as growth, current values and adv_max as sampled. iec is bit 0 of sr and
        // im2 is bit 10, so sr=0x00000401 shows both as 1.
        std::fprintf(
            stderr,
            "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
            "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
            "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d "
            "xa=%d wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X "
            "gp9f8=%d gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d "
            "cause=0x%08X cyc=%llu host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) "
            "ci(unit=%llu supp=%llu none=%llu sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u svc=%llu) "
            "idle_skip(n=%llu cyc=%llu) hz(n=%llu cyc=%llu)\n",
            n, now.live_pc, now.ra, now.irq_pc, now.resume_pc, now.func, now.store_pc, now.idle_pc, now.unit_depth,
            now.dispatch_depth, load_turbo ? 1 : 0, reached_present ? 1 : 0, static_cast<ull>(swaps),
            static_cast<ull>(skips), static_cast<ull>(dirty_marks), forced, now.rect_dirty, now.fb_w, now.fb_h,
            now.fb_x, now.fb_y, now.disabled, now.depth24, static_cast<ull>(gp0), now.cd_pending,
            static_cast<unsigned>(now.cd_command), now.cd_delay, now.cd_read, now.cd_read_delay, now.cd_xa, now.cd_wait,
            now.cd_boost, now.in_exception, static_cast<int>(now.cooldown), now.istat, now.imask,
            static_cast<ull>(now.vb_raised - was.vb_raised), static_cast<ull>(now.vb_delivered - was.vb_delivered),
            static_cast<ull>(now.vb_acked - was.vb_acked), now.tcb, now.gp_9f8, now.gp_a48,
            static_cast<ull>(now.dirty_blocks - was.dirty_blocks), static_cast<ull>(now.dirty_insns - was.dirty_insns),
            static_cast<ull>(now.dirty_pumps - was.dirty_pumps), static_cast<ull>(now.stores - was.stores), now.sr,
            static_cast<int>(now.sr & 1u), static_cast<int>((now.sr >> 10) & 1u), now.cause,
            static_cast<ull>(now.cycles - was.cycles), now.host_ms - was.host_ms,
            static_cast<ull>(now.chk[0] - was.chk[0]), static_cast<ull>(now.chk[1] - was.chk[1]),
            static_cast<ull>(now.chk[2] - was.chk[2]), static_cast<ull>(now.chk[3] - was.chk[3]),
            static_cast<ull>(now.chk[4] - was.chk[4]), static_cast<ull>(now.chk[5] - was.chk[5]),
            static_cast<ull>(now.ci[0] - was.ci[0]), static_cast<ull>(now.ci[1] - was.ci[1]),
            static_cast<ull>(now.ci[2] - was.ci[2]), static_cast<ull>(now.ci[3] - was.ci[3]),
            static_cast<ull>(now.ci[4] - was.ci[4]), static_cast<ull>(now.ci[5] - was.ci[5]),
            static_cast<ull>(now.adv_n - was.adv_n), static_cast<ull>(now.adv_sum - was.adv_sum), now.adv_max,
            static_cast<ull>(now.adv_svc - was.adv_svc), static_cast<ull>(now.idle_n - was.idle_n),
            static_cast<ull>(now.idle_cycles - was.idle_cycles), static_cast<ull>(now.hz_n - was.hz_n),
            static_cast<ull>(now.hz_cycles - was.hz_cycles));
    }
    // Restarts the maximum after each report, so max describes one frame, which is why it is
    // printed without a subtraction.
    s_n.device_advance_max_reset();
    // Updated even when no line was printed, so line #45 shows the growth of one VBlank and not of
    // the fifteen before it.
    s_probe.previous = now;

    if (!last) return;
    // A stall that lasts to the end never reaches STALL_END, so its tables are printed here.
    if (s_probe.stalled) print_tables("done-still-stalled");
    // Undoes the switch made when arming, so the diagnostics run only as long as the probe.
    s_n.device_advance_diag(false);
    std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n", n,
                 static_cast<ull>(s_probe.swap_total), static_cast<ull>(s_probe.skip_total),
                 static_cast<ull>(s_probe.dirty_total), static_cast<ull>(s_probe.gp0_total));
}

ProbeNeighbours& probe_neighbours() { return s_n; }

// Drops a running probe without a DONE line, as the countdown returns to 0.
void post_load_probe_reset() {
    s_probe = ProbeState{};
    s_n = kRealNeighbours;
}

} // namespace psx::frontend
