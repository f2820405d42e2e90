/* Interrupt controller: the pending lines (I_STAT), the enabled lines (I_MASK) and the
 * controller's line into the CPU (Cause IP2). Devices raise lines here; the interrupt
 * check turns a pending, enabled line into a guest exception. */
#ifndef VDZ_MACHINE_INTERRUPTS_INTERRUPT_CONTROLLER_H
#define VDZ_MACHINE_INTERRUPTS_INTERRUPT_CONTROLLER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    PSX_IRQ_VBLANK = 0,
    PSX_IRQ_GPU = 1,
    PSX_IRQ_CDROM = 2,
    PSX_IRQ_DMA = 3,
    PSX_IRQ_TIMER0 = 4,
    PSX_IRQ_TIMER1 = 5,
    PSX_IRQ_TIMER2 = 6,
    PSX_IRQ_SIO = 7,
    PSX_IRQ_SIO1 = 8,
    PSX_IRQ_SPU = 9,
    PSX_IRQ_PIO = 10,
};

#define PSX_IRQ_LINES_MASK 0x7FFu

PSX_EXPORT extern uint32_t i_stat;
PSX_EXPORT extern uint32_t i_mask;
/* VBlank lines raised, and those the guest acknowledged through I_STAT. */
PSX_EXPORT extern uint64_t g_vblank_raise_count;
PSX_EXPORT extern uint64_t g_vblank_ack_count;

PSX_EXPORT void psx_irq_raise(uint32_t line, uint32_t aux);
/* The CPU context's Cause word that IP2 follows (null: none). */
PSX_EXPORT void psx_irq_set_cause_ptr(uint32_t* cause);
PSX_EXPORT void psx_irq_refresh_cause_ip2(void);

/* An I_MASK store of `width` bits: the lanes written merge into the mask; traced. */
PSX_EXPORT void interrupt_write_mask_masked(uint32_t value, uint32_t lanes, uint32_t width);

typedef struct PsxImaskTraceRecord {
    uint32_t old_mask;
    uint32_t new_mask;
    uint32_t func_addr;
    uint32_t last_store_pc;
    uint8_t width_bits;
    uint8_t bit7_set;
    uint8_t bit7_cleared;
    uint8_t in_exception;
} PsxImaskTraceRecord;

#define PSX_IMASK_TRACE_SIZE 4096
PSX_EXPORT const PsxImaskTraceRecord* memory_get_imask_trace(uint32_t* out_index, uint32_t* out_total);
PSX_EXPORT uint32_t memory_get_imask_bit7_set_count(void);
PSX_EXPORT uint32_t memory_get_imask_bit7_clear_count(void);

PSX_END_DECLS

#endif
