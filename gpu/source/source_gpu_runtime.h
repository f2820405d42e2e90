/* The cycle-timed GPU model: an optional command processor that decides from the guest
 * cycle count when each GP0 command is accepted, how long it keeps the GPU busy and when it
 * completes, answers GPUSTAT bits 25-28 and the DMA controller's readiness question, and
 * keeps its own NTSC raster. It never draws: completed commands go to a dispatch sink the
 * GPU core installs. Off unless start-up switches it on at cycle 0; then on for good.
 */
#ifndef VDZ_GPU_SOURCE_GPU_RUNTIME_H
#define VDZ_GPU_SOURCE_GPU_RUNTIME_H

#include <stdint.h>

#include "gpu/source/source_command_state.h"
#include "gpu/source/source_raster.h"
#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* Kept directly after the service raster. */
typedef struct SourceServiceClock {
    uint64_t service_cycle;
    uint64_t raster_deadline; /* next due point of the service raster (at most 128 cycles on) */
    uint64_t slice_deadline;  /* next 128-cycle slice point */
    uint64_t return_cycle;
    uint32_t new_frame;
    uint32_t return_pending;
    uint32_t frame_returns;
} SourceServiceClock;

/* What `source_gpu_runtime_copy` writes to its first pointer. */
typedef struct SourceServiceSide {
    SourceRaster raster;
    SourceServiceClock clock;
} SourceServiceSide;

/* Returns extra budget units the command took, subtracted from the budget. */
typedef int32_t (*SourceDispatchSink)(const SourceDispatchRecord* record);

/* source_gpu_runtime_active and g_source_gpu_runtime_enabled are declared with the
 * machine's seam. */
PSX_EXPORT void source_gpu_runtime_init(void);
PSX_EXPORT void source_gpu_runtime_gp0(uint32_t word);
PSX_EXPORT void source_gpu_runtime_gp1(uint32_t word);
PSX_EXPORT void source_gpu_runtime_dma_write(void);
/* GPUSTAT bits 25-28 while the model runs. */
PSX_EXPORT uint32_t source_gpu_runtime_status_bits(void);
/* One GPUREAD word was taken. */
PSX_EXPORT void source_gpu_runtime_read(void);
/* Whether GPU DMA may deliver words now: 1 or 0; -2 while the model is off. */
PSX_EXPORT int source_gpu_runtime_ready(void);
PSX_EXPORT void source_gpu_runtime_advance(void);
PSX_EXPORT uint32_t source_gpu_runtime_cycles_to_event(void);
PSX_EXPORT uint32_t source_gpu_runtime_cycles_to_slice_deadline(void);
PSX_EXPORT void source_gpu_runtime_set_dispatch_sink(SourceDispatchSink sink);
PSX_EXPORT void source_gpu_runtime_cpu_boundary(void);
/* Compiled code's BLTZ outcome for the boundary that may interrupt its delay slot. */
PSX_EXPORT void source_gpu_runtime_latch_bltz(uint32_t pc, int taken);
/* The interrupt hand-off's side of the latch: 1 with the outcome when it is valid for `pc`
 * (and then cleared), else 0. */
PSX_EXPORT int source_gpu_runtime_take_bltz(uint32_t pc, int* taken);
PSX_EXPORT int source_gpu_runtime_set_frame_returns(uint32_t count);
PSX_EXPORT void source_gpu_runtime_rederive_returns(void);
/* a: SourceServiceSide, b: SourceCommandState; either may be null. */
PSX_EXPORT void source_gpu_runtime_copy(void* a, void* b);
PSX_EXPORT void source_gpu_runtime_copy_return(void* a, void* b);
PSX_EXPORT uint32_t source_gpu_service_queue_empty(void);
/* The service loop up to guest cycle `t`; 0 when `t` lies before the last service. */
PSX_EXPORT int source_gpu_service_to(uint64_t t);
/* Test hook: nudges one named field; 1 when something changed. */
PSX_EXPORT int source_gpu_service_perturb(const char* what);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::source_gpu {
/* Prints "[source-gpu-service] <reason> at <cycle>" and exits with status 2. */
[[noreturn]] void fail(const char* reason);
/* Back to the process-start state (off), for tests that bring the model up more than once
 * in one process. */
void reset_for_tests();
} // namespace psx::source_gpu
#endif

#endif
