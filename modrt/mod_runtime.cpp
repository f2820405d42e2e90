#include "modrt/mod_runtime.h"

namespace {
PsxModEntryContext s_entry_context;
}

extern "C" {

PsxFuncOverrideHook g_psx_func_override_hook = nullptr;
uint32_t g_psx_mod_guest_functions = 0;
uint32_t g_psx_mod_function_entry_hooks = 0;
uint32_t g_psx_mod_instruction_hooks = 0;

void mod_runtime_function_entry_context_save(PsxModEntryContext* out) {
    if (out) *out = s_entry_context;
}

void mod_runtime_function_entry_context_restore(const PsxModEntryContext* in) {
    s_entry_context = in ? *in : PsxModEntryContext{};
}

void mod_runtime_on_dispatch(uint32_t) {}

int psx_mod_function_entry(CPUState*, uint32_t) { return 0; }
int psx_mod_try_function_replacement(CPUState*, uint32_t) { return 0; }
void psx_mod_instruction(CPUState*, uint32_t, uint32_t) {}
uint32_t psx_mod_memory_address(const CPUState*, uint32_t, uint32_t, uint32_t address) { return address; }
int psx_mod_dispatch_guest_function(CPUState*, uint32_t) { return 0; }
int psx_mod_function_entry_active(void) { return 0; }
int psx_mod_host_output_scope(void) { return 0; }

}  // extern "C"
