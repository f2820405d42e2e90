/* Why guest RAM accesses may not take their plain path just now: one word for stores and one
 * for the loads of compiled code, each with one bit per observer or mode that wants to see
 * every access. Whoever turns one of them on or off sets its bit beside its own word, so that
 * the interpreter's plain store and compiled code test a single word instead of each
 * observer's state. It lives under the clock because the clock's own render pass and
 * lockstep modes are among them. */
#ifndef VDZ_MACHINE_CLOCK_STORE_GATE_H
#define VDZ_MACHINE_CLOCK_STORE_GATE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    PSX_STORE_GATE_RENDER_PASS = 1u << 0,  /* g_psx_render_pass_active */
    PSX_STORE_GATE_LOCKSTEP = 1u << 1,     /* g_ls_mode */
    PSX_STORE_GATE_DATA_SHARDS = 1u << 2,  /* g_ds_recording */
    PSX_STORE_GATE_LAST_STORE = 1u << 3,   /* g_psx_track_last_store */
    PSX_STORE_GATE_DMA = 1u << 4,          /* g_dma_exec_depth */
    PSX_STORE_GATE_HOST_STORE = 1u << 5,   /* g_host_store_depth */
    PSX_STORE_GATE_STORE_PROBES = 1u << 6, /* g_psx_store_probes */
    PSX_STORE_GATE_FLUSH_PENDING = 1u << 7 /* g_overlay_flush_pending_cycles */
};

/* Zero when no observer is on. */
PSX_EXPORT extern uint32_t g_psx_plain_store_block;

/* word with bit set when on, cleared otherwise: every gate word's setter. */
static inline uint32_t psx_gate_bit(uint32_t word, uint32_t bit, int on) { return on ? (word | bit) : (word & ~bit); }

static inline void psx_store_gate_set(uint32_t bit, int on) {
    g_psx_plain_store_block = psx_gate_bit(g_psx_plain_store_block, bit, on);
}

enum {
    PSX_LOAD_GATE_LOCKSTEP = 1u << 0,      /* g_ls_mode */
    PSX_LOAD_GATE_DATA_SHARDS = 1u << 1,   /* g_ds_recording */
    PSX_LOAD_GATE_DMA_READ_WAIT = 1u << 2, /* g_dma_cpu_read_wait */
    PSX_LOAD_GATE_READ_WATCH = 1u << 3     /* g_ram_read_watch_active */
};

/* Zero when compiled code may read a RAM load in line (the runtime's own loads read each
 * reason's word). */
PSX_EXPORT extern uint32_t g_psx_plain_load_block;
PSX_EXPORT void psx_load_gate_set(uint32_t bit, int on);

PSX_END_DECLS

#endif
