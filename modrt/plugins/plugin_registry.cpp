/*
 * Stores per plugin id the callbacks and hooks that native code registers, and hands them out by
 * id. Registrations check the id, the callback and the address before touching the map, so a
 * refused call leaves no new entry behind. Single callbacks belong to the first caller; hooks go
 * into lists, each with its own rule for repeats. Readers get copies of the lists, and the C
 * functions at the end forward to the C++ ones and answer 1 or 0.
 */
#include "modrt/plugins/plugin_registry.h"

#include <map>

#include "mods/manifest_rules.h"

namespace VAVAdadizV4 {
namespace {

struct RegisteredPlugin {
    ModPluginCallback savestate = nullptr;
    ModPluginCallback activation = nullptr;
    ModPluginCallback session_reset = nullptr;
    ModPluginCallback vblank = nullptr;
    ModPcmCallback pcm = nullptr;
    std::vector<ModFunctionEntryHook> function_entry_hooks;
    std::vector<ModFunctionEntryHook> guest_functions;
    std::vector<ModInstructionHook> instruction_hooks;
    bool has_function_overrides = false;

    bool has_callback_or_hook() const {
        return savestate || activation || session_reset || vblank || pcm || !function_entry_hooks.empty() ||
               !guest_functions.empty() || !instruction_hooks.empty();
    }
};

// A function-local static exists from the first call, so library constructors can register
// whatever order static objects are built in. The map's ordering gives the id order of the
// listings and resets.
std::map<std::string, RegisteredPlugin>& registry() {
    static std::map<std::string, RegisteredPlugin> plugins;
    return plugins;
}

// Looks up without inserting, where registry()[id] would create an empty entry.
const RegisteredPlugin* find(const std::string& id) {
    const auto it = registry().find(id);
    return it == registry().end() ? nullptr : &it->second;
}

// Fills one callback slot, chosen by the member pointer, if it is still null. A null callback is
// refused first: storing it would report success while the slot stayed free.
template <typename Callback> bool set_once(const std::string& id, Callback callback, Callback RegisteredPlugin::*field) {
    if (!valid_mod_id(id) || !callback) return false;
    RegisteredPlugin& plugin = registry()[id];
    if (plugin.*field) return false;
    plugin.*field = callback;
    return true;
}

// Entry and filter hooks share one list, so a plugin can have one or the other at an address, not
// both. 0x80010000 and 0xA0010000 count as the same address, since both leave 0x00010000. Other
// plugins' hooks are not looked at.
bool entry_address_taken(const RegisteredPlugin& plugin, uint32_t address) {
    for (const auto& hook : plugin.function_entry_hooks)
        if ((hook.address & 0x1FFFFFFFu) == (address & 0x1FFFFFFFu)) return true;
    return false;
}

// Instruction and memory-address hooks stay inside the 8 MB RAM window of KUSEG, KSEG0 or KSEG1.
bool instruction_address_ok(uint32_t address) {
    // For example 0x801FFFFC passes, as its low 29 bits are 0x001FFFFC; 0x80800000 fails, as they
    // give exactly 0x00800000, and 0x80010002 fails for not being word-aligned.
    return address < 0xC0000000u && (address & 3u) == 0 && (address & 0x1FFFFFFFu) < 0x00800000u;
}

// Tests the MIPS primary opcode in the top six bits: byte, halfword and word loads and stores with
// their left and right forms, plus the coprocessor 2 ones. 0x8FBF0010 gives 0x23, a word load, and
// passes; 0x27BDFFE0 gives 0x09, an add, and is refused.
bool is_load_or_store(uint32_t word) {
    const uint32_t op = word >> 26;
    return (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2B) || op == 0x2E || op == 0x32 || op == 0x3A;
}

} // namespace

bool mod_register_savestate_plugin(const std::string& id, ModPluginCallback callback) {
    return set_once(id, callback, &RegisteredPlugin::savestate);
}
bool mod_register_activation_plugin(const std::string& id, ModPluginCallback callback) {
    return set_once(id, callback, &RegisteredPlugin::activation);
}
bool mod_register_session_reset_plugin(const std::string& id, ModPluginCallback callback) {
    return set_once(id, callback, &RegisteredPlugin::session_reset);
}
bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback callback) {
    return set_once(id, callback, &RegisteredPlugin::vblank);
}
bool mod_register_pcm_plugin(const std::string& id, ModPcmCallback callback) {
    return set_once(id, callback, &RegisteredPlugin::pcm);
}

bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, ModEntryCallback entry) {
    if (!valid_mod_id(id) || !entry || address == 0) return false;
    RegisteredPlugin& plugin = registry()[id];
    if (entry_address_taken(plugin, address)) return false;
    plugin.function_entry_hooks.push_back({address, entry, nullptr});
    return true;
}

bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, ModFilterCallback filter) {
    if (!valid_mod_id(id) || !filter || address == 0) return false;
    RegisteredPlugin& plugin = registry()[id];
    if (entry_address_taken(plugin, address)) return false;
    plugin.function_entry_hooks.push_back({address, nullptr, filter});
    return true;
}

// Guest functions take masked addresses 0x0F000000 to 0x0FFFFFFF, above the RAM window the
// instruction hooks use: 0x8F000100 is kept as 0x0F000100, while 0x80010000 is refused.
bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, ModEntryCallback function) {
    const uint32_t physical = address & 0x1FFFFFFFu;
    if (!valid_mod_id(id) || !function || address > 0xBFFFFFFFu || (address & 3u) != 0 || physical < 0x0F000000u ||
        physical > 0x0FFFFFFFu)
        return false;
    // Unlike the other hooks these are unique across all plugins, so an address leads to one
    // function at most.
    for (const auto& [other_id, other] : registry())
        for (const auto& fn : other.guest_functions)
            if (fn.address == physical) return false;
    registry()[id].guest_functions.push_back({physical, function, nullptr});
    return true;
}

bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t word,
                                     ModEntryCallback callback) {
    if (!valid_mod_id(id) || !callback || !instruction_address_ok(address)) return false;
    RegisteredPlugin& plugin = registry()[id];
    const uint32_t physical = address & 0x1FFFFFFCu;
    // A hook of this plugin at the address blocks the new one whatever its word, and a
    // memory-address hook counts too.
    for (const auto& hook : plugin.instruction_hooks)
        if (hook.address == physical) return false;
    plugin.instruction_hooks.push_back({physical, word, callback, nullptr});
    return true;
}

bool mod_register_memory_address_plugin(const std::string& id, uint32_t address, uint32_t word,
                                        ModMemoryAddressCallback callback) {
    if (!is_load_or_store(word)) return false;
    if (!valid_mod_id(id) || !instruction_address_ok(address) || !callback) return false;
    RegisteredPlugin& plugin = registry()[id];
    const uint32_t physical = address & 0x1FFFFFFCu;
    // Only a memory-address hook with the same word counts as a repeat, so one plugin can cover
    // several words at one address.
    for (const auto& hook : plugin.instruction_hooks)
        if (hook.address == physical && hook.word == word && hook.memory_address) return false;
    plugin.instruction_hooks.push_back({physical, word, nullptr, callback});
    return true;
}

// May create an entry that holds nothing but the mark, which mod_plugin_registered accepts and
// mod_registered_plugin_ids omits.
bool mod_register_function_override_marker(const std::string& id) {
    if (!valid_mod_id(id)) return false;
    RegisteredPlugin& plugin = registry()[id];
    if (plugin.has_function_overrides) return false;
    plugin.has_function_overrides = true;
    return true;
}

bool mod_plugin_registered(const std::string& id) {
    const RegisteredPlugin* plugin = find(id);
    return plugin && (plugin->has_callback_or_hook() || plugin->has_function_overrides);
}

std::vector<std::string> mod_registered_plugin_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, plugin] : registry())
        if (plugin.has_callback_or_hook()) ids.push_back(id);
    return ids;
}

// An unknown id or an unset callback does nothing, so callers can go through the plan's plugins
// without asking which callbacks each has.
void mod_invoke_savestate_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->savestate) p->savestate();
}
void mod_invoke_activation_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->activation) p->activation();
}
void mod_invoke_vblank_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->vblank) p->vblank();
}
ModPcmCallback mod_pcm_callback(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->pcm : nullptr;
}
// Returned by value, so a caller's loop is not disturbed by registrations made meanwhile.
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->function_entry_hooks : std::vector<ModFunctionEntryHook>{};
}
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->guest_functions : std::vector<ModFunctionEntryHook>{};
}
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->instruction_hooks : std::vector<ModInstructionHook>{};
}

void mod_reset_plugin_sessions() {
    // A reset may register; walk a copy of the callbacks.
    std::vector<ModPluginCallback> resets;
    for (const auto& [id, plugin] : registry())
        if (plugin.session_reset) resets.push_back(plugin.session_reset);
    // These run without call_plugin, so the callback context is not set to the plugin. A reset
    // registered during this loop waits for the next call.
    for (ModPluginCallback reset : resets) reset();
}

void mod_clear_plugins_for_tests() { registry().clear(); }

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

// The id is tested first because building a std::string from a null pointer is undefined; && stops
// at the null. The other C functions here also test it before forwarding.
int psx_mod_register_activation_plugin(const char* id, void (*callback)(void)) {
    return id && mod_register_activation_plugin(id, callback) ? 1 : 0;
}
int psx_mod_register_session_reset_plugin(const char* id, void (*callback)(void)) {
    return id && mod_register_session_reset_plugin(id, callback) ? 1 : 0;
}
int psx_mod_register_vblank_plugin(const char* id, void (*callback)(void)) {
    return id && mod_register_vblank_plugin(id, callback) ? 1 : 0;
}
int psx_mod_register_savestate_plugin(const char* id, void (*callback)(void)) {
    return id && mod_register_savestate_plugin(id, callback) ? 1 : 0;
}
int psx_mod_register_pcm_plugin(const char* id, void (*callback)(int16_t*, uint32_t)) {
    return id && mod_register_pcm_plugin(id, callback) ? 1 : 0;
}
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, void (*entry)(CPUState*, uint32_t)) {
    if (!id || address == 0 || !entry) return 0;
    return mod_register_function_entry_plugin(id, address, entry) ? 1 : 0;
}
int psx_mod_register_function_filter_plugin(const char* id, uint32_t address, int (*filter)(CPUState*, uint32_t)) {
    if (!id || address == 0 || !filter) return 0;
    return mod_register_function_filter_plugin(id, address, filter) ? 1 : 0;
}
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address, void (*function)(CPUState*, uint32_t)) {
    return id && mod_register_guest_function_plugin(id, address, function) ? 1 : 0;
}
int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t word,
                                        void (*callback)(CPUState*, uint32_t)) {
    return id && mod_register_instruction_plugin(id, address, word, callback) ? 1 : 0;
}
int psx_mod_register_memory_address_plugin(const char* id, uint32_t address, uint32_t word,
                                           uint32_t (*callback)(const CPUState*, uint32_t, uint32_t, uint32_t)) {
    return id && mod_register_memory_address_plugin(id, address, word, callback) ? 1 : 0;
}

} // extern "C"
