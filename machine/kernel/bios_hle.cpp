/*
 * Carries out the BIOS event calls natively and skips the shell once at boot, logging the BIOS
 * calls it sees in a ring. psx_bios_hle_configure installs bios_hle_dispatch as the hook only when
 * a requested feature also has its address in the BIOS image. The dispatcher returns 1 when it has
 * done the work and put the result in v0, or 0 to let the BIOS code run. Event state stays in the
 * kernel's own table in guest memory, so native calls and BIOS code work on the same blocks.
 */
#include "machine/kernel/bios_hle.h"

#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"

namespace {

// These kernel words are read through the uncached KSEG1 mirror: 0xA0000120 is physical address
// 0x120.
constexpr uint32_t kEvcbTableWord = 0xA0000120u;
constexpr uint32_t kEvcbSizeWord = 0xA0000124u;
constexpr uint32_t kPcbWord = 0xA0000108u;
// A handle is this tag with the table index in its low 16 bits: slot 3 gives 0xF1000003.
constexpr uint32_t kHandleTag = 0xF1000000u;
constexpr uint32_t kFolds = 8;

enum : uint32_t { kFree = 0, kDisabled = 0x1000, kEnabled = 0x2000, kReady = 0x4000 };
enum : uint32_t { kModeHandler = 0x1000, kModeMark = 0x2000 };
enum : uint32_t { kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kV0 = 2, kT1 = 9, kRa = 31 };

// The HLE switches and the call ring.
struct HleState {
    bool events_on = false;
    bool boot_skip_on = false;
    // Latched by the one skip; only psx_bios_hle_configure clears it again.
    bool boot_skip_done = false;
    PsxHleRingEntry ring[PSX_HLE_RING_SIZE] = {};
    uint64_t ring_seq = 0;
};
HleState s_hle;

bool in_ram(uint32_t addr) { return (addr & 0x1FFFFFFFu) < g_psx_ram_size; }

// Gives 0 when the PCB pointer is null or outside RAM, so a call made before the kernel has set it
// can still be logged.
uint32_t current_tcb(CPUState* ctx) {
    const uint32_t pcb = ctx->read_word(kPcbWord);
    if (!pcb || !in_ram(pcb)) return 0;
    return ctx->read_word(pcb);
}

// Folds a call into one of the last eight entries when everything but the time matches, so a loop
// polling TestEvent raises one repeat count instead of filling the ring.
void record(CPUState* ctx, uint32_t site, uint32_t function, uint8_t kind, uint32_t result, const uint32_t a[4],
            uint32_t ra) {
    const uint64_t now = psx_get_cycle_count();
    const uint32_t tcb = current_tcb(ctx);
    const uint8_t in_exc = psx_get_in_exception() ? 1 : 0;
    // Limits the search to entries already written: with three in the ring, k runs from 1 to 3.
    const uint64_t scan = s_hle.ring_seq < kFolds ? s_hle.ring_seq : kFolds;
    for (uint64_t k = 1; k <= scan; ++k) {
        PsxHleRingEntry& e = s_hle.ring[(s_hle.ring_seq - k) & (PSX_HLE_RING_SIZE - 1)];
        if (e.site == site && e.function == function && e.kind == kind && e.a[0] == a[0] && e.a[1] == a[1] &&
            e.a[2] == a[2] && e.a[3] == a[3] && e.ra == ra && e.result == result && e.tcb == tcb &&
            e.in_exception == in_exc) {
            e.repeat += 1;
            e.last_cycle = now;
            return;
        }
    }
    PsxHleRingEntry& e = s_hle.ring[s_hle.ring_seq & (PSX_HLE_RING_SIZE - 1)];
    e = PsxHleRingEntry{};
    // The sequence counts entries, not calls, since folded calls leave it alone. Masking it into a
    // slot needs a power-of-two ring size.
    e.seq = s_hle.ring_seq++;
    e.first_cycle = e.last_cycle = now;
    e.site = site;
    e.function = function;
    for (int i = 0; i < 4; ++i) e.a[i] = a[i];
    e.ra = ra;
    e.result = result;
    e.repeat = 1;
    e.tcb = tcb;
    e.kind = kind;
    e.in_exception = in_exc;
}

// A scaled charge applied at once, together with whatever the open batch holds.
void charge_now(uint32_t n) { psx_advance_cycles((uint32_t)psx::guest_cycle_scale_apply(n)); }

uint32_t evcb(uint32_t table, uint32_t index) { return table + index * PSX_EVCB_SIZE; }

// Only ra and the execution phase are put back afterwards; other registers keep what the handler
// left in them.
void call_handler(CPUState* ctx, uint32_t handler) {
    const uint32_t ret = psx_bios_image.deliver_event_ret;
    const uint32_t saved_ra = ctx->gpr[kRa];
    const int32_t saved_phase = g_exec_phase;
    ctx->gpr[kRa] = ret;
    g_exec_phase = 3;
    ctx->pc = 0;
    psx_dispatch_call(ctx, handler, ret);
    ctx->pc = 0;
    g_exec_phase = saved_phase;
    ctx->gpr[kRa] = saved_ra;
}

// Carries out B0 function f on the table; false when it is not one of the event functions.
bool event_call(CPUState* ctx, uint32_t f, uint32_t table, uint32_t n, const uint32_t a[4], uint32_t* result) {
    uint32_t cost;
    switch (f) {
        case 0x07: // DeliverEvent
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t e = evcb(table, i);
                // A block holds class at +0, status at +4, spec at +8, mode at +12 and handler at
                // +16. Only enabled blocks match, so one already marked ready is passed over until
                // its status returns to enabled.
                if (ctx->read_word(e + 4) != kEnabled || ctx->read_word(e) != a[0] || ctx->read_word(e + 8) != a[1])
                    continue;
                const uint32_t mode = ctx->read_word(e + 12);
                const uint32_t handler = ctx->read_word(e + 16);
                if (mode == kModeHandler && handler)
                    call_handler(ctx, handler);
                else if (mode == kModeMark)
                    ctx->write_word(e + 4, kReady);
            }
            *result = 0;
            // The cost depends on table size, not on matches: 16 blocks give 12 * 16 + 36 = 228
            // before scaling.
            cost = 12 * n + 36;
            break;
        case 0x08: { // OpenEvent
            uint32_t i = 0;
            *result = 0xFFFFFFFFu;
            for (; i < n; ++i) {
                const uint32_t e = evcb(table, i);
                if (ctx->read_word(e + 4) != kFree) continue;
                ctx->write_word(e, a[0]);
                ctx->write_word(e + 8, a[1]);
                ctx->write_word(e + 12, a[2]);
                ctx->write_word(e + 16, a[3]);
                ctx->write_word(e + 4, kDisabled);
                *result = kHandleTag | i;
                // Counts the slot just taken, so the cost covers every block looked at: slot 0
                // costs 46, while a full table of 16 costs 136.
                ++i;
                break;
            }
            cost = 6 * i + 40;
            break;
        }
        case 0x09: // CloseEvent
            ctx->write_word(evcb(table, a[0] & 0xFFFF) + 4, kFree);
            *result = 1;
            cost = 36;
            break;
        case 0x0B: { // TestEvent
            const uint32_t s = evcb(table, a[0] & 0xFFFF) + 4;
            *result = 0;
            // A successful test consumes the mark and re-enables the event, so one delivery is
            // reported once.
            if (ctx->read_word(s) == kReady) {
                ctx->write_word(s, kEnabled);
                *result = 1;
            }
            cost = 40;
            break;
        }
        case 0x0C:   // EnableEvent
        case 0x0D: { // DisableEvent
            const uint32_t s = evcb(table, a[0] & 0xFFFF) + 4;
            // A free block stays free. Enabling a ready event drops its pending mark.
            if (ctx->read_word(s) != kFree) ctx->write_word(s, f == 0x0C ? kEnabled : kDisabled);
            *result = 1;
            cost = 40;
            break;
        }
        default: return false;
    }
    charge_now(cost);
    return true;
}

} // namespace

namespace psx {
void bios_hle_ring_reset_for_tests() {
    s_hle.ring_seq = 0;
    for (PsxHleRingEntry& e : s_hle.ring) e = PsxHleRingEntry{};
}
} // namespace psx

extern "C" {

PsxBiosHleHook g_psx_bios_hle_hook = nullptr;

int bios_hle_dispatch(CPUState* ctx, uint32_t pc) {
    if (!ctx) return 0;
    // Copied up front because a handler run by DeliverEvent may overwrite the registers, and both
    // the matching and the log need the caller's values.
    const uint32_t a[4] = {ctx->gpr[kA0], ctx->gpr[kA1], ctx->gpr[kA2], ctx->gpr[kA3]};
    const uint32_t ra = ctx->gpr[kRa];
    const uint32_t f = ctx->gpr[kT1];
    if (pc == 0xA0u || pc == 0xC0u) {
        record(ctx, pc, f, PSX_HLE_KIND_PASSED, 0, a, ra);
        return 0;
    }
    if (pc == 0xB0u) {
        if (s_hle.events_on) {
            const uint32_t table = ctx->read_word(kEvcbTableWord);
            const uint32_t size = ctx->read_word(kEvcbSizeWord);
            uint32_t result = 0;
            // The unsigned subtraction wraps for sizes below 28, zero included, and so rejects
            // them; accepted sizes give 1 to 4096 blocks.
            if (table && size - PSX_EVCB_SIZE < 0x1C000u &&
                event_call(ctx, f, table, size / PSX_EVCB_SIZE, a, &result)) {
                ctx->gpr[kV0] = result;
                record(ctx, pc, f, PSX_HLE_KIND_HANDLED, result, a, ra);
                return 1;
            }
        }
        record(ctx, pc, f, PSX_HLE_KIND_PASSED, 0, a, ra);
        return 0;
    }
    const uint32_t shell = psx_bios_image.shell_entry_phys;
    // Compares physical addresses, so the shell entry matches through any of its mirrors.
    if (shell && (pc & 0x1FFFFFFFu) == shell && s_hle.boot_skip_on && !s_hle.boot_skip_done &&
        !fntrace_is_game_started()) {
        s_hle.boot_skip_done = true;
        ctx->gpr[kV0] = 0;
        record(ctx, shell, 0, PSX_HLE_KIND_BOOT_SKIP, 0, a, ra);
        return 1;
    }
    return 0;
}

void psx_bios_hle_configure(int events, int boot_skip) {
    s_hle.events_on = events && psx_bios_image.deliver_event_ret != 0;
    s_hle.boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys != 0;
    s_hle.boot_skip_done = false;
    // With both features off the hook is null, and no calls are logged either.
    g_psx_bios_hle_hook = (s_hle.events_on || s_hle.boot_skip_on) ? bios_hle_dispatch : nullptr;
}

void psx_bios_hle_plan(const PsxBiosHlePlanInput* in, PsxBiosHlePlan* out) {
    if (!in || !out) return;
    *out = PsxBiosHlePlan{};
    if (in->events_requested) {
        out->events_on = in->has_deliver_event_anchor ? 1 : 0;
        out->events_unavailable = in->has_deliver_event_anchor ? 0 : 1;
    }
    // With events requested, the intro is skipped unless keep_intro is set and skip_required is
    // not. Without events, only skip_required counts.
    const bool consider = (in->events_requested && !(in->keep_intro && !in->skip_required)) ||
                          (!in->events_requested && in->skip_required);
    if (consider && in->boot_skip_allowed) {
        out->skip_on = in->has_shell_anchor ? 1 : 0;
        out->skip_unavailable = in->has_shell_anchor ? 0 : 1;
    }
}

int psx_bios_hle_enabled(void) { return s_hle.events_on; }
int psx_bios_hle_boot_skip_enabled(void) { return s_hle.boot_skip_on; }
// Stays true after the skip itself, until the game has started.
int psx_bios_hle_boot_turbo_active(void) { return s_hle.boot_skip_on && !fntrace_is_game_started(); }
const char* psx_bios_hle_backend_name(void) { return s_hle.events_on ? "HLE (LLE fallback)" : "LLE (ravedailed BIOS)"; }
int psx_bios_hle_events_on(void) { return s_hle.events_on; }
int psx_bios_hle_boot_skip_on(void) { return s_hle.boot_skip_on; }

uint64_t psx_hle_ring_seq(void) { return s_hle.ring_seq; }

const PsxHleRingEntry* psx_hle_ring_entry(uint64_t seq) {
    // Rejects entries not yet written and those overwritten: at sequence 20000, only 3616 to 19999
    // can be read.
    if (seq >= s_hle.ring_seq || s_hle.ring_seq - seq > PSX_HLE_RING_SIZE) return nullptr;
    return &s_hle.ring[seq & (PSX_HLE_RING_SIZE - 1)];
}

} // extern "C"
