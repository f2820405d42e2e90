// Feature states, option values, conditions, requirement propagation, the switch-off
// cascade and the constraint checks over one package and one selection.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mods/internal/feature_rules.h"
#include "mods_root.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;

ModFeatureSelection entry(bool enabled, bool explicit_flag, std::map<std::string, std::string> values = {}) {
    ModFeatureSelection e;
    e.enabled = enabled;
    e.enabled_explicit = explicit_flag;
    e.values = std::move(values);
    return e;
}

TEST(FeatureRules, FeatureStateFollowsTheExplicitEntryElseTheDefault) {
    const ModPackage package =
        feature_package("p", "1.0.0", {feature("off_by_default"), feature("on_by_default", true)});
    const ModPackage legacy = legacy_package("l", "1.0.0");
    struct Row {
        const char* name;
        const ModPackage& package;
        ModSelection selection;
        std::string feature;
        bool on;
    };
    ModSelection legacy_on;
    legacy_on.enabled = true;
    ModSelection values_only;
    values_only.features["on_by_default"] = entry(false, false, {{"q", "1"}});
    values_only.features["off_by_default"] = entry(true, false);
    ModSelection explicit_entries;
    explicit_entries.features["on_by_default"] = entry(false, true);
    explicit_entries.features["off_by_default"] = entry(true, true);
    ModSelection stray;
    stray.features["nope"] = entry(true, true);
    const Row rows[] = {
        {"default off", package, {}, "off_by_default", false},
        {"default on", package, {}, "on_by_default", true},
        {"values-only entry keeps the default on", package, values_only, "on_by_default", true},
        {"values-only entry keeps the default off", package, values_only, "off_by_default", false},
        {"explicit off beats default on", package, explicit_entries, "on_by_default", false},
        {"explicit on beats default off", package, explicit_entries, "off_by_default", true},
        {"undeclared is off even with an entry", package, stray, "nope", false},
        {"implied feature follows the package switch", legacy, legacy_on, "legacy", true},
        {"implied feature off with the switch off", legacy, {}, "legacy", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(feature_on(row.package, row.selection, row.feature), row.on);
    }
}

TEST(FeatureRules, OptionValueIsStoredElseDefaultElseEmpty) {
    ModPackage package = feature_package("p", "1.0.0", {feature("f")});
    package.options = {integer_option("f", "n", "N", 0, 10, 1, "4")};
    ModPackage legacy = legacy_package("l", "1.0.0");
    legacy.options = {integer_option("legacy", "n", "N", 0, 10, 1, "2")};

    ModSelection stored;
    stored.features["f"] = entry(false, false, {{"n", "7"}}); // not explicit: values still count
    stored.values["n"] = "9";                                 // package level: not f's
    ModSelection legacy_stored;
    legacy_stored.values["n"] = "6";
    legacy_stored.features["legacy"] = entry(true, true, {{"n", "8"}}); // the implied feature has no entry

    EXPECT_EQ(effective_option_value(package, stored, "f", "n"), "7");
    EXPECT_EQ(effective_option_value(package, {}, "f", "n"), "4");
    EXPECT_EQ(effective_option_value(package, stored, "f", "missing"), "");
    EXPECT_EQ(effective_option_value(legacy, legacy_stored, "legacy", "n"), "6");
    EXPECT_EQ(effective_option_value(legacy, {}, "legacy", "n"), "2");
}

TEST(FeatureRules, ConditionsCompareEffectiveValuesByteForByte) {
    ModPackage package = feature_package("p", "1.0.0", {feature("f")});
    package.options = {choice_option("f", "mode", "Mode", {"a", "b"}, "a"),
                       integer_option("f", "n", "N", 0, 10, 1, "3")};
    ModSelection chose_b;
    chose_b.features["f"].values["mode"] = "b";
    struct Row {
        const char* name;
        ModSelection selection;
        ModConditions when;
        bool match;
    };
    const Row rows[] = {
        {"no conditions", {}, {}, true},
        {"defaults match", {}, {{"mode", "a"}, {"n", "3"}}, true},
        {"a stored value differs", chose_b, {{"mode", "a"}}, false},
        {"a stored value matches", chose_b, {{"mode", "b"}, {"n", "3"}}, true},
        {"not canonical text", {}, {{"n", "03"}}, false},
        {"unknown option reads empty", {}, {{"ghost", ""}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conditions_match(package, row.selection, "f", row.when), row.match);
    }
}

TEST(FeatureRules, PropagationSwitchesOnWhatAFeatureNeedsWithItsValues) {
    ModPackage package = feature_package("p", "1.0.0", {feature("a"), feature("b"), feature("c"), feature("d")});
    package.options = {choice_option("b", "q", "Quality", {"low", "high"}, "low")};
    package.constraints = {needs("a", "b", "q", "high"), needs("b", "c"), needs("d", "a")};
    ModSelection selection;
    selection.features["b"].resources["r"] = "/keep/me";
    std::set<std::string> visiting;
    ASSERT_TRUE(apply_feature_requirements(package, selection, "a", visiting));
    EXPECT_TRUE(visiting.empty());
    EXPECT_FALSE(selection.features.contains("a")); // the caller switches a itself
    EXPECT_TRUE(selection.features["b"].enabled && selection.features["b"].enabled_explicit);
    EXPECT_EQ(selection.features["b"].values.at("q"), "high");
    EXPECT_EQ(selection.features["b"].resources.at("r"), "/keep/me");
    EXPECT_TRUE(selection.features["c"].enabled && selection.features["c"].enabled_explicit);
    EXPECT_FALSE(selection.features.contains("d")); // d needs a, not the other way round
}

TEST(FeatureRules, PropagationEndsACycleAndRefusesAnUndeclaredOrImpliedTarget) {
    ModPackage cycle = feature_package("p", "1.0.0", {feature("a"), feature("b")});
    cycle.constraints = {needs("a", "b"), needs("b", "a")};
    ModSelection selection;
    std::set<std::string> visiting;
    ASSERT_TRUE(apply_feature_requirements(cycle, selection, "a", visiting));
    EXPECT_TRUE(feature_on(cycle, selection, "a"));
    EXPECT_TRUE(feature_on(cycle, selection, "b"));

    ModPackage broken = feature_package("p", "1.0.0", {feature("a"), feature("b")});
    broken.constraints = {needs("b", "ghost"), needs("a", "b")};
    std::string error;
    ModSelection copy;
    EXPECT_FALSE(apply_feature_requirements(broken, copy, "a", visiting, &error));
    EXPECT_EQ(error, "b: has an invalid feature requirement"); // the inner failure stands
    EXPECT_TRUE(visiting.empty());

    ModPackage implied = feature_package("p", "1.0.0", {feature("a"), legacy_package("x", "1.0.0").features[0]});
    implied.constraints = {needs("a", "legacy")};
    EXPECT_FALSE(apply_feature_requirements(implied, copy, "a", visiting, &error));
    EXPECT_EQ(error, "a: has an invalid feature requirement");
}

TEST(FeatureRules, ConstraintChecksNameTheFeatureAndOption) {
    ModPackage package =
        feature_package("p", "1.0.0", {named_feature("a", "A"), named_feature("b", "B"), feature("c"), feature("r")});
    package.options = {
        choice_option("b", "q", "Quality", {"low", "high"}, "low"), choice_option("c", "q", "", {"low", "high"}, "low"),
        integer_option("a", "lo", "Low", 0, 10, 1, "1"), integer_option("a", "hi", "High", 0, 10, 1, "2")};
    const ModConstraint needs_b = needs("a", "b");
    const ModConstraint needs_high_b = needs("a", "b", "q", "high");
    const ModConstraint needs_unnamed = needs("r", "c");
    const ModConstraint needs_high_c = needs("r", "c", "q", "high");
    const ModConstraint low_high = ordered("a", {"lo", "hi"});
    ModConstraint strange = needs_b;
    strange.kind = static_cast<ModConstraintKind>(7);

    const auto with = [](std::vector<std::string> on, std::map<std::string, std::string> b_values = {}) {
        ModSelection s;
        for (const std::string& id : on) s.features[id] = entry(true, true);
        s.features["b"].values = b_values;
        s.features["c"].values = b_values;
        s.features["a"].values = {{"lo", "5"}, {"hi", "3"}};
        return s;
    };
    struct Row {
        const char* name;
        const ModConstraint& constraint;
        ModSelection selection;
        std::string error; // "" when satisfied
    };
    const Row rows[] = {
        {"own feature off: satisfied though b is off", needs_b, with({}), ""},
        {"own feature off: ordered values not checked", low_high, with({}), ""},
        {"b off", needs_b, with({"a"}), "requires B to be enabled"},
        {"b on", needs_b, with({"a", "b"}), ""},
        {"b on, q low", needs_high_b, with({"a", "b"}), "requires B Quality = high"},
        {"b on, q high", needs_high_b, with({"a", "b"}, {{"q", "high"}}), ""},
        {"no name: the id", needs_unnamed, with({"r"}), "requires c to be enabled"},
        {"no label: the option id", needs_high_c, with({"r", "c"}), "requires c q = high"},
        {"ordered pair out of order", low_high, with({"a"}), "Low must be less than or equal to High"},
        {"unknown kind", strange, with({"a", "b"}), "unsupported constraint kind"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error = "untouched";
        const bool ok = runtime_constraint_satisfied(package, row.selection, row.constraint, &error);
        EXPECT_EQ(ok, row.error.empty());
        EXPECT_EQ(error, row.error.empty() ? "untouched" : row.error);
    }

    package.constraints = {needs_b, low_high};
    std::string failing, error;
    EXPECT_FALSE(package_constraints_satisfied(package, with({"a", "b"}), &failing, &error));
    EXPECT_EQ(failing, "a");
    EXPECT_EQ(error, "Low must be less than or equal to High");
    EXPECT_TRUE(package_constraints_satisfied(package, with({"b"}), &failing, &error));
}

TEST(FeatureRules, CascadeSwitchesOffAlongAChainAndLeavesOrderedPairs) {
    ModPackage package = feature_package("p", "1.0.0", {feature("a"), feature("b"), feature("c"), feature("d", true)});
    package.options = {integer_option("d", "lo", "Low", 0, 10, 1, "1"),
                       integer_option("d", "hi", "High", 0, 10, 1, "2")};
    // Listed so that one pass cannot finish the chain: c's constraint comes before a's.
    package.constraints = {needs("c", "a"), needs("a", "b"), ordered("d", {"lo", "hi"})};
    ModSelection selection;
    for (const char* id : {"a", "c"}) selection.features[id] = entry(true, true);
    selection.features["b"] = entry(false, true);
    selection.features["d"].values = {{"lo", "9"}, {"hi", "1"}};
    cascade_unsatisfied_feature_requirements(package, selection);
    EXPECT_FALSE(feature_on(package, selection, "a"));
    EXPECT_FALSE(feature_on(package, selection, "c"));
    EXPECT_TRUE(selection.features["a"].enabled_explicit);
    EXPECT_TRUE(feature_on(package, selection, "d")); // ordered pairs are reported, not cascaded
}

} // namespace
