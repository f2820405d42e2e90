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

/* Records a marker (pc, target, code - 56) unless the log is frozen. */
PSX_EXPORT void dirty_ram_log_marker(uint32_t pc, uint32_t target, uint32_t code);
/* Counts a dispatch of pc against the freeze address; the n-th freezes the log. */
PSX_EXPORT void dirty_ram_insn_freeze_note_dispatch(uint32_t pc);

PSX_END_DECLS

#endif
