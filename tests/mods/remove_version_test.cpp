// Removing an installed package version: the refusals in their order, the folder and the
// catalog entry gone on success, and a failed deletion that keeps the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "mods_root.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;
namespace fs = std::filesystem;

// Drives remove_version over a catalog built by hand in a temporary mods root, checking the error
// text, the disk and the catalog after each call. put writes a version's folder and registers the
// matching entry; switch_on or a direct edit of selections makes a package active; refusal runs a
// removal that must fail and returns its message. A version has to go through put first, since no
// step here loads the catalog from disk. Each test gets its own folder and manager, so state
// carries over only within one test.
class RemoveVersion : public ::testing::Test {
  protected:
    // A version with its folder (holding a manifest and a payload) under the mods root.
    ModPackage& put(ModPackage package, ModPackageOrigin origin = ModPackageOrigin::installed) {
        package.origin = origin;
        package.directory =
            dir / (origin == ModPackageOrigin::bundled ? "bundled" : "installed") / package.id / package.version;
        fs::create_directories(package.directory / "data");
        vdz_test::write_file(package.directory / "manifest.toml", "id = \"" + package.id + "\"\n");
        vdz_test::write_file(package.directory / "data" / "payload.bin", "x");
        // The slot is found before the move because its keys are read from package, whose strings
        // are unspecified afterwards. Callers hold the returned reference across later put calls,
        // which relies on the catalog not moving its elements on insertion.
        ModPackage& stored = manager.catalog[package.id][package.version];
        stored = std::move(package);
        return stored;
    }
    // Leaves the selection's version alone, so the manager decides which installed version the
    // switch applies to.
    void switch_on(const std::string& id, const std::string& feature_id) {
        manager.selections[id].features[feature_id].enabled = true;
        manager.selections[id].features[feature_id].enabled_explicit = true;
    }
    // The check is non-fatal: if a removal unexpectedly succeeds, the test goes on and the
    // caller's text comparison runs too.
    std::string refusal(const std::string& id, const std::string& version) {
        std::string error;
        EXPECT_FALSE(manager.remove_version(id, version, &error));
        return error;
    }

    // Must stay above manager, whose initializer reads dir.path(); members are built in
    // declaration order.
    vdz_test::TempDir dir;
    ModPackageManager manager{dir.path()};
};

TEST_F(RemoveVersion, RefusesBundledMissingAndActiveVersions) {
    const ModPackage& bundled = put(feature_package("b", "1.0.0", {feature("f")}), ModPackageOrigin::bundled);
    put(feature_package("p", "1.0.0", {feature("f")}));
    put(feature_package("p", "2.0.0", {feature("f")}));
    switch_on("p", "f");
    put(feature_package("d", "1.0.0", {feature("f", true)}), ModPackageOrigin::bundled); // on by default
    put(legacy_package("l", "1.0.0"));
    manager.selections["l"].enabled = true;
    // A full copy, compared after the six refusals to show that none of them altered an entry.
    const auto catalog = manager.catalog;

    EXPECT_EQ(refusal("b", "1.0.0"), "cannot remove a bundled package; it ships with the game");
    EXPECT_TRUE(fs::exists(bundled.directory / "data" / "payload.bin"));
    // A known package without that version and an unknown package id give the same message.
    EXPECT_EQ(refusal("b", "3.0.0"), "package version is not installed");
    EXPECT_EQ(refusal("zz", "1.0.0"), "package version is not installed");
    EXPECT_EQ(refusal("p", "2.0.0"), "cannot remove an active package version"); // the highest is selected
    EXPECT_EQ(refusal("d", "1.0.0"), "cannot remove an active package version"); // before the bundled check
    EXPECT_EQ(refusal("l", "1.0.0"), "cannot remove an active package version");
    EXPECT_EQ(manager.catalog, catalog);

    // The version that is not selected goes, though a feature of the package is on.
    std::string error;
    ASSERT_TRUE(manager.remove_version("p", "1.0.0", &error)) << error;
    EXPECT_FALSE(fs::exists(dir / "installed" / "p" / "1.0.0"));
    EXPECT_TRUE(fs::exists(dir / "installed" / "p" / "2.0.0" / "manifest.toml"));
    EXPECT_EQ(manager.catalog.at("p").size(), 1u);
}

TEST_F(RemoveVersion, RefusesAVersionAnotherActivePackageNeeds) {
    ModPackage a = feature_package("a", "1.0.0", {feature("f", true)});
    a.requirements = {requirement("f", "p", "g")};
    put(a);
    put(feature_package("p", "1.0.0", {feature("g")}));
    EXPECT_EQ(refusal("p", "1.0.0"), "cannot remove a version required by a/f"); // on only through a's need

    ModPackage q = feature_package("q", "1.0.0", {feature("f")});
    // This need belongs to the package rather than to a feature, so the refusal further down names
    // q alone, not q/f. The range admits 1.5.0 and excludes 2.0.0.
    q.dependencies = {{"r", "^1.0.0"}};
    put(q);
    put(feature_package("r", "1.5.0", {feature("g")}));
    put(feature_package("r", "2.0.0", {feature("g")}));
    manager.selections["r"].version = "2.0.0";
    std::string error;
    EXPECT_TRUE(manager.remove_version("r", "1.5.0", &error)) << error; // q is off: no one needs it

    // Put back because the removal just above succeeded and deleted it.
    put(feature_package("r", "1.5.0", {feature("g")}));
    switch_on("q", "f");
    EXPECT_EQ(refusal("r", "1.5.0"), "cannot remove a version required by q"); // though 2.0.0 is selected
    EXPECT_TRUE(manager.remove_version("r", "2.0.0", &error)) << error;        // outside q's range
}

TEST_F(RemoveVersion, TheLastVersionGoesAndItsChoiceStaysDormant) {
    // Copied out as a path, since the catalog entry holding it is destroyed by the removal.
    const fs::path folder = put(feature_package("p", "1.0.0", {feature("f")})).directory;
    manager.selections["p"].version = "1.0.0";
    manager.selections["p"].features["f"].values["n"] = "3";
    const auto selections = manager.selections;
    std::string error;
    ASSERT_TRUE(manager.remove_version("p", "1.0.0", &error)) << error;
    EXPECT_FALSE(fs::exists(folder));
    // The package key itself must go, not stay behind with an empty set of versions.
    EXPECT_FALSE(manager.catalog.contains("p"));
    EXPECT_EQ(manager.selections, selections);
    EXPECT_EQ(manager.dormant_selections(), (std::vector<std::string>{"p"}));
}

TEST_F(RemoveVersion, AFailedDeletionKeepsTheCatalogEntry) {
    ModPackage& p = put(feature_package("p", "1.0.0", {feature("f")}));
    // Only the entry's directory changes, so the file system refuses the deletion while every
    // earlier check still passes.
    p.directory = dir / std::string(5000, 'a'); // longer than any path the system takes
    std::string error;
    EXPECT_FALSE(manager.remove_version("p", "1.0.0", &error));
    // rfind with position 0 is a prefix test; the system's own wording follows and varies by
    // platform.
    EXPECT_EQ(error.rfind("cannot remove package version: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("cannot remove package version: ").size());
    EXPECT_TRUE(manager.catalog.at("p").contains("1.0.0"));
}

} // namespace
