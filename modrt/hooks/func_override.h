/* Guest function overrides: native handlers that take a guest call in place of the
 * function, optionally guarded by the function's first words and charging a fixed number
 * of cycles. The interpreter and compiled code call the installed hook on every call. */
#ifndef VDZ_MODRT_FUNC_OVERRIDE_H
#define VDZ_MODRT_FUNC_OVERRIDE_H

#include <stdint.h>

#include "debug/seams/mods.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef int (*PsxFuncOverrideHandler)(CPUState* cpu);
typedef int (*PsxFuncOverrideInvoker)(CPUState* cpu, PsxFuncOverrideHandler handler, const void* context);

/* Results of the adding calls. */
enum {
    PSX_FUNC_OVERRIDE_ADDED = 0,
    PSX_FUNC_OVERRIDE_FULL = 1,
    PSX_FUNC_OVERRIDE_INVALID = 2,
    PSX_FUNC_OVERRIDE_TAKEN = 3,
};
enum { PSX_FUNC_OVERRIDE_CAPACITY = 128 };

PSX_EXPORT int func_override_add(const char* name, uint32_t address, PsxFuncOverrideHandler handler, int32_t cycles);
PSX_EXPORT int func_override_add_guarded(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                         const uint32_t* words, uint32_t word_count, int32_t cycles);
PSX_EXPORT int func_override_add_package(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                         const uint32_t* words, uint32_t word_count, int32_t cycles);
PSX_EXPORT int func_override_add_package_scoped(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                                const uint32_t* words, uint32_t word_count, int32_t cycles,
                                                PsxFuncOverrideInvoker invoker, const void* context);
/* Points g_psx_func_override_hook at the hook while the table has entries, else null. */
PSX_EXPORT void func_override_install(void);
/* Drops the package entries; returns how many. */
PSX_EXPORT int func_override_reset_package_armed(void);
PSX_EXPORT int func_override_active(void);
/* From inside a handler: calls another guest function, or the overridden one itself. */
PSX_EXPORT void func_override_guest_call(CPUState* cpu, uint32_t target, uint32_t return_address);
PSX_EXPORT void func_override_call_original(CPUState* cpu);
PSX_EXPORT int func_override_get(int index, char* name, int name_size, uint32_t* address, uint64_t* hits);
/* Records a plugin's override ("plugin-id:tail" or "plugin-id"); it enters the table when
 * its plugin is in the committed plan. 1 when recorded. */
PSX_EXPORT int psx_mod_register_function_override(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                                  const uint32_t* words, uint32_t word_count, int32_t cycles);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

namespace VAVAdadizV4 {
struct FunctionOverridePlugin {
    std::string name;
    std::string plugin_id;
    uint32_t address = 0;
    PsxFuncOverrideHandler handler = nullptr;
    uint32_t words[4] = {};
    uint32_t word_count = 0;
    int32_t cycles = 0;
    bool armed = false;
};
std::vector<FunctionOverridePlugin>& recorded_function_overrides();
// Empties the table, the records and the running state.
void func_override_clear_for_tests();
} // namespace VAVAdadizV4
#endif

#endif
