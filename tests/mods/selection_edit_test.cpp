// Editing the player's choices: every refusal with its message and nothing changed, the
// switches that requirements drag in or out, resource bindings and generated defaults.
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

// Files a copy under the package's own id and version, replacing a previous record with the same
// pair. Later changes to the caller's package do not reach the manager, so tests that adjust a
// package after this call edit the catalogue entry.
void add(ModPackageManager& manager, const ModPackage& package) {
    manager.catalog[package.id][package.version] = package;
}

// A feature-style package p 1.0.0 and a legacy package l 1.0.0 with their options.
ModPackageManager two_packages() {
    ModPackageManager manager("/mods");
    ModPackage p = feature_package("p", "1.0.0", {feature("f")});
    // The arguments are minimum 0, maximum 10, step 3 and default "3", so the accepted values are
    // 0, 3, 6 and 9. The maximum itself is off the steps, which the rows with 10 and 9 rely on.
    p.options = {integer_option("f", "n", "N", 0, 10, 3, "3")};
    ModPackage l = legacy_package("l", "1.0.0");
    l.options = {integer_option("legacy", "n", "N", 0, 10, 3, "3")};
    add(manager, p);
    add(manager, l);
    return manager;
}

// Each row gets a new manager and runs one edit named by its op. Package-level switches and
// options belong to legacy packages, while feature-level ones belong to declared features, so
// using the wrong level is refused with its own message.
TEST(SelectionEdit, PackageLevelEditsRefuseWhatTheyCannotApply) {
    struct Row {
        const char* name;
        std::string op; // "enable", "version", "option", "feature", "feature option"
        std::string id;
        std::string what;  // version, option id or feature id
        std::string value; // option value
        std::string error; // "" succeeds
    };
    const Row rows[] = {
        {"enable an unknown id", "enable", "zz", "", "", "package is not installed"},
        {"enable a feature-style package", "enable", "p", "", "", "feature-style packages must be enabled per feature"},
        {"enable a legacy package", "enable", "l", "", "", ""},
        {"select an installed version", "version", "p", "1.0.0", "", ""},
        {"select a missing version", "version", "p", "2.0.0", "", "package version is not installed"},
        {"select in an unknown id", "version", "zz", "1.0.0", "", "package version is not installed"},
        {"option of an unknown id", "option", "zz", "n", "3", "package/version is not installed"},
        {"option of a feature-style package", "option", "p", "n", "3",
         "feature-style package options must name a feature"},
        {"unknown legacy option", "option", "l", "m", "3", "unknown package option"},
        {"legacy option off its step", "option", "l", "n", "4", "invalid option value"},
        {"legacy option", "option", "l", "n", "9", ""},
        {"switch the implied feature", "feature", "l", "legacy", "", "unknown package feature"},
        {"switch an undeclared feature", "feature", "p", "ghost", "", "unknown package feature"},
        {"switch in an unknown id", "feature", "zz", "f", "", "unknown package feature"},
        {"10 on 0..10 step 3", "feature option", "p", "n", "10", "invalid feature option value"},
        {"9 on 0..10 step 3", "feature option", "p", "n", "9", ""},
        {"not canonical", "feature option", "p", "n", "09", "invalid feature option value"},
        {"unknown feature option", "feature option", "p", "m", "3", "unknown feature option"},
        {"option of the implied feature", "feature option", "l", "n", "3", "unknown feature option"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager = two_packages();
        // No selection exists yet, so this snapshot is empty. Comparing with it also catches a
        // refused edit that leaves behind an empty entry for the package.
        const auto before = manager.selections;
        // The starting text shows whether the edit wrote to the message: a successful edit has to
        // leave it alone.
        std::string error = "untouched";
        bool ok = false;
        if (row.op == "enable") ok = manager.set_enabled(row.id, true, &error);
        if (row.op == "version") ok = manager.select_version(row.id, row.what, &error);
        if (row.op == "option") ok = manager.set_option(row.id, row.what, row.value, &error);
        if (row.op == "feature") ok = manager.set_feature_enabled(row.id, row.what, true, &error);
        if (row.op == "feature option") ok = manager.set_feature_option(row.id, "f", row.what, row.value, &error);
        EXPECT_EQ(ok, row.error.empty());
        EXPECT_EQ(error, row.error.empty() ? "untouched" : row.error);
        if (!ok) EXPECT_EQ(manager.selections, before);
    }
}

// Existing choices are set up first, so that a version change which reset the switches or values
// beside it would show up in the comparison.
TEST(SelectionEdit, SuccessfulPackageLevelEditsTouchOnlyTheirField) {
    ModPackageManager manager = two_packages();
    manager.selections["p"].features["f"].enabled = true;
    manager.selections["p"].features["f"].enabled_explicit = true;
    // This is a copy, taken before the edit. Changing just its version and comparing whole
    // selections covers the other fields without naming them.
    ModSelection expected = manager.selections["p"];
    ASSERT_TRUE(manager.select_version("p", "1.0.0"));
    expected.version = "1.0.0";
    EXPECT_EQ(manager.selections["p"], expected);

    ASSERT_TRUE(manager.set_option("l", "n", "6"));
    ASSERT_TRUE(manager.set_enabled("l", true));
    EXPECT_EQ(manager.selections["l"].values.at("n"), "6");
    // A legacy package keeps its switch and values at package level. The feature queries must map
    // the implied feature "legacy" onto them, so enabling "l" and storing "6" are both visible
    // through the feature calls.
    EXPECT_TRUE(manager.feature_enabled("l", "legacy"));
    EXPECT_EQ(manager.feature_option_value("l", "legacy", "n"), "6");

    ASSERT_TRUE(manager.set_feature_option("p", "f", "n", "9"));
    EXPECT_EQ(manager.feature_option_value("p", "f", "n"), "9");
    EXPECT_FALSE(manager.set_feature_option("l", "legacy", "n", "3")); // the implied feature has no per-feature options
}

// p: a (Low, High) needs b; b has Quality (low/high); c needs b with Quality high.
ModPackageManager constrained() {
    ModPackageManager manager("/mods");
    ModPackage p =
        feature_package("p", "1.0.0", {named_feature("a", "A"), named_feature("b", "B"), named_feature("c", "C")});
    p.options = {integer_option("a", "lo", "Low", 0, 10, 1, "1"), integer_option("a", "hi", "High", 0, 10, 1, "2"),
                 choice_option("b", "q", "Quality", {"low", "high"}, "low")};
    // The defaults satisfy the first rule, since 1 <= 2. They do not satisfy the last one, because
    // q starts at "low", so switching c on has to write an option value as well as a switch.
    p.constraints = {ordered("a", {"lo", "hi"}), needs("a", "b"), needs("c", "b", "q", "high")};
    add(manager, p);
    return manager;
}

// Only c is requested. Its requirement brings b on and moves q from "low" to "high", because
// leaving either as it was would break the rule c carries.
TEST(SelectionEdit, EnablingBringsWhatTheFeatureNeeds) {
    ModPackageManager manager = constrained();
    std::string error;
    ASSERT_TRUE(manager.set_feature_enabled("p", "c", true, &error)) << error;
    EXPECT_TRUE(manager.feature_enabled("p", "c"));
    EXPECT_TRUE(manager.feature_enabled("p", "b"));
    EXPECT_EQ(manager.feature_option_value("p", "b", "q"), "high");
}

TEST(SelectionEdit, AConstraintRefusalLeavesTheChoicesAsTheyWere) {
    ModPackageManager manager = constrained();
    // Stored while a was off: a value edit of an off feature binds nothing.
    ASSERT_TRUE(manager.set_feature_option("p", "a", "lo", "5"));
    // The pair is now 5 and 3, which breaks Low <= High. It is accepted because a is off, and the
    // refusal comes when a is switched on.
    ASSERT_TRUE(manager.set_feature_option("p", "a", "hi", "3"));
    const auto before = manager.selections;
    std::string error;
    // Switching a on would also switch b on, and then the ordered pair is checked: 5 > 3 fails.
    // The new switches have to be dropped together, while the two stored values stay.
    EXPECT_FALSE(manager.set_feature_enabled("p", "a", true, &error));
    EXPECT_EQ(error, "p/a: Low must be less than or equal to High");
    EXPECT_EQ(manager.selections, before); // b, switched on by propagation, is not kept either

    ModPackageManager untouched = constrained();
    // The stored package is edited in place, since the catalogue holds its own copy. The defaults
    // become 5 and 3, so the refusal occurs without a single value chosen by the player.
    ModPackage& p = untouched.catalog["p"]["1.0.0"];
    p.options[0].default_value = "5"; // a package whose defaults already break the pair
    p.options[1].default_value = "3";
    EXPECT_FALSE(untouched.set_feature_enabled("p", "a", true, &error));
    // This check has to come before the indexing below, which would create a missing entry and let
    // the comparison pass either way.
    ASSERT_TRUE(untouched.selections.contains("p")); // the one change a refusal keeps
    EXPECT_EQ(untouched.selections["p"], ModSelection{});
}

// Requirements also work backwards: a change that would leave an enabled feature without what it
// needs switches that feature off. An ordered pair has no such way out, so breaking it is refused.
TEST(SelectionEdit, SwitchingOffAndNewValuesTakeDependantsAlong) {
    ModPackageManager manager = constrained();
    ASSERT_TRUE(manager.set_feature_enabled("p", "a", true));
    // Besides enabling c this sets q to "high", which is the value the next step takes away.
    ASSERT_TRUE(manager.set_feature_enabled("p", "c", true));
    ASSERT_TRUE(manager.feature_enabled("p", "b"));

    ASSERT_TRUE(manager.set_feature_option("p", "b", "q", "low")); // c needs high
    EXPECT_FALSE(manager.feature_enabled("p", "c"));
    // Feature a needs b to be on but says nothing about q, so the new value does not touch it.
    EXPECT_TRUE(manager.feature_enabled("p", "a"));

    ASSERT_TRUE(manager.set_feature_enabled("p", "b", false)); // a needs b
    EXPECT_FALSE(manager.feature_enabled("p", "a"));
    EXPECT_FALSE(manager.feature_enabled("p", "b"));

    std::string error;
    // Enabling a brings b back on with it. The pair is then at its defaults 1 and 2, so raising
    // Low to 8 gives 8 > 2 and is refused.
    ASSERT_TRUE(manager.set_feature_enabled("p", "a", true));
    EXPECT_FALSE(manager.set_feature_option("p", "a", "lo", "8", &error));
    EXPECT_EQ(error, "p/a: Low must be less than or equal to High");
    // The query returns the default again, so the refused "8" was not stored.
    EXPECT_EQ(manager.feature_option_value("p", "a", "lo"), "1");
}

TEST(SelectionEdit, ACascadeIsCommittedWholeOrNotAtAll) {
    ModPackageManager manager = constrained();
    ModSelection& s = manager.selections["p"];
    // The flags are written directly because the edit methods check the constraints and would
    // refuse the broken pair this test needs as its starting point.
    for (const char* id : {"a", "b"}) {
        s.features[id].enabled = true;
        s.features[id].enabled_explicit = true;
    }
    // A pair broken in the stored state (say, a hand-edited state.toml): the cascade of
    // switching b off turns a off, which is what lets the pair stop binding.
    s.features["a"].values = {{"lo", "9"}, {"hi", "1"}};
    // With b off, a loses its requirement and goes off too. The pair 9 and 1 then belongs to a
    // disabled feature, so the check that follows passes. Checking before the cascade would refuse
    // this switch.
    ASSERT_TRUE(manager.set_feature_enabled("p", "b", false));
    EXPECT_FALSE(manager.feature_enabled("p", "a"));

    // The same switch refused: d stays on with a broken pair, so the check after the
    // cascade fails and neither b nor the features it took along change.
    ModPackageManager refused = constrained();
    ModPackage& p = refused.catalog["p"]["1.0.0"];
    // Feature d has no requirement on b, so the cascade leaves it on and its pair stays binding.
    // The defaults 7 and 1 break the rule with no stored value involved.
    p.features.push_back(feature("d"));
    p.options.push_back(integer_option("d", "lo2", "Low 2", 0, 10, 1, "7"));
    p.options.push_back(integer_option("d", "hi2", "High 2", 0, 10, 1, "1"));
    p.constraints.push_back(ordered("d", {"lo2", "hi2"}));
    ModSelection& r = refused.selections["p"];
    for (const char* id : {"a", "b", "c", "d"}) {
        r.features[id].enabled = true;
        r.features[id].enabled_explicit = true;
    }
    // This meets the requirement of c, leaving d's pair as the one broken rule in the starting
    // state.
    r.features["b"].values["q"] = "high";
    const auto before = refused.selections;
    std::string error;
    EXPECT_FALSE(refused.set_feature_enabled("p", "b", false, &error));
    EXPECT_EQ(error, "p/d: Low 2 must be less than or equal to High 2");
    // The cascade would have switched off a, b and c. Comparing the whole map shows that none of
    // these partial results was written back.
    EXPECT_EQ(refused.selections, before);
}

// A requirement naming a feature the package does not declare cannot be met by switching something
// on, so enabling a is refused. The message must come from the broken rule itself.
TEST(SelectionEdit, AnInvalidRequirementRefusesTheSwitch) {
    ModPackageManager manager("/mods");
    ModPackage p = feature_package("p", "1.0.0", {feature("a")});
    p.constraints = {needs("a", "ghost")};
    add(manager, p);
    std::string error;
    EXPECT_FALSE(manager.set_feature_enabled("p", "a", true, &error));
    EXPECT_EQ(error, "a: has an invalid feature requirement");
    EXPECT_EQ(manager.selections["p"], ModSelection{});
}

// Provides a package with one file resource, one folder resource and two resources sharing the
// source "donor", plus a legacy package. The real file and folder on disk are needed because a
// binding is checked against what the path points to.
class ResourceBinding : public ::testing::Test {
  protected:
    void SetUp() override {
        ModPackage p = feature_package("p", "1.0.0", {feature("f"), feature("g")});
        p.resources = {resource("f", "image", "file"), resource("f", "folder", "folder"),
                       resource("f", "disc", "file", "", "donor"), resource("g", "disc2", "file", "", "donor")};
        add(manager, p);
        add(manager, legacy_package("l", "1.0.0"));
        // The resource is added through the catalogue because add() has already stored its copy of
        // the package.
        manager.catalog["l"]["1.0.0"].resources = {resource("legacy", "r")};
        vdz_test::write_file(dir / "a.bin", "x");
        fs::create_directory(dir / "textures");
    }
    vdz_test::TempDir dir;
    ModPackageManager manager{"/mods"};
};

// A missing path and a path of the wrong kind give the same message, chosen by the kind the
// resource asks for. A resource must be declared by the very feature named, and the implied
// feature of a legacy package is not accepted.
TEST_F(ResourceBinding, RefusesWhatCannotBeBoundAndStoresNothing) {
    struct Row {
        const char* name;
        std::string feature;
        std::string resource;
        fs::path path;
        std::string error;
    };
    const Row rows[] = {
        {"a folder for a file", "f", "image", dir.path() / "textures", "selected resource path is not a file"},
        {"a missing file", "f", "image", dir.path() / "gone.bin", "selected resource path is not a file"},
        {"a missing folder", "f", "folder", dir.path() / "gone", "selected resource path is not a directory"},
        {"a file for a folder", "f", "folder", dir.path() / "a.bin", "selected resource path is not a directory"},
        {"empty path", "f", "image", "", "resource path is empty"},
        {"unknown resource", "f", "nope", dir.path() / "a.bin", "unknown feature resource"},
        {"another feature's resource", "g", "image", dir.path() / "a.bin", "unknown feature resource"},
        {"the implied feature", "legacy", "r", dir.path() / "a.bin", "unknown feature resource"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        // The implied feature exists in the legacy package, while the other rows address "p".
        const std::string id = row.feature == "legacy" ? "l" : "p";
        EXPECT_FALSE(manager.set_feature_resource_path(id, row.feature, row.resource, row.path, &error));
        EXPECT_EQ(error, row.error);
        // The manager is shared by the rows, so both maps must still be empty after each of them.
        // Even an empty entry for the package would fail here.
        EXPECT_TRUE(manager.selections.empty());
        EXPECT_TRUE(manager.sources.empty());
    }
}

TEST_F(ResourceBinding, StoresThePathAsGivenAndSharesASourceBinding) {
    // The relative path "a.bin" is looked up in the working folder, so the test has to move there
    // for the file to be found.
    const vdz_test::ScopedCwd cwd(dir.path());
    ASSERT_TRUE(manager.set_feature_resource_path("p", "f", "image", "a.bin"));
    ASSERT_TRUE(manager.set_feature_resource_path("p", "f", "folder", dir.path() / "textures"));
    // The reference points into the manager, so the check made after the later "disc" binding sees
    // the current state of the feature.
    const ModFeatureSelection& f = manager.selections.at("p").features.at("f");
    EXPECT_EQ(f.resources.at("image"), fs::path("a.bin")); // not made absolute
    // Choosing a file does not count as a decision about the switch: neither the flag nor its
    // explicit mark may change.
    EXPECT_FALSE(f.enabled || f.enabled_explicit);
    EXPECT_EQ(manager.feature_resource_path("p", "f", "image"), fs::path("a.bin"));

    ASSERT_TRUE(manager.set_feature_resource_path("p", "f", "disc", "a.bin"));
    // A resource with a source id is stored once under that id, outside the feature. Keeping a
    // second copy in the feature would let "disc" and "disc2" drift apart.
    EXPECT_EQ(manager.sources.at("donor"), fs::path("a.bin"));
    EXPECT_FALSE(f.resources.contains("disc"));
    EXPECT_EQ(manager.feature_resource_path("p", "g", "disc2"), fs::path("a.bin")); // one binding for both
}

// A path that is not UTF-8 cannot go into state.toml: binding it would make the next save
// unreadable and the start after it lose every choice.
TEST_F(ResourceBinding, RefusesAPathThatIsNotUtf8AndTheStateStillLoads) {
    manager.root = dir.path() / "mods";
    const fs::path good = dir.path() / "a.bin";
    // The byte 0xFF cannot occur in valid UTF-8. The name is a legal one for the file system all
    // the same, so the file can be created and the existence check cannot be what refuses it.
    const fs::path bad = dir.path() / std::string("caf\xFF.bin");
    vdz_test::write_file(bad, "x"); // it exists: only its name is wrong
    ASSERT_TRUE(manager.set_feature_resource_path("p", "f", "image", good));
    std::string error;
    EXPECT_FALSE(manager.set_feature_resource_path("p", "f", "image", bad, &error));
    EXPECT_EQ(error, "selected resource path is not valid UTF-8");
    // The shared-source route stores its path in another map, so it needs the same refusal as the
    // route for a feature's own resource.
    EXPECT_FALSE(manager.set_feature_resource_path("p", "f", "disc", bad, &error));
    EXPECT_EQ(error, "selected resource path is not valid UTF-8");
    EXPECT_TRUE(manager.sources.empty());

    ASSERT_TRUE(manager.save_state(&error)) << error;
    ModPackageManager reloaded(manager.root);
    // The catalogue is not part of state.toml, so the second manager gets a copy before the
    // resource is looked up by its declaration.
    reloaded.catalog = manager.catalog;
    ASSERT_TRUE(reloaded.load_state(&error)) << error;
    // This is the earlier binding, which must outlive both the refused one and the round trip
    // through the file.
    EXPECT_EQ(reloaded.feature_resource_path("p", "f", "image"), good);
}

// A generated default is recorded as the absolute root followed by the relative path. The target
// folders are not created in this test, so recording one does not depend on them existing.
TEST(GeneratedDefault, RecordsTheAbsoluteJoinOfPlainElements) {
    vdz_test::TempDir dir;
    const vdz_test::ScopedCwd cwd(dir.path());
    ModPackageManager manager("mods"); // relative: taken against the working folder
    ModPackage p = feature_package("p", "1.0.0", {feature("f")});
    p.resources = {resource("f", "pack", "folder"), resource("f", "shared", "folder", "", "src")};
    add(manager, p);
    std::string error;
    ASSERT_TRUE(manager.set_generated_feature_resource_default("p", "f", "pack", "tex/pack", &error)) << error;
    // The expectation starts from the current path and not from the temporary folder's name,
    // because the two can be spelled differently when the temporary path goes through a symbolic
    // link.
    EXPECT_EQ(manager.generated_resource_default("p", "f", "pack"), fs::current_path() / "mods" / "tex" / "pack");
    // A resource without a recorded default yields an empty path, not an error.
    EXPECT_EQ(manager.generated_resource_default("p", "f", "other"), fs::path());
    // A second call for the same resource replaces the first record.
    ASSERT_TRUE(manager.set_generated_feature_resource_default("p", "f", "pack", "tex/other"));
    EXPECT_EQ(manager.generated_resource_default("p", "f", "pack"), fs::current_path() / "mods" / "tex" / "other");

    struct Row {
        const char* name;
        std::string resource;
        fs::path relative;
        std::string error;
    };
    const std::string invalid = "invalid generated resource default";
    // Elements are checked as written, without normalising first: "a/../b" would end up inside the
    // root and is still refused. A trailing separator counts too, because "a/" iterates as "a"
    // followed by an empty element.
    const std::string escapes = "generated resource default must stay relative to mods root";
    const Row rows[] = {
        {"parent element", "pack", "../x", escapes},
        {"parent inside", "pack", "a/../b", escapes},
        {"absolute", "pack", "/x", invalid},
        {"current-folder element", "pack", "a/./b", escapes},
        {"trailing separator", "pack", "a/", escapes},
        {"empty", "pack", "", invalid},
        {"shared source", "shared", "tex/pack", invalid},
        {"unknown resource", "ghost", "tex/pack", invalid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(manager.set_generated_feature_resource_default("p", "f", row.resource, row.relative, &error));
        EXPECT_EQ(error, row.error);
        // The single record comes from the successful calls above. A refusal must not add an entry
        // for "shared" or "ghost".
        EXPECT_EQ(manager.generated_resource_defaults.size(), 1u);
    }
}

} // namespace
