// The requirement walk over the whole catalog, its implicit records and diagnostics, and
// the public queries of feature states and option values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "mods_root.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;

using Implicit = ModResolution::ImplicitFeature;

void add(ModPackageManager& manager, const ModPackage& package) {
    manager.catalog[package.id][package.version] = package;
}

void switch_on(ModPackageManager& manager, const std::string& id, const std::string& feature_id, bool on = true) {
    ModFeatureSelection& entry = manager.selections[id].features[feature_id];
    entry.enabled = on;
    entry.enabled_explicit = true;
}

std::vector<std::string> implicit_texts(const std::vector<Implicit>& records) {
    std::vector<std::string> texts;
    for (const Implicit& r : records)
        texts.push_back(r.package_id + "/" + r.feature_id + " by " + r.required_by_package_id + "/" +
                        r.required_by_feature_id);
    return texts;
}

TEST(EffectiveSelections, UnmetRequirementsGiveOneDiagnosticEach) {
    struct Row {
        const char* name;
        std::vector<ModPackage> required; // what the catalog holds besides a
        std::string named_version;        // the selection of p names it ("" none)
        std::string range;
        std::string feature;
        std::string message;
    };
    ModPackage p14 = feature_package("p", "1.4.0", {feature("g")});
    ModPackage broken = feature_package("p", "1.0.0", {feature("g"), feature("h")});
    broken.constraints = {needs("g", "ghost")};
    const Row rows[] = {
        {"no package p", {}, "", "*", "g", "a/f requires p/g, but package p is not in this build's mod catalog"},
        {"range not met", {p14}, "", "^2.0.0", "g", "a/f requires p/g, but p 1.4.0 does not satisfy ^2.0.0"},
        {"implied feature",
         {legacy_package("p", "1.0.0")},
         "",
         "*",
         "legacy",
         "a/f requires p/legacy, but p 1.0.0 has no feature legacy"},
        {"undeclared feature", {p14}, "", "*", "zz", "a/f requires p/zz, but p 1.4.0 has no feature zz"},
        {"named version missing",
         {p14},
         "9.9.9",
         "*",
         "g",
         "a/f requires p/g, but the selected version of p is not installed"},
        {"propagation fails", {broken}, "", "*", "g", "a/f requires p/g, but g: has an invalid feature requirement"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModPackageManager manager("/mods");
        ModPackage a = feature_package("a", "1.0.0", {feature("f", true)});
        a.requirements = {requirement("f", "p", row.feature, row.range)};
        add(manager, a);
        for (const ModPackage& p : row.required) add(manager, p);
        if (!row.named_version.empty()) manager.selections["p"].version = row.named_version;
        const auto stored = manager.selections;

        std::vector<Implicit> implicit;
        std::vector<ModResolution::Diagnostic> diagnostics;
        std::vector<std::string> errors{"earlier"};
        const auto result = manager.effective_selections(&implicit, &diagnostics, &errors);
        EXPECT_EQ(result, stored); // nothing changes for a requirement that cannot be met
        EXPECT_TRUE(implicit.empty());
        ASSERT_EQ(diagnostics.size(), 1u);
        const ModResolution::Diagnostic& d = diagnostics[0];
        EXPECT_EQ(d.message, row.message);
        EXPECT_EQ(d.code, "requirement:p/" + row.feature);
        EXPECT_EQ(d.package_id, "a");
        EXPECT_EQ(d.feature_id, "f");
        EXPECT_EQ(d.other_package_id, "p");
        EXPECT_EQ(d.other_feature_id, row.feature);
        EXPECT_EQ(errors, (std::vector<std::string>{"earlier", row.message})); // appended to
    }
}

TEST(EffectiveSelections, ARequiringPackageWithoutItsVersionOrFeatureIsSilent) {
    ModPackageManager manager("/mods");
    ModPackage a = feature_package("a", "1.0.0", {feature("f", true), feature("g")});
    a.options = {choice_option("f", "mode", "Mode", {"x", "y"}, "x")};
    a.requirements = {requirement("g", "nowhere", "h"), requirement("f", "nowhere", "h", "*", {{"mode", "y"}})};
    add(manager, a);
    std::vector<ModResolution::Diagnostic> diagnostics;
    manager.effective_selections(nullptr, &diagnostics); // g off; f's condition unmet
    EXPECT_TRUE(diagnostics.empty());

    manager.selections["a"].features["f"].values["mode"] = "y";
    manager.effective_selections(nullptr, &diagnostics);
    EXPECT_EQ(diagnostics.size(), 1u); // the condition now holds

    diagnostics.clear();
    manager.selections["a"].version = "2.0.0"; // not installed: passed over
    switch_on(manager, "a", "g");
    manager.effective_selections(nullptr, &diagnostics);
    EXPECT_TRUE(diagnostics.empty());
}

TEST(EffectiveSelections, MutualRequirementsSwitchTheOtherOnOnce) {
    ModPackageManager manager("/mods");
    ModPackage a = feature_package("a", "1.0.0", {feature("f")});
    a.requirements = {requirement("f", "b", "g")};
    ModPackage b = feature_package("b", "1.0.0", {feature("g")});
    b.requirements = {requirement("g", "a", "f")};
    add(manager, a);
    add(manager, b);

    std::vector<Implicit> implicit;
    EXPECT_EQ(manager.effective_selections(&implicit), manager.selections); // both off: nothing
    EXPECT_TRUE(implicit.empty());

    switch_on(manager, "b", "g");
    const auto result = manager.effective_selections(&implicit);
    EXPECT_EQ(implicit_texts(implicit), (std::vector<std::string>{"a/f by b/g"}));
    EXPECT_TRUE(result.at("a").features.at("f").enabled);
    EXPECT_FALSE(result.at("a").enabled);           // a new entry's package switch stays off
    EXPECT_FALSE(manager.selections.contains("a")); // never written back
    EXPECT_TRUE(manager.feature_implicitly_enabled("a", "f"));
    EXPECT_FALSE(manager.feature_implicitly_enabled("b", "g")); // on by itself, though a/f requires it
    EXPECT_FALSE(manager.feature_enabled("a", "f"));
}

TEST(EffectiveSelections, OnlyTheRequiredFeatureIsImplicitThoughItsOwnNeedsComeOn) {
    ModPackageManager manager("/mods");
    ModPackage a = feature_package("a", "1.0.0", {feature("f", true)});
    a.requirements = {requirement("f", "p", "g", "^1.0.0")};
    ModPackage p = feature_package("p", "1.2.0", {feature("g"), feature("h"), feature("k"), feature("on", true)});
    p.options = {choice_option("h", "q", "Quality", {"low", "high"}, "low")};
    p.constraints = {needs("g", "h", "q", "high"), needs("h", "k")};
    ModPackage x = feature_package("x", "1.0.0", {feature("f", true)});
    x.requirements = {requirement("f", "p", "on")}; // already on by default: no record
    add(manager, a);
    add(manager, p);
    add(manager, x);
    manager.selections["p"].features["g"].resources["disc"] = "/kept";

    std::vector<Implicit> implicit;
    std::vector<ModResolution::Diagnostic> diagnostics;
    const auto result = manager.effective_selections(&implicit, &diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(implicit_texts(implicit), (std::vector<std::string>{"p/g by a/f"}));
    const ModSelection& s = result.at("p");
    for (const char* id : {"g", "h", "k"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(s.features.at(id).enabled);
        EXPECT_TRUE(s.features.at(id).enabled_explicit);
    }
    EXPECT_EQ(s.features.at("h").values.at("q"), "high");
    EXPECT_EQ(s.features.at("g").resources.at("disc"), "/kept");
}

TEST(EffectiveSelections, ARequirementSwitchedOnDuringTheWalkCountsInEitherIdOrder) {
    // c/h (on) needs a/x; a/x needs b/y: a comes before c, so its requirement waits for
    // the next pass. b/y needs d/z: d comes after b, the same pass.
    ModPackageManager manager("/mods");
    ModPackage a = feature_package("a", "1.0.0", {feature("x")});
    a.requirements = {requirement("x", "b", "y")};
    ModPackage b = feature_package("b", "1.0.0", {feature("y")});
    b.requirements = {requirement("y", "d", "z")};
    ModPackage c = feature_package("c", "1.0.0", {feature("h", true)});
    c.requirements = {requirement("h", "a", "x")};
    ModPackage d = feature_package("d", "1.0.0", {feature("z")});
    for (const ModPackage* package : {&a, &b, &c, &d}) add(manager, *package);
    std::vector<Implicit> implicit;
    const auto result = manager.effective_selections(&implicit);
    EXPECT_EQ(implicit_texts(implicit), (std::vector<std::string>{"a/x by c/h", "b/y by a/x", "d/z by b/y"}));
    EXPECT_TRUE(result.at("d").features.at("z").enabled);
}

TEST(EffectiveSelections, QueriesReadTheStoredChoicesOrThePlansCopy) {
    ModPackageManager manager("/mods");
    ModPackage legacy = legacy_package("l", "1.0.0");
    legacy.options = {integer_option("legacy", "n", "N", 0, 10, 1, "2")};
    ModPackage p = feature_package("p", "1.0.0", {feature("f")});
    p.options = {integer_option("f", "n", "N", 0, 10, 1, "4")};
    add(manager, legacy);
    add(manager, p);

    EXPECT_FALSE(manager.feature_enabled("l", "legacy"));
    manager.selections["l"].enabled = true;
    EXPECT_TRUE(manager.feature_enabled("l", "legacy"));
    EXPECT_FALSE(manager.feature_enabled("p", "ghost"));
    EXPECT_FALSE(manager.feature_enabled("nowhere", "f"));
    manager.selections["l"].version = "3.0.0"; // not installed: nothing is on
    EXPECT_FALSE(manager.feature_enabled("l", "legacy"));
    EXPECT_EQ(manager.feature_option_value("l", "legacy", "n"), "");

    EXPECT_EQ(manager.feature_option_value("p", "f", "n"), "4");
    ModResolution plan;
    plan.selections["p"].features["f"].values["n"] = "6";
    manager.selections["p"].features["f"].values["n"] = "8"; // stored after the plan
    EXPECT_EQ(manager.feature_option_value("p", "f", "n"), "8");
    EXPECT_EQ(manager.feature_option_value(plan, "p", "f", "n"), "6");
    EXPECT_EQ(manager.feature_option_value(ModResolution{}, "p", "f", "n"), "4");
}

} // namespace
