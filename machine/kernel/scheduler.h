/* Guest thread scheduler and the top-level run loop: the landing point of every
 * non-local escape out of guest execution. */
#ifndef VDZ_MACHINE_KERNEL_SCHEDULER_H
#define VDZ_MACHINE_KERNEL_SCHEDULER_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "machine/core/fibers.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

// Declares the calls, records and shared globals that move guest execution from one thread to
// another, or throw it back to a setjmp point. A guest thread is known by the address of its TCB
// in guest memory; PsxHostThread sets that address beside a fiber, and the save and restore calls
// name the TCB whose context they handle. An escape has two parts: g_sched_escape, with room for a
// code, a TCB and a PC, and the jump through g_scheduler_jmpbuf. The two rings with their counters
// are a separate trace of escapes and context transfers.
PSX_BEGIN_DECLS

enum {
    // Zero means no escape, so a zeroed PsxSchedEscape asks for nothing.
    PSX_ESCAPE_NONE = 0,
    PSX_ESCAPE_THREAD_SWITCH = 1,
    PSX_ESCAPE_RESUME_AT = 2,
    PSX_ESCAPE_LEAVE = 3,
    PSX_ESCAPE_LOBBY = 4,
    PSX_ESCAPE_FATAL = 5,
};

// The ChangeThread fallback in syscalls.cpp reads this block by fixed offsets: register r at 8 + 4
// * r, so register 31 at 132, then the resume PC at 136, HI at 140, LO at 144 and SR at 148. A
// change of layout has to be made there too.
#define PSX_TCB_SIZE 192u
#define PSX_TCB_IN_USE 0x4000u
#define PSX_TCB_FREE 0x1000u
#define PSX_SCHED_SECTION_SIZE 16u
#define PSX_HOST_THREAD_CAPACITY 32

typedef struct PsxSchedEscape {
    uint32_t code;
    uint32_t target_tcb;
    uint32_t resume_pc;
} PsxSchedEscape;

typedef struct PsxSchedEscapeEntry {
    uint32_t seq, frame, kind, current_tcb, second_tcb, resume_pc, cpu_pc, ra, sp;
} PsxSchedEscapeEntry;

typedef struct PsxThreadCtxEntry {
    uint32_t seq;
    uint32_t frame;
    uint8_t op; /* 0 save, 1 restore */
    uint32_t tcb, resume_pc, sp, ra, sr, epc;
} PsxThreadCtxEntry;

typedef struct PsxHostThread {
    uint32_t tcb;
    PsxFiber* fiber;
    PsxFiber* return_fiber;
    uint32_t return_tcb;
    CPUState* cpu;
    uint32_t used;
    uint32_t owned;
    uint32_t finished;
} PsxHostThread;

typedef struct PsxChangeThreadInHandlerStats {
    uint32_t switches;
    uint32_t same_thread;
    uint32_t refusals;
    uint32_t first_epc;
    uint32_t first_target;
    uint32_t first_frame;
} PsxChangeThreadInHandlerStats;

PSX_EXPORT extern PsxSchedEscape g_sched_escape;
// A longjmp to this buffer is valid only while the function that filled it is still running, and
// no C++ object with a destructor may be live in the frames it leaves.
PSX_EXPORT extern jmp_buf g_scheduler_jmpbuf;
// Tells apart the cases that leave ctx->pc at 0: syscalls.cpp stores 3 after a critical-section
// call finished in place, and 4 for a dispatch that leads nowhere.
PSX_EXPORT extern uint32_t g_pc0_reason;
PSX_EXPORT extern uint8_t g_sched_loop_active;
PSX_EXPORT extern uint32_t g_sched_switch_from_tcb;
PSX_EXPORT extern PsxSchedEscapeEntry g_sched_escape_ring[256];
PSX_EXPORT extern uint64_t g_sched_escape_seq;
PSX_EXPORT extern PsxThreadCtxEntry g_thread_ctx_ring[256];
PSX_EXPORT extern uint64_t g_thread_ctx_ring_seq;
PSX_EXPORT extern PsxFiber* g_sched_main_fiber;

PSX_EXPORT void psx_scheduler_run(CPUState* ctx);
PSX_NORETURN PSX_EXPORT void psx_scheduler_resume_at(uint32_t pc);
PSX_EXPORT int psx_scheduler_can_resume_at(uint32_t pc);
PSX_NORETURN PSX_EXPORT void psx_scheduler_rfe_resume(CPUState* ctx, uint32_t pc, uint32_t site);
PSX_EXPORT int psx_scheduler_top_level_resume_active(void);
PSX_EXPORT void psx_scheduler_top_level_resume_clear(void);
PSX_EXPORT void psx_request_return_to_lobby(void);
PSX_EXPORT int psx_return_to_lobby_requested(void);
PSX_EXPORT void psx_clear_return_to_lobby(void);
PSX_EXPORT void psx_hle_scheduler_set_default(int on);
PSX_EXPORT int psx_hle_scheduler_enabled(void);

PSX_EXPORT void psx_save_context_to_tcb(CPUState* ctx, uint32_t tcb, uint32_t resume_pc);
PSX_EXPORT void psx_sched_save_context(CPUState* ctx, uint32_t tcb, uint32_t resume_pc);
PSX_EXPORT uint32_t psx_restore_context_from_tcb(CPUState* ctx, uint32_t tcb);
PSX_EXPORT uint32_t psx_sched_current_tcb(CPUState* ctx);
PSX_EXPORT void psx_sched_set_current_tcb(CPUState* ctx, uint32_t tcb);
PSX_EXPORT int psx_sched_tcb_valid(CPUState* ctx, uint32_t tcb);
PSX_EXPORT uint32_t psx_tcb_state(CPUState* ctx, uint32_t tcb);

/* ChangeThread (system call a0 = 3, target in a1); result as the system call's. */
PSX_EXPORT int psx_sched_change_thread(CPUState* ctx, uint32_t target, uint32_t sr_at_entry);

PSX_EXPORT PsxHostThread* psx_find_host_thread(uint32_t tcb);
PSX_EXPORT PsxHostThread* psx_alloc_host_thread(void);
PSX_EXPORT void psx_thread_fiber_entry(void* host_thread);
/* Fiber stack size in KiB from "PSX_FIBER_STACK_KB" (read once). */
PSX_EXPORT uint32_t psx_fiber_stack_kb(void);
PSX_EXPORT uint32_t psx_fiber_stack_kb_from_text(const char* text);

PSX_EXPORT int psx_scheduler_snapshot_write(uint8_t* buf, size_t size);
PSX_EXPORT int psx_scheduler_snapshot_validate(const uint8_t* buf, size_t size, const uint8_t* ram, size_t ram_size);
PSX_EXPORT int psx_scheduler_snapshot_read(const uint8_t* buf, size_t size, CPUState* ctx);

PSX_EXPORT void psx_changethread_in_handler_stats(PsxChangeThreadInHandlerStats* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Returns the scheduler to its start-of-process state (tests only). */
void scheduler_reset_for_tests();
} // namespace psx
#endif

#endif
