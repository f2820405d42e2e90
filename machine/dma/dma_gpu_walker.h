/* GPU linked-list walker: the ordering-table walk of DMA channel 2 (sync mode 2), its
 * callback table and the statistics the debug server reads. */
#ifndef VDZ_MACHINE_DMA_DMA_GPU_WALKER_H
#define VDZ_MACHINE_DMA_DMA_GPU_WALKER_H

#include <stdint.h>

#include "machine/exported.h"

/* Declares a list walker that depends only on its own struct and a callback table, along with the
   statistics kept about its use. Call dma_gpu_ll_start first, then dma_gpu_ll_advance with elapsed
   cycles until active drops to 0 or the walk is cancelled. dma_gpu_ll_cycles_to_event tells how
   far time may move before the next step is due. */
PSX_BEGIN_DECLS

#define DMA_GPU_LL_END 0xFFFFFFu

typedef struct DmaGpuLlWalker {
    uint8_t active;
    uint8_t phase; /* 1 header, 2 begin node, 3 emit words; 0 idle */
    /* Result of begin_node for the current node; 0 skips its words. */
    uint8_t emit;
    uint8_t error;
    uint32_t start;
    uint32_t current;
    uint32_t next;
    uint32_t count;
    uint32_t index;
    /* Cycles until the next step runs. */
    uint32_t countdown;
    uint32_t headers;
    uint32_t budget;
    /* Counts header reads plus data words, so an empty node adds 1 and a node of four words adds
       5. */
    uint32_t steps;
    /* Starts at -1 and rises by one for each empty node; nodes with data leave it alone. */
    int32_t rank;
} DmaGpuLlWalker;

typedef struct GpuLlOps {
    /* May be null, which leaves addresses unchanged. A link passes through it on leaving a node
       and again before the header is read. */
    uint32_t (*resolve_address)(void* ctx, uint32_t addr);
    /* The one required callback: without it an advance does nothing. */
    uint32_t (*read_word)(void* ctx, uint32_t addr);
    void (*observe_header)(void* ctx, uint32_t addr, uint32_t header);
    int (*begin_node)(void* ctx, uint32_t addr, uint32_t words);
    void (*emit_word)(void* ctx, uint32_t addr, uint32_t word);
    /* Called once the walker is already idle; error is nonzero if the walk ended on an invalid
       phase. */
    void (*complete)(void* ctx, int error);
} GpuLlOps;

PSX_EXPORT void dma_gpu_ll_start(DmaGpuLlWalker* w, uint32_t address, uint32_t budget);
PSX_EXPORT void dma_gpu_ll_cancel(DmaGpuLlWalker* w);
PSX_EXPORT uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLlWalker* w);
PSX_EXPORT void dma_gpu_ll_advance(DmaGpuLlWalker* w, uint32_t cycles, const GpuLlOps* ops, void* ctx);

/* The DMA controller's callbacks. */
PSX_EXPORT extern const GpuLlOps gpu_ll_ops;
PSX_EXPORT uint32_t gpu_ll_resolve_address(void* ctx, uint32_t addr);
PSX_EXPORT uint32_t gpu_ll_read_word(void* ctx, uint32_t addr);
PSX_EXPORT void gpu_ll_observe_header(void* ctx, uint32_t addr, uint32_t header);
PSX_EXPORT int gpu_ll_begin_node(void* ctx, uint32_t addr, uint32_t words);
PSX_EXPORT void gpu_ll_emit_word(void* ctx, uint32_t addr, uint32_t word);
PSX_EXPORT void gpu_ll_complete(void* ctx, int error);

typedef struct DmaGpuCancelRecord {
    uint32_t last_store_pc;
    uint32_t chcr2;
    uint32_t headers;
    uint32_t steps;
    uint32_t cycles;
    uint32_t chcr2_reads;
} DmaGpuCancelRecord;

typedef struct DmaGpuOtStats {
    uint64_t lists_started;
    uint64_t start_requests_while_running;
    uint64_t lists_completed;
    uint64_t lists_cancelled;
    uint32_t last_nodes, max_nodes;
    uint32_t last_steps, max_steps;
    uint64_t last_cycles, max_cycles;
    uint8_t walker_active;
    uint64_t chcr2_reads;
    uint64_t chcr2_reads_while_running;
    uint32_t last_start_pc;
    /* The newest entry is at (cancel_count - 1) & 7: after ten cancellations it sits in slot 1. */
    uint32_t cancel_count;
    DmaGpuCancelRecord cancels[8];
} DmaGpuOtStats;

typedef struct DmaGpuHoldTotals {
    uint64_t holds;
    uint64_t cycles;
    uint64_t wall_us;
    uint64_t steps;
    uint64_t passes;
    uint64_t exception_holds;
    uint64_t exception_cycles;
    uint64_t exception_us;
} DmaGpuHoldTotals;

typedef struct DmaGpuHoldRecord {
    uint64_t seq;
    uint64_t start_cycle;
    uint32_t cycles;
    uint32_t steps;
    uint32_t passes;
    uint32_t wall_us;
    uint32_t frame;
    uint32_t last_store_pc;
    uint32_t madr2_after;
    uint8_t in_exception;
    /* Nonzero when the hold stopped before the list had ended. */
    uint8_t walker_active;
} DmaGpuHoldRecord;

#define DMA_GPU_HOLD_RING_SIZE 4096u

/* Copies the totals out; returns the hold ring (4,096 records at hold count & 0xFFF). */
PSX_EXPORT const DmaGpuHoldRecord* dma_debug_get_gpu_hold(DmaGpuHoldTotals* out);
PSX_EXPORT void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out);

PSX_END_DECLS

#endif
