/* What compiled-code hosting needs of the mod runtime: the hooks it hands compiled code in
 * the host callback table. The mod runtime implements these and includes this header
 * where it defines them. */
#ifndef VDZ_CODEGEN_SEAMS_MODS_H
#define VDZ_CODEGEN_SEAMS_MODS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_mod_function_entry(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_mod_try_function_replacement(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_mod_instruction(CPUState* ctx, uint32_t pc, uint32_t word);
/* Guest functions mods registered, and their dispatch (BIOS module callback table). */
PSX_EXPORT extern uint32_t g_psx_mod_guest_functions;
PSX_EXPORT int psx_mod_dispatch_guest_function(CPUState* ctx, uint32_t address);
PSX_EXPORT uint32_t psx_mod_memory_address(const CPUState* ctx, uint32_t pc, uint32_t word, uint32_t address);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The BIOS module callbacks' mod entries, through this table rather than the names so the
 * layer links without the mod runtime; modrt/codegen_seams.cpp fills it at start-up. Until
 * then no mod registered a guest function and none is dispatched. */
struct CodegenModsSeams {
    PSX_SEAM(psx_mod_dispatch_guest_function);
    uint32_t* guest_functions;
};
extern CodegenModsSeams codegen_mods_seams;
} // namespace psx
#endif

#endif
