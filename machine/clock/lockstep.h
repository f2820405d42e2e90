/* Lockstep compare: the bus traffic of a stretch of guest code is recorded, then the same
 * code runs again with the recorded reads fed back and its accesses checked against the
 * record. The bus reports every access here; block and function comparison of compiled
 * code against the interpreter (machine/cpu/trace/lockstep_compare.*) and the overlay loader's
 * shadow runs drive the recording and the replay. */
#ifndef VDZ_MACHINE_CLOCK_LOCKSTEP_H
#define VDZ_MACHINE_CLOCK_LOCKSTEP_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_LS_TRACE_CAP 65536u

/* 0 off, 1 recording, 2 replaying. */
PSX_EXPORT extern int g_ls_mode;
/* 1 during any replay. */
PSX_EXPORT extern int g_ls_replay_active;
/* While non-zero the bus records nothing. */
PSX_EXPORT extern int g_ls_suppress_record;
/* Recording: value passes through. Replay: the recorded value of the next read. */
PSX_EXPORT uint32_t ls_read_hook(uint32_t addr, uint32_t width, uint32_t value);
PSX_EXPORT void ls_write_hook(uint32_t addr, uint32_t width, uint32_t value);
PSX_EXPORT void ls_shadow_record_unreplayable(void);
PSX_EXPORT void ls_note_exception_entry(void);
PSX_EXPORT int psx_lockstep_replay_active(void);
PSX_EXPORT void ls_suppress_begin(void);
PSX_EXPORT void ls_suppress_end(void);

/* The overlay loader's shadow runs. */
PSX_EXPORT int ls_shadow_record_begin(void);
PSX_EXPORT int ls_shadow_record_end(uint32_t* ops_out, int* exception_out);
PSX_EXPORT int ls_shadow_replay_begin(void);
PSX_EXPORT int ls_shadow_replay_end(uint32_t* replay_ops_out, uint32_t* kind_out, uint32_t* pc_out, uint32_t* addr_out,
                                    uint32_t* expected_out, uint32_t* actual_out);
PSX_EXPORT void ls_shadow_abort(void);

/* One recorded access. kind 0 read, 1 write; size in bytes. */
typedef struct PsxLsOp {
    uint8_t kind;
    uint8_t size;
    uint32_t addr;
    uint32_t value;
} PsxLsOp;

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::lockstep {

enum MismatchKind : uint32_t { kNoMismatch = 0, kReadMismatch = 1, kWriteAddrMismatch = 2, kWriteValueMismatch = 3 };

// The first mismatch of a replay: the replay's side is `expected`, the record's `actual`.
struct Mismatch {
    uint32_t kind, pc, addr, expected, actual;
};

struct TraceFlags {
    bool overflow, unreplayable, exception, mismatch, exhausted;
};

// Trace control for the comparisons (emulation thread only).
void trace_reset();  // empties the trace and clears the flags
void record_start(); // mode 1
void record_stop();  // mode 0
void replay_start(); // mode 2, replay active, cursor at the first op
void replay_stop();  // mode 0, replay inactive
uint32_t recorded_ops();
uint32_t replayed_ops();
const PsxLsOp& op(uint32_t i); // i < recorded_ops()
const TraceFlags& flags();
const Mismatch& mismatch();
// The guest PC a replay is at, kept with a mismatch.
void set_replay_pc(uint32_t pc);
void reset_for_tests();

} // namespace psx::lockstep
#endif

#endif
