/*
 * Keeps the settings that start-up hands over and saves and restores the state of the running
 * plugin. The settings sit in one static record, written by the setters and read back through the
 * getters. The context pair lets code that calls into a plugin change the current plugin, CPU and
 * finish request and then put the caller's values back; every save needs its restore, also when
 * the call throws.
 */
#include "modrt/plan/mod_runtime.h"

#include "codegen/seams/mods.h"
#include "modrt/plan/launcher_provider.h"
#include "modrt/hooks/mod_guest_hooks.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plan/runtime_mods.h"

namespace {
// What start-up set; kept for the mod runtime's commit.
struct StartSettings {
    PsxMountedDiscPathFn mounted_disc_path = nullptr;
    PsxMountedDiscIndexFn mounted_disc_index = nullptr;
    bool netplay_content_negotiation = false;
    bool netplay_lobby_view = false;
    bool hide_hidden_features = false;
};
StartSettings s_start;
} // namespace

namespace VAVAdadizV4 {
void mod_runtime_set_netplay_content_negotiation(bool on) { s_start.netplay_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_start.netplay_content_negotiation; }
void mod_runtime_set_netplay_lobby_view(bool on) { s_start.netplay_lobby_view = on; }
bool mod_runtime_netplay_lobby_view() { return s_start.netplay_lobby_view; }
void mod_runtime_set_hide_hidden_features(bool on) {
    s_start.hide_hidden_features = on;
    // The provider is told as well, so both sides change together only through this setter.
    launcher_provider_set_hide_hidden(on);
}
PsxMountedDiscPathFn mounted_disc_path_callback() { return s_start.mounted_disc_path; }
PsxMountedDiscIndexFn mounted_disc_index_callback() { return s_start.mounted_disc_index; }
} // namespace VAVAdadizV4

extern "C" {

// The override hook and the hook counts live in the machine (machine/seams/seam_tables.cpp),
// which reads them.
uint32_t g_psx_mod_guest_functions = 0;

void mod_runtime_function_entry_context_save(PsxModEntryContext* out) {
    if (!out) return;
    const VAVAdadizV4::RuntimeMods& rt = VAVAdadizV4::runtime_mods();
    *out = PsxModEntryContext{};
    out->depth = VAVAdadizV4::mod_entry_depth();
    out->replacement_depth = psx_mod_function_replacement_depth();
    // The context carries a plain pointer, so const is cast away here and put back on restore. It
    // points into the plan's plugin and owns nothing, so the plan must outlive the saved context.
    out->mod_context = const_cast<VAVAdadizV4::ModResolution::Plugin*>(rt.current_plugin);
    out->cpu = rt.current_cpu;
    out->finish_requested = rt.finish_requested ? 1 : 0;
}

void mod_runtime_function_entry_context_restore(const PsxModEntryContext* in) {
    // Null restores an empty context: depths 0, no plugin, no CPU, no finish request.
    const PsxModEntryContext ctx = in ? *in : PsxModEntryContext{};
    VAVAdadizV4::RuntimeMods& rt = VAVAdadizV4::runtime_mods();
    // mod_entry_depth hands out a reference, so this assignment sets the live counter.
    VAVAdadizV4::mod_entry_depth() = ctx.depth;
    psx_mod_function_replacement_restore_depth(ctx.replacement_depth);
    rt.current_plugin = static_cast<const VAVAdadizV4::ModResolution::Plugin*>(ctx.mod_context);
    rt.current_cpu = ctx.cpu;
    rt.finish_requested = ctx.finish_requested != 0;
}

void mod_runtime_set_mounted_disc_resolver(PsxMountedDiscPathFn path, PsxMountedDiscIndexFn index) {
    s_start.mounted_disc_path = path;
    s_start.mounted_disc_index = index;
}


} // extern "C"
