// The determinism self-check. A window: at a usable PC the machine is captured raw, span
// frames are recorded (the pads and 17 digests per frame), then the capture is loaded
// again and again and the window re-simulated with the recorded pads: priming passes
// first, then replays 1 to 3. Replay 1 against the recording shows what a restore loses
// (drift), replay 1 against 2 a cold re-simulation, 2 against 3 a warm one; only the warm
// one fails a window. Differences are reported, never corrected, and every failure only
// ends the window: the next one starts an interval later.
#include "savestate/selfcheck/selfcheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "devices/spu/spu.h"
#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"
#include "machine/seams/netplay.h"
#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/savestate_setup.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/seams/frontend.h"
#include "savestate/selfcheck/selfcheck_switches.h"
#include "savestate/selfcheck/state_digests.h"

namespace psx::savestate {

namespace {

// The order matters, because the psx_selfcheck_* queries test ranges of phases. A full window goes
// kWaiting, kSnapWanted, kRecording, then kLoadWanted and kResim in turn for each pass, and back
// to kWaiting. An aborted window drops straight to kWaiting from wherever it stood.
enum Phase : int { kOff = 0, kWaiting = 1, kSnapWanted = 2, kRecording = 3, kLoadWanted = 4, kResim = 5 };

constexpr uint32_t kFirstWindow = 900;
constexpr uint32_t kDeadlineFrames = 10;
// Size of the row arrays in SelfCheck. Rows are indexed up to set.span - 1 with no further check
// here, so the span setting has to stay within this.
constexpr uint32_t kMaxSpan = 120;
constexpr int kPorts = 8;
// One per digest slot below, kCpu (0) to kSioMeta (16). A new slot needs this raised with it, as
// rows and reference digests are arrays of this length.
constexpr int kDigests = 17;
// Pad words are active low: a clear bit is a pressed button. The masher collects presses as set
// bits and inverts them at the end, so 0x4000 with Start (0x0008) becomes 0xBFF7.
constexpr uint16_t kNoButtons = 0xFFFF;
constexpr uint16_t kStartBit = 0x0008;
constexpr uint16_t kMashBits[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                    0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};

// Digest slots of a row.
enum : int {
    kCpu,
    kClk,
    kTim,
    kRam,
    kDirty,
    kMod,
    kTotal,
    kAv,
    kAux,
    kCd,
    kSpad,
    kDma,
    kSioR,
    kSioP,
    kSioM,
    kSioT,
    kSioMeta
};
struct Compared {
    int slot;
    const char* name;
};
// The mod part, the core total and the serial port's metadata are not compared.
constexpr Compared kCompared[] = {{kCpu, "cpu"},   {kClk, "clk"},   {kTim, "tim"},   {kRam, "ram"}, {kDirty, "dirty"},
                                  {kAv, "av"},     {kAux, "aux"},   {kCd, "cd"},     {kSpad, "spad"}, {kDma, "dma"},
                                  {kSioR, "sioR"}, {kSioP, "sioP"}, {kSioM, "sioM"}, {kSioT, "sioT"}};

// One port's sample. valid is 1 only for a port that was sampled during the frame; apply_rows
// leaves the other ports untouched.
struct Pad {
    uint16_t buttons;
    uint8_t lx, ly, rx, ry, type, valid;
};

// One frame of the window: the pads that went in during it and the digests taken at its end.
// Replay rows carry digests only, since the pads come from the recording.
struct Row {
    Pad pads[kPorts];
    uint32_t d[kDigests];
};

// Replay-bank row extras: where the machine stood at that row.
struct RowCpu {
    uint32_t gpr[32];
    uint64_t cycles;
    uint32_t csv;
    uint32_t pc;
};

// The whole state of the self-check, held in the single instance s. It owns snap through a raw
// pointer, so free_snap has to run before the struct is overwritten, as selfcheck_reset does.
struct SelfCheck {
    SelfCheckSettings set;
    int phase = kOff;
    // frame counts finished frames and keeps rising through replays, unlike s_frame_count, which
    // each load sets back. deadline has a meaning only in kSnapWanted and kLoadWanted.
    uint32_t frame = 0, next_window = 0, deadline = 0, window = 0;
    CPUState* cpu = nullptr;
    uint32_t bios_checksum = 0, entry_token = 0;

    // Block from boot_state_save_buffer_raw, released with std::free. It lives from take_snapshot
    // to the end of the window because every pass loads it again.
    uint8_t* snap = nullptr;
    size_t snap_size = 0;
    uint32_t snap_frame = 0, snap_csv = 0;
    uint64_t snap_host_frame = 0;

    // While load_at_present is set, the wanted load belongs to psx_selfcheck_flush_load and the
    // poll leaves it alone.
    bool load_at_present = false, priming = false;
    uint32_t prime_left = 0;
    // 0 until the first counted load, then 1 to 3; do_load raises it. Priming passes leave it at
    // 0.
    int replay = 0;
    uint32_t row = 0;
    Pad input[kPorts];

    // rec is the recording. r1 holds the replay to compare against: replay 1 at first, then row by
    // row replay 2, which overwrites it.
    Row rec[kMaxSpan], r1[kMaxSpan];
    RowCpu r1_cpu[kMaxSpan];

    // The machine as it stood right after replay 1's load. The loads of replays 2 and 3 are
    // compared with it, which tells a restore that differs from a re-simulation that drifts later.
    bool ref_valid = false;
    uint32_t ref_d[kDigests];
    uint32_t ref_gpr[32];
    uint32_t ref_pc = 0;
    uint64_t ref_cycles = 0, ref_host_frame = 0;

    // Each pair is the number of differing rows and the index of the first one. The index means
    // something only when its count is not 0.
    uint32_t cold = 0, cold_first = 0, warm = 0, warm_first = 0, drift = 0, drift_first = 0;
    char drift_parts[128] = "";
    uint32_t passes = 0, failures = 0, mash_edges = 0;

    uint16_t mash_buttons = kNoButtons;
    uint32_t mash_state = 0, mash_hold = 0, mash_last_frame = 0;
    bool mash_decided = false;
};

SelfCheck s;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fflush(stderr);
}

// Centres the sticks, releases the buttons and clears valid, so a port not sampled in the coming
// frame is recorded as absent and does not repeat an old sample.
void clear_input() {
    for (Pad& p : s.input) p = Pad{kNoButtons, 0x80, 0x80, 0x80, 0x80, 0, 0};
}

// The interrupt check runs the safe-point polls on every check while this is set, not only
// now and then: the snapshot should come within the frame it is wanted in.
void want_polls(bool on) { g_psx_savestate_pending = on ? 1 : savestate_pending(); }

void free_snap() {
    std::free(s.snap);
    s.snap = nullptr;
    s.snap_size = 0;
}

// The common way out of a failed window from any phase. It can be called with or without a
// snapshot held, and the next window is counted from the current frame, not from the start of this
// one.
void abort_window(const char* reason) {
    say("vavadadiz: selfcheck win#%u aborted (%s)\n", s.window, reason);
    // Has to look at the phase before it is overwritten. Only kSnapWanted still holds the extra
    // polls; take_snapshot gives them back once recording starts.
    if (s.phase == kSnapWanted) want_polls(false);
    free_snap();
    overlay_loader_set_load_freeze(0);
    s.load_at_present = false;
    s.priming = false;
    s.phase = kWaiting;
    s.next_window = s.frame + s.set.interval;
}

// Fills one row's digests, working on a copy of the CPU state. Without a CPU the seven core slots
// stay 0 and so compare equal, while the device digests are still taken.
void capture_digests(uint32_t d[kDigests]) {
    CoreDigestParts core{};
    if (s.cpu) {
        const CPUState copy = *s.cpu;
        netplay_core_digest_parts(&copy, &core);
    }
    d[kCpu] = core.cpu;
    d[kClk] = core.clock;
    d[kTim] = core.timers;
    d[kRam] = core.ram;
    d[kDirty] = core.dirty;
    d[kMod] = core.mod;
    d[kTotal] = core.total;
    d[kAv] = netplay_av_digest();
    d[kAux] = netplay_aux_digest();
    d[kCd] = netplay_cdrom_digest();
    d[kSpad] = netplay_spad_digest();
    d[kDma] = netplay_dma_digest();
    SioDigestParts sio{};
    netplay_sio_digest_parts(&sio);
    d[kSioR] = sio.regs;
    d[kSioP] = sio.pads;
    d[kSioM] = sio.cards;
    d[kSioT] = sio.pacing;
    d[kSioMeta] = sio.meta;
}

// The names of the differing compared parts, comma-separated; their number.
int diff_parts(const uint32_t* a, const uint32_t* b, char text[128]) {
    text[0] = '\0';
    int n = 0;
    size_t used = 0;
    for (const Compared& c : kCompared) {
        if (a[c.slot] == b[c.slot]) continue;
        const int w = std::snprintf(text + used, 128 - used, "%s%s", n ? "," : "", c.name);
        // snprintf returns the length it wanted, not what fitted, so the sum is capped at 127 to
        // keep 128 - used from wrapping. The 14 names with their commas need 60 characters, so the
        // present list is not cut.
        if (w > 0) used = std::min<size_t>(127, used + size_t(w));
        ++n;
    }
    return n;
}

// Lists differing registers as reference/current, such as r4=00000001/00000002. It stops after 12
// and marks a 13th with " ...", so n is the number listed, not the number that differ. A null cpu
// prints "(none)".
void dump_gpr_diff(const uint32_t ref[32], const CPUState* cpu, const char* label) {
    std::string list;
    int listed = 0;
    bool more = false;
    for (int r = 0; r < 32 && cpu; ++r) {
        if (ref[r] == cpu->gpr[r]) continue;
        if (listed == 12) {
            more = true;
            break;
        }
        char one[40];
        std::snprintf(one, sizeof one, "%sr%d=%08x/%08x", listed ? " " : "", r, ref[r], cpu->gpr[r]);
        list += one;
        ++listed;
    }
    say("vavadadiz: selfcheck %s gpr_diff n=%d %s%s\n", label, listed, listed ? list.c_str() : "(none)",
        more ? " ..." : "");
}

void apply_rows(const Row& row) {
    for (int port = 0; port < kPorts; ++port) {
        const Pad& p = row.pads[port];
        if (!p.valid) continue;
        // Only types 0 to 3 are passed on as they are; a recorded type of 4 or more goes in as 0,
        // digital.
        psx::savestate_frontend_seams.psx_frontend_apply_recorded_pad(port, p.buttons, p.lx, p.ly, p.rx, p.ry,
                                                                      p.type >= 4 ? 0 : p.type);
    }
}

// Only asks for the load. It runs later from psx_selfcheck_flush_load, and finish_frame aborts the
// window if that has not happened by the deadline.
void want_load() {
    s.phase = kLoadWanted;
    s.load_at_present = true;
    s.deadline = s.frame + kDeadlineFrames;
}

// Counts the window as passed or failed by s.warm alone; drift and cold differences are printed
// but do not fail it. It also ends the load freeze, while the snapshot and the phase are left to
// resim_frame.
void report() {
    char drift[200];
    if (s.drift)
        std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s.drift, s.set.span,
                      s.drift_first, s.drift_parts);
    else
        std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s.set.span);
    char mash[40] = "";
    if (s.set.mash) std::snprintf(mash, sizeof mash, " mash_edges=%u", s.mash_edges);
    if (s.warm) {
        ++s.failures;
        say("vavadadiz: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; cold(#1vs#2) "
            "mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)%s\n",
            s.window, s.warm, s.set.span, s.warm_first, s.cold, s.set.span, s.cold_first, drift, s.passes, s.failures,
            mash);
    } else {
        ++s.passes;
        // The warm figure here is rows that matched, so a span of 60 prints 60/60, whereas the
        // cold and drift figures count rows that differ: 0/60 is the good result there.
        say("vavadadiz: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s (pass=%u "
            "fail=%u)%s\n",
            s.window, s.set.span, s.set.span, s.cold, s.set.span, drift, s.passes, s.failures, mash);
    }
    overlay_loader_set_load_freeze(0);
}

// One re-simulated frame: the recorded pads go in, the digests are compared.
void resim_frame() {
    // A save or load asked for by the player would break into the replay, so the window gives way.
    if (savestate_pending()) {
        abort_window("user savestate during replay");
        return;
    }
    const uint32_t idx = s.row;
    // The pads go in before the digests are taken, matching the recording, where a row's digests
    // were also captured after that frame's pad samples.
    apply_rows(s.rec[idx]);
    Row now{};
    capture_digests(now.d);
    const CPUState* cpu = s.cpu;
    const uint32_t pc_now = cpu ? cpu->pc : 0;
    char parts[128];

    // A priming pass runs the full span but its digests are dropped. With prime = 2, the first
    // pass ends with 1 left and asks for another load; the second finds prime_left at 1, ends
    // priming, and the load it asks for starts replay 1.
    if (s.priming) {
        if (++s.row < s.set.span) return;
        if (s.prime_left > 1) {
            --s.prime_left;
            say("vavadadiz: selfcheck win#%u ambient-prime pass done (%u left)\n", s.window, s.prime_left);
        } else {
            say("vavadadiz: selfcheck win#%u ambient-prime done \u2014 starting counted resims\n", s.window);
            s.priming = false;
            s.replay = 0;
        }
        want_load();
        return;
    }

    // Replay 1 is measured against the recording, which ran on from the snapshot without a load.
    // It is also stored with its CPU state as the reference for replay 2.
    if (s.replay == 1) {
        s.r1[idx] = now;
        RowCpu& rc = s.r1_cpu[idx];
        if (cpu) std::memcpy(rc.gpr, cpu->gpr, sizeof rc.gpr);
        rc.cycles = psx_cycle_count;
        rc.csv = interrupts_get_cycles_since_vblank();
        rc.pc = pc_now;
        if (diff_parts(s.rec[idx].d, now.d, parts)) {
            if (s.drift++ == 0) {
                s.drift_first = idx;
                std::snprintf(s.drift_parts, sizeof s.drift_parts, "%s", parts);
            }
        }
    } else if (s.replay == 2) {
        // Replay 2 is compared with replay 1. Only the first differing row prints its registers
        // and interrupt context, since later rows mostly carry on the same difference.
        if (diff_parts(s.r1[idx].d, now.d, parts)) {
            if (s.cold++ == 0) {
                s.cold_first = idx;
                say("vavadadiz: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s.window, idx, parts,
                    s.r1_cpu[idx].pc, pc_now);
                char label[64];
                std::snprintf(label, sizeof label, "win#%u cold idx=%u", s.window, idx);
                dump_gpr_diff(s.r1_cpu[idx].gpr, cpu, label);
                interrupts_log_last_vblank_irqctx(label);
            }
        }
        // Replaces replay 1's row with replay 2's, so that replay 3 is compared with replay 2.
        // This has to follow the comparison above, which still needs the old row.
        s.r1[idx] = now;
        RowCpu& rc = s.r1_cpu[idx];
        if (cpu) std::memcpy(rc.gpr, cpu->gpr, sizeof rc.gpr);
        rc.cycles = psx_cycle_count;
        rc.csv = interrupts_get_cycles_since_vblank();
        rc.pc = pc_now;
    } else if (s.replay == 3) {
        // Unlike the cold comparison, each differing row gets its own line here; the register dump
        // still comes only once. In the pairs, replay 2 stands first and replay 3 second, and
        // d_cyc is negative when replay 3 has run fewer cycles.
        if (diff_parts(s.r1[idx].d, now.d, parts)) {
            const Row& a = s.r1[idx];
            const RowCpu& ac = s.r1_cpu[idx];
            const uint64_t cyc = psx_cycle_count;
            const uint32_t csv = interrupts_get_cycles_since_vblank();
            say("vavadadiz: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
                "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u "
                "host_f=%llu raw_pc=%08x/%08x\n",
                s.window, idx, parts, a.d[kTotal], now.d[kTotal], a.d[kRam], now.d[kRam], a.d[kCpu], now.d[kCpu],
                a.d[kClk], now.d[kClk], a.d[kAv], now.d[kAv], a.d[kCd], now.d[kCd], a.d[kSioT], now.d[kSioT],
                (unsigned long long)ac.cycles, (unsigned long long)cyc, (long long)(cyc - ac.cycles), ac.csv, csv,
                (unsigned long long)s_frame_count, ac.pc, pc_now);
            if (s.warm++ == 0) {
                s.warm_first = idx;
                char label[64];
                std::snprintf(label, sizeof label, "win#%u idx=%u", s.window, idx);
                dump_gpr_diff(ac.gpr, cpu, label);
                interrupts_log_last_vblank_irqctx(label);
            }
        }
    }

    if (++s.row < s.set.span) return;
    // Flips the lowest bit of the stored RAM digest in the middle row, row 30 for a span of 60.
    // Replays that otherwise agree then show one cold mismatch there, with parts=ram. Replay 2
    // overwrites the row afterwards, so the warm comparison does not see the flip.
    if (s.replay == 1 && s.set.fault) {
        const uint32_t at = s.set.span / 2;
        s.r1[at].d[kRam] ^= 1u;
        say("vavadadiz: selfcheck win#%u fault injected idx=%u\n", s.window, at);
    }
    // Replays 1 and 2 each ask for the next load; after replay 3 the window is reported and
    // closed.
    if (s.replay < 3) {
        want_load();
        return;
    }
    report();
    free_snap();
    s.phase = kWaiting;
    s.next_window = s.frame + s.set.interval;
}

// A PC the snapshot may resume at: dispatchable, off the exception vectors, in BIOS ROM or
// in RAM above the first 4 KiB.
bool snap_pc_ok(uint32_t pc) {
    // Instructions are four bytes and aligned, so a PC with either low bit set cannot be resumed
    // at. The three addresses are exception vectors.
    if (pc == 0 || (pc & 3u) || pc == 0xBFC00180u || pc == 0x80000000u || pc == 0x80000080u) return false;
    const bool rom = pc >= 0xBFC00000u && pc <= 0xBFCFFFFFu;
    // Drops the segment bits so that cached and uncached views of RAM give the same address:
    // 0x80010000 and 0xA0010000 both become 0x00010000. 0x80000F00 becomes 0xF00, below 0x1000,
    // and is refused.
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const bool ram = !rom && phys >= 0x1000u && phys < memory_get_ram_bytes();
    if (!(rom || ram) || !psx_is_dispatchable(pc)) return false;
    // Code written at run time is interpreted from any PC; compiled code resumes only at
    // its entries and resume sites, and a load anywhere else would stop the game.
    return rom || !overlay_loader_is_initialised() || dirty_ram_is_dirty(pc) || overlay_loader_can_enter(pc);
}

// Tries the caller's resume PC first, then other places the machine is known to have been at, and
// takes the first that snap_pc_ok accepts. Success moves the window to kRecording.
void take_snapshot(CPUState* cpu, uint32_t hint) {
    const uint32_t candidates[] = {hint, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), cpu->gpr[31], cpu->pc};
    uint32_t pc = 0;
    for (uint32_t c : candidates)
        if (snap_pc_ok(c)) {
            pc = c;
            break;
        }
    // No usable PC is not a failure: the phase stays kSnapWanted and a later poll tries again
    // until the deadline passes.
    if (pc == 0) return;
    // The chosen PC goes into a copy, so the running CPU is not moved; only the snapshot resumes
    // there.
    CPUState at = *cpu;
    at.pc = pc;
    free_snap();
    if (!boot_state_save_buffer_raw(&at, s.bios_checksum, s.entry_token, &s.snap, &s.snap_size)) {
        free_snap();
        abort_window("snap save failed");
        return;
    }
    // Noted beside the snapshot: snap_frame numbers the recorded rows, and do_load puts the vblank
    // cycles and the host frame count back after each load.
    s.snap_frame = s.frame;
    s.snap_csv = interrupts_get_cycles_since_vblank();
    s.snap_host_frame = s_frame_count;
    s.phase = kRecording;
    want_polls(false);
    say("vavadadiz: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n", s.window,
        s.snap_frame, pc, s.snap_size, s.set.span, s.snap_csv, (unsigned long long)s.snap_host_frame,
        pc != hint ? " (picked)" : "");
}

// Has to run before the load, as it shows the surrounding state each pass starts from. pass is 0
// while priming and otherwise replay + 1, because do_load raises replay only afterwards: the first
// counted load prints pass=1.
void load_diagnostics(const char* via) {
    say("vavadadiz: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
        "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu ls_sup=%d "
        "ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
        s.window, s.priming ? 0 : s.replay + 1, via, g_dirty_safe_resume_pc, psx_compiled_irq_resume_pc(),
        psx_last_irq_check_pc(), (unsigned long long)psx_last_irq_check_cycle(),
        (unsigned long long)psx_interrupt_total_checks(), psx_interrupt_fast_maintenance(),
        (unsigned)overlay_loader_codegen_ver(), (unsigned long long)g_dirty_ram_blocks_run,
        (unsigned long long)g_irqctx_seq, 0, 0, psx_idle_skip_is_enabled(), overlay_loader_loaded_libraries(), 0u,
        0ull, 0ull);
}

// Checks the restore itself, before any frame has run. Replay 1 stores the reference and returns;
// replays 2 and 3 print MATCH or MISMATCH against it. The outcome is only logged and does not
// count towards the window's result.
void post_load_lines(const CPUState* cpu) {
    uint32_t d[kDigests];
    capture_digests(d);
    const uint64_t cyc = psx_cycle_count;
    const uint64_t host_f = s_frame_count;
    const int ovl = overlay_loader_loaded_libraries();
    const int freeze = overlay_loader_load_frozen();
    if (s.replay == 1) {
        std::memcpy(s.ref_d, d, sizeof d);
        std::memcpy(s.ref_gpr, cpu->gpr, sizeof s.ref_gpr);
        s.ref_pc = cpu->pc;
        s.ref_cycles = cyc;
        s.ref_host_frame = host_f;
        s.ref_valid = true;
        say("vavadadiz: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x cpu=%08x "
            "clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
            s.window, cpu->pc, s.set.span, d[kTotal], d[kRam], d[kCpu], d[kClk], (unsigned long long)cyc,
            (unsigned long long)host_f, ovl, freeze);
        return;
    }
    if (!s.ref_valid) return;
    char parts[128];
    const int n = diff_parts(s.ref_d, d, parts);
    say("vavadadiz: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s core=%08x/%08x "
        "ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d freeze=%d\n",
        s.window, s.replay, cpu->pc, s.set.span, n ? "MISMATCH" : "MATCH", n ? parts : "-", s.ref_d[kTotal],
        d[kTotal], s.ref_d[kRam], d[kRam], s.ref_d[kCpu], d[kCpu], s.ref_d[kClk], d[kClk],
        (unsigned long long)s.ref_cycles, (unsigned long long)cyc, (unsigned long long)s.ref_host_frame,
        (unsigned long long)host_f, ovl, freeze);
    char label[48];
    // A digest mismatch prints the register list even if the registers agree, in which case it
    // reads "(none)". With equal digests it is printed only when the registers themselves differ.
    if (n) {
        std::snprintf(label, sizeof label, "win#%u post_load", s.window);
        dump_gpr_diff(s.ref_gpr, cpu, label);
    } else if (std::memcmp(s.ref_gpr, cpu->gpr, sizeof s.ref_gpr) != 0) {
        std::snprintf(label, sizeof label, "win#%u post_load_gpr", s.window);
        dump_gpr_diff(s.ref_gpr, cpu, label);
    }
    if (cpu->pc != s.ref_pc)
        say("vavadadiz: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s.window, cpu->pc, s.ref_pc);
}

// Starts one pass: restores the snapshot, brings the state around it into line, then resumes the
// guest. A null CPU, a missing snapshot or a failed load aborts the window instead.
void do_load(CPUState* cpu, const char* via) {
    if (!cpu) {
        abort_window("load with null cpu");
        return;
    }
    if (!s.snap) {
        abort_window("no snap blob");
        return;
    }
    s.load_at_present = false;
    load_diagnostics(via);
    if (!boot_state_load_buffer(s.snap, s.snap_size, s.bios_checksum, s.entry_token, cpu)) {
        abort_window("snap load failed");
        return;
    }
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    // The value from the snapshot is set after the resync calls, so that each pass begins at the
    // same distance from the vblank; the frame count is put back for the same reason.
    interrupts_set_cycles_since_vblank(s.snap_csv);
    s_frame_count = s.snap_host_frame;
    overlay_loader_clear_lazy_miss();
    spu_cd_audio_reset();
    psx::savestate_frontend_seams.psx_frontend_on_rb_snap_loaded();
    gpu_vblank_release_present_flush_guard();
    gpu_vblank_clear_deferred_present();
    s.row = 0;
    s.phase = kResim;
    if (s.priming) {
        say("vavadadiz: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s.window, cpu->pc, s.set.span,
            via);
    } else {
        // The first counted load of a window clears the results of the window before. The later
        // loads must not, as cold and drift counts are still needed for the report.
        if (s.replay == 0) {
            s.cold = s.cold_first = s.warm = s.warm_first = s.drift = s.drift_first = 0;
            s.drift_parts[0] = '\0';
            s.ref_valid = false;
        }
        // Raised before post_load_lines, which takes 1 to mean "store the reference".
        ++s.replay;
        post_load_lines(cpu);
    }
    // Kept last because the guest goes on from the restored PC here; the row, phase and replay
    // number must already be those of the new pass.
    psx_scheduler_resume_at(cpu->pc);
}

// One step of a 32-bit xorshift generator; 1 becomes 0x00042021. Zero would map to itself for
// ever, so it is replaced with a constant, which also makes a seed of 0 usable.
uint32_t xorshift(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x ? x : 0xA5A5A5A5u;
}

// Draws the masher's next pad word from mash_state alone, so the same seed and settings give the
// same sequence. While a hold is running it only counts down and the word stays.
void mash_decide() {
    if (s.mash_hold > 0) {
        --s.mash_hold;
        return;
    }
    const uint32_t f = xorshift(s.mash_state);
    uint32_t h = xorshift(f);
    const uint32_t n = h % 3;
    uint16_t buttons;
    // mash_rate is a percentage: 0 never presses and 100 always does. A press draws 1 to 3
    // buttons, possibly the same one twice, and adds Start in about 8 of 100 cases.
    if (f % 100 < s.set.mash_rate) {
        uint16_t pressed = 0;
        uint32_t o = h;
        for (uint32_t i = 0; i < n + 1; ++i) {
            o = xorshift(o);
            pressed |= kMashBits[o % 12];
        }
        o = xorshift(o);
        if (o % 100 < 8) pressed |= kStartBit;
        h = xorshift(o);
        buttons = uint16_t(~pressed);
        // The hold comes on top of the frame that decides, so a press with a hold of 1 to 3 lasts
        // 2 to 4 frames. A release with a hold of 0 to 2 lasts 1 to 3.
        s.mash_hold = h % 3 + 1;
    } else {
        buttons = kNoButtons;
        s.mash_hold = n;
    }
    s.mash_state = h;
    // Counts changes of the word, not decisions: drawing the same buttons again adds no edge.
    if (buttons != s.mash_buttons) ++s.mash_edges;
    s.mash_buttons = buttons;
}

} // namespace

SelfCheckSettings selfcheck_settings_from_env() {
    namespace sw = psx::switches;
    SelfCheckSettings c;
    c.interval = sw::kRbSelfcheckInterval.get();
    c.span = sw::kRbSelfcheckSpan.get();
    c.fault = sw::kRbSelfcheckFault.get();
    c.prime = sw::kRbSelfcheckPrime.get();
    c.mash = sw::kRbSelfcheckMash.get();
    c.mash_rate = sw::kRbSelfcheckMashRate.get();
    c.mash_seed = sw::kRbSelfcheckMashSeed.get();
    return c;
}

int selfcheck_phase() { return s.phase; }
uint32_t selfcheck_frame() { return s.frame; }
uint32_t selfcheck_next_window() { return s.next_window; }
const SelfCheckSettings& selfcheck_settings() { return s.set; }

// The snapshot, the freeze and the extra polls are released first, because overwriting s loses the
// pointer and the phase that tell what is held.
void selfcheck_reset() {
    free_snap();
    if (s.phase != kOff) overlay_loader_set_load_freeze(0);
    if (s.phase == kSnapWanted) want_polls(false);
    s = SelfCheck{};
    namespace sw = psx::switches;
    sw::kRbSelfcheck.reset();
    sw::kRbSelfcheckInterval.reset();
    sw::kRbSelfcheckSpan.reset();
    sw::kRbSelfcheckFault.reset();
    sw::kRbSelfcheckPrime.reset();
    sw::kRbSelfcheckMash.reset();
    sw::kRbSelfcheckMashRate.reset();
    sw::kRbSelfcheckMashSeed.reset();
}

} // namespace psx::savestate

using namespace psx::savestate;

extern "C" {

// Leaves the phase at kOff when the self-check is not asked for or cannot run, which makes the
// other entry points do nothing. The cpu pointer is kept for the digests and loads of later
// frames, so it must stay valid.
void psx_selfcheck_init(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token) {
    if (!psx::switches::kRbSelfcheck.get()) return;
    if (!psx_hle_scheduler_enabled()) {
        say("vavadadiz: selfcheck disabled \u2014 requires the HLE scheduler (rewind longjmp)\n");
        return;
    }
    s.set = selfcheck_settings_from_env();
    s.cpu = cpu;
    s.bios_checksum = bios_checksum;
    s.entry_token = entry_token;
    s.mash_buttons = kNoButtons;
    s.mash_state = s.set.mash_seed;
    s.mash_hold = 0;
    s.mash_decided = false;
    s.mash_last_frame = 0;
    s.mash_edges = 0;
    clear_input();
    s.next_window = kFirstWindow;
    // Asked before the phase is set: an enabled self-check already reads as idle skip off.
    const bool idle_skip_was_on = psx_idle_skip_is_enabled() != 0;
    s.phase = kWaiting;
    if (idle_skip_was_on) {
        g_idle_skip_enabled = 0;
        say("vavadadiz: selfcheck \u2014 idle_skip forced off\n");
    }
    say("vavadadiz: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n", s.set.interval,
        s.set.span, s.set.fault ? 1 : 0, s.set.prime, s.set.mash ? 1 : 0, s.set.mash_rate, s.set.mash_seed);
}

int psx_selfcheck_enabled(void) { return s.phase != kOff; }
int psx_selfcheck_defer_present(void) { return s.phase >= kSnapWanted && s.phase <= kResim; }
int psx_selfcheck_resim_active(void) { return s.phase >= kRecording && s.phase <= kResim; }
int psx_selfcheck_input_locked(void) { return s.phase >= kRecording && s.phase <= kResim; }
// Starts later than the input lock: during kRecording the pads noted are the ones being recorded,
// and only from kLoadWanted on are they played back.
int psx_selfcheck_replay_input(void) { return s.phase >= kLoadWanted && s.phase <= kResim; }

// Works from kWaiting to kRecording; after that the recorded pads already contain the mashing, and
// drawing on would change the sequence.
int psx_selfcheck_mash_override(uint16_t* buttons) {
    if (!s.set.mash || s.phase < kWaiting || s.phase > kRecording) return 0;
    // One decision per frame, however many ports ask. mash_decided covers the very first call,
    // when frame and mash_last_frame can both be 0.
    if (!s.mash_decided || s.frame != s.mash_last_frame) {
        mash_decide();
        s.mash_decided = true;
        s.mash_last_frame = s.frame;
    }
    if (buttons) *buttons = s.mash_buttons;
    return 1;
}

// Samples are also kept in kSnapWanted, since the frame in which the snapshot is taken becomes row
// 0. A second sample of a port in the same frame replaces the first.
void psx_selfcheck_note_pad(int port, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry, uint8_t type) {
    if ((s.phase != kSnapWanted && s.phase != kRecording) || port < 0 || port >= kPorts) return;
    s.input[port] = Pad{buttons, lx, ly, rx, ry, type, 1};
}

// Advances the window once per finished frame. A nonzero hold only keeps a new window from
// starting; one already under way goes on. Netplay switches the self-check off, not just the
// current window.
void psx_selfcheck_finish_frame(int hold) {
    if (s.phase == kOff) return;
    if (psx_netplay_active()) {
        say("vavadadiz: selfcheck off (netplay active)\n");
        free_snap();
        overlay_loader_set_load_freeze(0);
        s.phase = kOff;
        return;
    }
    if (s.phase == kResim) psx_scheduler_top_level_resume_clear();
    ++s.frame;
    switch (s.phase) {
        case kWaiting:
            if (s.frame >= s.next_window && hold == 0 && fntrace_is_game_started() && !gpu_display_is_depth24() &&
                !savestate_pending()) {
                ++s.window;
                clear_input();
                // Stays on for the whole window, through recording and all passes; report and
                // abort_window switch it off again.
                overlay_loader_set_load_freeze(1);
                s.phase = kSnapWanted;
                s.deadline = s.frame + kDeadlineFrames;
                want_polls(true);
            }
            break;
        case kSnapWanted:
            clear_input();
            // A snapshot wanted at frame 900 has deadline 910, so the window is given up at the
            // end of frame 911.
            if (s.frame > s.deadline) abort_window("no BB-edge save opportunity");
            break;
        case kRecording: {
            if (savestate_pending()) {
                abort_window("user savestate during record");
                break;
            }
            // The first frame finished after the snapshot is row 0: with snap_frame 905, frame 906
            // gives 0, and a span of 60 ends with row 59 at frame 965.
            const uint32_t idx = s.frame - s.snap_frame - 1;
            if (idx < s.set.span) {
                Row& r = s.rec[idx];
                std::memcpy(r.pads, s.input, sizeof r.pads);
                capture_digests(r.d);
                // Cleared once stored, so the next row holds only the ports sampled in its own
                // frame.
                clear_input();
            }
            if (idx + 1 >= s.set.span) {
                s.replay = 0;
                s.prime_left = s.set.prime;
                // With prime set to 0 the priming passes are skipped and the load asked for here
                // starts replay 1.
                s.priming = s.set.prime > 0;
                want_load();
            }
            break;
        }
        case kLoadWanted:
            if (s.frame > s.deadline) abort_window("no BB-edge load opportunity");
            break;
        case kResim: resim_frame(); break;
        default: break;
    }
}

void psx_selfcheck_poll(CPUState* cpu, uint32_t resume_pc) {
    if (!cpu) {
        if (s.phase == kLoadWanted && !s.load_at_present) do_load(cpu, "poll");
        return;
    }
    if (s.phase == kSnapWanted)
        take_snapshot(cpu, resume_pc);
    else if (s.phase == kLoadWanted && !s.load_at_present)
        do_load(cpu, "poll");
}

// Does nothing unless a load is waiting for this point. No CPU is passed in, so the one kept by
// psx_selfcheck_init is restored into.
void psx_selfcheck_flush_load(void) {
    if (s.phase != kLoadWanted || !s.load_at_present || psx_netplay_active()) return;
    do_load(s.cpu, "present");
}

} // extern "C"
