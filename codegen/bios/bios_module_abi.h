/* A native BIOS module as the runtime and the module see it: the module's callback table
 * and the few runtime names the generated backend calls besides the compiled-code ones.
 * Plain C; the generator's BIOS sources include it. The table layout is ABI. */
#ifndef VDZ_CODEGEN_BIOS_BIOS_MODULE_ABI_H
#define VDZ_CODEGEN_BIOS_BIOS_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "codegen/abi/compiled_code_abi.h"
#include "codegen/bios/bios_registry.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_BIOS_MODULE_ABI 2u
#define PSX_BIOS_MODULE_CALLBACKS_SIZE 192u

typedef int (*PsxBiosHleHookFn)(CPUState* ctx, uint32_t pc);

typedef struct PsxBiosModuleCallbacks {
    uint32_t size; /* PSX_BIOS_MODULE_CALLBACKS_SIZE */
    uint32_t reserved;
    void (*arith_overflow)(CPUState* ctx);
    void (*break_trap)(CPUState* ctx, uint32_t code, uint32_t pc);
    void (*unaligned_access)(CPUState* ctx, uint32_t addr, uint32_t pc);
    void (*rfe_escape_check)(CPUState* ctx);
    int (*fallback)(CPUState* ctx, uint32_t pc, uint32_t return_pc); /* guest PCs without native code */
    int (*ram_is_dirty)(uint32_t addr);
    int (*text_native_ok)(uint32_t addr);
    int (*kernel_bless_dispatchable)(uint32_t key);
    int (*game_address_in_text)(uint32_t addr);
    int (*is_game_started)(void);
    void (*fntrace_record)(CPUState* ctx, uint32_t pc);
    void (*trace_dispatch)(uint32_t pc, uint32_t kind);
    void (*log_probe)(uint32_t kind, uint32_t value);
    void (*segment_miss_record_kind)(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                     uint32_t kind);
    PsxBiosHleHookFn* hle_hook;
    int32_t* dispatch_depth;
    uint64_t* dispatch_static_hits;
    uint32_t* current_func_addr;
    uint64_t* bail_flattened;
    uint32_t* ram_mask;
    uint64_t* frame_count;
    uint32_t* mod_guest_functions;
    int (*mod_dispatch_guest_function)(CPUState* ctx, uint32_t address);
} PsxBiosModuleCallbacks;

/* Dispatches of a BIOS module that found native code for the PC. */
PSX_EXPORT extern uint64_t g_dispatch_static_hits;

/* Fills the table as every module load hands it over. */
PSX_EXPORT void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* cb);

/* The BIOS waits where nothing can wake it: leaves the run loop (returns when no run
 * loop is active). */
PSX_EXPORT void psx_bios_halt_wait(void);

/* The console primitive the BIOS profile names: one character to the guest tty. */
PSX_EXPORT void psx_guest_tty_putchar(int ch);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PsxBiosModuleCallbacks) == PSX_BIOS_MODULE_CALLBACKS_SIZE, "module callback table is ABI");
static_assert(offsetof(PsxBiosModuleCallbacks, fallback) == 40, "module callback table is ABI");
static_assert(offsetof(PsxBiosModuleCallbacks, hle_hook) == 120, "module callback table is ABI");
static_assert(offsetof(PsxBiosModuleCallbacks, mod_dispatch_guest_function) == 184, "module callback table is ABI");
#endif

#endif
