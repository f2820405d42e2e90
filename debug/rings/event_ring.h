/* The event ring: the last 65,536 machine events that matter for timing (interrupt
 * deliveries and gating, I_STAT changes, DMA kicks, completions and scheduling, execution
 * mode changes, the device service's queue), each with the guest cycle, code position and
 * interrupt registers, so a client can line up when an interrupt was raised, delivered and
 * what ran. Always on; only event_ring_clear resets it. */
#ifndef VDZ_DEBUG_EVENT_RING_H
#define VDZ_DEBUG_EVENT_RING_H

#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"
#include "machine/seams/debug.h"
#include "savestate/seams/debug.h" /* event_ring_dump_stream, which the route observer calls */

PSX_BEGIN_DECLS

#define PSX_EVENT_RING 65536u

/* kind 1 IRQ_DELIVER .. 10 DEQ; mode 1 STATIC, 2 NATIVE_OVERLAY, 3 INTERP. */
typedef struct PsxEventRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t pc;   /* the last guest store's program counter */
    uint32_t func; /* the guest function being run */
    uint32_t ovl;  /* the native overlay function in progress, 0 when none */
    uint32_t istat;
    uint32_t imask;
    uint32_t aux;
    uint16_t kind;
    uint8_t mode;
    uint8_t detail;
} PsxEventRecord;

PSX_EXPORT void event_ring_clear(void);
PSX_EXPORT uint64_t event_ring_total(void);
/* Writes the file whole through a temporary name ("event_ring.json" for a null path);
 * the number of records, or -1 with any earlier file left as it was. */
PSX_EXPORT int event_ring_dump_file(const char* path);
/* {"total":N,"events":[...]} with the newest count records (256 for count <= 0), oldest
 * first, stopping before an entry once the text reaches size - 600; always closed with
 * "]}" when the buffer holds the frame. Returns the length written. */
PSX_EXPORT int event_ring_dump_json(char* buffer, int size, int count);
PSX_EXPORT const char* event_ring_kind_name(uint32_t kind);
PSX_EXPORT const char* event_ring_mode_name(uint32_t mode);

PSX_END_DECLS

#endif
