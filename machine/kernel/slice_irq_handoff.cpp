/*
 * Takes a deliverable interrupt just before the instruction at a given PC. compiled_irq_handoff is
 * the way in: it drops the boundaries where nothing may be taken, then lets the word before pc
 * decide between an ordinary instruction and a delay slot. For a delay slot the branch is worked
 * out again from the registers, because the delivery is given its target and outcome. Both paths
 * run the interrupt check under a flag that blocks re-entry, and compare g_irq_deliver_count
 * before and after to learn whether a delivery took place.
 */
#include "machine/kernel/slice_irq_handoff.h"

#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/precise_slice.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"
#include "machine/seams/devices.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/step_boundary.h"

extern "C" {
uint8_t g_psx_irq_handoff_in_progress = 0;
uint64_t g_sd_handoff_taken = 0;
uint32_t g_sd_handoff_first_pc = 0;
uint64_t g_sd_handoff_slot_taken = 0;
uint64_t g_sd_handoff_slot_skipped = 0;
}

namespace {

using namespace psx::r3000;

// The flag is cleared to 0, not put back to an earlier value; that holds because
// compiled_irq_handoff refuses to start while it is set.
struct HandoffScope {
    HandoffScope() { g_psx_irq_handoff_in_progress = 1; }
    ~HandoffScope() { g_psx_irq_handoff_in_progress = 0; }
};

uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }

bool is_branch(uint32_t w) {
    const uint32_t op = w >> 26;
    if (op == kJ || op == kJal || op == kRegimm || (op >= kBeq && op <= kBgtz)) return true;
    if (op == kSpecial && ((w & 63) == kJr || (w & 63) == kJalr)) return true;
    // The mask leaves out bits 26 and 27, the coprocessor number, so branches of all four
    // coprocessors match. evaluate has no case for them, so their slots are skipped.
    return (w & 0xF3E00000u) == 0x41000000u; // a coprocessor branch
}

// Where the branch at branch_pc goes; false for what the hand-off does not evaluate.
bool evaluate(const CPUState* ctx, uint32_t branch_pc, uint32_t w, uint32_t* target, bool* taken) {
    const uint32_t op = w >> 26;
    const uint32_t s = ctx->gpr[rs_of(w)], t = ctx->gpr[rt_of(w)];
    // The offset is signed and counts words from the delay slot: at 0x80010000 an offset field of
    // 0xFFFE is -2 words, giving 0x80010004 - 8 = 0x8000FFFC.
    const uint32_t relative = branch_pc + 4 + ((uint32_t)(int32_t)(int16_t)(w & 0xFFFF) << 2);
    switch (op) {
        case kJ:
        case kJal:
            *target = (branch_pc & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
            *taken = true;
            return true;
        case kSpecial:
            // The registers are read after the branch has run. A jalr whose link register is also
            // its source has overwritten its own target by then, so it cannot be evaluated.
            if ((w & 63) == kJalr && rd_of(w) == rs_of(w)) return false;
            *target = s;
            *taken = true;
            return true;
        case kBeq:
            *target = relative;
            *taken = s == t;
            return true;
        case kBne:
            *target = relative;
            *taken = s != t;
            return true;
        case kBlez:
            *target = relative;
            *taken = (int32_t)s <= 0;
            return true;
        case kBgtz:
            *target = relative;
            *taken = (int32_t)s > 0;
            return true;
        case kRegimm: {
            *target = relative;
            const uint32_t rt = rt_of(w);
            if (rt & 1) {
                *taken = (int32_t)s >= 0;
            } else if (rt != 0) {
                *taken = (int32_t)s < 0;
            } else {
                // The cycle-timed GPU model may have latched this branch's outcome; otherwise
                // the widescreen culling rules decide.
                int latched = 0;
                if (psx::machine_gpu_seams.source_gpu_runtime_take_bltz(branch_pc, &latched))
                    *taken = latched != 0;
                else
                    *taken = dirty_ram_bltz_taken(branch_pc, w, s) != 0;
            }
            return true;
        }
        default: return false;
    }
}

void plain_boundary(CPUState* ctx, uint32_t pc) {
    const uint64_t before = g_irq_deliver_count;
    // The resume PC is borrowed for this one check and put back afterwards, whether or not an
    // interrupt was delivered.
    const uint32_t saved = g_dirty_safe_resume_pc;
    ctx->pc = pc;
    g_dirty_safe_resume_pc = pc;
    {
        HandoffScope scope;
        psx_check_interrupts(ctx);
    }
    g_dirty_safe_resume_pc = saved;
    if (g_irq_deliver_count == before) return;
    // The old count is tested, so only the first delivery stores its PC.
    if (g_sd_handoff_taken++ == 0) g_sd_handoff_first_pc = pc;
}

void slot_boundary(CPUState* ctx, uint32_t pc, uint32_t branch_word) {
    uint32_t slot_word = 0;
    uint32_t target = 0;
    bool taken = false;
    // The switch is tested first, so with slot takes off neither memory nor the branch is looked
    // at; such slots count as skipped as well.
    if (!g_psx_slice_slot_take || !memory_peek_instruction_word(pc, &slot_word) ||
        !evaluate(ctx, pc - 4, branch_word, &target, &taken)) {
        ++g_sd_handoff_slot_skipped;
        return;
    }
    const uint64_t before = g_irq_deliver_count;
    int delivered;
    {
        HandoffScope scope;
        delivered = psx_check_interrupts_delay_slot(ctx, pc, target, taken ? 1 : 0, slot_word);
    }
    if (!delivered || g_irq_deliver_count == before) return;
    ++g_sd_handoff_slot_taken;
    // The frame names the branch, which runs again after the handler: its boundary and its
    // cycle again.
    cpu_boundary_inner(ctx, pc - 4, psx_get_cycle_count());
    psx_icache_fetch(ctx, pc - 4);
    psx_cyc_step(ctx, psx_cyc_dep_res_mask_of(branch_word));
    ctx->pc = 0;
}

} // namespace

namespace psx {
void slice_irq_handoff_reset_for_tests() {
    g_psx_irq_handoff_in_progress = 0;
    g_sd_handoff_taken = 0;
    g_sd_handoff_first_pc = 0;
    g_sd_handoff_slot_taken = 0;
    g_sd_handoff_slot_skipped = 0;
}
} // namespace psx

extern "C" {

void compiled_irq_handoff(CPUState* ctx, uint32_t pc) {
    if (!g_psx_slice_irq_handoff || g_precise_mode || g_psx_irq_handoff_in_progress || g_psx_irq_delivering) return;
    if (!psx_precise_irq_before_public(ctx, pc)) return;
    uint32_t prev = 0;
    if (!memory_peek_instruction_word(pc - 4, &prev) || !is_branch(prev)) {
        plain_boundary(ctx, pc);
        return;
    }
    slot_boundary(ctx, pc, prev);
}

} // extern "C"
