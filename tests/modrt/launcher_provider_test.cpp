// The launcher's mod table over a real runtime: the fixed slots, the catalogue reads with
// their records, the edit sequence (install from ZIPs Python wrote, texture-pack checks,
// quick visibility) and the two commits.
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/core/launch_timing.h"
#include "modrt/plan/launcher_provider.h"
#include "netplay/netplay_profile.h"
#include "runtime_fixture.h"
#include "support/child_process.h"

namespace {

using namespace modrt_test;

// Joins the runtime fixture to the launcher's function table. Tests put packages, selections and
// previews straight into the runtime and then read or edit them through the table, as the launcher
// would.
struct ProviderFixture : RuntimeFixture {
    OstrelLauncherCModProvider* t = mod_runtime_launcher_provider();
    ProviderFixture() {
        // Points the user cache directory into the fixture's own folder, so whatever is cached
        // during a test stays out of the real one. The last error is cleared because several tests
        // compare its text.
        setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1);
        rt().last_error.clear();
    }
    // Takes the package by value, so one template can be added under several versions without
    // changing the caller's copy.
    void add_version(ModPackage p, const std::string& version) {
        p.version = version;
        add(p);
    }
};

// A switch that is off by default. disabled_by names another option of the feature that greys this
// one out while it is on; empty text means none does.
ModOption boolean_option(const std::string& feature, const std::string& id, const std::string& disabled_by = "") {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.type = ModOptionType::boolean;
    o.default_value = "false";
    o.disabled_by = disabled_by;
    return o;
}

// A plain folder binding. It sets no texture_game_id, so the folder's contents are not checked as
// a texture pack; the texture test sets that field itself.
ModResource folder_resource(const std::string& feature, const std::string& id) {
    ModResource r;
    r.feature = feature;
    r.id = id;
    r.label = id;
    r.format = "folder";
    return r;
}

// A null slot tells the launcher that the provider does not offer the entry, so which slots are
// null is part of the contract and is pinned here along with those that must be filled.
TEST(LauncherProviderTable, FixedSlotsAndFlags) {
    ProviderFixture f;
    EXPECT_EQ(f.t->context, nullptr);
    EXPECT_EQ(f.t->package_extension, nullptr) << "the launcher then offers .dozize";
    EXPECT_EQ(f.t->package_file_description, nullptr);
    EXPECT_EQ(f.t->prepare_check, nullptr);
    EXPECT_EQ(f.t->prepare_token, nullptr);
    EXPECT_EQ(f.t->commit_with_progress, nullptr);
    EXPECT_EQ(f.t->background_prepare, 0);
    EXPECT_NE(f.t->feature_set_quick, nullptr);
    // The slots have different function types; the casts let one loop check them all for null.
    for (auto slot : {(void*)f.t->package_get, (void*)f.t->install, (void*)f.t->commit, (void*)f.t->error,
                      (void*)f.t->feature_set_option, (void*)f.t->commit_netplay,
                      (void*)f.t->feature_resource_set_path, (void*)f.t->load_failure_count,
                      (void*)f.t->load_failure_get})
        EXPECT_NE(slot, nullptr);
    // The flag is read through the table pointer taken earlier, so the setter must update that
    // same table. Turning it off again also restores it for the following tests.
    mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(f.t->hide_hidden_features, 1);
    mod_runtime_set_hide_hidden_features(false);
    EXPECT_EQ(f.t->hide_hidden_features, 0);
}

TEST(LauncherProviderReads, VersionsPackagesAndAuthors) {
    ProviderFixture f;
    ModPackage v = package("v");
    v.author = "Pat";
    // Nine links, one more than a record holds: the reads below report eight, and the last one
    // kept is n7.
    for (int i = 0; i < 9; ++i) v.author_links.push_back({"n" + std::to_string(i), "https://x/" + std::to_string(i)});
    f.add_version(v, "1.9.0");
    // As plain text "1.9.0" would sort above "1.10.0", so this pair tells a semantic order from an
    // alphabetical one.
    f.add_version(v, "1.10.0");
    f.add(package("w"));
    f.rt().packages.selections["w"].version = "3.0.0"; // not installed

    // Counts packages and not versions: v is one entry with two versions, and w counts although
    // its selected version is absent.
    EXPECT_EQ(f.t->package_count(nullptr), 2);
    EXPECT_EQ(f.t->version_count(nullptr, "v"), 2);
    EXPECT_EQ(f.t->version_count(nullptr, "none"), 0);
    EXPECT_EQ(f.t->version_count(nullptr, nullptr), 0);
    OstrelLauncherCModVersion ver{};
    ASSERT_EQ(f.t->version_get(nullptr, "v", 0, &ver), 1);
    EXPECT_STREQ(ver.version, "1.10.0");
    EXPECT_EQ(ver.selected, 1) << "no named version: the higher by semantic order";
    ASSERT_EQ(f.t->version_get(nullptr, "v", 1, &ver), 1);
    EXPECT_STREQ(ver.version, "1.9.0");
    EXPECT_EQ(ver.selected, 0);
    // An unselected version can be removed. The package record further down speaks for the
    // selected 1.10.0, whose feature is on, and reports the opposite.
    EXPECT_EQ(ver.removable, 1);
    // Gives every byte a known pattern, so an int field the failed read leaves alone reads back as
    // 0x5A5A5A5A.
    std::memset(&ver, 0x5A, sizeof ver);
    EXPECT_EQ(f.t->version_get(nullptr, "v", 2, &ver), 0);
    EXPECT_EQ(ver.selected, 0x5A5A5A5A) << "a failed read leaves the record";

    OstrelLauncherCModPackage pkg{};
    ASSERT_EQ(f.t->package_get(nullptr, 0, &pkg), 1);
    EXPECT_STREQ(pkg.id, "v");
    EXPECT_STREQ(pkg.version, "1.10.0");
    EXPECT_EQ(pkg.author_link_count, 8);
    EXPECT_STREQ(pkg.author_links[7].name, "n7");
    EXPECT_EQ(pkg.has_enabled_feature, 1);
    EXPECT_EQ(pkg.removable, 0) << "a feature is on: in use";
    EXPECT_EQ(f.t->package_get(nullptr, 1, &pkg), 0) << "selection names a version that is not there";
    EXPECT_EQ(f.t->package_get(nullptr, 2, &pkg), 0);
    EXPECT_EQ(f.t->package_get(nullptr, -1, &pkg), 0);

    // Plants a text before the feature reads, one of which fails, to show that neither outcome
    // overwrites or clears it.
    f.rt().last_error = "earlier";
    OstrelLauncherCModFeature feat{};
    // Only v supplies a feature: the selection for w names a version that cannot be found, so w
    // adds nothing to the list.
    ASSERT_EQ(f.t->feature_count(nullptr), 1);
    ASSERT_EQ(f.t->feature_get(nullptr, 0, &feat), 1);
    EXPECT_STREQ(feat.author, "Pat") << "empty feature author shows the package's";
    EXPECT_EQ(feat.author_link_count, 8);
    EXPECT_STREQ(feat.package_version, "1.10.0");
    EXPECT_EQ(feat.enabled, 1);
    EXPECT_EQ(f.t->feature_get(nullptr, 1, &feat), 0);
    EXPECT_STREQ(f.t->error(nullptr), "earlier") << "reads never touch the error";
}

// A manifest that does not parse, in the installed folder the player copied it to, is
// reported once at start-up with its folder; a good package beside it still loads.
TEST(LauncherProviderReads, PackagesThatDidNotLoadAreListedWithTheirFolder) {
    ProviderFixture f;
    const fs::path broken = f.mods / "installed" / "broken.pkg" / "1.0.0";
    fs::create_directories(broken);
    // The id's closing quote is missing, so the parser fails before it has an id; the folder is
    // what identifies the package in the list.
    vdz_test::write_file(broken / "manifest.toml", "format_version = 1\nid = \"broken.pkg\n");
    const fs::path good = f.mods / "installed" / "good.pkg" / "1.0.0";
    fs::create_directories(good);
    vdz_test::write_file(good / "manifest.toml", "format_version = 1\nid = \"good.pkg\"\nversion = \"1.0.0\"\n"
                                                 "name = \"Good\"\n[[target]]\ngame_id = \"*\"\n");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(f.mods, "GAME", 0x80010000u, "", error)) << error;
    ASSERT_EQ(f.t->load_failure_count(f.t->context), 1);
    OstrelLauncherCModLoadFailure out{};
    ASSERT_EQ(f.t->load_failure_get(f.t->context, 0, &out), 1);
    EXPECT_EQ(std::string(out.title), broken.string());
    EXPECT_NE(std::string(out.detail), "");
    // rfind with position 0 tests for a prefix and gives 0 only if the text starts that way. The
    // detail must not open with the manifest's path, but it does quote the offending line.
    EXPECT_NE(std::string(out.detail).rfind((broken / "manifest.toml").string() + ": ", 0), 0u)
        << "the folder is the title already: " << out.detail;
    EXPECT_NE(std::string(out.detail).find("id = \"broken.pkg"), std::string::npos) << out.detail;
    // One failure means index 0 is the only valid one. Past the end, negative and null output all
    // return 0.
    EXPECT_EQ(f.t->load_failure_get(f.t->context, 1, &out), 0);
    EXPECT_EQ(f.t->load_failure_get(f.t->context, -1, &out), 0);
    EXPECT_EQ(f.t->load_failure_get(f.t->context, 0, nullptr), 0);
    EXPECT_EQ(f.t->package_count(f.t->context), 1);

    // Mended and scanned again, the list empties.
    fs::remove_all(broken.parent_path());
    // The broken package's whole id folder has been deleted by now. A scan builds the failure list
    // afresh from what is on disk, so the old entry does not linger.
    ASSERT_TRUE(runtime_mods().packages.scan(&error)) << error;
    EXPECT_EQ(f.t->load_failure_count(f.t->context), 0);
}

TEST(LauncherProviderReads, LongTextIsCutToTheField) {
    ProviderFixture f;
    ModPackage p = package("p");
    p.name = std::string(300, 'n');
    f.add(p);
    OstrelLauncherCModPackage pkg{};
    ASSERT_EQ(f.t->package_get(nullptr, 0, &pkg), 1);
    // The text fills the field up to its last byte, which is kept for the terminator.
    EXPECT_EQ(std::strlen(pkg.name), sizeof pkg.name - 1);
}

TEST(LauncherProviderReads, DiagnosticsNameTheOtherParty) {
    ProviderFixture f;
    f.add(package("a"));
    f.add(package("b"));
    ModResolution::Diagnostic d;
    d.message = "a/f needs b/f";
    d.code = "requirement:a/f:b/f";
    d.package_id = "a";
    d.feature_id = "f";
    d.other_package_id = "b";
    d.other_feature_id = "f";
    // Puts one finding straight into the preview, without resolving anything, so the reads are
    // tested on their own.
    f.rt().preview.diagnostics = {d};

    // The same finding is listed under both features it names. Read from a the other party is b,
    // and read from b the two sides swap, while code and message stay as they were.
    const struct {
        const char* package;
        const char* related;
    } cases[] = {{"a", "b"}, {"b", "a"}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.t->diagnostic_count(nullptr, c.package, "f"), 1) << c.package;
        OstrelLauncherCModDiagnostic out{};
        ASSERT_EQ(f.t->diagnostic_get(nullptr, c.package, "f", 0, &out), 1) << c.package;
        EXPECT_EQ(out.severity, 2);
        EXPECT_STREQ(out.code, "requirement:a/f:b/f");
        EXPECT_STREQ(out.message, "a/f needs b/f");
        EXPECT_STREQ(out.related_package, c.related) << c.package;
        EXPECT_STREQ(out.related_feature, "f");
        EXPECT_EQ(f.t->diagnostic_get(nullptr, c.package, "f", 1, &out), 0);
    }
    // Package and feature must both match, and a null name matches nothing.
    EXPECT_EQ(f.t->diagnostic_count(nullptr, "a", "g"), 0);
    EXPECT_EQ(f.t->diagnostic_count(nullptr, nullptr, "f"), 0);
    OstrelLauncherCModFeature feat{};
    // Index 0 is package a. Its feature record carries the message too, so the list can show it
    // without a separate diagnostic read.
    ASSERT_EQ(f.t->feature_get(nullptr, 0, &feat), 1);
    EXPECT_EQ(feat.has_diagnostic, 1);
    EXPECT_STREQ(feat.diagnostic, "a/f needs b/f");
}

TEST(LauncherProviderReads, ControllingBooleanDisablesItsOptions) {
    ProviderFixture f;
    ModPackage p = package("p");
    // Order fixes the indexes used below: 0 is the controller, 1 depends on it and 2 stands alone.
    p.options = {boolean_option("f", "ctl"), boolean_option("f", "dep", "ctl"), boolean_option("f", "free")};
    f.add(p);
    // Reads the record anew each time, so the answer reflects the edit made just before.
    const auto disabled = [&](int index) {
        OstrelLauncherCModOption o{};
        EXPECT_EQ(f.t->feature_option_get(nullptr, "p", "f", index, &o), 1);
        return o.disabled;
    };
    // The controller starts as "false", which leaves its dependent usable. The sense is inverted
    // compared with a parent switch: turning the controller on disables the dependent.
    EXPECT_EQ(disabled(1), 0);
    ASSERT_EQ(f.t->feature_set_option(nullptr, "p", "f", "ctl", "true"), 1) << f.t->error(nullptr);
    EXPECT_EQ(disabled(1), 1);
    EXPECT_EQ(disabled(2), 0) << "names no controller";
    OstrelLauncherCModOption o{};
    ASSERT_EQ(f.t->feature_option_get(nullptr, "p", "f", 0, &o), 1);
    EXPECT_STREQ(o.value, "true");
    EXPECT_EQ(f.t->feature_option_get(nullptr, "p", "f", 3, &o), 0);
    ASSERT_EQ(f.t->feature_set_option(nullptr, "p", "f", "ctl", "false"), 1) << f.t->error(nullptr);
    EXPECT_EQ(disabled(1), 0);
}

TEST(LauncherProviderReads, ResourceStatusFollowsTheBinding) {
    ProviderFixture f;
    ModPackage p = package("p");
    p.resources = {folder_resource("f", "bound"), folder_resource("f", "unbound")};
    f.add(p);
    const fs::path file = f.dir / "plain.txt";
    vdz_test::write_file(file, "not a folder");
    // Writes the binding directly into the selection, since the point is how a bad path already
    // stored is reported. The path is a file where a folder is wanted, and it reads as missing
    // although it exists.
    f.rt().packages.selections["p"].features["f"].resources["bound"] = file;

    ASSERT_EQ(f.t->feature_resource_count(nullptr, "p", "f"), 2);
    OstrelLauncherCModResource r{};
    ASSERT_EQ(f.t->feature_resource_get(nullptr, "p", "f", 0, &r), 1);
    EXPECT_STREQ(r.status, "Selected path is missing");
    EXPECT_EQ(r.satisfied, 0);
    EXPECT_STREQ(r.path, file.c_str());
    EXPECT_STREQ(r.format, "folder");
    // A resource without any binding has its own text, distinct from a path that is set but
    // unusable; both count as unsatisfied.
    ASSERT_EQ(f.t->feature_resource_get(nullptr, "p", "f", 1, &r), 1);
    EXPECT_STREQ(r.status, "Not selected");
    EXPECT_EQ(r.satisfied, 0);

    // Binding a folder that exists is enough here, as this resource carries no texture check.
    f.rt().packages.selections["p"].features["f"].resources["bound"] = f.dir.path();
    ASSERT_EQ(f.t->feature_resource_get(nullptr, "p", "f", 0, &r), 1);
    EXPECT_STREQ(r.status, "Selected");
    EXPECT_EQ(r.satisfied, 1);
    EXPECT_EQ(f.t->feature_resource_get(nullptr, "p", "f", 2, &r), 0);
}

TEST(LauncherProviderReads, LobbyViewListsOnlyTheLoadingFeature) {
    ProviderFixture f;
    f.add(package("a"));
    ModPackage p = package("p", "f");
    // Copies the first feature and renames the copy, so p has f and g. With the one feature of a
    // that makes three.
    p.features.push_back(p.features[0]);
    p.features[1].id = "g";
    f.add(p);
    EXPECT_EQ(f.t->feature_count(nullptr), 3);

    // The profile names p/f as the feature that does the loading. Registering it alone hides
    // nothing; the list shrinks to that one feature once the lobby view is on as well.
    DOZIzeNetplayProfile profile{};
    profile.plugin_id = "title";
    profile.version = "1";
    profile.loading_package_id = "p";
    profile.loading_feature_id = "f";
    profile.loading_plugin_id = "loader";
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    EXPECT_EQ(f.t->feature_count(nullptr), 3) << "only with the lobby view";
    mod_runtime_set_netplay_lobby_view(true);
    EXPECT_EQ(f.t->feature_count(nullptr), 1);
    OstrelLauncherCModFeature feat{};
    ASSERT_EQ(f.t->feature_get(nullptr, 0, &feat), 1);
    EXPECT_STREQ(feat.package_id, "p");
    EXPECT_STREQ(feat.id, "f");
    EXPECT_EQ(f.t->feature_get(nullptr, 1, &feat), 0);
    // The view flag and the profile registry are shared by the whole process, so both are put back
    // for the tests that follow.
    mod_runtime_set_netplay_lobby_view(false);
    psx::netplay::profile_registry_reset();
}

// A ZIP of a manifest and one stored file, written by Python's zipfile.
fs::path python_zip(const fs::path& dir, const std::string& version) {
    const fs::path archive = dir / ("pkg-" + version + ".zip");
    const std::string manifest = "format_version = 1\nid = \"zpkg\"\nversion = \"" + version +
                                 "\"\nname = \"Zip package\"\n[[target]]\ngame_id = \"*\"\n";
    // The manifest travels as an argument, so its quotes and line breaks need no escaping inside
    // the script. It is deflated while x.bin is stored, so one archive covers both methods and the
    // payload stays readable in the file's bytes.
    const vdz_test::ChildResult made =
        vdz_test::run_child({vdz_test::python_interpreter(), "-c",
                             "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                             "    z.writestr('manifest.toml', sys.argv[2], zipfile.ZIP_DEFLATED)\n"
                             "    z.writestr('x.bin', 'payload that the test breaks', zipfile.ZIP_STORED)\n",
                             archive.string(), manifest});
    // A function that returns a value cannot use ASSERT, so a failed child only records its error
    // output and the path is returned anyway.
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return archive;
}

TEST(LauncherProviderEdits, InstallSelectsTheArchiveAndADamagedOneKeepsEverything) {
    ProviderFixture f;
    // One successful install does three things checked below: it adds the version, selects it and
    // saves the state file. It leaves the error text empty.
    ASSERT_EQ(f.t->install(nullptr, python_zip(f.dir.path(), "2.0.0").c_str()), 1) << f.t->error(nullptr);
    EXPECT_STREQ(f.t->error(nullptr), "");
    EXPECT_EQ(f.t->version_count(nullptr, "zpkg"), 1);
    EXPECT_EQ(f.rt().packages.selections["zpkg"].version, "2.0.0");
    EXPECT_TRUE(fs::exists(f.mods / "state.toml"));
    OstrelLauncherCModPackage pkg{};
    ASSERT_EQ(f.t->package_get(nullptr, 0, &pkg), 1);
    EXPECT_STREQ(pkg.version, "2.0.0");

    // A broken archive: the stored payload changed under its checksum.
    const fs::path broken = python_zip(f.dir.path(), "3.0.0");
    std::string bytes = vdz_test::read_file(broken);
    const size_t at = bytes.find("payload that");
    ASSERT_NE(at, std::string::npos);
    // Changes one letter in place. Lengths and offsets in the archive stay valid, so only the
    // checksum of x.bin can give the damage away.
    bytes[at] = 'P';
    vdz_test::write_file(broken, bytes);
    // The first install wrote this file. Removing it means that finding it again later could only
    // be due to a save by the failed install.
    fs::remove(f.mods / "state.toml");
    ModResolution::Diagnostic d;
    d.message = "kept";
    f.rt().preview.diagnostics = {d};
    EXPECT_EQ(f.t->install(nullptr, broken.c_str()), 0);
    EXPECT_STREQ(f.t->error(nullptr), "ZIP entry checksum failed: x.bin");
    EXPECT_FALSE(fs::exists(f.mods / "state.toml")) << "no save after a failed install";
    // Still one version: 3.0.0 was not left half installed.
    EXPECT_EQ(f.t->version_count(nullptr, "zpkg"), 1);
    ASSERT_EQ(f.rt().preview.diagnostics.size(), 1u) << "the preview stays";

    EXPECT_EQ(f.t->install(nullptr, nullptr), 0);
    EXPECT_STREQ(f.t->error(nullptr), "ZIP entry checksum failed: x.bin") << "null text leaves the error";
}

TEST(LauncherProviderEdits, RefusedEditsKeepTheManagersTextAndThePreview) {
    ProviderFixture f;
    f.add(package("a"));
    ModResolution::Diagnostic d;
    d.message = "kept";
    // Each edit names something that does not exist: version 9.9.9, or a package, option or
    // resource called "none". The lambdas capture nothing, so they convert to plain function
    // pointers and get the table as an argument.
    const struct {
        const char* what;
        int (*edit)(OstrelLauncherCModProvider*);
    } cases[] = {
        {"remove", [](OstrelLauncherCModProvider* t) { return t->remove(nullptr, "a", "9.9.9"); }},
        {"select", [](OstrelLauncherCModProvider* t) { return t->select(nullptr, "a", "9.9.9"); }},
        {"enable", [](OstrelLauncherCModProvider* t) { return t->enable(nullptr, "none", 1); }},
        {"option", [](OstrelLauncherCModProvider* t) { return t->set_option(nullptr, "a", "none", "1"); }},
        {"resource", [](OstrelLauncherCModProvider* t) {
             return t->feature_resource_set_path(nullptr, "a", "f", "none", "/");
         }},
    };
    for (const auto& c : cases) {
        // Seeds the preview and clears the error for every case, so each result comes from that
        // edit and not from the one before.
        f.rt().preview.diagnostics = {d};
        f.rt().last_error.clear();
        EXPECT_EQ(c.edit(f.t), 0) << c.what;
        EXPECT_STRNE(f.t->error(nullptr), "") << c.what;
        EXPECT_EQ(f.rt().preview.diagnostics.size(), 1u) << c.what;
        EXPECT_FALSE(fs::exists(f.mods / "state.toml")) << c.what;
    }
    // Null texts are turned away before the edit begins, so unlike the refusals above they leave
    // the earlier message in place.
    f.rt().last_error = "earlier";
    EXPECT_EQ(f.t->remove(nullptr, "a", nullptr), 0);
    EXPECT_EQ(f.t->feature_resource_set_path(nullptr, "a", "f", "r", nullptr), 0);
    EXPECT_STREQ(f.t->error(nullptr), "earlier") << "null texts fail silently";
}

TEST(LauncherProviderEdits, EditBeforeAnyDiscLeavesThePreviewEmpty) {
    ProviderFixture f;
    f.add(package("a"));
    ModResolution::Diagnostic d;
    d.package_id = "a";
    d.feature_id = "f";
    f.rt().preview.diagnostics = {d};
    // The condition this test rests on: with no disc measured there is nothing to resolve a
    // preview against. The edit still succeeds, and the old findings are dropped because they
    // described the state before it.
    ASSERT_TRUE(f.rt().measured_disc_path.empty());
    ASSERT_EQ(f.t->feature_enable(nullptr, "a", "f", 0), 1) << f.t->error(nullptr);
    EXPECT_EQ(f.t->diagnostic_count(nullptr, "a", "f"), 0);
    EXPECT_TRUE(f.rt().preview.diagnostics.empty());
}

TEST(LauncherProviderEdits, TexturePackFolderIsCheckedUnlessReplacementsAreOff) {
    ProviderFixture f;
    ModPackage p = package("hd");
    ModResource pack = folder_resource("f", "pack");
    // Naming a game turns the plain folder resource into a texture pack, and its contents are then
    // checked as well as its existence.
    pack.texture_game_id = "GAME";
    p.resources = {pack};
    // This option switches that check: it starts as "true", so the folder is validated until the
    // test sets it to "false".
    ModOption replacements = boolean_option("f", "replacements");
    replacements.default_value = "true";
    p.options = {replacements};
    f.add(p);
    const fs::path first = f.dir / "first";
    const fs::path empty = f.dir / "empty";
    fs::create_directories(first);
    fs::create_directories(empty);
    f.rt().packages.selections["hd"].features["f"].resources["pack"] = first;
    OstrelLauncherCModResource r{};
    ASSERT_EQ(f.t->feature_resource_get(nullptr, "hd", "f", 0, &r), 1);
    // Neither folder holds a pack for GAME; the validator's verdict replaces "Selected".
    const std::string rejected = r.status;
    EXPECT_EQ(rejected.rfind("Not installed - ", 0), 0u) << rejected;
    EXPECT_EQ(r.satisfied, 0);

    EXPECT_EQ(f.t->feature_resource_set_path(nullptr, "hd", "f", "pack", empty.c_str()), 0);
    EXPECT_EQ(f.t->error(nullptr), rejected);
    // The check runs before the binding is stored, so a refused folder leaves the previous path in
    // force.
    EXPECT_EQ(f.rt().packages.feature_resource_path("hd", "f", "pack"), first) << "old binding kept";

    // A successful quick-visibility change keeps the earlier error.
    ASSERT_EQ(f.t->feature_set_quick(nullptr, "hd", "f", 1), 1);
    EXPECT_EQ(f.t->error(nullptr), rejected);
    EXPECT_TRUE(f.rt().packages.quick_visible("hd", "f"));
    EXPECT_EQ(f.t->feature_set_quick(nullptr, "hd", "nope", 1), 0);
    EXPECT_NE(std::string(f.t->error(nullptr)).find("nope"), std::string::npos) << f.t->error(nullptr);

    // With replacements off the pack would not be used, so the same folder that was refused above
    // can now be bound, and the error is cleared.
    ASSERT_EQ(f.t->feature_set_option(nullptr, "hd", "f", "replacements", "false"), 1) << f.t->error(nullptr);
    ASSERT_EQ(f.t->feature_resource_set_path(nullptr, "hd", "f", "pack", empty.c_str()), 1) << f.t->error(nullptr);
    EXPECT_EQ(f.rt().packages.feature_resource_path("hd", "f", "pack"), empty) << "bound unchecked";
    EXPECT_STREQ(f.t->error(nullptr), "");
}

TEST(LauncherProviderCommits, NetplayWithoutProfileOrNegotiationClears) {
    ProviderFixture f;
    // With negotiation off and no profile registered, the netplay commit has nothing to negotiate:
    // it succeeds and clears the text planted below.
    mod_runtime_set_netplay_content_negotiation(false);
    f.rt().last_error = "old";
    EXPECT_EQ(f.t->commit_netplay(nullptr, f.disc.c_str()), 1);
    EXPECT_STREQ(f.t->error(nullptr), "");
}

TEST(LauncherProviderCommits, NetplayChecksTheDiscFirst) {
    ProviderFixture f;
    // A check that always refuses and puts the path it was given into its message. The launcher
    // sees this text unchanged for a cue file that was never created, so the check ran before the
    // disc was opened.
    mod_runtime_set_netplay_disc_check([](const std::string& path, std::string* error) {
        *error = "not the title's disc: " + path;
        return false;
    });
    EXPECT_EQ(f.t->commit_netplay(nullptr, "x.cue"), 0);
    EXPECT_STREQ(f.t->error(nullptr), "not the title's disc: x.cue");
    // Removes the check, which would otherwise refuse every later netplay commit in this process.
    mod_runtime_set_netplay_disc_check(nullptr);
}

TEST(LauncherProviderCommits, DemoDiscWithADiscWriteCommits) {
    ProviderFixture f;
    const fs::path bin = fs::path(VDZ_DEMO_DISC_DIR) / "demo.bin";
    const Bytes image = vdz_test::read_bytes(bin);
    // The image has raw sectors of 2352 bytes, with the user data 24 bytes in: 16 * 2352 + 24 =
    // 37656.
    const size_t sector = 16, raw = sector * 2352 + 24; // the volume descriptor's user data
    ASSERT_GT(image.size(), raw + 8);
    ModPackage p = package("w");
    ModPatch write;
    write.feature = "f";
    write.target = ModPatchTarget::disc_user;
    // A disc_user address counts user data only, at 2048 bytes a sector: 16 * 2048 + 1 = 32769.
    // That is the same byte as raw offset 37657, from which the expected bytes are taken.
    write.address = int64_t(sector * 2048 + 1);
    write.expected = slice(image, raw + 1, 5); // "CD001"
    // Same length as the expected bytes, differing only in the last one.
    write.replace = {'C', 'D', '0', '0', '2'};
    p.patches.push_back(write);
    f.add(p);
    f.rt().last_error = "old";
    const std::string cue = (fs::path(VDZ_DEMO_DISC_DIR) / "demo.cue").string();
    ASSERT_EQ(f.t->commit(nullptr, cue.c_str()), 1) << f.t->error(nullptr);
    EXPECT_STREQ(f.t->error(nullptr), "");
    EXPECT_TRUE(f.rt().plan_committed);
    EXPECT_EQ(f.rt().plan.writes.size(), 1u);
    EXPECT_TRUE(fs::exists(f.mods / "state.toml"));

    HostLaunchTimingRecord records[HostLaunchTimingRing::kCapacity];
    uint64_t total = 0, overwritten = 0;
    const size_t n = host_launch_timing_ring().snapshot(records, HostLaunchTimingRing::kCapacity, &total, &overwritten);
    ASSERT_GT(n, 0u);
    bool found = false;
    // The ring holds records of other launch stages too, so the loop looks for a successful
    // provider commit anywhere in it and does not rely on its position.
    for (size_t i = 0; i < n; ++i)
        if (records[i].stage == HOST_LAUNCH_PROVIDER_COMMIT && records[i].ok) found = true;
    EXPECT_TRUE(found);

    // A failed commit after a good one: the error was empty until now, so the text found here
    // comes from this call.
    EXPECT_EQ(f.t->commit(nullptr, (f.dir / "missing.cue").c_str()), 0);
    EXPECT_STRNE(f.t->error(nullptr), "") << "the commit's own text";
}

} // namespace
