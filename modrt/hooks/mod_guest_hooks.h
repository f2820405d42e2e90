/* Guest hooks the plugins reach: finishing a function from an entry hook, function
 * replacements, and the game's own netplay function hooks. The calls guest execution makes
 * are declared in machine/seams/mods.h and modrt/plan/mod_runtime.h. */
#ifndef VDZ_MODRT_MOD_GUEST_HOOKS_H
#define VDZ_MODRT_MOD_GUEST_HOOKS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef int (*PsxModFunctionReplacement)(CPUState* cpu, uint32_t address);
typedef void (*PsxGameNetplayEntry)(CPUState* cpu, uint32_t address);
typedef int (*PsxGameNetplayFilter)(CPUState* cpu, uint32_t address);

/* From inside a function-entry hook on its own CPU state: skip the function. 1 accepted. */
PSX_EXPORT int psx_mod_finish_function(CPUState* cpu);
/* Address a multiple of 4 (not 0); a null replacement removes. 0 when refused or full (64). */
PSX_EXPORT int psx_mod_set_function_replacement(uint32_t address, PsxModFunctionReplacement replacement);
/* 0 for a null callback or address 0; a repeat of the same hook is kept once. */
PSX_EXPORT int psx_game_register_netplay_function_entry(uint32_t address, PsxGameNetplayEntry entry);
PSX_EXPORT int psx_game_register_netplay_function_filter(uint32_t address, PsxGameNetplayFilter filter);

PSX_END_DECLS

#ifdef __cplusplus
namespace VAVAdadizV4 {
// Number of function-entry hooks running now (kept with the callback context).
uint32_t& mod_entry_depth();
// Host-output hook calls running now.
int& mod_host_output_depth();
// Side-effect-free reads and dropped writes for a host-output hook's CPU copy.
uint32_t ho_peek_word(uint32_t address);
uint32_t ho_peek_half(uint32_t address);
uint32_t ho_peek_byte(uint32_t address);
// Sets g_psx_mod_function_entry_hooks from the active table and the game's own hooks.
void update_function_entry_count();
// Rebuilds the quick filter of hooked instruction addresses from the active table.
void instruction_hooks_changed();
// Test seams: forget the game hooks and the cached offline-probe switch.
void game_netplay_hooks_clear_for_tests();
} // namespace VAVAdadizV4
#endif

#endif
