/*
 * Runs at the entry of dispatched guest functions and feeds several logs from that one call.
 * fntrace_record passes the PC to the mods, keeps the latest 128 dispatches, notes jumps of the
 * stack pointer, reports bails and checks for the game's entry, then copies registers of armed
 * functions into a large ring. The arming calls fill s_trace, which fntrace_record reads back. The
 * game-start latch is independent of arming: fntrace_set_game_range gives the entry and reopens
 * the latch, and the first arrival there runs the start notices.
 */
#include "machine/cpu/trace/fntrace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_switches.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/enhance.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "machine/seams/savestate.h"

namespace {
// The function-entry trace: the game's entry, the armed PCs and the ring.
struct FnTraceState {
    uint32_t armed[PSX_FNTRACE_ARM_MAX] = {};
    int armed_count = 0;
    bool arm_all = false;
    std::vector<PsxFntraceEntry>* ring = nullptr;
    // 0 means no stack pointer has been seen, so the first dispatch stores one without logging a
    // change.
    uint32_t previous_sp = 0;
    uint64_t bail_flattened_seen = 0;
    bool text_seen = false;
};
FnTraceState s_trace;

bool trace_all() { return psx::switches::kFnTraceAll.get(); }

// Compares all 32 bits: an armed 0x80010000 does not match an arrival at 0x00010000.
bool armed(uint32_t pc) {
    for (int i = 0; i < s_trace.armed_count; ++i)
        if (s_trace.armed[i] == pc) return true;
    return false;
}

uint32_t parity_rw_cb(void* context, uint32_t addr) { return static_cast<CPUState*>(context)->read_word(addr); }
} // namespace

extern "C" {

PsxGameEntryHook g_fntrace_game_entry_hook = nullptr;
uint32_t g_fntrace_game_entry = 0;
uint64_t g_psx_bail_flattened = 0;
uint64_t g_fntrace_seq = 0;
PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_SIZE];
uint64_t g_disp_tail_seq = 0;
PsxSpDomainEntry g_spdom_ring[PSX_SPDOM_RING_SIZE];
uint64_t g_spdom_seq = 0;

void fntrace_record(CPUState* ctx, uint32_t pc) {
    psx::machine_mods_seams.mod_runtime_on_dispatch(pc);
    const uint64_t cycle = psx_get_cycle_count();
    // The mask picks the slot and needs a power-of-two size: sequence 130 lands in slot 2 and
    // replaces sequence 2.
    g_disp_tail[g_disp_tail_seq++ & (PSX_DISP_TAIL_SIZE - 1)] = {cycle, pc, ctx->gpr[31], ctx->gpr[29]};
    const uint32_t sp = ctx->gpr[29];
    // True when the upper 16 bits differ, that is, when sp enters another 64 KB block. 0x801FFF00
    // to 0x801FFE00 gives 0x100 and passes; 0x801FFF00 to 0x80200010 gives 0x3FFF10 and is logged.
    if ((sp ^ s_trace.previous_sp) > 0xFFFFu) {
        if (s_trace.previous_sp != 0) {
            // The word at 0x108 is used as a pointer; when it is 0, the entry stores 0 instead of
            // reading through it.
            const uint32_t pcb = ctx->read_word(0x108);
            g_spdom_ring[g_spdom_seq & (PSX_SPDOM_RING_SIZE - 1)] = {
                g_spdom_seq, cycle,        s_trace.previous_sp,           sp,
                pc,          ctx->gpr[31], pcb ? ctx->read_word(pcb) : 0, (uint32_t)s_frame_count};
            ++g_spdom_seq;
        }
        s_trace.previous_sp = sp;
    }
    // One-shot: the flag covers a single record, and the next dispatch is shown to text
    // translation again.
    if (s_trace.text_seen)
        s_trace.text_seen = false;
    else
        psx::enhance_seams.text_xlate_on_dispatch(ctx, pc);
    if (psx::machine_debug_seams.parity_trace_is_armed())
        psx::machine_debug_seams.parity_trace_record(0, pc, ctx->gpr[31], sp, pc, parity_rw_cb, ctx);
    // Compares for change, not amount, so several bails between two entries give one record.
    if (g_psx_bail_flattened != s_trace.bail_flattened_seen) {
        s_trace.bail_flattened_seen = g_psx_bail_flattened;
        psx_bail_record(g_debug_current_func_addr, sp, pc, ctx->gpr[31]);
    }
    fntrace_maybe_mark_game_started(ctx, pc);
    // No function lives this low: control went astray, and the log keeps what led there.
    const bool was_frozen = g_insn_log_frozen != 0;
    // was_frozen was read before this, so the dispatch that sets the freeze can still enter the
    // ring; later ones return below.
    if ((pc & 0x1FFFFFFFu) < 0x40u) g_insn_log_frozen = 1;
    if (was_frozen) return;
    if (!(trace_all() || s_trace.arm_all || armed(pc))) return;
    // Allocated on the first armed hit, because 4194304 entries of 36 bytes take about 151 MB.
    if (!s_trace.ring) s_trace.ring = new std::vector<PsxFntraceEntry>(PSX_FNTRACE_RING_SIZE);
    (*s_trace.ring)[g_fntrace_seq++ & (PSX_FNTRACE_RING_SIZE - 1)] = {(uint32_t)s_frame_count,
                                                                      pc,
                                                                      ctx->gpr[31],
                                                                      ctx->gpr[4],
                                                                      ctx->gpr[5],
                                                                      ctx->gpr[6],
                                                                      ctx->gpr[7],
                                                                      ctx->gpr[19],
                                                                      sp};
}

void fntrace_text_seen(void) { s_trace.text_seen = true; }

const PsxFntraceEntry* fntrace_ring(void) { return s_trace.ring ? s_trace.ring->data() : nullptr; }

void fntrace_arm(uint32_t pc) {
    // A duplicate, or a PC beyond the 32nd, is dropped without a report.
    if (armed(pc) || s_trace.armed_count >= PSX_FNTRACE_ARM_MAX) return;
    s_trace.armed[s_trace.armed_count++] = pc;
}

void fntrace_arm_clear(void) {
    s_trace.armed_count = 0;
    s_trace.arm_all = false;
}

int fntrace_arm_count(void) { return s_trace.armed_count; }
uint32_t fntrace_arm_get(int i) { return i >= 0 && i < s_trace.armed_count ? s_trace.armed[i] : 0; }
int fntrace_arm_all(void) { return s_trace.arm_all; }

void fntrace_arm_from_text(const char* text) {
    if (!text) return;
    const char* p = text;
    // Tokens act in order, so a 0 also undoes what stood before it: "0x80010000 0 0x80020000"
    // leaves just the second address armed.
    while (*p) {
        while (*p && std::strchr("\t\n\r ,;", *p)) ++p;
        const char* start = p;
        while (*p && !std::strchr("\t\n\r ,;", *p)) ++p;
        std::string token(start, p);
        if (token.empty()) continue;
        if (strcasecmp(token.c_str(), "all") == 0) {
            s_trace.arm_all = true;
            continue;
        }
        char* end = nullptr;
        errno = 0;
        // Base 0 accepts 0x hex, leading-zero octal and decimal; 64 bits let 0x80010000 through
        // without a range error.
        long long v = std::strtoll(token.c_str(), &end, 0);
        if (!end || *end || errno) continue; // not a number: skipped
        if (v == -1)
            s_trace.arm_all = true;
        else if (v == 0)
            fntrace_arm_clear();
        else
            fntrace_arm((uint32_t)v);
    }
}

void fntrace_arm_from_env(const char* name) { fntrace_arm_from_text(psx::switches::fntrace_arm_text(name)); }

// Restarts the numbering alone; old entries stay in the ring until overwritten.
void fntrace_clear(void) { g_fntrace_seq = 0; }

void fntrace_set_game_range(uint32_t entry) {
    // Stored without segment bits, as fntrace_arrival_starts_game compares it: 0x80010000 becomes
    // 0x00010000.
    g_fntrace_game_entry = entry & 0x1FFFFFFFu;
    fntrace_restore_game_started(0);
}

void fntrace_mark_game_started(CPUState* ctx) {
    if (fntrace_is_game_started()) return;
    // Latched before the notices go out, so a notice that arrives here again returns at once.
    fntrace_restore_game_started(1);
    if (g_fntrace_game_entry_hook) g_fntrace_game_entry_hook(ctx);
    dirty_ram_clear_image_baseline();
    memory_note_game_entry();
    dirty_ram_pc_table_game_load();
    // The entry may be reached without a dispatch (a jump from the BIOS): the mods' writes
    // to the executable must not miss it.
    psx::machine_mods_seams.mod_runtime_on_dispatch(g_fntrace_game_entry);
    psx::machine_devices_seams.cdrom_notify_game_started();
    psx::savestate_seams.boot_state_trigger_capture(ctx);
}

void fntrace_maybe_mark_game_started(CPUState* ctx, uint32_t pc) { fntrace_note_arrival(ctx, pc); }

} // extern "C"
