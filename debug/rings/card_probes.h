/* Two probes of how the game reads its memory cards: the read summary keeps the first 32
 * completed sector reads since its reset; the data-write probe, armed by each card byte the
 * guest reads, records where the next store of that byte value lands in guest memory (the
 * buffers card data is copied into). The serial port and the bus feed them. */
#ifndef VDZ_DEBUG_CARD_PROBES_H
#define VDZ_DEBUG_CARD_PROBES_H

#include <stdint.h>

#include "devices/seams/debug.h"
#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

#define PSX_CARD_READ_SUMMARY_ENTRIES 32
#define PSX_CARD_DATA_WRITES_RING 4096u

typedef struct PsxCardReadSummary {
    uint64_t seq; /* the read's number since the reset */
    uint64_t cyc;
    uint32_t current_func;
    uint32_t last_store_pc;
    uint16_t sector;
    uint8_t slot;
    uint8_t cmd;
    uint8_t checksum;
    uint8_t data_idx;
    uint32_t dest_ram; /* 0 unless set afterwards */
    uint8_t data_peek[16];
} PsxCardReadSummary;

typedef struct PsxCardDataWrite {
    uint64_t seq; /* the hit's number since the reset */
    uint64_t cyc;
    uint32_t addr;
    uint32_t store_pc;
    uint32_t func;
    uint32_t value;
    uint16_t mc_state;
    uint8_t mc_idx;
    uint8_t width;
    uint8_t slot;
} PsxCardDataWrite;

PSX_EXPORT void card_read_summary_set_dest(uint32_t guest_addr);
/* The number of entries; *entries (when given) points at them. */
PSX_EXPORT int card_read_summary_get(const PsxCardReadSummary** entries);
PSX_EXPORT void card_read_summary_reset(void);

/* The records held (hits capped at 4,096); the ring, the hit count and the next slot when
 * asked for. Readers walk back from the next slot. */
PSX_EXPORT int card_data_writes_get(const PsxCardDataWrite** ring, uint64_t* hits, uint32_t* next);
PSX_EXPORT void card_data_writes_reset(void);

PSX_END_DECLS

#endif
