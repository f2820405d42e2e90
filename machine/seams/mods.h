/* What the machine needs of the mod runtime (implemented in modrt/): the hooks guest
 * execution calls, all inert until mods are committed. */
#ifndef VDZ_MACHINE_SEAMS_MODS_H
#define VDZ_MACHINE_SEAMS_MODS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Saved function-entry context: depth, replacement depth, mod context, CPU context and
 * whether the running plugin asked to finish. */
typedef struct PsxModEntryContext {
    uint32_t depth;
    uint32_t replacement_depth;
    void* mod_context;
    CPUState* cpu;
    int32_t finish_requested;
} PsxModEntryContext;

typedef int (*PsxFuncOverrideHook)(CPUState* ctx, uint32_t target);

PSX_EXPORT extern PsxFuncOverrideHook g_psx_func_override_hook;
PSX_EXPORT extern uint32_t g_psx_mod_function_entry_hooks;
PSX_EXPORT extern uint32_t g_psx_mod_instruction_hooks;
/* The number of function replacements installed (compiled code's gate at its listed entries). */
PSX_EXPORT extern uint32_t g_psx_mod_function_replacements;

PSX_EXPORT void mod_runtime_function_entry_context_save(PsxModEntryContext* out);
PSX_EXPORT void mod_runtime_function_entry_context_restore(const PsxModEntryContext* in);
PSX_EXPORT void mod_runtime_on_dispatch(uint32_t pc);

PSX_EXPORT int psx_mod_function_entry(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_mod_try_function_replacement(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_mod_instruction(CPUState* ctx, uint32_t pc, uint32_t word);
PSX_EXPORT uint32_t psx_mod_memory_address(const CPUState* ctx, uint32_t pc, uint32_t word, uint32_t address);
PSX_EXPORT int psx_mod_function_entry_active(void);
PSX_EXPORT int psx_mod_host_output_scope(void);
/* The value the game's store of a persistent option puts in RAM: the saved one when the
 * options file gave one, else the game's own. */
PSX_EXPORT uint32_t psx_game_option_store(uint32_t address, uint32_t value);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PsxModEntryContext) <= 32, "entry context fits the 32-byte save record");

namespace psx {
/* Idle answers: no mod moves an access, no saved option replaces the game's value. */
uint32_t seam_address_unchanged(const CPUState* ctx, uint32_t pc, uint32_t word, uint32_t address);
uint32_t seam_game_value(uint32_t address, uint32_t value);

/* The machine's calls into the mod runtime, through this table rather than the names so
 * the machine links without it; modrt/machine_seams.cpp fills it at start-up. Until then
 * no hook runs, no function is replaced and the game's own values stand. */
struct MachineModsSeams {
    PSX_SEAM(mod_runtime_function_entry_context_save);
    PSX_SEAM(mod_runtime_function_entry_context_restore);
    PSX_SEAM(mod_runtime_on_dispatch);
    PSX_SEAM(psx_mod_function_entry);
    PSX_SEAM(psx_mod_try_function_replacement);
    PSX_SEAM(psx_mod_instruction);
    decltype(&::psx_mod_memory_address) psx_mod_memory_address = seam_address_unchanged;
    PSX_SEAM(psx_mod_function_entry_active);
    PSX_SEAM(psx_mod_host_output_scope);
    decltype(&::psx_game_option_store) psx_game_option_store = seam_game_value;
};
extern MachineModsSeams machine_mods_seams;
} // namespace psx
#endif

#endif
