// Which feature resources apply, and which file or folder each uses: the player's
// binding, a shared source, the package's own default kept inside its folder, or the
// generated default.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods/mod_package_manager.h"
#include "mods_root.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;
namespace fs = std::filesystem;

void add(ModPackageManager& manager, const ModPackage& package) {
    manager.catalog[package.id][package.version] = package;
}

TEST(ResourcePaths, PackageDefaultsMustStayInsideThePackageFolder) {
    vdz_test::TempDir dir;
    const fs::path folder = dir / "pkg";
    fs::create_directories(folder / "tex" / "pack");
    fs::create_directories(folder / "a");
    vdz_test::write_file(folder / "tex" / "image.bin", "x");
    vdz_test::write_file(dir / "x", "outside");
    fs::create_directory(dir / "outside_folder");
    fs::create_symlink(dir / "x", folder / "link_out");
    fs::create_symlink(dir / "outside_folder", folder / "folder_out");
    fs::create_symlink("tex/image.bin", folder / "link_in");
    const fs::path generated = dir / "generated";

    struct Row {
        const char* name;
        std::string format;
        std::string default_path;
        fs::path expected; // relative to the package folder; "" for none
    };
    const Row rows[] = {
        {"a file inside", "file", "tex/image.bin", "tex/image.bin"},
        {"a folder inside", "folder", "tex/pack", "tex/pack"},
        {"directory is a folder too", "directory", "tex/pack", "tex/pack"},
        {"a link inside, kept as joined", "file", "link_in", "link_in"},
        {"dot elements that stay inside", "file", "a/../tex/./image.bin", "a/../tex/./image.bin"},
        {"parent of the folder", "file", "../x", ""},
        {"climbs out through a folder", "file", "a/../../x", ""},
        {"a file link out", "file", "link_out", ""},
        {"a folder link out", "folder", "folder_out", ""},
        {"folder format naming a file", "folder", "tex/image.bin", ""},
        {"file format naming a folder", "file", "tex/pack", ""},
        {"missing", "file", "tex/gone.bin", ""},
        {"the folder itself", "folder", ".", "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackage p = feature_package("p", "1.0.0", {feature("f")});
        p.directory = folder;
        p.resources = {resource("f", "r", row.format, row.default_path)};
        // Final once the manifest names a default: no fall back to the generated one.
        const fs::path path = effective_resource_path(p, {}, "f", "r", generated);
        EXPECT_EQ(path, row.expected.empty() ? fs::path() : folder / row.expected);
    }
}

TEST(ResourcePaths, BindingThenDefaultThenGeneratedDefault) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "own.bin", "x");
    ModPackageManager manager(dir / "mods");
    ModPackage p = feature_package("p", "1.0.0", {feature("f")});
    p.directory = dir.path();
    p.resources = {resource("f", "plain", "folder"), resource("f", "own", "file", "own.bin")};
    add(manager, p);

    EXPECT_EQ(manager.feature_resource_path("p", "f", "plain"), fs::path()); // nothing recorded
    ASSERT_TRUE(manager.set_generated_feature_resource_default("p", "f", "plain", "tex/pack"));
    EXPECT_EQ(manager.feature_resource_path("p", "f", "plain"), dir / "mods" / "tex" / "pack");
    EXPECT_EQ(manager.feature_resource_path("p", "f", "own"), dir / "own.bin");

    // A binding wins and is returned even after its file is gone; only defaults are tested.
    manager.selections["p"].features["f"].resources["own"] = dir / "gone.bin";
    EXPECT_EQ(manager.feature_resource_path("p", "f", "own"), dir / "gone.bin");
    manager.selections["p"].features["f"].resources["own"] = "";
    EXPECT_EQ(manager.feature_resource_path("p", "f", "own"), dir / "own.bin");

    fs::remove(dir / "own.bin"); // read afresh on every call
    EXPECT_EQ(manager.feature_resource_path("p", "f", "own"), fs::path());

    manager.selections["p"].version = "2.0.0"; // named, not installed
    EXPECT_EQ(manager.feature_resource_path("p", "f", "plain"), fs::path());
    EXPECT_EQ(manager.feature_resource_path("nowhere", "f", "plain"), fs::path());
}

TEST(ResourcePaths, AnUnboundSharedSourceTakesTheFirstPackageThatHasAPath) {
    vdz_test::TempDir dir;
    fs::create_directory(dir / "b");
    vdz_test::write_file(dir / "b" / "donor.bin", "x");
    ModPackageManager manager(dir / "mods");
    ModPackage a = feature_package("a", "1.0.0", {feature("f")});
    a.resources = {resource("f", "disc", "file", "", "donor")};
    ModPackage b = feature_package("b", "1.0.0", {feature("g")});
    b.directory = dir / "b";
    b.resources = {resource("g", "image", "file", "donor.bin", "donor")};
    ModPackage l = legacy_package("l", "1.0.0");
    l.resources = {resource("legacy", "r", "file", "", "donor"), resource("legacy", "own", "file")};
    for (const ModPackage* p : {&a, &b, &l}) add(manager, *p);

    // A package the player never touched takes no part.
    EXPECT_EQ(manager.feature_resource_path("a", "f", "disc"), fs::path());
    manager.selections["a"];
    manager.selections["b"];
    EXPECT_EQ(manager.feature_resource_path("a", "f", "disc"), dir / "b" / "donor.bin");
    EXPECT_EQ(manager.feature_resource_path("b", "g", "image"), dir / "b" / "donor.bin");
    // The implied feature's resources have only the shared-source route.
    EXPECT_EQ(manager.feature_resource_path("l", "legacy", "r"), dir / "b" / "donor.bin");
    EXPECT_EQ(manager.feature_resource_path("l", "legacy", "own"), fs::path());

    manager.sources["donor"] = "/bound/donor.bin";
    EXPECT_EQ(manager.feature_resource_path("a", "f", "disc"), fs::path("/bound/donor.bin"));
    EXPECT_EQ(manager.feature_resource_path("l", "legacy", "r"), fs::path("/bound/donor.bin"));
}

TEST(ResourcePaths, AResourceAppliesWhileItsConditionsHold) {
    ModPackageManager manager("/mods");
    ModPackage p = feature_package("p", "1.0.0", {feature("f")});
    p.options = {choice_option("f", "mode", "Mode", {"a", "b"}, "a")};
    p.resources = {resource("f", "always"), resource("f", "for_a"), resource("f", "for_b")};
    p.resources[1].when = {{"mode", "a"}};
    p.resources[2].when = {{"mode", "b"}};
    add(manager, p);
    EXPECT_TRUE(manager.feature_resource_active("p", "f", "always")); // the feature is off: no matter
    EXPECT_TRUE(manager.feature_resource_active("p", "f", "for_a"));  // by the option's default
    EXPECT_FALSE(manager.feature_resource_active("p", "f", "for_b"));
    ASSERT_TRUE(manager.set_feature_option("p", "f", "mode", "b"));
    EXPECT_FALSE(manager.feature_resource_active("p", "f", "for_a"));
    EXPECT_TRUE(manager.feature_resource_active("p", "f", "for_b"));
    EXPECT_FALSE(manager.feature_resource_active("p", "f", "ghost"));
    EXPECT_FALSE(manager.feature_resource_active("nowhere", "f", "always"));
}

} // namespace
