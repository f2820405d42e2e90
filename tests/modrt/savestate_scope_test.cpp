// The save-state scope of a run's mods: none without a catalog, refused when the catalog
// did not scan or an isolated plan is not verified, the plan's fingerprint for a verified
// isolated plan, and a digest (worked out by Python's hashlib) of the live immediates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/cpu/sites/site_hooks.h"
#include "runtime_fixture.h"
#include "support/child_process.h"

namespace {
using namespace modrt_test;

// Drives mod_runtime_savestate_scope by writing the shared runtime_mods() state directly, then
// reading its verdict and two output strings through Scope::scope(). The plan, its packages and
// the live-immediates flag are process-wide, so TearDown puts them back after each Scope test.
// Expected digests come from a Python child process, which keeps them independent of the hashing
// under test. The last test compares a fingerprint computed ahead of a commit with the committed
// one.
std::string hashlib_sha256(const std::string& text) {
    const vdz_test::ChildResult r = vdz_test::run_child(
        {vdz_test::python_interpreter(), "-c",
         "import hashlib,sys; print(hashlib.sha256(sys.argv[1].encode()).hexdigest())", text});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out.substr(0, 64);
}

struct Scope : ::testing::Test {
    // Plans set here hold raw pointers to packages local to a test body. Those dangle once the
    // body returns, so the plan is replaced before another test can read it.
    void TearDown() override {
        g_psx_mod_immediate_live = 0;
        psx_mod_immediate_reset();
        RuntimeMods& rt = runtime_mods();
        rt.initialised = rt.plan_committed = false;
        rt.plan = ModResolution{};
        rt.packages.set_root({});
    }
    static std::pair<bool, std::pair<std::string, std::string>> scope() {
        // Both strings start as "stale", so an expected "" proves that the call cleared them and
        // did not merely leave them alone.
        std::string s = "stale", e = "stale";
        const bool ok = mod_runtime_savestate_scope(s, e);
        return {ok, {s, e}};
    }
};

TEST_F(Scope, NoCatalogGivesThePlainScope) {
    RuntimeMods& rt = runtime_mods();
    rt.initialised = false;
    rt.packages.set_root({});
    const auto r = scope();
    EXPECT_TRUE(r.first);
    EXPECT_EQ(r.second.first, "");
    EXPECT_EQ(r.second.second, "");
}

TEST_F(Scope, FailedCatalogScanHasNoScope) {
    RuntimeFixture f;
    // A plain file named "installed" blocks the folder scan and makes initialisation fail. That
    // outcome must stay distinct from having no catalog, which succeeds.
    vdz_test::write_file(f.mods / "installed", "a file where the folder should be\n");
    std::string error;
    ASSERT_FALSE(mod_runtime_initialize(f.mods, "GAME", 0x80010000u, "", error));
    const auto r = scope();
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second.second, "Save-state mod catalog is unavailable");
}

TEST_F(Scope, IsolatedPlanNeedsVerification) {
    RuntimeFixture f;
    RuntimeMods& rt = f.rt();
    const auto r0 = scope();
    EXPECT_FALSE(r0.first);
    EXPECT_EQ(r0.second.second, "Save-state content plan has not been committed");

    ModPackage shared = package("shared"), isolated = package("iso");
    isolated.save_compatibility = "isolated";
    rt.plan_committed = true;
    rt.plan.ok = true;
    rt.plan.fingerprint = std::string(63, '0') + "f";
    // With only a shared package the scope stays plain, although the plan already carries a
    // well-formed fingerprint.
    rt.plan.packages = {&shared};
    EXPECT_EQ(scope(), (std::pair<bool, std::pair<std::string, std::string>>{true, {"", ""}}));

    // One isolated package among several is enough to make the plan's fingerprint the scope.
    rt.plan.packages = {&shared, &isolated};
    ModResolution::Resource res;
    res.sha256 = std::string(64, '1');
    res.data = std::make_shared<const std::vector<uint8_t>>(Bytes{1});
    rt.plan.resources = {res};
    EXPECT_EQ(scope(), (std::pair<bool, std::pair<std::string, std::string>>{true, {rt.plan.fingerprint, ""}}));

    // Each row breaks one condition. The last has a valid fingerprint of 64 zeros, so only its
    // null resource data can cause the refusal.
    const struct {
        const char* what;
        std::string fingerprint;
        bool prepared;
    } refused[] = {{"upper-case digit", std::string(63, '0') + "F", true},
                   {"63 digits", std::string(63, '0'), true},
                   {"resource without content", std::string(64, '0'), false}};
    for (const auto& c : refused) {
        rt.plan.fingerprint = c.fingerprint;
        rt.plan.resources[0].data = c.prepared ? res.data : nullptr;
        const auto r = scope();
        EXPECT_FALSE(r.first) << c.what;
        EXPECT_EQ(r.second.first, "") << c.what;
        EXPECT_EQ(r.second.second, "Isolated save states require a verified content plan") << c.what;
    }
}

TEST_F(Scope, LiveImmediatesDigestTheSelections) {
    RuntimeFixture f;
    RuntimeMods& rt = f.rt();
    rt.plan_committed = true;
    rt.plan.ok = true;
    psx_mod_immediate_reset();
    g_psx_mod_immediate_live = 1;
    std::string text = "vavadadiz/fixed-immediates/v1\n\n";
    // The comma follows every number, the 64th included, so the hashed text ends in "0,".
    for (int i = 0; i < 64; ++i) text += "0,";
    const auto r = scope();
    EXPECT_TRUE(r.first);
    EXPECT_EQ(r.second.first, hashlib_sha256(text));
}

} // namespace

namespace {
using namespace modrt_test;

// The selection's fingerprint without a commit: the committed plan's own, and nothing
// before initialisation or while a resource has no prepared content.
TEST(PortableFingerprint, MatchesTheCommittedPlan) {
    {
        RuntimeFixture f;
        f.add(package("p"));
        const std::string portable = mod_runtime_plan_fingerprint_portable(f.disc.string());
        // The length check keeps the later comparison from passing on two empty strings.
        ASSERT_EQ(portable.size(), 64u);
        std::string error;
        ASSERT_TRUE(f.commit(error)) << error;
        EXPECT_EQ(portable, mod_runtime_fingerprint());
        EXPECT_TRUE(f.rt().plan_committed);
    }
    runtime_mods().initialised = false;
    EXPECT_EQ(mod_runtime_plan_fingerprint_portable("disc.bin"), "");
}

} // namespace
