// Committing a selection: the disc measured once, the offline shortcut, cancel, resolution
// errors, the import cache folder, and what a failed commit keeps.
#include <cstdlib>

#include "modrt/plugins/builtin_resolvers.h"
#include "modrt/plugins/plugin_registry.h"
#include "runtime_fixture.h"

namespace {

using namespace modrt_test;

// Points the cache folder into the fixture's temporary directory, so imports don't touch the
// user's real cache. Every new fixture sets it again, which also undoes a test that emptied it.
struct CommitFixture : RuntimeFixture {
    CommitFixture() { setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1); }
};

// The target names a disc digest, so the package can't be resolved until the disc has been hashed.
ModPackage disc_bound(const std::string& id, const std::string& disc_sha256) {
    ModPackage p = package(id);
    p.targets = {{"*", "", disc_sha256}};
    return p;
}

// Patches only the main executable and names no disc digest, so resolving it gives no reason to
// hash the disc.
ModPackage exe_patching(const std::string& id) {
    ModPackage p = package(id);
    ModPatch patch;
    patch.feature = "f";
    patch.target = ModPatchTarget::main_exe;
    patch.address = 0x80010000;
    patch.expected = {0, 0, 0, 0};
    patch.replace = {1, 2, 3, 4};
    p.patches.push_back(patch);
    return p;
}

TEST(PlanCommit, TwoLocalCommitsOfOneDiscMeasureItOnceNetplayAgain) {
    CommitFixture f;
    f.add(disc_bound("bound", sha256_hex(f.disc_bytes)));
    // The counter keeps running across tests, so the checks use the difference from this starting
    // value.
    const uint64_t before = counter("startup.disc_hash");
    std::string error;
    ASSERT_TRUE(f.commit(error)) << error;
    ASSERT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(counter("startup.disc_hash") - before, 1u);
    EXPECT_EQ(f.rt().disc_digest, sha256_hex(f.disc_bytes));
    // The false argument makes this a netplay commit, which hashes the disc again instead of
    // reusing the digest of the two local ones: the difference goes from 1 to 2.
    ASSERT_TRUE(f.commit(error, false)) << error;
    EXPECT_EQ(counter("startup.disc_hash") - before, 2u);
}

TEST(PlanCommit, ExecutableOnlySelectionCommitsWithoutMeasuring) {
    CommitFixture f;
    f.add(exe_patching("exe"));
    const uint64_t before = counter("startup.disc_hash");
    std::string error;
    ASSERT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(counter("startup.disc_hash"), before);
    // An empty digest is how the runtime shows that the disc was not measured.
    EXPECT_TRUE(f.rt().disc_digest.empty());
    EXPECT_EQ(f.rt().plan.writes.size(), 1u);
    EXPECT_TRUE(f.rt().plan_committed);
    EXPECT_TRUE(fs::exists(f.mods / "state.toml")) << "a local commit saves the choices";
}

// No package and no choice: nothing to save, so a mods folder that cannot be made is no
// reason to refuse the run; nor is it with a choice to save.
TEST(PlanCommit, NothingToSaveWritesNoStateFile) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "blocker", "a file where the mods folder's parent should be");
    // No directory can be created beneath a regular file, so making this folder fails whatever
    // rights the test runs with.
    const fs::path mods = dir / "blocker" / "mods";
    mod_runtime_set_disc_identity(file_identity());
    setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1);
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(mods, "GAME", 0, "", error)) << error;
    // disc.bin is not created here: with no package to resolve, the commit does not need the
    // disc's contents.
    EXPECT_TRUE(mod_runtime_commit((dir / "disc.bin").string(), error, true)) << error;
    EXPECT_TRUE(runtime_mods().plan_committed);

    // A choice that cannot be saved (a full or broken disk) is a notice naming the cause: this
    // run uses it all the same.
    runtime_mods().packages.selections["gone"].enabled = true;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mod_runtime_commit((dir / "disc.bin").string(), error, true)) << error;
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The text is matched up to the colon, since the reason after it comes from the system and
    // varies.
    EXPECT_NE(err.find("vavadadiz: mod choices not saved for the next start: cannot create mods directory: "),
              std::string::npos)
        << err;
    EXPECT_TRUE(runtime_mods().plan_committed);
    EXPECT_FALSE(fs::exists(mods));
}

TEST(PlanCommit, TitleRequiringExactDiscsAlwaysMeasures) {
    CommitFixture f;
    ModDiscIdentity identity = file_identity();
    // The same selection commits without measuring under the fixture's identity, so the single
    // hash counted below comes from this hook.
    identity.requires_disc_digest = [] { return true; };
    mod_runtime_set_disc_identity(identity);
    f.add(exe_patching("exe"));
    const uint64_t before = counter("startup.disc_hash");
    std::string error;
    ASSERT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(counter("startup.disc_hash") - before, 1u);
}

TEST(PlanCommit, ProgressRefusingFirstCallCancelsBeforeMeasuring) {
    CommitFixture f;
    f.add(disc_bound("bound", sha256_hex(f.disc_bytes)));
    const uint64_t before = counter("startup.disc_hash");
    std::string error;
    int calls = 0;
    EXPECT_FALSE(mod_runtime_prepare_for_launcher(f.disc.string(), &error, [&](float, const std::string&) {
        ++calls;
        // Returning false asks for cancellation. One call in total and an unchanged counter show
        // that the first report comes before any hashing and that nothing is reported after the
        // refusal.
        return false;
    }));
    EXPECT_EQ(error, "Preparation canceled.");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(counter("startup.disc_hash"), before);
    EXPECT_FALSE(f.rt().plan_committed);
    EXPECT_EQ(active_prepare_progress(), nullptr) << "the launcher's progress is not kept";
}

TEST(PlanCommit, ResolutionErrorsJoinByLineAndKeepTheEarlierPlan) {
    CommitFixture f;
    f.add(exe_patching("exe"));
    std::string error;
    ASSERT_TRUE(f.commit(error)) << error;
    // Taken from the successful commit, to be compared after the failing one.
    const std::string earlier = mod_runtime_fingerprint();
    const std::filesystem::path earlier_disc = mod_runtime_effective_disc_path();

    mod_register_builtin_resolver("three-errors", [](const ModPackage&, const ModSelection&,
                                                     const ModBuiltinResolverContext&,
                                                     std::vector<ModResolution::Write>&,
                                                     std::vector<std::string>& errors) {
        // Three entries, so the joined text shows a line break between errors and none after the
        // last.
        errors = {"e1", "e2", "e3"};
        return false;
    });
    ModPackage failing = package("failing");
    // The part after "builtin:" is the name the resolver was registered under.
    failing.resolver = "builtin:three-errors";
    f.add(failing);
    EXPECT_FALSE(f.commit(error));
    // Removed right after the commit, so the resolver is gone before any other test resolves a
    // plan.
    mod_clear_builtin_resolvers_for_tests();
    EXPECT_EQ(error, "e1\ne2\ne3");
    EXPECT_EQ(mod_runtime_fingerprint(), earlier);
    EXPECT_EQ(mod_runtime_effective_disc_path(), earlier_disc);
    // The one write is the executable patch of the earlier commit; the failed resolution did not
    // replace the plan.
    EXPECT_EQ(f.rt().plan.writes.size(), 1u);
    EXPECT_FALSE(f.rt().preview.ok) << "the failed resolution is still the preview";
}

TEST(PlanCommit, DiscTheTitleRefusesFailsEvenWithoutMods) {
    vdz_test::TempDir dir;
    ModDiscIdentity identity = file_identity();
    identity.required_content_matches = [](const fs::path&, std::string* error) {
        if (error) *error = "Unsupported disc image.";
        return false;
    };
    mod_runtime_set_disc_identity(identity);
    // With the runtime not initialised there are no mods to commit, yet the title's check of the
    // disc still runs and can refuse it.
    runtime_mods().initialised = false;
    std::string error;
    EXPECT_FALSE(mod_runtime_commit((dir / "x.bin").string(), error, true));
    EXPECT_EQ(error, "Unsupported disc image.");
    // Swapping the identity back makes the same call succeed, so the refusal came from the hook;
    // it also keeps the refusing hook away from later tests.
    mod_runtime_set_disc_identity(file_identity());
    EXPECT_TRUE(mod_runtime_commit((dir / "x.bin").string(), error, true)) << "nothing to commit";
}

// No XDG_CACHE_HOME value, no HOME and no usable temporary folder: a message, not an end.
TEST(PlanCommit, NoFolderForTheImportCacheFailsTheCommit) {
    CommitFixture f;
    f.add(exe_patching("exe"));
    // Has to follow the fixture, whose constructor sets a usable folder. An empty value counts as
    // not set, so the search moves on to HOME and then to the temporary folder.
    setenv("XDG_CACHE_HOME", "", 1);
    unsetenv("HOME");
    setenv("TMPDIR", (f.dir / "no-such-folder").c_str(), 1);
    std::string error;
    EXPECT_FALSE(f.commit(error));
    // rfind with position 0 tests for a prefix; the rest of the message is the system's own
    // reason.
    EXPECT_EQ(error.rfind("cannot find a folder for the mod import cache: ", 0), 0u) << error;
    EXPECT_FALSE(f.rt().plan_committed);
}

TEST(PlanCommit, TexturePackThatIsNotInstalledRefusesThePlan) {
    CommitFixture f;
    ModPackage p = package("hd");
    ModPlugin plugin;
    plugin.feature = "f";
    plugin.id = "psx.hd-textures";
    p.plugins.push_back(plugin);
    ModResource pack;
    pack.feature = "f";
    pack.id = "pack";
    pack.label = "Pack";
    pack.format = "folder";
    pack.texture_game_id = "GAME";
    p.resources.push_back(pack);
    ModOption replacements;
    replacements.feature = "f";
    replacements.id = "replacements";
    replacements.type = ModOptionType::boolean;
    // On by default, so selecting the package is enough to require an installed pack.
    replacements.default_value = "true";
    p.options.push_back(replacements);
    f.add(p);
    // The plugin is registered so that the commit can't fail for an unknown plugin id before it
    // looks at the pack.
    mod_register_vblank_plugin("psx.hd-textures", [] {});
    std::string error;
    EXPECT_FALSE(f.commit(error));
    // The default pack folder exists but holds no replacement yet.
    EXPECT_EQ(error, "No texture pack installed");

    // Switching the option off is the one change between the two commits, which ties the refusal
    // to the replacements.
    ASSERT_TRUE(f.rt().packages.set_feature_option("hd", "f", "replacements", "false", &error)) << error;
    EXPECT_TRUE(f.commit(error)) << error << " (no pack is validated with replacements off)";
    mod_clear_plugins_for_tests();
}

TEST(SessionPlanFingerprint, InitialisationEmptiesIt) {
    RuntimeFixture f;
    mod_runtime_set_session_plan_fp(std::string(64, 'a'));
    // Wrapped in std::string so that the characters are compared and not two pointers.
    EXPECT_EQ(std::string(mod_runtime_session_plan_fp().hex), std::string(64, 'a'));
    std::string error;
    // A second initialisation on the fixture's own folder: a fingerprint from an earlier session
    // must not carry over into a new one.
    ASSERT_TRUE(mod_runtime_initialize(f.mods, "GAME", 0, "", error));
    EXPECT_EQ(std::string(mod_runtime_session_plan_fp().hex), "");
}

} // namespace
