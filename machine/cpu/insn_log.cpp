/*
 * Keeps one marker record, overwritten by each new marker, until the chosen dispatch of the freeze
 * address sets the frozen flag and later markers are dropped.
 */
#include "machine/cpu/insn_log.h"

#include "machine/seams/frontend.h"

extern "C" {

PsxInsnLogRecord g_dirty_ram_insn_log = {};
uint64_t g_dirty_ram_insn_log_seq = 0;
uint32_t g_insn_gate_lo = 0, g_insn_gate_hi = 0;
uint32_t g_insn_freeze_addr = 0, g_insn_freeze_nth = 0, g_insn_freeze_count = 0;
int32_t g_insn_log_frozen = 0;

void dirty_ram_log_marker(uint32_t pc, uint32_t target, uint32_t code) {
    if (g_insn_log_frozen) return;
    ++g_dirty_ram_insn_log_seq;
    g_dirty_ram_insn_log = PsxInsnLogRecord{};
    g_dirty_ram_insn_log.seq = g_dirty_ram_insn_log_seq;
    g_dirty_ram_insn_log.pc = pc;
    g_dirty_ram_insn_log.target = target;
    g_dirty_ram_insn_log.frame = (uint32_t)s_frame_count;
    g_dirty_ram_insn_log.transferred = (uint8_t)(code - 56u);
}

void dirty_ram_insn_freeze_note_dispatch(uint32_t pc) {
    if (g_insn_freeze_nth == 0 || (pc & 0x1FFFFFFFu) != (g_insn_freeze_addr & 0x1FFFFFFFu)) return;
    // Equality, not a threshold: counting goes on past the n-th dispatch, so clearing the flag
    // alone does not freeze at the next one.
    if (++g_insn_freeze_count == g_insn_freeze_nth) g_insn_log_frozen = 1;
}

} // extern "C"
