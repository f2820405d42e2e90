// Netplay plan commits: the vanilla clear, lobby offers (through an offer the test fills),
// the session-plan check, the title's netplay profile and the own-view plans.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modrt/hooks/func_override.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/netplay_commits.h"
#include "modrt/plugins/plugin_registry.h"
#include "netplay/netplay_profile.h"
#include "runtime_fixture.h"

namespace {
using namespace modrt_test;

void tick() {}

// The static initialiser runs once per process, although every Netplay object calls this function.
void register_plugins() {
    static const bool done = [] {
        for (const char* id : {"n.sim", "n.load"}) mod_register_vblank_plugin(id, tick);
        return true;
    }();
    (void)done;
}

// Shared with the runtime through test_offer, which returns its address: a test can fill or change
// the offer after the source has been set, and the next commit reads the new contents.
NetplayModOffer s_offer;
const NetplayModOffer* test_offer() { return &s_offer; }

// `plain` sets none of the netplay marks on a plugin; each of the others sets exactly one.
enum Class { plain, view, input, host };

// A package whose features each carry one plugin of the given netplay class.
ModPackage classed(const std::string& id, const std::vector<std::pair<std::string, Class>>& features) {
    // `features` must not be empty, because its first entry names the feature that package()
    // creates. That feature is then cleared and rebuilt with the rest, all off by default.
    ModPackage p = package(id, features[0].first);
    p.features.clear();
    for (const auto& [fid, cls] : features) {
        ModFeature f;
        f.id = fid;
        f.default_enabled = false;
        // The host-only mark goes on the feature as well as on its plugin below, while the view
        // and input classes exist on the plugin alone.
        f.host_only = cls == host;
        p.features.push_back(f);
        ModPlugin plugin;
        plugin.feature = fid;
        plugin.id = "n." + id + "." + fid; // one plugin per feature: two features may not share one
        // Several tests build the same package, so an id such as n.a.x can be registered
        // repeatedly; the result is not checked.
        mod_register_vblank_plugin(plugin.id, tick);
        plugin.netplay_local_view = cls == view;
        plugin.netplay_input = cls == input;
        plugin.netplay_host_only = cls == host;
        p.plugins.push_back(plugin);
    }
    return p;
}

// Created as a local object instead of through TEST_F, so a test can build a fresh one for each
// case of a loop. The constructor and destructor both reset the global netplay state, which keeps
// one case from leaking into the next.
struct Netplay : RuntimeFixture {
    Netplay() {
        register_plugins();
        psx::netplay::profile_registry_reset();
        s_offer = NetplayModOffer{};
        mod_runtime_set_netplay_offer_source(test_offer);
        mod_runtime_set_session_plan_fp("");
    }
    ~Netplay() {
        mod_runtime_set_netplay_offer_source(nullptr);
        psx::netplay::profile_registry_reset();
        psx_mod_netplay_set_active(0);
        mod_runtime_set_session_plan_fp("");
    }
    bool on(const std::string& p, const std::string& f) { return rt().packages.feature_enabled(p, f); }
    // ASSERT_TRUE leaves this helper only, so after a failed set the calling test carries on.
    void set(const std::string& p, const std::string& f, bool v) {
        std::string e;
        ASSERT_TRUE(rt().packages.set_feature_enabled(p, f, v, &e)) << e;
    }
    // Fills one record but not package_count or present, which the test sets itself. Text longer
    // than its field is cut by snprintf.
    void offer_package(int i, const char* id, const char* version, const char* features) {
        std::snprintf(s_offer.offered_packages[i].id, 96, "%s", id);
        std::snprintf(s_offer.offered_packages[i].version, 96, "%s", version);
        std::snprintf(s_offer.offered_packages[i].features, 392, "%s", features);
    }
    // The portable fingerprint the selection would have with `edit` applied; nothing stays changed.
    template <typename Edit>
    std::string fingerprint_with(Edit edit) {
        // The fingerprint function is given a measured path and digest filled in by hand, so no
        // commit has to run first.
        rt().measured_disc_path = disc.string();
        rt().disc_digest = sha256_hex(disc_bytes);
        // The selections are copied before `edit` runs and put back afterwards; the fingerprint is
        // the only thing that gets out.
        const auto saved = rt().packages.selections;
        edit();
        const std::string fp = mod_runtime_plan_fingerprint_portable(disc.string());
        rt().packages.selections = saved;
        return fp;
    }
};

TEST(NetplayClear, DropsEveryAppliedStateAndCommitsAnEmptyPlan) {
    Netplay n;
    n.add(classed("a", {{"x", plain}}));
    n.set("a", "x", true);
    std::string error;
    ASSERT_TRUE(n.commit(error)) << error;
    ASSERT_EQ(n.rt().plan.plugins.size(), 1u);

    // Uninitialised: nothing but the netplay marks changes.
    n.rt().initialised = false;
    psx_mod_netplay_set_active(1);
    testing::internal::CaptureStdout();
    // A successful call has to empty the caller's error text, so it starts with something in it.
    error = "stale";
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(psx_mod_netplay_is_active(), 0);
    // The plan keeps its plugin: a runtime that is not initialised has its active mark dropped and
    // nothing cleared.
    EXPECT_EQ(n.rt().plan.plugins.size(), 1u);
    n.rt().initialised = true;

    static const uint8_t sectors[2336] = {};
    // From here each kind of applied state gets one entry, so the clear below has something to
    // remove in every list checked.
    n.rt().extents.push_back({100, 1, sectors});
    n.rt().audio_tracks.push_back({});
    live_option_values()["a/x/k"] = "1";
    recorded_function_overrides().push_back({});
    recorded_function_overrides().back().armed = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: mods cleared for netplay (vanilla session)\n");
    EXPECT_TRUE(n.rt().plan_committed);
    EXPECT_TRUE(n.rt().plan.plugins.empty());
    EXPECT_TRUE(n.rt().preview.plugins.empty());
    EXPECT_TRUE(n.rt().extents.empty());
    EXPECT_TRUE(n.rt().audio_tracks.empty());
    EXPECT_TRUE(live_option_values().empty());
    // The override is disarmed but stays in the list, so back() is still valid here and the test
    // empties the list itself at the end.
    EXPECT_FALSE(recorded_function_overrides().back().armed);
    EXPECT_TRUE(n.on("a", "x")) << "the player's selection stays";
    recorded_function_overrides().clear();
}

// The first case fails for want of a fingerprint. The second splits ",," into empty names, so its
// message ends after the space. In the third, x is valid and comes before the unknown name, yet it
// must not stay switched on. The fingerprint "ab" is not reached in the last two cases, because
// the feature list is refused first.
TEST(NetplayOffer, RefusalsLeaveTheSelectionAsItWas) {
    const struct {
        const char* fingerprint;
        const char* features;
        const char* error;
    } cases[] = {
        {"", "x", "Netplay mod plan is missing its fingerprint."},
        {"ab", ",,", "a: unknown netplay feature "},
        {"ab", "x,nope", "a: unknown netplay feature nope"},
    };
    for (const auto& c : cases) {
        Netplay n;
        n.add(classed("a", {{"x", plain}, {"y", plain}}));
        n.add(classed("b", {{"z", plain}}));
        // y and z start on and x off, so a change left behind by a half-applied offer would show
        // in either direction.
        n.set("a", "y", true);
        n.set("b", "z", true);
        // A session fingerprint from before must outlast the refusal.
        mod_runtime_set_session_plan_fp(std::string(64, 'e'));
        s_offer.present = 1;
        std::snprintf(s_offer.plan_fingerprint, sizeof s_offer.plan_fingerprint, "%s", c.fingerprint);
        s_offer.package_count = 1;
        n.offer_package(0, "a", "", c.features);
        std::string error;
        EXPECT_FALSE(mod_runtime_commit_for_netplay(n.disc.string(), error)) << c.features;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(n.on("a", "x"));
        EXPECT_TRUE(n.on("a", "y"));
        EXPECT_TRUE(n.on("b", "z"));
        EXPECT_EQ(mod_runtime_session_plan_fp_text(), std::string(64, 'e'));
        // No backup may remain, or a later match end would put back a selection that nothing had
        // replaced.
        EXPECT_FALSE(netplay_saved_packages().has_value());
    }
}

TEST(NetplayOffer, CommitsExactlyTheOfferedPlanAndTheMatchEndPutsTheSelectionBack) {
    Netplay n;
    ModPackage a = classed("a", {{"x", plain}, {"y", plain}, {"h", host}});
    n.add(a);
    a.version = "2.0.0";
    n.add(a);
    n.add(classed("b", {{"z", plain}, {"hb", host}}));
    // Pins the older of the two versions, so that the offer's empty version can be seen to keep
    // the choice and not move to 2.0.0.
    ASSERT_TRUE(n.rt().packages.select_version("a", "1.0.0"));
    n.set("b", "z", true);
    n.set("b", "hb", true);
    // Expected: a keeps 1.0.0 (empty version) with every non-host-only feature on; b is
    // not offered, so z goes off while the host-only hb stays on.
    const std::string fp = n.fingerprint_with([&] {
        n.set("a", "x", true);
        n.set("a", "y", true);
        n.set("b", "z", false);
    });
    // Also makes sure the value is not empty, since an offer with a package but no fingerprint is
    // refused.
    ASSERT_EQ(fp.size(), 64u);
    s_offer.present = 1;
    std::snprintf(s_offer.plan_fingerprint, sizeof s_offer.plan_fingerprint, "%s", fp.c_str());
    s_offer.package_count = 1;
    // An empty version keeps the selected one, and an empty feature list stands for every feature
    // of the package that is not host-only.
    n.offer_package(0, "a", "", "");
    std::string error;
    ASSERT_TRUE(mod_runtime_commit_for_netplay(n.disc.string(), error)) << error;
    EXPECT_EQ(n.rt().packages.selected_package("a")->version, "1.0.0");
    EXPECT_TRUE(n.on("a", "x"));
    EXPECT_TRUE(n.on("a", "y"));
    // Host-only features are left to each player: h stays off although its package is offered, and
    // hb stays on although b is not.
    EXPECT_FALSE(n.on("a", "h"));
    EXPECT_FALSE(n.on("b", "z"));
    EXPECT_TRUE(n.on("b", "hb"));
    EXPECT_EQ(n.rt().plan.fingerprint, fp);
    EXPECT_EQ(mod_runtime_session_plan_fp_text(), fp);

    // A plan this machine resolves differently fails the check and keeps the first backup.
    mod_runtime_end_netplay();
    // The end of the match puts back the selection from before the commit, x off and z on, and
    // drops both the session fingerprint and the backup.
    EXPECT_FALSE(n.on("a", "x"));
    EXPECT_TRUE(n.on("b", "z"));
    EXPECT_EQ(mod_runtime_session_plan_fp_text(), "");
    EXPECT_FALSE(netplay_saved_packages().has_value());

    std::snprintf(s_offer.plan_fingerprint, sizeof s_offer.plan_fingerprint, "%s", std::string(64, 'f').c_str());
    EXPECT_FALSE(mod_runtime_commit_for_netplay(n.disc.string(), error));
    // The message shows the first 16 characters of each fingerprint. The local half is `fp` again,
    // because the restored selection and the unchanged package record resolve to the same plan as
    // before.
    EXPECT_EQ(error,
              "this machine resolves the session's mods differently from the host (host ffffffffffffffff, here " +
                  fp.substr(0, 16) + ")");
    EXPECT_FALSE(n.on("a", "x")) << "restored";
    EXPECT_EQ(mod_runtime_session_plan_fp_text(), "");
}

// An offer that is present but lists no package is accepted without a fingerprint, unlike one that
// lists a package. The host-only feature h is kept, while the view feature v is not.
TEST(NetplayOffer, WithoutPackagesKeepsOnlyHostOnlyViewFeatures) {
    Netplay n;
    n.add(classed("a", {{"v", view}, {"h", host}, {"p", plain}}));
    for (const char* f : {"v", "h", "p"}) n.set("a", f, true);
    mod_runtime_set_session_plan_fp(std::string(64, 'e'));
    s_offer.present = 1;
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_commit_for_netplay(n.disc.string(), error));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vavadadiz: netplay keeps a/h for this player's own view only\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("a/v"), std::string::npos) << out;
    EXPECT_EQ(mod_runtime_session_plan_fp_text(), "");
    ASSERT_EQ(n.rt().plan.plugins.size(), 1u);
    // The id follows the pattern used by classed(): "n.", the package, then the feature.
    EXPECT_EQ(n.rt().plan.plugins[0].plugin_id, "n.a.h");
    EXPECT_TRUE(n.on("a", "p")) << "the own-view plan never changes the selection";
}

TEST(NetplaySessionCheck, MessagesAndTheMatchEndWithoutBackup) {
    Netplay n;
    mod_runtime_set_session_plan_fp(std::string(64, 'c'));
    n.rt().initialised = false; // no local fingerprint at all
    std::string error;
    EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host");
    n.rt().initialised = true;

    n.add(classed("a", {{"x", plain}}));
    n.set("a", "x", true);
    // A marker no resolution would produce. If the match end rebuilt the preview without a backup
    // to restore, the marker would be gone.
    n.rt().preview.fingerprint = "shown";
    psx_mod_netplay_set_active(0);
    mod_runtime_end_netplay();
    EXPECT_TRUE(n.on("a", "x"));
    EXPECT_EQ(n.rt().preview.fingerprint, "shown");
    // With no match active and no backup, the match end does nothing at all, so the session
    // fingerprint stays as well.
    EXPECT_EQ(mod_runtime_session_plan_fp_text(), std::string(64, 'c'));

    mod_runtime_set_session_plan_fp("");
    // An empty session fingerprint leaves nothing to compare, so the check passes.
    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));

    // A direct match makes its own plan the session's.
    ASSERT_TRUE(mod_runtime_commit_for_direct_netplay(n.disc.string(), error)) << error;
    EXPECT_EQ(mod_runtime_session_plan_fp_text().size(), 64u);
    EXPECT_EQ(n.rt().plan.plugins.size(), 1u);
    EXPECT_TRUE(netplay_saved_packages().has_value());

    // The message is put together from the record's own ids: package a, feature x, resource r. An
    // empty list passes because it has nothing to verify.
    std::vector<ModResolution::Resource> resources(1);
    resources[0].package_id = "a";
    resources[0].feature_id = "x";
    resources[0].resource_id = "r";
    resources[0].sha256 = std::string(64, '0');
    EXPECT_FALSE(netplay_resources_verified(resources, &error));
    EXPECT_EQ(error, "a/x: netplay requires a verified size and SHA-256 for resource r");
    EXPECT_TRUE(netplay_resources_verified({}, &error));
}

// Value-initialised, so the settings and loading ids start as null; the tests that need them fill
// them in on their own copy.
DOZIzeNetplayProfile base_profile() {
    DOZIzeNetplayProfile p{};
    p.plugin_id = "n.sim";
    p.version = "title-np-3";
    p.aspect_flags = 1;
    return p;
}

TEST(NetplayProfile, PlainProfileCommitsOnlyItsSimulationPlugin) {
    Netplay n;
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_commit_netplay(n.disc.string(), error)) << "no profile: a clear";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: mods cleared for netplay (vanilla session)\n");

    // Static because the registry is reset in n's destructor, and a plain local declared after n
    // would be destroyed before that.
    static const DOZIzeNetplayProfile profile = base_profile();
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    n.add(classed("a", {{"x", plain}}));
    n.set("a", "x", true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(mod_runtime_commit_netplay(n.disc.string(), error)) << error;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("vavadadiz: title netplay profile title-np-3 (n.sim)\n"),
              std::string::npos);
    ASSERT_EQ(n.rt().plan.plugins.size(), 1u);
    // The player's own a/x is on but does not reach the plan; the profile's plugin is the whole of
    // it.
    EXPECT_EQ(n.rt().plan.plugins[0].plugin_id, "n.sim");
    // The plan's fingerprint is the profile's version text itself and not a digest.
    EXPECT_EQ(n.rt().plan.fingerprint, "title-np-3");
    EXPECT_EQ(psx_mod_netplay_is_active(), 1);
}

// The options are declared as b, a or, when reversed, as a, b. Both are choices between 0 and 2
// with 0 as the default, so the values 1 and 2 set by the test are visibly not defaults.
ModPackage settings_package(bool reversed) {
    ModPackage p = package("s", "opts");
    std::vector<const char*> ids = {"b", "a"};
    if (reversed) std::swap(ids[0], ids[1]);
    for (const char* id : ids) {
        ModOption o;
        o.feature = "opts";
        o.id = id;
        o.type = ModOptionType::choice;
        o.default_value = "0";
        for (const char* v : {"0", "1", "2"}) o.choices.push_back({v, v});
        p.options.push_back(o);
    }
    return p;
}

TEST(NetplayProfile, SettingsFingerprintIsTheDigestOfTheTrustedText) {
    // hashlib.sha256(b"psx-trusted-settings-v1\ns\n1.0.0\nopts\na=1\nb=2\n")
    const std::string expected = "a85916e693285adc1a35423ca3e00e38fe1abc62c68ae54176e604b95623a3bf";
    static DOZIzeNetplayProfile profile = base_profile();
    profile.settings_package_id = "s";
    profile.settings_feature_id = "opts";
    // Both the declaration order and the setting order change between the passes. The same digest
    // in each shows that the text is ordered by option id, a=1 before b=2.
    for (bool reversed : {false, true}) {
        // A new fixture for each pass resets the profile registry, which is why registering the
        // same profile returns 1 both times.
        Netplay n;
        ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
        n.add(settings_package(reversed));
        std::string error;
        // The values set in two different orders.
        for (const auto& [k, v] : reversed ? std::vector<std::pair<const char*, const char*>>{{"b", "2"}, {"a", "1"}}
                                           : std::vector<std::pair<const char*, const char*>>{{"a", "1"}, {"b", "2"}})
            ASSERT_TRUE(n.rt().packages.set_feature_option("s", "opts", k, v, &error)) << error;
        ModResolution plan;
        std::string fp;
        ASSERT_TRUE(prepare_profile_settings(profile, nullptr, plan, fp, &error)) << error;
        EXPECT_EQ(fp, expected) << reversed;

        // A host list with a second feature is refused after the clear: the match runs vanilla.
        s_offer.present = 1;
        s_offer.package_count = 1;
        n.offer_package(0, "s", "1.0.0", "opts=a~1,other");
        EXPECT_FALSE(mod_runtime_commit_netplay(n.disc.string(), error));
        EXPECT_EQ(error, "Title netplay profile accepts only its declared settings feature");
        // The commit reports failure and still leaves a committed plan with no plugins, because
        // the clear came before the host's list was examined.
        EXPECT_TRUE(n.rt().plan_committed);
        EXPECT_TRUE(n.rt().plan.plugins.empty());
    }
}

// In the first case the offer lists package l twice. In the second there is no offer and the
// player's own loading feature patches the executable besides starting its plugin, so it no longer
// resolves to the plugin alone.
TEST(NetplayProfile, LoadingPlanRefusals) {
    static DOZIzeNetplayProfile profile = base_profile();
    profile.loading_package_id = "l";
    profile.loading_feature_id = "load";
    profile.loading_plugin_id = "n.load";
    const struct {
        int records;
        bool writes;
        const char* error;
    } cases[] = {
        {2, false, "Unsupported mod in the title netplay loading plan"},
        {-1, true, "Title loading option must resolve to its native plugin"},
    };
    for (const auto& c : cases) {
        Netplay n;
        ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
        ModPackage l = package("l", "load");
        ModPlugin plugin;
        plugin.feature = "load";
        plugin.id = "n.load";
        l.plugins.push_back(plugin);
        if (c.writes) {
            ModPatch patch;
            patch.feature = "load";
            patch.address = 0x80010000;
            patch.replace = {1, 2, 3, 4};
            l.patches.push_back(patch);
        }
        n.add(l);
        n.set("l", "load", true);
        // With -1 the offer stays as the fixture zeroed it, not present, and the player's own
        // selection decides.
        if (c.records > 0) {
            s_offer.present = 1;
            s_offer.package_count = c.records;
            n.offer_package(0, "l", "1.0.0", "load");
            n.offer_package(1, "l", "1.0.0", "load");
        }
        std::string error;
        EXPECT_FALSE(mod_runtime_commit_netplay(n.disc.string(), error));
        EXPECT_EQ(error, c.error);
        // A refused loading plan must not leave netplay marked as active.
        EXPECT_EQ(psx_mod_netplay_is_active(), 0);
    }
}

// A feature qualifies when all its plugins have a fitting class and nothing of it changes the
// game. a/mixed fails for its second plugin, a/in for its write, c/view for a derived disc, and
// e/noplugin has no plugin at all. That leaves a/view and d/host.
TEST(NetplayView, ViewFeaturesOfAPlan) {
    const auto plugin = [](const char* pkg, const char* feat, bool view, bool input) {
        ModResolution::Plugin p;
        p.plugin_id = "n.x";
        p.package_id = pkg;
        p.feature_id = feat;
        p.netplay_local_view = view;
        p.netplay_input = input;
        return p;
    };
    ModResolution plan;
    plan.plugins = {plugin("a", "mixed", true, false), plugin("a", "mixed", false, false), // one without a class
                    plugin("a", "in", false, true),    plugin("a", "view", true, false),
                    plugin("c", "view", true, false),  plugin("d", "host", false, false)};
    // back() is d/host, the last plugin listed; the helper has no parameter for the host-only
    // mark.
    plan.plugins.back().netplay_host_only = true;
    ModResolution::Write w;
    // The write names feature `in`, so it rules out a/in and leaves a/view of the same package in
    // the result.
    w.package_id = "a";
    w.feature_id = "in"; // an input feature that also writes executable bytes
    plan.writes.push_back(w);
    ModResolution::Write bare;
    bare.package_id = "e";
    bare.feature_id = "noplugin";
    plan.writes.push_back(bare);
    ModResolution::DerivedDisc disc;
    // The disc record is given package c and no feature, which is enough to rule out c/view.
    disc.package_id = "c";
    plan.derived_discs.push_back(disc);
    EXPECT_EQ(mod_runtime_netplay_view_features(plan), (std::vector<std::string>{"a/view", "d/host"}));
}

TEST(NetplayView, OwnViewPlanOfLocalViewPluginsIsViewButNotInputActive) {
    Netplay n;
    n.add(classed("a", {{"v", view}, {"p", plain}}));
    n.set("a", "v", true);
    n.set("a", "p", true);
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_commit_netplay_view(n.disc.string(), error));
    // The clear is reported first and the kept feature after it: the own-view plan is built on top
    // of a vanilla session. a/p has no netplay class and is dropped without a line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: mods cleared for netplay (vanilla session)\n"
              "vavadadiz: netplay keeps a/v for this player's own view only\n");
    EXPECT_EQ(mod_runtime_netplay_view_active(), 1);
    EXPECT_FALSE(mod_runtime_netplay_input_active());
    ASSERT_EQ(n.rt().plan.plugins.size(), 1u);
    EXPECT_EQ(n.rt().plan.plugins[0].plugin_id, "n.a.v");

    // A whole-package switch that writes game bytes never rides along in the own-view plan.
    ModPackage legacy = package("w", "legacy");
    // Marks the feature as the whole-package switch, so it is turned on through the package's own
    // enabled flag and not through set_feature_enabled.
    legacy.features[0].legacy = true;
    ModPatch patch;
    patch.feature = "legacy";
    patch.address = 0x80010000;
    patch.expected = {0, 0, 0, 0};
    patch.replace = {1, 2, 3, 4};
    legacy.patches.push_back(patch);
    n.add(legacy);
    n.enable("w");
    EXPECT_TRUE(mod_runtime_commit_netplay_view(n.disc.string(), error));
    EXPECT_TRUE(n.rt().plan.writes.empty());
    EXPECT_EQ(mod_runtime_netplay_view_active(), 1);
    EXPECT_TRUE(n.rt().packages.selections["w"].enabled) << "the player's own switch stays";

    // One selected input feature is enough to turn input activity on; with the view plugin alone
    // it was off above.
    n.add(classed("b", {{"i", input}}));
    n.set("b", "i", true);
    EXPECT_TRUE(mod_runtime_commit_netplay_view(n.disc.string(), error));
    EXPECT_TRUE(mod_runtime_netplay_input_active());
    mod_runtime_end_netplay();
}

} // namespace
