/* Interrupt controller and the interrupt check: the one place a pending interrupt
 * becomes a guest exception. */
#ifndef VDZ_MACHINE_KERNEL_INTERRUPT_CHECK_H
#define VDZ_MACHINE_KERNEL_INTERRUPT_CHECK_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "machine/core/fibers.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/exported.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/bus_context.h"

PSX_BEGIN_DECLS

#define PSX_COP0_BRANCH_TARGET 6
#define PSX_IRQCTX_RING_SIZE 4096u

/* Escape reasons of the running handler. */
enum {
    PSX_EXC_ESCAPE_RESUMABLE = 0,
    PSX_EXC_ESCAPE_RFE = 1,
    PSX_EXC_ESCAPE_SYSCALL_SWITCH = 2,
    PSX_EXC_ESCAPE_SENTINEL = 3,
};

/* Last check outcomes. */
enum {
    PSX_IRQ_OUTCOME_NONE = 0,
    PSX_IRQ_OUTCOME_DELIVERED = 0x100,
    PSX_IRQ_OUTCOME_NESTED = 0x201,
    PSX_IRQ_OUTCOME_COOLDOWN = 0x202,
    PSX_IRQ_OUTCOME_IEC_CLEAR = 0x203,
    PSX_IRQ_OUTCOME_NO_SOURCE = 0x204,
};

typedef struct IrqContextRecord {
    uint64_t seq;
    uint64_t entry_cycle;
    uint32_t frame;
    uint32_t i_stat;
    uint32_t i_mask;
    uint32_t sr;
    uint32_t title_word;
    uint32_t cdrom_dma_active;
    uint32_t vblank;
    uint32_t dma_depth;
    uint32_t resume_pc;
    uint32_t epc;
    uint32_t exit_pc;
    uint32_t exit_reason;
    uint32_t same_thread;
    uint32_t restored;
    uint32_t r2_exit, r2_saved;
    uint32_t r3_exit, r3_saved;
    uint32_t r31_exit, r31_saved;
    uint32_t redispatches;
    uint32_t r29_entry;
    uint32_t pump_site;
    uint32_t reserved;
    uint64_t exit_cycle;
} IrqContextRecord;

PSX_EXPORT extern jmp_buf exception_jmpbuf;
PSX_EXPORT extern uint64_t g_exc_setjmp_epoch;
PSX_EXPORT extern PsxFiber* g_exception_owner_fiber;
PSX_EXPORT extern int32_t g_pending_exception_longjmp;
PSX_EXPORT extern uint32_t g_exc_escape_reason;
PSX_EXPORT extern uint32_t g_exception_real_epc;
PSX_EXPORT extern uint64_t g_irq_deliver_count;
PSX_EXPORT extern uint64_t g_vblank_deliver_count;
PSX_EXPORT extern uint64_t g_cdrom_deliver_count;
PSX_EXPORT extern uint64_t g_psx_irq_delivering;
PSX_EXPORT extern uint64_t g_nestgate_depth;
PSX_EXPORT extern uint64_t g_nestgate_rfepend;
PSX_EXPORT extern uint64_t g_nestgate_escreason;
PSX_EXPORT extern uint64_t g_nestgate_iec;
PSX_EXPORT extern uint64_t g_exc_cycles_total;
PSX_EXPORT extern uint64_t g_exc_exits_total;
PSX_EXPORT extern uint64_t g_exc_src_deliveries[12];
PSX_EXPORT extern uint64_t g_exc_src_cycles[12];
PSX_EXPORT extern IrqContextRecord g_irqctx_ring[PSX_IRQCTX_RING_SIZE];
PSX_EXPORT extern uint64_t g_irqctx_seq;

/* The check and its entries. */
PSX_EXPORT void psx_check_interrupts(CPUState* ctx);
PSX_EXPORT void psx_check_interrupts_dispatch_entry(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_check_interrupts_delay_slot(CPUState* ctx, uint32_t slot_pc, uint32_t branch_target, int taken,
                                               uint32_t slot_insn);
PSX_EXPORT int psx_interrupt_delivery_needed(CPUState* ctx);
PSX_EXPORT int psx_irq_opcode_eligible(uint32_t pc);
PSX_EXPORT int rfe_steps_over_gte_command(uint32_t exit_pc, uint32_t epc);
PSX_EXPORT int defer_switch_enabled(void);

/* Escapes. */
PSX_EXPORT void psx_restore_state_escape(void);

/* The controller's part of the interrupt timing record that save states carry. */
typedef struct PsxIrqTimingState {
    uint64_t cooldown_deadline;
    uint32_t slot_pc;
    uint32_t slot_branch_target;
    uint32_t slot_cause_bits;
    uint32_t defer_source_tcb;
    uint32_t defer_target_tcb;
    uint32_t defer_pending;
} PsxIrqTimingState;

PSX_EXPORT void interrupts_timing_state_get(PsxIrqTimingState* out);
PSX_EXPORT void interrupts_timing_state_set(const PsxIrqTimingState* in);

/* The interrupt timing record save states carry: the frame clock's fields, then the
 * controller's part above. */
#define PSX_TIMING_WIRE_BYTES 64u
PSX_EXPORT size_t interrupts_timing_wire_bytes(void);
PSX_EXPORT void interrupts_timing_wire_write(uint8_t* buf);
PSX_EXPORT int interrupts_timing_wire_read(const uint8_t* buf, size_t size);
/* 1 when the record may be applied: each branch-delay slot word that is set names aligned
 * code in RAM or ROM, or Cause bits with BD inside BD, BT and CE, and a slot PC comes with
 * both; its deferred switch names TCBs in RAM (or none). Every word of it either steers
 * where the next delivery resumes or is read as a guest address. */
PSX_EXPORT int interrupts_timing_wire_validate(const uint8_t* buf, size_t size);

/* Lifecycle. */
PSX_EXPORT void interrupts_init(void);
PSX_EXPORT void interrupts_resync_after_restore(void);

/* Getters and diagnostics. */
PSX_EXPORT void psx_note_changethread_in_handler_switch(void);
PSX_EXPORT uint64_t psx_exception_setjmp_epoch(void);
PSX_EXPORT int interrupts_source_irq_slot_live(void);
PSX_EXPORT int psx_interrupt_cooldown_active(void);
PSX_EXPORT uint64_t psx_interrupt_total_checks(void);
PSX_EXPORT uint32_t psx_interrupt_fast_maintenance(void);
PSX_EXPORT uint32_t psx_interrupt_last_outcome(void);
PSX_EXPORT void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* checks_since_vblank, int* in_exception,
                                    uint64_t* cooldown_left, uint64_t* exceptions_entered, uint64_t* nested_refusals);
PSX_EXPORT void psx_interrupt_delivery_diag(uint64_t* deferred, uint64_t* yes, uint64_t* none_pending,
                                            uint64_t* sr_masked, uint64_t* cooldown, uint64_t* nested);
PSX_EXPORT void psx_interrupt_check_path_diag(uint64_t* calls, uint64_t* masked, uint64_t* idle, uint64_t* total_checks,
                                              uint64_t* delivery_part, uint64_t* delivered);
PSX_EXPORT void interrupts_cosim_dump(uint32_t* cycles_since_vblank, int* in_exception);
PSX_EXPORT uint64_t interrupts_cosim_hash(uint64_t h);
PSX_EXPORT void interrupts_log_last_vblank_irqctx(const char* label);
PSX_EXPORT int interrupts_timing_perturb(const char* name);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(IrqContextRecord) == 120, "IrqContextRecord is read by the debug server");
static_assert(offsetof(IrqContextRecord, resume_pc) == 48, "IrqContextRecord is read by the debug server");
static_assert(offsetof(IrqContextRecord, r29_entry) == 100, "IrqContextRecord is read by the debug server");
static_assert(offsetof(IrqContextRecord, exit_cycle) == 112, "IrqContextRecord is read by the debug server");

#endif

#endif
