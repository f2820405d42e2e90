// Which catalogued version a choice stands for, which feature a feature id names in it, and
// which choices stand for nothing installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "mods_root.h"

namespace {

using namespace VAVAdadizV4;
using mods_test::feature;
using mods_test::feature_package;
using mods_test::legacy_package;

// One package "p" is built per row, and the answer must be the catalogue's own record or null.
// With no version named, the highest rank wins: 1.10.0 beats 1.2.0 because 10 > 2, although as
// text "1.10.0" sorts first.
TEST(SelectedVersions, ChoosesTheNamedOrTheHighestVersion) {
    struct Row {
        const char* name;
        std::vector<std::string> installed;
        std::string named;     // the selection's version ("": none named)
        bool selection_exists; // false: the player never touched the package
        std::string selected;  // "": none
    };
    // In the tie row, "001.0.0", "01.0.0" and "1.0.0" rank equal, so byte order decides and
    // "001.0.0" comes first. In the pre-release row "rc.10" loses to "rc.2" because '1' sorts
    // before '2'.
    const Row rows[] = {
        {"semantic, not byte order", {"1.2.0", "1.10.0"}, "", true, "1.10.0"},
        {"never touched", {"1.2.0", "1.10.0"}, "", false, "1.10.0"},
        {"a release above its pre-release", {"2.0.0-rc.1", "2.0.0", "1.9.9"}, "", true, "2.0.0"},
        {"pre-releases compare as text", {"1.0.0-rc.10", "1.0.0-rc.2"}, "", true, "1.0.0-rc.2"},
        {"equal rank: first in byte order", {"1.0.0", "01.0.0", "001.0.0"}, "", true, "001.0.0"},
        {"named and installed", {"1.0.0", "2.0.0"}, "1.0.0", true, "1.0.0"},
        {"named but missing: no fallback", {"1.0.0"}, "2.0.0", true, ""},
        {"exact text only", {"1.0.0"}, "01.0.0", true, ""},
        {"nothing installed", {}, "", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/mods");
        for (const std::string& version : row.installed)
            manager.catalog["p"][version] = feature_package("p", version, {feature("f")});
        // Indexing creates the entry, so the untouched row must skip this line: its package then
        // has no selection at all, which is a different state from a selection with an empty
        // version.
        if (row.selection_exists) manager.selections["p"].version = row.named;
        const ModPackage* selected = manager.selected_package("p");
        if (row.selected.empty()) {
            EXPECT_EQ(selected, nullptr);
            // Without a selected version there is no selected feature, even where an installed
            // version declares "f".
            EXPECT_EQ(manager.selected_feature("p", "f"), nullptr);
        } else {
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(selected->version, row.selected);
            EXPECT_EQ(selected, &manager.catalog.at("p").at(row.selected)); // the catalog's own record
        }
    }
}

// Two features share the id "f" here, so comparing ids could not tell which one was returned; the
// address check below can.
TEST(SelectedVersions, SelectedFeatureIsTheFirstWithThatId) {
    ModPackageManager manager("/mods");
    manager.catalog["p"]["1.0.0"] = feature_package("p", "1.0.0", {feature("f", true), feature("f"), feature("g")});
    manager.catalog["p"]["2.0.0"] = feature_package("p", "2.0.0", {feature("g")});
    manager.catalog["l"]["1.0.0"] = legacy_package("l", "1.0.0");
    manager.selections["p"].version = "1.0.0";
    const ModFeature* f = manager.selected_feature("p", "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, &manager.catalog.at("p").at("1.0.0").features[0]);
    EXPECT_EQ(manager.selected_feature("p", "h"), nullptr);
    EXPECT_EQ(manager.selected_feature("q", "f"), nullptr);
    // An empty version means none named, so the lookup moves to the highest version and does not
    // fall back to 1.0.0 for the feature it lacks.
    manager.selections["p"].version.clear(); // now 2.0.0, which has no "f"
    EXPECT_EQ(manager.selected_feature("p", "f"), nullptr);
    ASSERT_NE(manager.selected_feature("l", "legacy"), nullptr); // the implied feature counts
    EXPECT_TRUE(manager.selected_feature("l", "legacy")->legacy);
}

TEST(SelectedVersions, LegacyVersionsHaveOnlyTheImpliedFeature) {
    EXPECT_TRUE(is_legacy_version(legacy_package("l", "1.0.0")));
    // A declared feature that merely has the id "legacy" does not make a package legacy.
    EXPECT_FALSE(is_legacy_version(feature_package("p", "1.0.0", {feature("legacy")})));
    ModPackage two = legacy_package("l", "1.0.0");
    // One feature beside the implied one is enough to end legacy status.
    two.features.push_back(feature("f"));
    EXPECT_FALSE(is_legacy_version(two));
    EXPECT_FALSE(is_legacy_version(ModPackage{}));
}

TEST(SelectedVersions, DormantSelectionsHaveNoVersionAtAll) {
    ModPackageManager manager("/mods");
    manager.catalog["a"]["1.0.0"] = feature_package("a", "1.0.0", {feature("f")});
    // Indexing alone leaves an empty version map under "c", which must count the same as an id the
    // catalogue lacks.
    manager.catalog["c"];                      // an entry without versions
    manager.selections["a"].version = "2.0.0"; // missing version of an installed id: not dormant
    manager.selections["b"];
    manager.selections["c"];
    manager.selections["d"].enabled = true;
    EXPECT_EQ(manager.dormant_selections(), (std::vector<std::string>{"b", "c", "d"}));
    // Package "a" is not dormant and still has no selected version, so a caller cannot use one
    // check in place of the other.
    EXPECT_EQ(manager.selected_package("a"), nullptr);
}

} // namespace
