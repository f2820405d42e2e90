// Media preparation through fake preparers registered as native code would, what it binds
// and records in the launch-timing ring, and which choices need the whole disc's digest.
// The registry lives for the process, so every test registers ids of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/core/launch_timing.h"
#include "mods/mod_package_manager.h"
#include "mods_root.h"
#include "modrt/plugins/media_preparers.h"
#include "support/child_process.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;
namespace fs = std::filesystem;
using Outputs = std::map<std::string, fs::path>;

const std::string kDigest(64, 'b');

ModResource output(const std::string& id, const std::string& label, bool required = true) {
    ModResource r = resource("f", id);
    r.label = label;
    r.required = required;
    r.size = 4;
    r.sha256 = kDigest;
    return r;
}

ModResource input(const std::string& id, const std::string& label, bool required) {
    ModResource r = resource("f", id);
    r.label = label;
    r.required = required;
    r.input_only = true;
    return r;
}

// Package "id" named "Name <id>", aimed at any game, with feature "f" ("Feature F") on by
// default and the given preparer and resources.
ModPackage prepared_package(const std::string& id, const std::string& preparer, std::vector<ModResource> resources) {
    ModPackage p = feature_package(id, "1.0.0", {named_feature("f", "Feature F", true)});
    p.name = "Name " + id;
    p.prepare = preparer;
    p.targets = {ModTarget{"*", "", ""}};
    p.resources = std::move(resources);
    return p;
}

struct Call {
    ModPrepareContext context;
};

// A preparer that records its context and answers with fixed outputs.
MediaPreparerFunction answering(Outputs outputs, std::vector<Call>* calls = nullptr, bool ok = true,
                                std::string reason = "") {
    return [=](const ModPrepareContext& context, Outputs& out, std::string& error) {
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(error.empty());
        if (calls) calls->push_back({context});
        out = outputs;
        error = reason;
        return ok;
    };
}

struct Prepared {
    bool ok = false;
    std::string error;
    std::vector<std::string> messages;
};

Prepared prepare(ModPackageManager& manager, const std::string& game = "GAME-1", bool use_alternate = false,
            const std::string& cancel_at = "") {
    Prepared run;
    run.ok = manager.prepare_resources(game, "/discs/game.cue", "/cache/imports", &run.error, use_alternate,
                                       [&](float fraction, const std::string& message) {
                                           EXPECT_EQ(fraction, -1.0f);
                                           run.messages.push_back(message);
                                           return message != cancel_at;
                                       });
    return run;
}

std::vector<HostLaunchTimingRecord> records_since(std::uint64_t before) {
    std::uint64_t total = 0;
    host_launch_timing_snapshot(nullptr, 0, &total, nullptr);
    std::vector<HostLaunchTimingRecord> out(total - before);
    out.resize(host_launch_timing_snapshot(out.data(), out.size(), nullptr, nullptr));
    return out;
}

std::uint64_t records_now() {
    std::uint64_t total = 0;
    host_launch_timing_snapshot(nullptr, 0, &total, nullptr);
    return total;
}

TEST(MediaPreparerRegistry, KeepsTheFirstOfEachValidId) {
    static int which = 0; // the registry outlives the test
    auto first = [](const ModPrepareContext&, Outputs&, std::string&) { return ++which, true; };
    EXPECT_TRUE(mod_register_media_preparer("reg.first", first));
    EXPECT_FALSE(mod_register_media_preparer("reg.first", answering({})));
    EXPECT_FALSE(mod_register_media_preparer("reg-empty", {}));
    for (const char* bad : {"", ".dot", "dot.", "Upper", "sp ace", "slash/x"})
        EXPECT_FALSE(mod_register_media_preparer(bad, answering({}))) << bad;
    EXPECT_TRUE(mod_register_media_preparer(std::string(96, 'a'), answering({})));
    EXPECT_FALSE(mod_register_media_preparer(std::string(97, 'a'), answering({})));
    ASSERT_NE(mod_find_media_preparer("reg.first"), nullptr);
    Outputs out;
    std::string error;
    EXPECT_TRUE(mod_find_media_preparer("reg.first")->primary({}, out, error));
    EXPECT_EQ(which, 1);
    EXPECT_EQ(mod_find_media_preparer("reg.never"), nullptr);
}

TEST(MediaPreparation, EmptyCatalogOnlyVerifies) {
    vdz_test::TempDir dir;
    ModPackageManager manager(dir / "mods");
    const Prepared run = prepare(manager);
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.messages, std::vector<std::string>{"Verifying prepared content"});
}

TEST(MediaPreparation, BindsOutputsWithContextAndTiming) {
    vdz_test::TempDir dir;
    std::vector<Call> calls;
    ASSERT_TRUE(mod_register_media_preparer("prep.binds", answering({{"out", "/cache/imports/out.bin"}}, &calls)));
    ModPackageManager manager(dir / "mods");
    ModResource bound_in = input("src", "Source disc", true);
    ModResource loose_in = input("extra", "Extra file", false);
    ModResource off_in = input("off", "Not applying", true);
    off_in.when = {{"mode", "other"}};
    ModResource off_out = output("skipped", "Skipped output");
    off_out.when = {{"mode", "other"}};
    ModPackage p = prepared_package("pa", "prep.binds", {bound_in, loose_in, off_in, output("out", "Out"), off_out});
    p.options = {choice_option("f", "mode", "Mode", {"plain", "other"}, "plain")};
    manager.catalog["pa"]["1.0.0"] = p;
    vdz_test::write_file(dir / "source.cue", "x");
    ASSERT_TRUE(manager.set_feature_resource_path("pa", "f", "src", dir / "source.cue"));

    const std::uint64_t before = records_now();
    const Prepared run = prepare(manager);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.messages, (std::vector<std::string>{"Preparing Feature F", "Verifying prepared content"}));
    EXPECT_EQ(manager.feature_resource_path("pa", "f", "out"), fs::path("/cache/imports/out.bin"));

    ASSERT_EQ(calls.size(), 1u);
    const ModPrepareContext& c = calls[0].context;
    EXPECT_EQ(c.package, manager.selected_package("pa"));
    EXPECT_EQ(c.feature_id, "f");
    EXPECT_EQ(c.disc_path, fs::path("/discs/game.cue"));
    EXPECT_EQ(c.cache_dir, fs::path("/cache/imports"));
    EXPECT_EQ(c.mods_root_parent, dir.path());
    EXPECT_EQ(c.inputs, (Outputs{{"src", dir / "source.cue"}, {"extra", ""}})); // "off" does not apply
    EXPECT_TRUE(c.progress);

    const std::vector<HostLaunchTimingRecord> records = records_since(before);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(host_launch_timing_stage_name(records[0].stage), "media_provider");
    EXPECT_STREQ(records[0].package, "pa");
    EXPECT_STREQ(records[0].feature, "f");
    EXPECT_EQ(records[0].ok, 1u);
}

TEST(MediaPreparation, FailuresLeaveTheChoicesAsTheyWere) {
    ASSERT_TRUE(mod_register_media_preparer("prep.good", answering({{"out", "/prepared/out.bin"}})));
    ASSERT_TRUE(mod_register_media_preparer("prep.extra", answering({{"out", "/o"}, {"more", "/m"}})));
    ASSERT_TRUE(mod_register_media_preparer("prep.unverified", answering({{"out", "/o"}, {"plain", "/p"}})));
    ASSERT_TRUE(mod_register_media_preparer("prep.input", answering({{"out", "/o"}, {"src", "/s"}})));
    ASSERT_TRUE(mod_register_media_preparer("prep.omits", answering({})));
    ASSERT_TRUE(mod_register_media_preparer("prep.refuses", answering({}, nullptr, false, "no donor found")));
    ASSERT_TRUE(mod_register_media_preparer("prep.silent", answering({}, nullptr, false)));
    ASSERT_TRUE(mod_register_media_preparer("prep.latin1", answering({{"out", "/prepared/caf\xe9.bin"}})));
    ASSERT_TRUE(mod_register_media_preparer(
        "prep.throws", [](const ModPrepareContext&, Outputs&, std::string&) -> bool { throw std::runtime_error("thrown"); }));

    struct Row {
        const char* name;
        std::string preparer;
        bool input_bound;
        std::string cancel_at;
        std::string message;
    };
    const Row rows[] = {
        {"not installed", "prep.nobody", true, "", "Name zb: media preparer is not installed"},
        {"canceled before the run", "prep.good", true, "Preparing Feature F", "Preparation canceled."},
        {"canceled at the end", "prep.good", true, "Verifying prepared content", "Preparation canceled."},
        {"undeclared output", "prep.extra", true, "", "preparer returned an undeclared or unverified output"},
        {"output without a digest", "prep.unverified", true, "", "preparer returned an undeclared or unverified output"},
        {"an input as output", "prep.input", true, "", "preparer returned an undeclared or unverified output"},
        {"required output missing", "prep.omits", true, "", "Name zb: preparer omitted Out"},
        {"required input unbound", "prep.good", false, "", "Name zb: select Source disc"},
        {"preparer refuses", "prep.refuses", true, "", "Name zb: no donor found"},
        {"preparer refuses without a word", "prep.silent", true, "", "Name zb: media preparer prep.silent failed"},
        {"preparer throws", "prep.throws", true, "", "thrown"},
        {"output path not UTF-8", "prep.latin1", true, "", "selected resource path is not valid UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vdz_test::TempDir dir;
        ModPackageManager manager(dir / "mods");
        // "za" prepares first and succeeds; its binding must not survive zb's failure.
        manager.catalog["za"]["1.0.0"] = prepared_package("za", "prep.good", {output("out", "Out")});
        ModResource plain = resource("f", "plain");
        manager.catalog["zb"]["1.0.0"] =
            prepared_package("zb", row.preparer, {input("src", "Source disc", true), output("out", "Out"), plain});
        vdz_test::write_file(dir / "source.cue", "x");
        if (row.input_bound) {
            ASSERT_TRUE(manager.set_feature_resource_path("zb", "f", "src", dir / "source.cue"));
        }
        const auto before = manager.selections;

        const Prepared run = prepare(manager, "GAME-1", false, row.cancel_at);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, row.message);
        EXPECT_EQ(manager.selections, before);
        EXPECT_EQ(manager.feature_resource_path("za", "f", "out"), fs::path());
    }
}

TEST(MediaPreparation, FailedRunIsTimedWithoutOk) {
    ASSERT_TRUE(mod_register_media_preparer("prep.timed-fail", answering({}, nullptr, false, "nope")));
    vdz_test::TempDir dir;
    ModPackageManager manager(dir / "mods");
    manager.catalog["pf"]["1.0.0"] = prepared_package("pf", "prep.timed-fail", {});
    const std::uint64_t before = records_now();
    EXPECT_EQ(prepare(manager).error, "Name pf: nope");
    const std::vector<HostLaunchTimingRecord> records = records_since(before);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].stage, HOST_LAUNCH_MEDIA_PROVIDER);
    EXPECT_STREQ(records[0].package, "pf");
    EXPECT_EQ(records[0].ok, 0u);
}

TEST(MediaPreparation, RunsOnlyForTheGameWithFeaturesOnAndTheChosenFunction) {
    std::vector<Call> primary_calls, alternate_calls;
    ASSERT_TRUE(mod_register_media_preparer("prep.pick", answering({}, &primary_calls),
                                            answering({}, &alternate_calls)));
    ASSERT_TRUE(mod_register_media_preparer("prep.primary-only", answering({})));
    vdz_test::TempDir dir;
    ModPackageManager manager(dir / "mods");
    ModPackage other_game = prepared_package("pg", "prep.pick", {});
    other_game.targets = {ModTarget{"OTHER-9", "", ""}};
    manager.catalog["pg"]["1.0.0"] = other_game;
    ModPackage all_off = prepared_package("ph", "prep.nobody", {}); // never looked up
    all_off.features[0].default_enabled = false;
    manager.catalog["ph"]["1.0.0"] = all_off;
    ModPackage plain = prepared_package("pi", "", {}); // no preparer at all
    manager.catalog["pi"]["1.0.0"] = plain;

    Prepared run = prepare(manager, "GAME-1");
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_TRUE(primary_calls.empty());
    EXPECT_TRUE(prepare(manager, "OTHER-9").ok);
    EXPECT_EQ(primary_calls.size(), 1u);
    EXPECT_TRUE(prepare(manager, "OTHER-9", true).ok);
    EXPECT_EQ(alternate_calls.size(), 1u);

    // A preparer with no alternate prepares with its main function whatever is asked.
    std::vector<Call> only_calls;
    ASSERT_TRUE(mod_register_media_preparer("prep.main-only", answering({}, &only_calls)));
    manager.catalog["pj"]["1.0.0"] = prepared_package("pj", "prep.main-only", {});
    run = prepare(manager, "GAME-1", true);
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_EQ(only_calls.size(), 1u);
    run = prepare(manager, "GAME-1", false);
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_EQ(only_calls.size(), 2u);
}

TEST(DiscDigest, NeededForExactTargetsOrDerivedDiscs) {
    const std::string exe(64, 'e'), disc(64, 'd');
    struct Row {
        const char* name;
        std::vector<ModTarget> targets;
        bool derived;
        bool feature_on;
        bool needed;
    };
    const Row rows[] = {
        {"all matching targets exact", {{"GAME-1", "", disc}, {"*", exe, disc}}, false, true, true},
        {"one matching target without", {{"GAME-1", "", disc}, {"*", "", ""}}, false, true, false},
        {"the target without is for another exe", {{"GAME-1", "", disc}, {"*", std::string(64, 'f'), ""}}, false,
         true, true},
        {"the target without is for another game", {{"GAME-1", "", disc}, {"OTHER-9", "", ""}}, false, true, true},
        {"no matching target", {{"OTHER-9", "", disc}}, false, true, false},
        {"derived disc whatever the targets", {{"OTHER-9", "", ""}}, true, true, true},
        {"features off", {{"GAME-1", "", disc}}, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vdz_test::TempDir dir;
        ModPackageManager manager(dir / "mods");
        ModPackage p = feature_package("p", "1.0.0", {feature("f", row.feature_on), feature("g")});
        p.targets = row.targets;
        if (row.derived) p.derived_discs.emplace_back();
        manager.catalog["p"]["1.0.0"] = p;
        manager.catalog["q"]["1.0.0"] = feature_package("q", "1.0.0", {feature("f")}); // all off
        EXPECT_EQ(manager.needs_disc_digest("GAME-1", exe), row.needed);
    }
}

// Native code loaded at run time binds to these by name.
TEST(ModExports, ProgramExportsTheDonorPreparationAndRegistrationCalls) {
    const vdz_test::ChildResult r = vdz_test::run_child({VDZ_NM, "-DC", "--defined-only", VDZ_PROGRAM});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* name :
         {"VAVAdadizV4::load_mod_media(", "VAVAdadizV4::ModMode2Disc::find(", "VAVAdadizV4::ModMode2Disc::read(",
          "VAVAdadizV4::ModPackageManager::prepare_resources(", "VAVAdadizV4::ModPackageManager::needs_disc_digest(",
          "VAVAdadizV4::mod_register_media_preparer(", "VAVAdadizV4::mod_register_builtin_resolver(",
          "VAVAdadizV4::mod_register_vblank_plugin("})
        EXPECT_NE(r.out.find(std::string(" T ") + name), std::string::npos) << name;
}

} // namespace
