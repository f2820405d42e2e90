/* The parity trace: guest thread-scheduling events with the current thread and up to six
 * watched guest words, so two runs (native against interpreted, or two peers) can be lined
 * up event by event. The machine reports into it through its debug seam; start-up and the
 * debug server configure, arm, reset and read it. */
#ifndef VDZ_DEBUG_PARITY_TRACE_H
#define VDZ_DEBUG_PARITY_TRACE_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

#define PSX_PARITY_RING 131072u
#define PSX_PARITY_WATCHES 6

/* Event kinds 0 to 5: dispatch, changethread, rfe, yield, save, restore (parity_kind_str);
 * an event whose target is the trigger address is kept as kind 6, after which the trace
 * stays frozen until reset. */
#define PSX_PARITY_KIND_TRIGGER 6u

typedef struct PsxParityRecord {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind;
    uint64_t cycle;
    uint32_t cur_tcb;
    uint32_t pc;
    uint32_t ra;
    uint32_t sp;
    uint32_t epc;    /* the filter thread's saved EPC; in a read record, the address read */
    uint32_t state;  /* the filter thread's state word */
    uint32_t target; /* in a read record, the value read */
    uint32_t w[PSX_PARITY_WATCHES];
    uint32_t wwpc[PSX_PARITY_WATCHES];
    uint64_t wwcy[PSX_PARITY_WATCHES];
    uint32_t wwf[PSX_PARITY_WATCHES];
    uint32_t wwt[PSX_PARITY_WATCHES];
} PsxParityRecord;

typedef struct PsxParityConfig {
    uint32_t filter_tcb; /* 0: every thread */
    uint32_t trigger;    /* 0: none */
    uint32_t epc_offset;
    uint32_t state_offset;
    uint32_t watch[PSX_PARITY_WATCHES];
    int watch_count;
} PsxParityConfig;

/* Watched addresses beyond the sixth are ignored; a null list clears them all. The
 * last-store records and the read count start again. */
PSX_EXPORT void parity_trace_config(uint32_t filter_tcb, uint32_t trigger, uint32_t epc_offset, uint32_t state_offset,
                                    const uint32_t* watch, int count);
PSX_EXPORT void parity_trace_get_config(PsxParityConfig* out);
PSX_EXPORT void parity_trace_arm(int on);
/* Empties both rings and the last-store records and unfreezes; configuration and arming stay. */
PSX_EXPORT void parity_trace_reset(void);
PSX_EXPORT int parity_trace_is_frozen(void);
PSX_EXPORT int parity_trace_is_armed(void);
PSX_EXPORT uint64_t parity_trace_total(void);
PSX_EXPORT uint64_t parity_trace_reads_total(void);
PSX_EXPORT void parity_trace_note_read(uint32_t addr, uint32_t value, uint32_t pc);
/* The newest min(total, ring, capacity) records, oldest first; returns how many. */
PSX_EXPORT int parity_trace_get(PsxParityRecord* out, int capacity);
/* Event seq while the ring holds it, else null. */
PSX_EXPORT const PsxParityRecord* parity_trace_at(uint64_t seq);
PSX_EXPORT int parity_trace_reads_get(PsxParityRecord* out, int capacity);
PSX_EXPORT const char* parity_kind_str(uint32_t kind);

PSX_END_DECLS

#endif
