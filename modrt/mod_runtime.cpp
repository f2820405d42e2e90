/*
 * Holds what start-up code sets for the mod runtime and saves or restores the state around a
 * function-entry hook. The settings live in two file-level objects that setters write and
 * accessors read back. Context save and restore work on other state: the entry depth, the
 * replacement depth and the current plugin, CPU and finish flag of the runtime.
 */
#include "modrt/mod_runtime.h"

#include "codegen/seams/mods.h"
#include "modrt/mod_guest_hooks.h"
#include "modrt/plugin_activation.h"
#include "modrt/runtime_mods.h"

namespace {
// What start-up set; kept for the mod runtime's commit.
struct StartSettings {
    PsxMountedDiscPathFn mounted_disc_path = nullptr;
    PsxMountedDiscIndexFn mounted_disc_index = nullptr;
    bool netplay_content_negotiation = false;
    bool netplay_lobby_view = false;
    bool hide_hidden_features = false;
    bool vsync_forced_off = false;
};
StartSettings s_start;
VAVAdadizV4::GameOptionPersistence s_game_options;
} // namespace

namespace VAVAdadizV4 {
void mod_runtime_set_netplay_content_negotiation(bool on) { s_start.netplay_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_start.netplay_content_negotiation; }
void mod_runtime_set_netplay_lobby_view(bool on) { s_start.netplay_lobby_view = on; }
bool mod_runtime_netplay_lobby_view() { return s_start.netplay_lobby_view; }
void mod_runtime_set_hide_hidden_features(bool on) { s_start.hide_hidden_features = on; }
const GameOptionPersistence& game_option_persistence() { return s_game_options; }
PsxMountedDiscPathFn mounted_disc_path_callback() { return s_start.mounted_disc_path; }
PsxMountedDiscIndexFn mounted_disc_index_callback() { return s_start.mounted_disc_index; }
} // namespace VAVAdadizV4

// Copies the arrays into parallel lists, where index i describes one option throughout. Each array
// must hold count entries; a count of 0 leaves the lists empty, and a null path or name becomes an
// empty string.
extern "C" void game_options_configure(const char* path, const uint32_t* addresses, const uint8_t* sizes,
                                       const char* const* names, const int32_t* minimums, const int32_t* maximums,
                                       int count) {
    VAVAdadizV4::GameOptionPersistence p;
    p.path = path ? path : "";
    for (int i = 0; i < count; ++i) {
        p.addresses.push_back(addresses[i]);
        p.sizes.push_back(sizes[i]);
        p.names.emplace_back(names[i] ? names[i] : "");
        p.minimums.push_back(minimums[i]);
        p.maximums.push_back(maximums[i]);
    }
    // Replaces the previous configuration in one step once the new one is complete, so repeated
    // calls do not add up.
    s_game_options = std::move(p);
}

extern "C" {

PsxFuncOverrideHook g_psx_func_override_hook = nullptr;
uint32_t g_psx_mod_guest_functions = 0;
uint32_t g_psx_mod_function_entry_hooks = 0;
uint32_t g_psx_mod_instruction_hooks = 0;

void mod_runtime_function_entry_context_save(PsxModEntryContext* out) {
    if (!out) return;
    const VAVAdadizV4::RuntimeMods& rt = VAVAdadizV4::runtime_mods();
    *out = PsxModEntryContext{};
    out->depth = VAVAdadizV4::mod_entry_depth();
    out->replacement_depth = psx_mod_function_replacement_depth();
    // The context field is not const, so the qualifier is dropped here and put back on restore;
    // the plugin is not modified through it.
    out->mod_context = const_cast<VAVAdadizV4::ModResolution::Plugin*>(rt.current_plugin);
    out->cpu = rt.current_cpu;
    out->finish_requested = rt.finish_requested ? 1 : 0;
}

// Must mirror the save field by field, or a nested hook would leave its own values behind. A null
// context restores the empty state: depths 0, no plugin, no CPU and no finish request.
void mod_runtime_function_entry_context_restore(const PsxModEntryContext* in) {
    const PsxModEntryContext ctx = in ? *in : PsxModEntryContext{};
    VAVAdadizV4::RuntimeMods& rt = VAVAdadizV4::runtime_mods();
    VAVAdadizV4::mod_entry_depth() = ctx.depth;
    psx_mod_function_replacement_restore_depth(ctx.replacement_depth);
    rt.current_plugin = static_cast<const VAVAdadizV4::ModResolution::Plugin*>(ctx.mod_context);
    rt.current_cpu = ctx.cpu;
    rt.finish_requested = ctx.finish_requested != 0;
}

// Sets both callbacks together, so passing null for one clears it instead of keeping the earlier
// one.
void mod_runtime_set_mounted_disc_resolver(PsxMountedDiscPathFn path, PsxMountedDiscIndexFn index) {
    s_start.mounted_disc_path = path;
    s_start.mounted_disc_index = index;
}

// One-way: nothing here turns the note off again.
void mod_runtime_note_vsync_forced_off(void) { s_start.vsync_forced_off = true; }
int mod_runtime_vsync_forced_off(void) { return s_start.vsync_forced_off ? 1 : 0; }

} // extern "C"
