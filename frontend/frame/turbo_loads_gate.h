/* The turbo-loads gate: once per VBlank it decides whether load acceleration runs. It
 * engages only after disc reads in most of the recent frames and, once engaged, holds for
 * a number of release frames after the last read. Pure functions of a caller-owned record. */
#ifndef VDZ_FRONTEND_TURBO_LOADS_GATE_H
#define VDZ_FRONTEND_TURBO_LOADS_GATE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* All zero is the reset state. */
typedef struct TurboLoadsGate {
    uint64_t read_history; /* low 60 bits: bit 0 this frame, bit k the frame k VBlanks ago */
    uint32_t engaged;      /* 0 or 1 */
    int32_t hold;          /* frames left before release */
} TurboLoadsGate;

enum { TURBO_LOADS_WINDOW_FRAMES = 60, TURBO_LOADS_ENGAGE_READS = 40 };

PSX_EXPORT void turbo_loads_gate_reset(TurboLoadsGate* gate);
/* 1 when enabled and none of the three blocking conditions holds. */
PSX_EXPORT int turbo_loads_gate_allowed(int enabled, int block1, int block2, int block3);
/* Frames with reads in the window, 0 to 60. */
PSX_EXPORT int turbo_loads_gate_window_reads(const TurboLoadsGate* gate);
/* Advances one frame; `keep` holds an engaged gate on without a read (a load still in
 * progress). Returns 1 while turbo is on. */
PSX_EXPORT int turbo_loads_gate_step(TurboLoadsGate* gate, int read_now, int keep, int hold_frames);

PSX_END_DECLS

#endif
