/* R3000A interpreter: one instruction (with its delay slot for a branch) per call, for
 * guest code without a native translation. The block loop lives in the dirty-RAM dispatch. */
#ifndef VDZ_MACHINE_CPU_INTERPRETER_H
#define VDZ_MACHINE_CPU_INTERPRETER_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint64_t g_dirty_ram_aborts;
PSX_EXPORT extern uint64_t g_dirty_ram_insns_run;
PSX_EXPORT extern uint64_t g_slice_irq_taken;
PSX_EXPORT extern uint64_t g_psx_bail_resolved;
PSX_EXPORT extern uint64_t g_psx_bail_first;
PSX_EXPORT extern uint64_t g_async_rfe_fire_count;
/* The asynchronous-return resume word, its set count and the sentinel reached from it:
 * nothing sets them in this build, so they read 0. */
PSX_EXPORT extern uint32_t g_async_rfe_resume_pc;
PSX_EXPORT extern uint64_t g_async_rfe_set_count;
PSX_EXPORT extern uint64_t g_sentinel_reach_async;

typedef struct PsxInterpAbort {
    int flag;
    uint32_t pc;
    uint32_t word;
    const char* reason;
} PsxInterpAbort;
PSX_EXPORT extern PsxInterpAbort g_interp_abort;

typedef struct PsxCycDepResMask {
    uint8_t op_roles[64];
    uint8_t special_roles[64];
} PsxCycDepResMask;
PSX_EXPORT extern const PsxCycDepResMask psx_cyc_dep_res_mask;

PSX_EXPORT int exec_one(CPUState* ctx, uint32_t pc, uint32_t* next_pc_out);
PSX_EXPORT int exec_one_fetched_context(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next_pc_out,
                                        int in_delay_slot, uint32_t branch_target, int branch_taken);
PSX_EXPORT int exec_one_fetched_inner(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next_pc_out,
                                      uint32_t unpatched_word);
PSX_EXPORT int exec_delay_slot(CPUState* ctx, uint32_t slot_pc, uint32_t branch_target, int taken);
PSX_EXPORT void interp_cyc_step(CPUState* ctx, uint32_t reg_mask, uint32_t written_reg);
/* One instruction's cycle with the load-stall credits: the registers in reg_mask end their
 * pending stalls, no register is written by the instruction itself. */
PSX_EXPORT void psx_cyc_step(CPUState* ctx, uint32_t reg_mask);
/* The registers an instruction reads or writes, one bit each (r31 for the linking forms). */
PSX_EXPORT uint32_t psx_cyc_dep_res_mask_of(uint32_t word);
PSX_EXPORT void interp_exception(CPUState* ctx, uint32_t exc_code, uint32_t bad_vaddr, uint32_t epc);
PSX_EXPORT uint32_t psx_cyc_load_word(CPUState* ctx, uint32_t addr, uint32_t target_reg, uint32_t reg_mask);
PSX_EXPORT uint32_t psx_cyc_load_half(CPUState* ctx, uint32_t addr, uint32_t target_reg, uint32_t reg_mask);
PSX_EXPORT uint32_t fetch_word(uint32_t addr);
PSX_EXPORT int dirty_ram_word_looks_decodable(uint32_t word);
PSX_EXPORT int psx_call_contract(CPUState* ctx, uint32_t ra, uint32_t sp_at_call);
PSX_EXPORT int dirty_ram_finish_call_return(CPUState* ctx, uint32_t ra, uint32_t* next_out);
PSX_EXPORT int is_local_dirty_target(uint32_t target);
PSX_EXPORT void dispatch_nonlocal_call(CPUState* ctx, uint32_t target, uint32_t ra);
/* Nonzero while a delay-slot instruction executes. */
PSX_EXPORT int psx_interp_in_delay_slot(void);
/* The held mode probes as one word. An escape by longjmp skips the holds' destructors, so
 * its landing puts back what was held when the escape point was set. */
PSX_EXPORT uint32_t psx_interp_modes_saved(void);
PSX_EXPORT void psx_interp_modes_restore(uint32_t saved);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The modes that are off in a normal run (source GPU, lockstep replay, instruction cache),
 * read once while an interpreted block runs instead of at every instruction. The dispatch
 * holds them for a block; nested holds restore the outer one. */
class InterpModeHold {
  public:
    InterpModeHold();
    ~InterpModeHold();
    void resample(); // at a block boundary
    InterpModeHold(const InterpModeHold&) = delete;
    InterpModeHold& operator=(const InterpModeHold&) = delete;

  private:
    uint8_t saved_[4];
};
} // namespace psx
#endif

#endif
