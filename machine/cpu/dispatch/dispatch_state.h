/* Guest-execution nesting state that every escape resets. */
#ifndef VDZ_MACHINE_CPU_DISPATCH_STATE_H
#define VDZ_MACHINE_CPU_DISPATCH_STATE_H

#include <stdint.h>

#include "machine/exported.h"
#ifdef __cplusplus
#include "machine/core/sampled_word.h"
#endif

PSX_BEGIN_DECLS

/* Depth of nested dirty-RAM dispatches. */
PSX_EXPORT extern int32_t g_psx_dispatch_depth;
/* Of those, the ones the interpreter opened for a call into code it also interprets: their
 * frames hold nothing beyond the guest registers, so a state taken inside resumes as well
 * from the top. Every place that resets the depth resets this too. */
PSX_EXPORT extern int32_t g_interp_call_nesting;
/* Per-instruction precise execution (interpreted slices). */
PSX_EXPORT extern int32_t g_precise_mode;
/* Native call units open in the overlay loader. */
PSX_EXPORT extern int32_t g_call_unit_depth;
/* Execution phase: 0 host, 1 interpreter, 2 native, 3 guest call from native code. The
 * phase sampler's thread reads it while the emulator thread writes it. */
#ifdef __cplusplus
PSX_EXPORT extern psx::SampledWord<int32_t> g_exec_phase;
#else
PSX_EXPORT extern int32_t g_exec_phase;
#endif
/* Set by the interpreter around a poll that is not at the target of a backward jump or
 * branch: the next idle-loop note passes it by (and clears it). Compiled code polls a loop
 * only at its back edge, so the idle detector sees the same polls of a loop in both. */
PSX_EXPORT extern int32_t g_idle_note_pass_next;

PSX_END_DECLS

#endif
