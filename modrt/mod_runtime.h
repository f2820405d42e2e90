/* Mod runtime hooks that guest execution calls; all inert until mods are committed. */
#ifndef VDZ_MODRT_MOD_RUNTIME_H
#define VDZ_MODRT_MOD_RUNTIME_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Saved function-entry context: depth, replacement depth, mod context, CPU context. */
typedef struct PsxModEntryContext {
    uint32_t depth;
    uint32_t replacement_depth;
    void* mod_context;
    CPUState* cpu;
} PsxModEntryContext;

typedef int (*PsxFuncOverrideHook)(CPUState* ctx, uint32_t target);

PSX_EXPORT extern PsxFuncOverrideHook g_psx_func_override_hook;
PSX_EXPORT extern uint32_t g_psx_mod_guest_functions;
PSX_EXPORT extern uint32_t g_psx_mod_function_entry_hooks;
PSX_EXPORT extern uint32_t g_psx_mod_instruction_hooks;

PSX_EXPORT void mod_runtime_function_entry_context_save(PsxModEntryContext* out);
PSX_EXPORT void mod_runtime_function_entry_context_restore(const PsxModEntryContext* in);
PSX_EXPORT void mod_runtime_on_dispatch(uint32_t pc);

PSX_EXPORT int psx_mod_function_entry(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_mod_try_function_replacement(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_mod_instruction(CPUState* ctx, uint32_t pc, uint32_t word);
PSX_EXPORT uint32_t psx_mod_memory_address(const CPUState* ctx, uint32_t pc, uint32_t word, uint32_t address);
PSX_EXPORT int psx_mod_dispatch_guest_function(CPUState* ctx, uint32_t address);
PSX_EXPORT int psx_mod_function_entry_active(void);
PSX_EXPORT int psx_mod_host_output_scope(void);

/* The disc as mods change it: appended extents, patched sectors and added audio tracks. */
PSX_EXPORT uint32_t mod_runtime_disc_extent_start(void);
PSX_EXPORT uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors);
PSX_EXPORT int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buf, int len);
PSX_EXPORT void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buf, int len);
PSX_EXPORT int mod_runtime_cdda_track_count(void);
PSX_EXPORT uint32_t mod_runtime_cdda_track_start(int track);
PSX_EXPORT int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buf, int len, uint32_t* source_lba);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PsxModEntryContext) == 24, "entry context fits the 32-byte save record");
#endif

#endif
