// Activation of a plan's plugins: the sorted hook tables, session resets, overrides armed
// and their failures, VBlank and PCM calls, the disc request and the callback context.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "devices/spu/spu.h"
#include "hdassets/hd_textures.h"
#include "machine/core/launch_timing.h"
#include "modrt/hooks/func_override.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "support/temp_dir.h"

namespace {
using namespace VAVAdadizV4;

// The callbacks in these tests capture nothing and report through this shared log. SetUp empties
// it, and the tests compare the order of its entries as well as their presence.
std::vector<std::string> s_calls;

void a_entry(CPUState*, uint32_t) {}
void b_entry(CPUState*, uint32_t) {}
void late_entry(CPUState*, uint32_t) {}
int handler(CPUState*) { return 1; }

// Read while a callback runs, so a log entry shows which plugin was current at that moment. A
// callback run without a context would log "activate -".
const char* current_id() {
    const auto* p = runtime_mods().current_plugin;
    return p ? p->plugin_id.c_str() : "-";
}

// Builds a ready plan in memory instead of resolving one from packages. Registries, override
// tables and the runtime are shared by the process, so they are cleared both before and after each
// test.
struct Activation : ::testing::Test {
    void SetUp() override {
        mod_clear_plugins_for_tests();
        func_override_clear_for_tests();
        s_calls.clear();
        RuntimeMods& rt = runtime_mods();
        rt.initialised = true;
        rt.netplay_view_committed = false;
        rt.plan = ModResolution{};
        rt.plan.ok = true;
        // The plan order is the reverse of the alphabetical one, so a result in plan order cannot
        // come from sorting by id.
        for (const char* id : {"b.second", "a.first"}) {
            ModResolution::Plugin p;
            p.plugin_id = id;
            // The package id differs from the plugin id, so a timing record can be seen to carry
            // the package.
            p.package_id = std::string("pkg-") + id;
            p.feature_id = "f";
            rt.plan.plugins.push_back(p);
        }
    }
    void TearDown() override {
        RuntimeMods& rt = runtime_mods();
        rt.plan = ModResolution{};
        rt.initialised = false;
        rt.netplay_view_committed = false;
        clear_active_plugin_tables();
        mod_clear_plugins_for_tests();
        func_override_clear_for_tests();
    }
    static HostLaunchTimingRecord last_record(int stage) {
        HostLaunchTimingRecord recs[256];
        const size_t n = host_launch_timing_snapshot(recs, 256, nullptr, nullptr);
        // Walks from the back so that the latest record of a stage wins over those of earlier
        // activations. The test comes before the decrement, so the unsigned index ends at 0 and an
        // empty snapshot runs no pass.
        for (size_t i = n; i-- > 0;)
            if (recs[i].stage == stage) return recs[i];
        return {};
    }
};

TEST_F(Activation, TablesFollowPlanOrderAndCallbacksMayRegister) {
    // 0x80010000 and 0x00010000 are one address once the top three bits are dropped, so this hook
    // and the next one tie in the sorted table.
    mod_register_function_entry_plugin("b.second", 0x80010000u, b_entry);
    mod_register_function_entry_plugin("a.first", 0x00010000u, a_entry);
    mod_register_function_entry_plugin("a.first", 0x00008000u, a_entry);
    mod_register_activation_plugin("a.first", [] {
        s_calls.push_back(std::string("activate ") + current_id());
        // Registering while activation is under way must work: this hook has to be in the finished
        // table beside the three registered before the call.
        mod_register_function_entry_plugin("a.first", 0x00020000u, late_entry);
    });
    mod_register_activation_plugin("b.second", [] { s_calls.push_back(std::string("activate ") + current_id()); });
    // This id is not in the plan. Its session reset is still expected to run, while its VBlank
    // callback is not.
    mod_register_session_reset_plugin("z.outside", [] { s_calls.push_back("reset outside"); });
    mod_register_vblank_plugin("z.outside", [] { s_calls.push_back("vblank outside"); });
    mod_register_vblank_plugin("a.first", [] { s_calls.push_back(std::string("vblank ") + current_id()); });

    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    EXPECT_EQ(mod_runtime_activation_error(), nullptr);
    const auto& hooks = active_plugin_tables().function_entry;
    ASSERT_EQ(hooks.size(), 4u);
    // Sorted by address without segment bits: 0x8000, 0x10000 twice, 0x20000. Slot 1 was
    // registered as 0x80010000 and reads 0x00010000 here, and the tie goes to the plugin that
    // stands first in the plan.
    EXPECT_EQ(hooks[0].address, 0x00008000u);
    EXPECT_EQ(hooks[1].address, 0x00010000u);
    EXPECT_EQ(hooks[1].plugin->plugin_id, "b.second") << "first in the plan";
    EXPECT_EQ(hooks[2].plugin->plugin_id, "a.first");
    EXPECT_EQ(hooks[3].entry, late_entry) << "registered from the activation callback";
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 4u);

    mod_runtime_on_vblank();
    // Session resets come before the activation callbacks, which follow the plan order. The VBlank
    // call then reaches the plan's plugin alone.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"reset outside", "activate b.second", "activate a.first",
                                                  "vblank a.first"}));
    EXPECT_EQ(runtime_mods().current_plugin, nullptr) << "the context is put back";
    EXPECT_EQ(last_record(HOST_LAUNCH_PLUGIN_ACTIVATION).ok, 1u);
    EXPECT_STREQ(last_record(HOST_LAUNCH_PLUGIN_CALLBACK).package, "pkg-a.first");
}

TEST_F(Activation, ClashingOverridesDisableTheSession) {
    // Both names are accepted although 0x80050000 and 0x00050000 are the same function.
    // Registration just records an override, and the clash shows when activation arms them.
    ASSERT_EQ(psx_mod_register_function_override("b.second:one", 0x80050000u, handler, nullptr, 0, 0), 1);
    ASSERT_EQ(psx_mod_register_function_override("a.first:two", 0x00050000u, handler, nullptr, 0, 0), 1);
    mod_register_vblank_plugin("a.first", [] { s_calls.push_back("vblank"); });
    EXPECT_EQ(mod_runtime_activate_plugins(), 0);
    ASSERT_NE(mod_runtime_activation_error(), nullptr);
    EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override a.first:two (registration error 3)");
    EXPECT_EQ(runtime_mods().last_error, mod_runtime_activation_error());
    // Arming is all or nothing: b.second:one was armed before a.first:two failed, and it must not
    // outlive the failed activation.
    EXPECT_EQ(func_override_count(), 0) << "the armed one is dropped again";
    EXPECT_FALSE(recorded_function_overrides()[0].armed);
    // After a failed activation the VBlank entry point may still be called, and it must run no
    // plugin callback.
    mod_runtime_on_vblank();
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(last_record(HOST_LAUNCH_PLUGIN_ACTIVATION).ok, 0u);
}

TEST_F(Activation, OverridesArmOnlyForPlanPluginsAndNotForAViewPlan) {
    ASSERT_EQ(psx_mod_register_function_override("a.first:draw", 0x80050000u, handler, nullptr, 0, 40), 1);
    // An override for a plugin outside the plan can be recorded. Activation skips it without an
    // error and leaves its record unarmed.
    ASSERT_EQ(psx_mod_register_function_override("not.planned", 0x80060000u, handler, nullptr, 0, 0), 1);
    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    EXPECT_EQ(func_override_count(), 1);
    EXPECT_TRUE(recorded_function_overrides()[0].armed);
    EXPECT_FALSE(recorded_function_overrides()[1].armed);
    EXPECT_NE(g_psx_func_override_hook, nullptr);
    // The first session's override must be released before arming, or its own address would clash
    // as in the test above.
    ASSERT_EQ(mod_runtime_activate_plugins(), 1) << "a second session arms it again";
    EXPECT_EQ(func_override_count(), 1);

    // The same override that armed twice is now refused because the plan is marked as a view, with
    // error 2 where a clash gives 3.
    runtime_mods().netplay_view_committed = true;
    EXPECT_EQ(mod_runtime_activate_plugins(), 0);
    EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override a.first:draw (registration error 2)");
}

TEST_F(Activation, PcmOverlayOnlyWithAPcmPlugin) {
    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    EXPECT_TRUE(active_plugin_tables().pcm.empty());
    // The buffer holds two samples for each of the n frames. Doubling and adding one do not
    // commute: 3 becomes 8 with b.second first and 7 with a.first first, so the plan order of the
    // list matters.
    mod_register_pcm_plugin("a.first", [](int16_t* s, uint32_t n) {
        for (uint32_t i = 0; i < 2 * n; ++i) s[i] = int16_t(s[i] * 2);
    });
    mod_register_pcm_plugin("b.second", [](int16_t* s, uint32_t n) {
        for (uint32_t i = 0; i < 2 * n; ++i) s[i] = int16_t(s[i] + 1);
    });
    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    ASSERT_EQ(active_plugin_tables().pcm.size(), 2u);
    EXPECT_EQ(active_plugin_tables().pcm[0].plugin->plugin_id, "b.second");
}

TEST_F(Activation, AThrowingCallbackStillRestoresTheContext) {
    mod_register_vblank_plugin("a.first", [] { throw std::runtime_error("plugin fault"); });
    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    // Set before the call to show that a throwing callback leaves the flag as it was, besides
    // putting the context back.
    runtime_mods().finish_requested = true;
    EXPECT_THROW(mod_runtime_on_vblank(), std::runtime_error);
    EXPECT_EQ(runtime_mods().current_plugin, nullptr);
    EXPECT_TRUE(runtime_mods().finish_requested);
}

// A new session starts without the last one's texture pack: activation ends the HD texture
// session, and a plan plugin may open one again from its activation callback.
TEST_F(Activation, TheLastSessionsTexturePackIsClosed) {
    vdz_test::TempDir dir;
    char why[256] = "";
    ASSERT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 0, 1, why, sizeof why), 1) << why;
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    ASSERT_TRUE(diag.root && *diag.root);
    mod_runtime_activate_plugins();
    gpu_hd_textures_get_diag(&diag);
    // A closed session may report its root as null or as an empty string, and the null test has to
    // come first.
    EXPECT_TRUE(!diag.root || !*diag.root) << diag.root;
    EXPECT_EQ(diag.active, 0);
}

TEST_F(Activation, DiscRequest) {
    EXPECT_EQ(mod_runtime_disc_request(nullptr), 0);
    // 5 is a marker: with no provider the call must overwrite it with 0, not leave it alone.
    int requested = 5;
    EXPECT_EQ(mod_runtime_disc_request(&requested), 0);
    EXPECT_EQ(requested, 0);
    mod_register_activation_plugin("a.first", [] {
        // The provider is installed from an activation callback, so it must survive the rest of
        // the activation to be found below.
        psx_mod_set_disc_request_provider([](int* now) {
            *now = 1;
            return 2;
        });
    });
    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    ASSERT_NE(disc_request_provider().function, nullptr);
    requested = 5;
    // The provider's answer counts once the game has started, and before that the result is 0. The
    // test accepts the state it finds and picks the expected value from it.
    EXPECT_EQ(mod_runtime_disc_request(&requested), psx_mod_game_started() ? 2 : 0);
}

} // namespace
