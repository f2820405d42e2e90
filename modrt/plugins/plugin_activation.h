// What an activation leaves for the guest hooks: the plan's hooks sorted by address, and
// the calling protocol every call into plugin code goes through.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/seams/mods.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "mods/mod_resolution.h"

namespace VAVAdadizV4 {

struct ActiveFunctionEntryHook {
    uint32_t address = 0; // low 29 bits
    ModEntryCallback entry = nullptr;
    ModFilterCallback filter = nullptr;
    const ModResolution::Plugin* plugin = nullptr;
};

struct ActiveInstructionHook {
    uint32_t address = 0; // AND 0x1FFFFFFC
    uint32_t word = 0;
    ModEntryCallback instruction = nullptr;
    const ModResolution::Plugin* plugin = nullptr;
    ModMemoryAddressCallback memory_address = nullptr;
};

struct ActivePCMHook {
    ModPcmCallback pcm = nullptr;
    const ModResolution::Plugin* plugin = nullptr;
};

struct ActivePluginTables {
    std::vector<ActiveFunctionEntryHook> function_entry;
    std::vector<ActiveFunctionEntryHook> guest_functions;
    std::vector<ActiveInstructionHook> instructions;
    std::vector<ActivePCMHook> pcm;
};
const ActivePluginTables& active_plugin_tables();
// Empties the tables, zeroes their gate counters and removes the PCM overlay.
void clear_active_plugin_tables();
uint64_t mod_runtime_vblank_count();

// Calls fn with the callback context set to plugin and cpu, and puts the caller's
// context back afterwards, also when fn throws.
template <typename Fn> auto call_plugin(const ModResolution::Plugin* plugin, CPUState* cpu, Fn&& fn) {
    PsxModEntryContext saved;
    mod_runtime_function_entry_context_save(&saved);
    RuntimeMods& rt = runtime_mods();
    rt.current_plugin = plugin;
    rt.current_cpu = cpu;
    rt.finish_requested = false;
    struct Restore {
        const PsxModEntryContext& saved;
        ~Restore() { mod_runtime_function_entry_context_restore(&saved); }
    } restore{saved};
    return fn();
}

} // namespace VAVAdadizV4

extern "C" {
// Guest function replacements (filled by the guest-hook runtime); activation removes them all.
PSX_EXPORT void psx_mod_clear_function_replacements(void);
PSX_EXPORT uint32_t psx_mod_function_replacement_depth(void);
PSX_EXPORT void psx_mod_function_replacement_restore_depth(uint32_t depth);
// 1 once the game's own code has started running.
PSX_EXPORT int psx_mod_game_started(void);
}

