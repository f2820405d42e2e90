/* DMA diagnostics: the start/completion/DICR trace, the CD load log and the CD DMA
 * history, plus the register view the debug server serves. */
#ifndef VDZ_MACHINE_DMA_DMA_DIAGNOSTICS_H
#define VDZ_MACHINE_DMA_DMA_DIAGNOSTICS_H

#include <stdint.h>

#include "machine/exported.h"

/* Defines the C layouts and ring sizes that the DMA recorders fill and debug readers walk. Each
   ring size is a power of two because a slot is found by masking a running number. The ring
   getters return that number and hand out a pointer to the live ring, so later activity can
   overwrite what a reader is looking at. */
PSX_BEGIN_DECLS

#define DMA_TRACE_RING_SIZE 16384u
#define CD_DMA_LOG_SIZE 65536u
#define CD_DMA_HISTORY_SIZE 8192u

typedef struct DmaTraceRecord {
    /* Equals the trace count before this record was added; its low bits give the slot. */
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t kind; /* 'S' start, 'C' completion, 'W' DICR write */
    uint32_t channel;
    uint32_t arg;
    uint32_t address;
    uint32_t value;
    uint32_t mask;
    uint32_t madr;
    uint32_t bcr;
    uint32_t chcr;
    uint32_t dpcr;
    uint32_t dicr_before;
    uint32_t dicr_after;
    uint32_t istat_before;
    uint32_t istat_after;
    uint32_t func;
    uint32_t last_store_pc;
} DmaTraceRecord;

typedef struct CdDmaHistoryRecord {
    uint64_t seq;
    uint32_t frame_start, frame_end;
    uint32_t start_address, end_address;
    uint32_t words_requested;
    uint32_t words_moved;
    uint32_t bcr, chcr;
    uint32_t dpcr;
    uint32_t dicr_start, dicr_end;
    uint32_t istat_start, istat_end;
    uint32_t func, last_store_pc;
    int32_t delivered_lba;
    int32_t sector_len;
    int32_t fifo_pos_start, fifo_pos_end;
    uint8_t mode;
    uint8_t pending_start, pending_end;
    uint8_t ended_at_once;
    /* How many entries of the two word arrays are valid, 16 at most. */
    uint8_t first_count, last_count;
    uint32_t first_words[16];
    uint32_t last_words[16];
} CdDmaHistoryRecord;

typedef struct DmaDebugChannel {
    /* Meaning of the progress pair depends on the source: units left in progress_a, with a
       countdown or accrued credit in progress_b. */
    uint32_t madr, bcr, chcr, busy, progress_a, progress_b;
} DmaDebugChannel;

typedef struct DmaDebugState {
    uint32_t dpcr;
    uint32_t dicr;
    DmaDebugChannel ch[7];
} DmaDebugState;

/* A null out_ptr is allowed when only the count is wanted. */
PSX_EXPORT uint64_t dma_debug_get_trace(const DmaTraceRecord** out_ptr);
PSX_EXPORT void dma_debug_clear_trace(void);
PSX_EXPORT uint64_t dma_debug_get_cdrom_history(const CdDmaHistoryRecord** out_ptr);
PSX_EXPORT void dma_debug_clear_cdrom_history(void);
PSX_EXPORT uint32_t cd_dma_log_get_total(void);
/* Here i counts from the first load logged, not from the oldest one kept. */
PSX_EXPORT void cd_dma_log_get_entry(uint32_t i, uint32_t* lba, uint32_t* address, uint32_t* length);
PSX_EXPORT DmaDebugState* dma_debug_get_state(DmaDebugState* out);

PSX_END_DECLS

#endif
