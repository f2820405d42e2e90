// Constraints between a feature's options and requirements on other packages' features.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "manifest_rows.h"
#include "mods/manifest_queries.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;

std::string integer_option(const std::string& id, const std::string& label, int default_value,
                           const std::string& feature = "f") {
    return "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + label +
           "\"\ntype = \"integer\"\nmin = 0\nmax = 10\ndefault = " + std::to_string(default_value) + "\n";
}
const std::string kSwitch = "[[option]]\nfeature = \"f\"\nid = \"s\"\nlabel = \"S\"\ntype = \"boolean\"\n";

std::string ordered(const std::string& direction, const std::string& options, const std::string& feature = "f") {
    return "[[constraint]]\nfeature = \"" + feature + "\"\nkind = \"ordered_integer\"\ndirection = \"" + direction +
           "\"\noptions = " + options + "\n";
}
std::string pair_defaults(int lo, int hi) {
    return kFeatureF + integer_option("lo", "Low end", lo) + integer_option("hi", "High end", hi);
}
std::string needs(const std::string& body) {
    return "[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\n" + body;
}
std::string requirement(const std::string& body) { return "[[requirement]]\nfeature = \"f\"\n" + body; }
const std::string kOther = "package = \"other\"\nrequires_feature = \"base\"\n";

std::vector<ManifestRow> constraint_rows() {
    const std::string lo_hi = "[\"lo\", \"hi\"]";
    return {
        {"constraints at 2", manifest(2, pair_defaults(1, 2) + ordered("nondecreasing", lo_hi)),
         "constraints require format_version 3"},
        {"nondecreasing over defaults 5 then 3", manifest(3, pair_defaults(5, 3) + ordered("nondecreasing", lo_hi)),
         "constraint defaults are invalid: Low end must be less than or equal to High end"},
        {"nonincreasing over defaults 5 then 3", manifest(3, pair_defaults(5, 3) + ordered("nonincreasing", lo_hi)), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.constraints.size(), 1u);
             const ModConstraint& c = p.constraints[0];
             EXPECT_EQ(c.feature, "f");
             EXPECT_EQ(c.kind, ModConstraintKind::ordered_integer);
             EXPECT_EQ(c.direction, ModConstraintDirection::nonincreasing);
             EXPECT_EQ(c.options, (std::vector<std::string>{"lo", "hi"}));
         }},
        {"nonincreasing over defaults 3 then 5", manifest(3, pair_defaults(3, 5) + ordered("nonincreasing", lo_hi)),
         "constraint defaults are invalid: Low end must be greater than or equal to High end"},
        {"equal defaults, nondecreasing", manifest(3, pair_defaults(4, 4) + ordered("nondecreasing", lo_hi)), ""},
        {"equal defaults, nonincreasing", manifest(3, pair_defaults(4, 4) + ordered("nonincreasing", lo_hi)), ""},
        {"one option", manifest(3, pair_defaults(1, 2) + ordered("nondecreasing", "[\"lo\"]")),
         "ordered_integer requires at least two options"},
        {"a boolean option", manifest(3, pair_defaults(1, 2) + kSwitch + ordered("nondecreasing", "[\"lo\", \"s\"]")),
         "ordered_integer must reference same-feature integer options"},
        {"another feature's option",
         manifest(3, pair_defaults(1, 2) + kFeatureG + integer_option("x", "X", 3, "g") +
                         ordered("nondecreasing", "[\"lo\", \"x\"]")),
         "ordered_integer must reference same-feature integer options"},
        {"one option twice", manifest(3, pair_defaults(1, 2) + ordered("nondecreasing", "[\"lo\", \"hi\", \"lo\"]")),
         "ordered_integer contains a duplicate option"},
        {"direction up", manifest(3, pair_defaults(1, 2) + ordered("up", lo_hi)),
         "ordered_integer direction must be nondecreasing or nonincreasing"},
        {"options holding a number", manifest(3, pair_defaults(1, 2) + ordered("nondecreasing", "[\"lo\", 1]")), kTomlError},
        {"direction not text",
         manifest(3, pair_defaults(1, 2) + "[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = 1\n"
                                           "options = [\"lo\", \"hi\"]\n"),
         kTomlError},
        {"kind in another case",
         manifest(3, pair_defaults(1, 2) + "[[constraint]]\nfeature = \"f\"\nkind = \"Ordered_Integer\"\n"),
         "unknown constraint kind"},
        {"constraint of an unknown feature", manifest(3, pair_defaults(1, 2) + ordered("nondecreasing", lo_hi, "h")),
         "constraint references unknown feature"},
        {"legacy constraint naming legacy",
         manifest(3, "[[option]]\nid = \"a\"\nlabel = \"A\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 1\n"
                     "[[option]]\nid = \"b\"\nlabel = \"B\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 2\n" +
                         ordered("nondecreasing", "[\"a\", \"b\"]", "legacy")),
         "", [](const ModPackage& p) { EXPECT_EQ(p.constraints[0].feature, "legacy"); }},
        {"legacy constraint without feature",
         manifest(3, "[[constraint]]\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = []\n"), kTomlError},
        {"requires_feature at 3", manifest(3, kFeatureF + kFeatureG + needs("requires_feature = \"g\"\n")),
         "requires_feature constraints require format_version 4"},
        {"requires_feature at 4", manifest(4, kFeatureF + kFeatureG + needs("requires_feature = \"g\"\n")), "",
         [](const ModPackage& p) {
             const ModConstraint& c = p.constraints[0];
             EXPECT_EQ(c.kind, ModConstraintKind::requires_feature);
             EXPECT_EQ(c.requires_feature, "g");
             EXPECT_TRUE(c.requires_option.empty() && c.requires_value.empty());
         }},
        {"requires_feature of an unknown feature", manifest(4, kFeatureF + needs("requires_feature = \"h\"\n")),
         "requires_feature references unknown feature"},
        {"requires_option without requires_value",
         manifest(4, kFeatureF + kFeatureG + needs("requires_feature = \"g\"\nrequires_option = \"x\"\n")),
         "requires_feature option constraint requires both requires_option and requires_value"},
        {"requires_option unknown",
         manifest(4, kFeatureF + kFeatureG + needs("requires_feature = \"g\"\nrequires_option = \"x\"\nrequires_value = \"1\"\n")),
         "requires_feature references unknown option"},
        {"requires_value not selectable",
         manifest(4, kFeatureF + kFeatureG + integer_option("x", "X", 3, "g") +
                         needs("requires_feature = \"g\"\nrequires_option = \"x\"\nrequires_value = \"11\"\n")),
         "requires_feature references invalid option value"},
        {"requires_option and requires_value",
         manifest(4, kFeatureF + kFeatureG + integer_option("x", "X", 3, "g") +
                         needs("requires_feature = \"g\"\nrequires_option = \"x\"\nrequires_value = \"10\"\n")),
         "",
         [](const ModPackage& p) {
             EXPECT_EQ(p.constraints[0].requires_option, "x");
             EXPECT_EQ(p.constraints[0].requires_value, "10");
         }},
    };
}

std::vector<ManifestRow> requirement_rows() {
    return {
        {"requirement in a legacy package, version too low", manifest(1, "[[requirement]]\n" + kOther),
         "requirements require explicit [[feature]] ownership"},
        {"requirement at 6", manifest(6, kFeatureF + requirement(kOther)), "requirements require format_version 7"},
        {"requirement at 7", manifest(7, kFeatureF + requirement(kOther)), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.requirements.size(), 1u);
             const ModFeatureRequirement& r = p.requirements[0];
             EXPECT_EQ(r.feature, "f");
             EXPECT_EQ(r.package, "other");
             EXPECT_EQ(r.requires_feature, "base");
             EXPECT_EQ(r.version, "*");
             EXPECT_TRUE(r.when.empty());
         }},
        {"requirement with a version range", manifest(7, kFeatureF + requirement(kOther + "version = \">=1.2.0\"\n")), "",
         [](const ModPackage& p) { EXPECT_EQ(p.requirements[0].version, ">=1.2.0"); }},
        {"requirement version as a number reads *", manifest(7, kFeatureF + requirement(kOther + "version = 1\n")), "",
         [](const ModPackage& p) { EXPECT_EQ(p.requirements[0].version, "*"); }},
        {"an extra key comes before every other check",
         manifest(7, kFeatureF + "[[requirement]]\nfeature = \"h\"\ncolour = \"red\"\n" + kOther),
         "requirement has unknown field: colour"},
        {"requirement of an unknown feature", manifest(7, kFeatureF + "[[requirement]]\nfeature = \"h\"\n" + kOther),
         "requirement references unknown feature"},
        {"requirement package Other",
         manifest(7, kFeatureF + requirement("package = \"Other\"\nrequires_feature = \"base\"\n")),
         "requirement references an invalid id"},
        {"requirement requires_feature empty",
         manifest(7, kFeatureF + requirement("package = \"other\"\nrequires_feature = \"\"\n")),
         "requirement references an invalid id"},
        {"requirement of its own package", manifest(7, kFeatureF + requirement("package = \"pkg\"\nrequires_feature = \"f\"\n")),
         "requirement names its own package; use a requires_feature [[constraint]] instead"},
        {"requirement version empty", manifest(7, kFeatureF + requirement(kOther + "version = \"\"\n")),
         "requirement version is empty"},
        {"requirement without package", manifest(7, kFeatureF + requirement("requires_feature = \"base\"\n")), kTomlError},
        {"requirement with a condition",
         manifest(7, kFeatureF + kSwitch + requirement(kOther + "when_option = \"s\"\nwhen_value = \"true\"\n")), "",
         [](const ModPackage& p) { EXPECT_EQ(p.requirements[0].when, (ModConditions{{"s", "true"}})); }},
        {"requirement with an unselectable condition", manifest(7, kFeatureF + kSwitch + requirement(kOther + "when = {s = \"on\"}\n")),
         "requirement condition has invalid option value"},
        {"requirement with a condition on an unknown option", manifest(7, kFeatureF + requirement(kOther + "when = {s = \"true\"}\n")),
         "requirement references unknown option"},
    };
}

TEST(ManifestConstraints, ConstraintRows) { run_rows(constraint_rows()); }
TEST(ManifestConstraints, RequirementRows) { run_rows(requirement_rows()); }

TEST(ManifestConstraints, ConstraintSatisfied) {
    ModPackage p;
    p.options.resize(3);
    p.options[0].feature = "f", p.options[0].id = "a", p.options[0].label = "Alpha";
    p.options[1].feature = "f", p.options[1].id = "b", p.options[1].label = "Beta";
    p.options[2].feature = "g", p.options[2].id = "c", p.options[2].label = "Gamma elsewhere";
    ModConstraint up;
    up.feature = "f";
    up.options = {"a", "b", "c"}; // "c" is not an option of "f": it stands by its id
    std::map<std::string, std::string> values;
    const auto lookup = [&](const std::string& id) { return values[id]; };

    struct Row {
        ModConstraintDirection direction;
        std::string a, b, c;
        bool holds;
        std::string reason;
    };
    const Row rows[] = {
        {ModConstraintDirection::nondecreasing, "1", "2", "2", true, "untouched"},
        {ModConstraintDirection::nondecreasing, "-5", "-5", "7", true, "untouched"},
        {ModConstraintDirection::nondecreasing, "3", "2", "9", false, "Alpha must be less than or equal to Beta"},
        {ModConstraintDirection::nondecreasing, "1", "9", "2", false, "Beta must be less than or equal to c"},
        {ModConstraintDirection::nonincreasing, "9", "2", "2", true, "untouched"},
        {ModConstraintDirection::nonincreasing, "1", "2", "0", false, "Alpha must be greater than or equal to Beta"},
        {ModConstraintDirection::nondecreasing, "1", "02", "3", false, "constraint references a non-integer value"},
        {ModConstraintDirection::nondecreasing, "1", "", "3", false, "constraint references a non-integer value"},
        {ModConstraintDirection::nondecreasing, "-9223372036854775808", "9223372036854775807", "9223372036854775807", true,
         "untouched"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.a + " " + row.b + " " + row.c);
        up.direction = row.direction;
        values = {{"a", row.a}, {"b", row.b}, {"c", row.c}};
        std::string reason = "untouched";
        EXPECT_EQ(constraint_satisfied(p, up, lookup, &reason), row.holds);
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(constraint_satisfied(p, up, lookup), row.holds); // no reason wanted
    }

    ModConstraint needs;
    needs.kind = ModConstraintKind::requires_feature;
    needs.feature = "f";
    needs.options = {"a", "b"};
    values = {{"a", "1"}, {"b", "2"}};
    std::string reason = "untouched";
    EXPECT_FALSE(constraint_satisfied(p, needs, lookup, &reason));
    EXPECT_EQ(reason, "untouched");
}

} // namespace
