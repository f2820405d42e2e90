// The registry of native plugins by id: the callbacks and hook lists each registered. No
// lock: registration must not overlap its readers (activation and the hooks run on the
// emulator thread; libraries register from their constructors before that).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "mods/seams/resolve_registries.h"

namespace VAVAdadizV4 {

using ModPluginCallback = void (*)();
using ModPcmCallback = void (*)(int16_t* samples, uint32_t frames);
using ModEntryCallback = void (*)(CPUState* cpu, uint32_t address);
using ModFilterCallback = int (*)(CPUState* cpu, uint32_t address);
using ModMemoryAddressCallback = uint32_t (*)(const CPUState* cpu, uint32_t address, uint32_t word,
                                              uint32_t effective_address);

struct ModFunctionEntryHook {
    uint32_t address = 0; // as registered; compared by its low 29 bits
    ModEntryCallback entry = nullptr;
    ModFilterCallback filter = nullptr;
};

struct ModInstructionHook {
    uint32_t address = 0; // AND 0x1FFFFFFC
    uint32_t word = 0;
    ModEntryCallback instruction = nullptr;
    ModMemoryAddressCallback memory_address = nullptr;
};

// Each returns false, changing nothing, for an id outside the rule, a null callback, a
// refused address or a repeat (the first registration stays).
PSX_EXPORT bool mod_register_savestate_plugin(const std::string& id, ModPluginCallback callback);
PSX_EXPORT bool mod_register_activation_plugin(const std::string& id, ModPluginCallback callback);
PSX_EXPORT bool mod_register_session_reset_plugin(const std::string& id, ModPluginCallback callback);
PSX_EXPORT bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback callback);
PSX_EXPORT bool mod_register_pcm_plugin(const std::string& id, ModPcmCallback callback);
PSX_EXPORT bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, ModEntryCallback entry);
PSX_EXPORT bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, ModFilterCallback filter);
PSX_EXPORT bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, ModEntryCallback function);
PSX_EXPORT bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t word,
                                                ModEntryCallback callback);
PSX_EXPORT bool mod_register_memory_address_plugin(const std::string& id, uint32_t address, uint32_t word,
                                                   ModMemoryAddressCallback callback);
// True when the plugin had no function-override mark yet; sets it.
bool mod_register_function_override_marker(const std::string& id);

// Ids with a callback or a hook, in id order (an override mark alone does not count).
std::vector<std::string> mod_registered_plugin_ids();
void mod_invoke_savestate_plugin(const std::string& id);
void mod_invoke_activation_plugin(const std::string& id);
void mod_invoke_vblank_plugin(const std::string& id);
ModPcmCallback mod_pcm_callback(const std::string& id);
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id);
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id);
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id);
// Every registered plugin's session reset, in id order.
void mod_reset_plugin_sessions();
void mod_clear_plugins_for_tests();

} // namespace VAVAdadizV4

extern "C" {
PSX_EXPORT int psx_mod_register_activation_plugin(const char* id, void (*callback)(void));
PSX_EXPORT int psx_mod_register_session_reset_plugin(const char* id, void (*callback)(void));
PSX_EXPORT int psx_mod_register_vblank_plugin(const char* id, void (*callback)(void));
PSX_EXPORT int psx_mod_register_savestate_plugin(const char* id, void (*callback)(void));
PSX_EXPORT int psx_mod_register_pcm_plugin(const char* id, void (*callback)(int16_t*, uint32_t));
PSX_EXPORT int psx_mod_register_function_entry_plugin(const char* id, uint32_t address,
                                                      void (*entry)(CPUState*, uint32_t));
PSX_EXPORT int psx_mod_register_function_filter_plugin(const char* id, uint32_t address,
                                                       int (*filter)(CPUState*, uint32_t));
PSX_EXPORT int psx_mod_register_guest_function_plugin(const char* id, uint32_t address,
                                                      void (*function)(CPUState*, uint32_t));
PSX_EXPORT int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t word,
                                                   void (*callback)(CPUState*, uint32_t));
PSX_EXPORT int psx_mod_register_memory_address_plugin(const char* id, uint32_t address, uint32_t word,
                                                      uint32_t (*callback)(const CPUState*, uint32_t, uint32_t,
                                                                           uint32_t));
}
