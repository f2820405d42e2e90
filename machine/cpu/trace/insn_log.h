/* The single-record instruction log the debug server reads, and the freeze that stops it. */
#ifndef VDZ_MACHINE_CPU_INSN_LOG_H
#define VDZ_MACHINE_CPU_INSN_LOG_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxInsnLogRecord {
    uint64_t seq;
    uint32_t pc, insn, next_pc, target, before_s0, after_s0, sp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, at, k0, k1,
        current_tcb, task_ptr, task_mode, task_submode, frame;
    uint8_t transferred;
} PsxInsnLogRecord;

PSX_EXPORT extern PsxInsnLogRecord g_dirty_ram_insn_log;
PSX_EXPORT extern uint64_t g_dirty_ram_insn_log_seq;
/* An address window offered to code loaded into the process; the runtime does not read it. */
PSX_EXPORT extern uint32_t g_insn_gate_lo, g_insn_gate_hi;
/* Freeze: the n-th dispatch of the freeze address (29 bits) stops the log. */
PSX_EXPORT extern uint32_t g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count;
PSX_EXPORT extern int32_t g_insn_log_frozen;

/* Watches that code loaded into the process may read and fill; nothing in the runtime
 * writes their results. A freeze target and the registers taken there: */
PSX_EXPORT extern uint32_t g_insn_freeze_on_target, g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn,
    g_freeze_snap_tcb;
PSX_EXPORT extern uint32_t g_freeze_snap_gpr[32];
/* s3 overwritten inside [lo, hi) (excl exempt), and the first such store: */
PSX_EXPORT extern uint32_t g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl, g_s3_smear_pc, g_s3_smear_insn,
    g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt, g_s3_smear_frame, g_s3_smear_valid;
/* A load that puts the watched value into ra, and the registers then: */
PSX_EXPORT extern uint32_t g_ra_load_watch, g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn,
    g_ra_load_snap_before_ra, g_ra_load_snap_srcaddr;
PSX_EXPORT extern uint32_t g_ra_load_snap_gpr[32];

/* Records a marker (pc, target, code - 56) unless the log is frozen. */
PSX_EXPORT void dirty_ram_log_marker(uint32_t pc, uint32_t target, uint32_t code);
/* Counts a dispatch of pc against the freeze address; the n-th freezes the log. */
PSX_EXPORT void dirty_ram_insn_freeze_note_dispatch(uint32_t pc);

PSX_END_DECLS

#endif
