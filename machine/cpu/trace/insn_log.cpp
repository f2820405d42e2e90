/*
 * Holds a single instruction-log record that each marker overwrites, and the freeze that preserves
 * it. Once g_insn_log_frozen is set, dirty_ram_log_marker leaves both the record and its sequence
 * number alone.
 */
#include "machine/cpu/trace/insn_log.h"

#include "machine/seams/frontend.h"

extern "C" {

PsxInsnLogRecord g_dirty_ram_insn_log = {};
uint64_t g_dirty_ram_insn_log_seq = 0;
uint32_t g_insn_gate_lo = 0, g_insn_gate_hi = 0;
uint32_t g_insn_freeze_addr = 0, g_insn_freeze_nth = 0, g_insn_freeze_count = 0;
int32_t g_insn_log_frozen = 0;
uint32_t g_insn_freeze_on_target = 0, g_freeze_snap_valid = 0, g_freeze_snap_pc = 0, g_freeze_snap_insn = 0,
         g_freeze_snap_tcb = 0;
uint32_t g_freeze_snap_gpr[32] = {};
uint32_t g_s3_smear_lo = 0, g_s3_smear_hi = 0, g_s3_smear_excl = 0, g_s3_smear_pc = 0, g_s3_smear_insn = 0,
         g_s3_smear_old = 0, g_s3_smear_new = 0, g_s3_smear_tgt = 0, g_s3_smear_frame = 0, g_s3_smear_valid = 0;
uint32_t g_ra_load_watch = 0, g_ra_load_snap_valid = 0, g_ra_load_snap_pc = 0, g_ra_load_snap_insn = 0,
         g_ra_load_snap_before_ra = 0, g_ra_load_snap_srcaddr = 0;
uint32_t g_ra_load_snap_gpr[32] = {};

void dirty_ram_log_marker(uint32_t pc, uint32_t target, uint32_t code) {
    if (g_insn_log_frozen) return;
    ++g_dirty_ram_insn_log_seq;
    // Clears the fields a marker does not fill, so no registers of an earlier record remain beside
    // it.
    g_dirty_ram_insn_log = PsxInsnLogRecord{};
    g_dirty_ram_insn_log.seq = g_dirty_ram_insn_log_seq;
    g_dirty_ram_insn_log.pc = pc;
    g_dirty_ram_insn_log.target = target;
    g_dirty_ram_insn_log.frame = (uint32_t)s_frame_count;
    // Code 57 is stored as 1; a code below 56 wraps, 55 giving 255.
    g_dirty_ram_insn_log.transferred = (uint8_t)(code - 56u);
}

void dirty_ram_insn_freeze_note_dispatch(uint32_t pc) {
    // An n of 0 switches counting off; the masks make segment mirrors of the address equal.
    if (g_insn_freeze_nth == 0 || (pc & 0x1FFFFFFFu) != (g_insn_freeze_addr & 0x1FFFFFFFu)) return;
    // Tests for equality, so the count runs on past n without setting the freeze again.
    if (++g_insn_freeze_count == g_insn_freeze_nth) g_insn_log_frozen = 1;
}

} // extern "C"
