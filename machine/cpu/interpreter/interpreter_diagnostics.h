/* Diagnostics of the interpreter's call path: the call/return ring over a window of call
 * sites, and the per-PC watch print armed by "SD_WATCH_PC". */
#ifndef VDZ_MACHINE_CPU_INTERPRETER_DIAGNOSTICS_H
#define VDZ_MACHINE_CPU_INTERPRETER_DIAGNOSTICS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_CALLRET_RING_SIZE 64

/* How an interpreted call was carried out (+256 when the return was redirected). */
enum PsxCallOutcome {
    PSX_CALL_OVERRIDE = 6,       /* a function-override hook took it */
    PSX_CALL_NATIVE_BAIL = 7,    /* native code, which asked to bail */
    PSX_CALL_NATIVE_MOVED = 8,   /* native code that left pc set */
    PSX_CALL_NATIVE_BROKE = 9,   /* native code that broke the call contract */
    PSX_CALL_NATIVE = 10,        /* native code, returned to the caller */
    PSX_CALL_NONLOCAL_BAIL = 11, /* through the BIOS backend, which asked to bail */
    PSX_CALL_NONLOCAL_MOVED = 12,
    PSX_CALL_NONLOCAL = 13,
    PSX_CALL_INTERPRETED = 14, /* the dispatcher interprets the callee */
    PSX_CALL_REDIRECTED = 256,
};

typedef struct PsxCallRetRecord {
    uint64_t cycle;
    uint32_t frame, caller_pc, target, sp, ra, s0, s3;
    uint64_t native_handoffs, blocks_run, freeze_count; /* at the call */
    uint32_t outcome;
    uint32_t pc_after, ra_after, sp_after, s0_after, s3_after, v0_after;
    uint32_t bail, rfe_escape_pending, escape_reason, in_exception;
    uint64_t native_handoffs_delta, blocks_run_delta, freeze_count_delta;
    uint32_t function; /* the debug function address at the end */
} PsxCallRetRecord;

/* Calls are recorded while their call site lies in [g_callret_lo, g_callret_hi). */
PSX_EXPORT extern uint32_t g_callret_lo, g_callret_hi;
PSX_EXPORT extern uint64_t g_callret_seq;
PSX_EXPORT extern PsxCallRetRecord g_callret_ring[PSX_CALLRET_RING_SIZE];

PSX_EXPORT int callret_armed(void);
/* Opens the record of a call from caller_pc; null when the window does not hold it. */
PSX_EXPORT PsxCallRetRecord* callret_begin(CPUState* ctx, uint32_t caller_pc, uint32_t target);
/* Completes an open record (null: nothing) with the outcome and the state after the call. */
PSX_EXPORT void callret_end(PsxCallRetRecord* record, const CPUState* ctx, uint32_t outcome);

/* One "[sd-watch]" line to stderr when pc is the watched PC, at most 8 in a run. */
PSX_EXPORT void sd_watch(const char* tag, const CPUState* ctx, uint32_t pc, int result);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Forgets the watched PC and the lines printed so far (tests). */
void sd_watch_reset_for_tests();
} // namespace psx
#endif

#endif
