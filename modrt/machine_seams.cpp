// Hands the machine the mod runtime calls it makes through its seam table, as the program
// (or a test program linking this layer) starts.
#include "machine/seams/mods.h"

namespace {
const bool filled = [] {
    psx::MachineModsSeams& s = psx::machine_mods_seams;
    s.mod_runtime_function_entry_context_save = mod_runtime_function_entry_context_save;
    s.mod_runtime_function_entry_context_restore = mod_runtime_function_entry_context_restore;
    s.mod_runtime_on_dispatch = mod_runtime_on_dispatch;
    s.psx_mod_function_entry = psx_mod_function_entry;
    s.psx_mod_try_function_replacement = psx_mod_try_function_replacement;
    s.psx_mod_instruction = psx_mod_instruction;
    s.psx_mod_memory_address = psx_mod_memory_address;
    s.psx_mod_function_entry_active = psx_mod_function_entry_active;
    s.psx_mod_host_output_scope = psx_mod_host_output_scope;
    s.psx_game_option_store = psx_game_option_store;
    return true;
}();
} // namespace
