// Session start of the committed plan's native plugins, and the per-VBlank, per-sound-block
// and per-host-frame calls into them.
#include "modrt/plugins/plugin_activation.h"

#include <algorithm>
#include <string>

#include "devices/spu/spu.h"
#include "enhance/widescreen.h"
#include "hdassets/hd_textures.h"
#include "machine/core/launch_timing.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/netplay.h"
#include "modrt/hooks/func_override.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/hooks/mod_guest_hooks.h"
#include "modrt/plan/mod_runtime.h"
#include "render_gl/passes/projection_capture.h"
#include "render_gl/seams/host_frontend.h"

namespace VAVAdadizV4 {
namespace {

// Entries hold pointers into rt.plan.plugins, so that vector must not change or move while the
// tables are filled.
ActivePluginTables s_tables;
std::string s_activation_error;
uint64_t s_vblank_count = 0;

bool plan_live(const RuntimeMods& rt) { return rt.initialised && rt.plan.ok; }

// Runs the PCM callbacks in plan order over one shared buffer, so a later plugin gets what earlier
// ones wrote. A negative frame count becomes 0; cast directly, -1 would turn into 4294967295
// frames.
void mix_plugin_pcm(int16_t* samples, int32_t frames) {
    const uint32_t count = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    for (const ActivePCMHook& hook : s_tables.pcm) call_plugin(hook.plugin, nullptr, [&] { hook.pcm(samples, count); });
}

// The context is the plan entry that arm_overrides passed along with the handler. A nonzero result
// is returned as 1, so -1 and 2 both come back as 1.
int invoke_package_override(CPUState* cpu, PsxFuncOverrideHandler handler, const void* context) {
    const auto* plugin = static_cast<const ModResolution::Plugin*>(context);
    return call_plugin(plugin, cpu, [&] { return handler(cpu); }) != 0 ? 1 : 0;
}

// Arming is noted in two places, the override layer and each record's flag; both are reset so that
// they agree.
void disarm_all_overrides() {
    func_override_reset_package_armed();
    for (auto& record : recorded_function_overrides()) record.armed = false;
}

const ModResolution::Plugin* plan_plugin(const RuntimeMods& rt, const std::string& id) {
    for (const auto& plugin : rt.plan.plugins)
        if (plugin.plugin_id == id) return &plugin;
    return nullptr;
}

// 0, or the adding code of the first override that could not be armed (its name in failed).
int arm_overrides(const RuntimeMods& rt, std::string& failed) {
    // Records of plugins outside the plan are passed over and stay unarmed. Stopping at the first
    // failure leaves earlier records armed, so the caller has to disarm them.
    for (auto& record : recorded_function_overrides()) {
        const ModResolution::Plugin* plugin = plan_plugin(rt, record.plugin_id);
        if (!plugin) continue;
        // With a committed netplay view the first planned override is refused without trying to
        // add it, which fails the activation; a plan without overrides still starts.
        const int r = rt.netplay_view_committed
                          ? PSX_FUNC_OVERRIDE_INVALID
                          : func_override_add_package_scoped(record.name.c_str(), record.address, record.handler,
                                                             record.word_count ? record.words : nullptr,
                                                             record.word_count, record.cycles, invoke_package_override,
                                                             plugin);
        if (r != 0) {
            failed = record.name;
            return r;
        }
        record.armed = true;
    }
    return 0;
}

// Appends to the tables, so they must be empty on entry. Each address table is filled in plan
// order and stably sorted: hooks of two plugins at one address keep plan order, and those of one
// plugin their registration order.
void build_tables(const RuntimeMods& rt) {
    // Entry addresses are stored as registered and lose their segment bits here: 0x80012340 and
    // 0xA0012340 both become 0x00012340. Guest function and instruction addresses were already
    // masked on registration.
    for (const auto& plugin : rt.plan.plugins)
        for (const auto& hook : mod_function_entry_hooks(plugin.plugin_id))
            s_tables.function_entry.push_back({hook.address & 0x1FFFFFFFu, hook.entry, hook.filter, &plugin});
    std::stable_sort(s_tables.function_entry.begin(), s_tables.function_entry.end(),
                     [](const auto& a, const auto& b) { return a.address < b.address; });
    update_function_entry_count();

    for (const auto& plugin : rt.plan.plugins)
        for (const auto& fn : mod_guest_functions(plugin.plugin_id))
            s_tables.guest_functions.push_back({fn.address, fn.entry, nullptr, &plugin});
    std::stable_sort(s_tables.guest_functions.begin(), s_tables.guest_functions.end(),
                     [](const auto& a, const auto& b) { return a.address < b.address; });
    g_psx_mod_guest_functions = static_cast<uint32_t>(s_tables.guest_functions.size());

    for (const auto& plugin : rt.plan.plugins)
        for (const auto& hook : mod_instruction_hooks(plugin.plugin_id))
            s_tables.instructions.push_back({hook.address, hook.word, hook.instruction, &plugin, hook.memory_address});
    std::stable_sort(s_tables.instructions.begin(), s_tables.instructions.end(),
                     [](const auto& a, const auto& b) { return a.address < b.address; });
    g_psx_mod_instruction_hooks = static_cast<uint32_t>(s_tables.instructions.size());
    instruction_hooks_changed();

    for (const auto& plugin : rt.plan.plugins)
        if (ModPcmCallback pcm = mod_pcm_callback(plugin.plugin_id)) s_tables.pcm.push_back({pcm, &plugin});
    if (!s_tables.pcm.empty()) spu_set_pcm_overlay(mix_plugin_pcm);
}

void empty_disc_layer(RuntimeMods& rt) {
    rt.extents.clear();
    rt.derived_disc_patches.clear();
    rt.extent_buffers.clear();
    rt.audio_tracks.clear();
    rt.next_extent_sector = 0;
}

} // namespace

const ActivePluginTables& active_plugin_tables() { return s_tables; }

void clear_active_plugin_tables() {
    spu_set_pcm_overlay(nullptr);
    s_tables = ActivePluginTables{};
    update_function_entry_count();
    instruction_hooks_changed();
    g_psx_mod_guest_functions = 0;
    g_psx_mod_instruction_hooks = 0;
}

uint64_t mod_runtime_vblank_count() { return s_vblank_count; }

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

// Starts a session: session state is reset, overrides are armed, activation callbacks run in plan
// order, and the hook tables are built last. Returns 0 only when an override cannot be armed; a
// plan that is not live still gives 1, with no activation callback run.
int mod_runtime_activate_plugins(void) {
    HostLaunchTimingScope span(HOST_LAUNCH_PLUGIN_ACTIVATION);
    RuntimeMods& rt = runtime_mods();
    psx::gl_host_seams.psx_host_set_hud_draw_cb(nullptr, nullptr);
    mod_reset_plugin_sessions();
    s_activation_error.clear();
    disarm_all_overrides();
    disc_request_provider() = {};
    psx_projection_reset_session();
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_ram_reset_size_request();
    psx_mod_clear_function_replacements();
    // The previous session's pack goes with it; the plan's texture plugin opens its own.
    gpu_hd_textures_shutdown();

    if (plan_live(rt)) {
        empty_disc_layer(rt);
        std::string failed;
        if (const int r = arm_overrides(rt, failed)) {
            s_activation_error = "Cannot arm function override " + failed + " (registration error " +
                                 std::to_string(r) + ")";
            rt.last_error = s_activation_error;
            // Marking the plan failed also stops the VBlank and disc-request calls, which both
            // test plan_live.
            rt.plan.ok = false;
            disarm_all_overrides();
            clear_active_plugin_tables();
            return 0; // the span closes without its success flag
        }
        func_override_install();
        rt.activating = true;
        psx_mod_immediate_begin_activation();
        for (const auto& plugin : rt.plan.plugins) {
            HostLaunchTimingScope callback(HOST_LAUNCH_PLUGIN_CALLBACK, plugin.package_id.c_str(),
                                           plugin.feature_id.c_str());
            call_plugin(&plugin, nullptr, [&] { mod_invoke_activation_plugin(plugin.plugin_id); });
            callback.mark_ok();
        }
        psx_mod_immediate_end_activation();
        rt.activating = false;

        // Built after the callbacks, so hooks they register are included. Clearing first avoids
        // doubled entries, as build_tables only appends, and plan_live is asked again because the
        // plan's state may have changed while plugin code ran.
        clear_active_plugin_tables();
        if (plan_live(rt)) build_tables(rt);
    }
    span.mark_ok();
    return 1;
}

// Null means no error. The pointer refers to s_activation_error and holds until the next
// activation clears that string.
const char* mod_runtime_activation_error(void) {
    return s_activation_error.empty() ? nullptr : s_activation_error.c_str();
}

void mod_runtime_on_vblank(void) {
    ++s_vblank_count;
    psx_mod_counters_vblank();
    const RuntimeMods& rt = runtime_mods();
    if (!plan_live(rt) || rt.netplay_view_committed) return;
    for (const auto& plugin : rt.plan.plugins)
        call_plugin(&plugin, nullptr, [&] { mod_invoke_vblank_plugin(plugin.plugin_id); });
}

// Returns the provider's own result, or 0 when it is not asked: no provider, no live plan,
// netplay, or a game that has not started. The output is zeroed before these tests, so a refused
// call leaves 0 there.
int mod_runtime_disc_request(int* requested) {
    if (!requested) return 0;
    *requested = 0;
    const RuntimeMods& rt = runtime_mods();
    const DiscRequestProvider provider = disc_request_provider();
    if (!provider.function || !plan_live(rt) || rt.netplay_view_committed || psx_netplay_active()) return 0;
    if (!fntrace_is_game_started()) return 0;
    return call_plugin(provider.plugin, nullptr, [&] { return provider.function(requested); });
}

int psx_mod_game_started(void) { return fntrace_is_game_started() ? 1 : 0; }

} // extern "C"
