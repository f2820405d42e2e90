// Features, options, resources and the conditions that entries carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest_rows.h"
#include "mods/manifest_queries.h"

namespace {

using namespace VAVAdadizV4;
using namespace mods_test;

// Starts an [[option]] table and leaves it open, so body must be whole key = value lines that each
// end in a newline. Text added after it still belongs to this option until the next table header.
// The feature key is already written here, and TOML refuses a key given twice, so a row that must
// leave it out or misplace it spells the table by hand.
std::string option(const std::string& body, const std::string& feature = "f") {
    return "[[option]]\nfeature = \"" + feature + "\"\n" + body;
}
// Leaves out step and default, because the rows append those. Rows that need another min or max
// write the whole body instead, since repeating a key in one TOML table is itself a parse error
// and would hide the rule under test.
const std::string kIntegerBody = "id = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 10\n";
// Has no default, so a row can append one or show what its absence gives. The id b is also what
// the disabled_by and resource condition rows refer to.
const std::string kBoolBody = "id = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n";

// Writes feature and label but no id, so a body has to bring its own. Rows about an empty label,
// an unknown feature or a legacy resource can't use this helper, as they would have to repeat or
// drop a key it already wrote.
std::string resource(const std::string& body) { return "[[resource]]\nfeature = \"f\"\nlabel = \"R\"\n" + body; }
// size is pasted without quotes, so it reaches the parser as a TOML integer. The default digest is
// 64 lower-case hex digits and passes the digest check, which leaves size and format as the only
// things a row varies.
std::string sized(const std::string& format, const std::string& size, const std::string& sha = std::string(64, 'a')) {
    return "id = \"r\"\nformat = \"" + format + "\"\nsize = " + size + "\nsha256 = \"" + sha + "\"\n";
}

// Each row holds a name, the manifest text, the expected message and an optional check on the
// loaded package; an empty message means the manifest must load. Type errors are treated in two
// ways: flags such as default_enabled = "yes" or quick = 1 quietly read false, while group = 1
// fails as a TOML error. Likewise a missing name is a TOML error, but an empty one gets its own
// message.
std::vector<ManifestRow> feature_rows() {
    // Root keys such as channel go in through the third argument of manifest(), since in TOML a
    // key written after a table header belongs to that table. The vsync rows separate two checks:
    // "off" is refused at 10 for its version, while "on" at 11 passes the version gate and is
    // refused for its value.
    return {
        {"a legacy package gets one implied feature", manifest(1, "", "channel = \"experimental\"\n"), "",
         [](const ModPackage& p) {
             // A fatal assertion, so the lambda returns before features[0] is read from a list of
             // the wrong size.
             ASSERT_EQ(p.features.size(), 1u);
             const ModFeature& f = p.features[0];
             EXPECT_EQ(f.id, "legacy");
             EXPECT_EQ(f.name, "Package");
             // This row has no [[feature]] table and writes neither this author nor the
             // description below, so the implied feature can't have got them from a feature entry.
             EXPECT_EQ(f.author, "Someone");
             EXPECT_EQ(f.description, "Does things");
             EXPECT_EQ(f.group, "General");
             // The root channel key reaches the implied feature.
             EXPECT_EQ(f.channel, ModChannel::experimental);
             EXPECT_TRUE(f.legacy);
             // One expectation covers five flags: a failure says that at least one is set, but not
             // which.
             EXPECT_FALSE(f.default_enabled || f.hidden || f.quick || f.host_only || f.vsync_off);
         }},
        {"feature = []", manifest(1, "", "feature = []\n"), "package has no [[feature]] entries"},
        {"feature keys",
         manifest(1, "[[feature]]\nid = \"f\"\nname = \"F\"\nauthor = \"A\"\ndescription = \"D\"\ngroup = \"Look\"\n"
                     "default_enabled = true\nhidden = true\nquick = true\n" + kFeatureG,
                  "channel = \"developer\"\n"),
         "",
         [](const ModPackage& p) {
             // A second feature is loaded so that the checks on features[1] can show that keys of
             // the first table don't carry over to the next.
             ASSERT_EQ(p.features.size(), 2u);
             const ModFeature& f = p.features[0];
             EXPECT_EQ(f.id, "f");
             EXPECT_EQ(f.author, "A");
             EXPECT_EQ(f.description, "D");
             EXPECT_EQ(f.group, "Look");
             EXPECT_TRUE(f.default_enabled && f.hidden && f.quick);
             // One explicit [[feature]] table is enough to turn the legacy form off.
             EXPECT_FALSE(f.legacy);
             // The feature has no channel key and takes the root one. That works at version 1,
             // although a channel inside the feature is refused before version 6.
             EXPECT_EQ(f.channel, ModChannel::developer);
             EXPECT_EQ(p.features[1].group, "General");
             EXPECT_FALSE(p.features[1].default_enabled);
         }},
        {"lenient flags of another type read false", manifest(1, kFeatureF + "default_enabled = \"yes\"\nquick = 1\n"), "",
         [](const ModPackage& p) { EXPECT_FALSE(p.features[0].default_enabled || p.features[0].quick); }},
        {"group of another type", manifest(1, kFeatureF + "group = 1\n"), kTomlError},
        {"feature without name", manifest(1, "[[feature]]\nid = \"f\"\n"), kTomlError},
        {"vsync off at 10", manifest(10, kFeatureF + "vsync = \"off\"\n"), "feature vsync requires format_version 11"},
        {"vsync on at 11", manifest(11, kFeatureF + "vsync = \"on\"\n"), "feature vsync must be \"off\""},
        {"vsync off at 11", manifest(11, kFeatureF + "vsync = \"off\"\n"), "",
         [](const ModPackage& p) { EXPECT_TRUE(p.features[0].vsync_off); }},
        {"channel at 5", manifest(5, kFeatureF + "channel = \"stable\"\n"), "per-feature channel requires format_version 6"},
        {"channel at 6", manifest(6, kFeatureF + "channel = \"experimental\"\n"), "",
         [](const ModPackage& p) { EXPECT_EQ(p.features[0].channel, ModChannel::experimental); }},
        {"channel Beta", manifest(6, kFeatureF + "channel = \"Beta\"\n"), "channel must be stable, experimental or developer"},
        {"feature id twice", manifest(1, kFeatureF + kFeatureF), "invalid or duplicate feature id"},
        {"feature id upper case", manifest(1, "[[feature]]\nid = \"F\"\nname = \"F\"\n"), "invalid or duplicate feature id"},
        {"feature name empty", manifest(1, "[[feature]]\nid = \"f\"\nname = \"\"\n"), "feature name is empty"},
        {"feature not a table", manifest(1, "", "feature = [1]\n"), kTomlError},
    };
}

// The default is read differently for each type. An integer needs a TOML integer, and a missing
// one is a TOML error. A boolean needs the quoted text "true" or "false": a bare TOML true reads
// as false, as does a missing default, while "yes" is refused. A choice default must equal one of
// the declared values, so an empty choice list can't satisfy it.
std::vector<ManifestRow> option_rows() {
    // Option ids must be unique within a feature, not across the package, so b may exist in both f
    // and g. disabled_by follows the same scope: its target must be a different option, boolean
    // and in the same feature. The target may come later in the manifest, so the reference can't
    // be settled until the options after it have been read. In a legacy package the option's
    // feature key is ignored and "legacy" is used.
    return {
        {"integer 0..10 step 3 default 9", manifest(1, kFeatureF + option(kIntegerBody + "step = 3\ndefault = 9\n")), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.options.size(), 1u);
             const ModOption& o = p.options[0];
             EXPECT_EQ(o.feature, "f");
             EXPECT_EQ(o.type, ModOptionType::integer);
             // Defaults are kept as text for integers, booleans and choices alike, while min, max
             // and step stay numbers.
             EXPECT_EQ(o.default_value, "9");
             EXPECT_EQ(o.min, 0);
             EXPECT_EQ(o.max, 10);
             // The default must be min plus a whole number of steps: 9 is 0 + 3 * 3, but 10 leaves
             // 1 over and is refused. A step written as "3" reads as 1, so 10 is then accepted. In
             // the extremes row, default - min is 18446744073709551614, exactly two steps but too
             // large for a signed 64-bit integer, so the bounds check must not do that subtraction
             // in signed arithmetic.
             EXPECT_EQ(o.step, 3);
             // The body names no group, so this is the fallback value.
             EXPECT_EQ(o.group, "General");
         }},
        {"integer 0..10 step 3 default 10", manifest(1, kFeatureF + option(kIntegerBody + "step = 3\ndefault = 10\n")),
         "invalid integer bounds/default"},
        {"integer step 0", manifest(1, kFeatureF + option(kIntegerBody + "step = 0\ndefault = 0\n")),
         "invalid integer bounds/default"},
        {"integer step as text reads 1", manifest(1, kFeatureF + option(kIntegerBody + "step = \"3\"\ndefault = 10\n")), "",
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].step, 1); }},
        {"integer min above max",
         manifest(1, kFeatureF + option("id = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 5\nmax = 4\ndefault = 5\n")),
         "invalid integer bounds/default"},
        {"integer default below min", manifest(1, kFeatureF + option(kIntegerBody + "default = -1\n")),
         "invalid integer bounds/default"},
        {"integer negative range",
         manifest(1, kFeatureF + option("id = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = -5\nmax = 5\nstep = 5\n"
                                        "default = -5\n")),
         "", [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "-5"); }},
        {"integer extremes",
         manifest(1, kFeatureF + option("id = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = -9223372036854775808\n"
                                        "max = 9223372036854775807\nstep = 9223372036854775807\n"
                                        "default = 9223372036854775806\n")),
         "", [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "9223372036854775806"); }},
        {"integer min as text", manifest(1, kFeatureF + option("id = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = \"0\"\n"
                                                               "max = 1\ndefault = 0\n")),
         kTomlError},
        {"integer without default", manifest(1, kFeatureF + option(kIntegerBody)), kTomlError},
        {"boolean default = true (TOML boolean) reads false", manifest(1, kFeatureF + option(kBoolBody + "default = true\n")),
         "", [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "false"); }},
        {"boolean default \"true\"", manifest(1, kFeatureF + option(kBoolBody + "default = \"true\"\n")), "",
         [](const ModPackage& p) {
             // Checked along with the value because "true" would also be plausible text for a
             // choice.
             EXPECT_EQ(p.options[0].type, ModOptionType::boolean);
             EXPECT_EQ(p.options[0].default_value, "true");
         }},
        {"boolean without default", manifest(1, kFeatureF + option(kBoolBody)), "",
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].default_value, "false"); }},
        {"boolean default yes", manifest(1, kFeatureF + option(kBoolBody + "default = \"yes\"\n")),
         "boolean default must be true or false"},
        {"choice", manifest(1, kFeatureF + option("id = \"c\"\nlabel = \"C\"\ntype = \"choice\"\ndefault = \"b\"\n"
                                                  "choice = [{value = \"a\", label = \"A\"}, {value = \"b\", label = \"B\"}]\n")),
         "",
         [](const ModPackage& p) {
             const ModOption& o = p.options[0];
             EXPECT_EQ(o.type, ModOptionType::choice);
             EXPECT_EQ(o.default_value, "b");
             // Must stop here on a mismatch, because choices[0] is read next.
             ASSERT_EQ(o.choices.size(), 2u);
             // The outer parentheses are needed: the preprocessor doesn't treat braces as
             // grouping, so the comma inside them would split the macro argument.
             EXPECT_EQ(o.choices[0], (ModChoice{"a", "A"}));
             // A choice row writes no min or step, so these two checks pin the values such an
             // option is left with: 0 and 1.
             EXPECT_EQ(o.min, 0);
             EXPECT_EQ(o.step, 1);
         }},
        {"choice default undeclared", manifest(1, kFeatureF + option("id = \"c\"\nlabel = \"C\"\ntype = \"choice\"\n"
                                                                     "default = \"z\"\nchoice = [{value = \"a\", label = \"A\"}]\n")),
         "choice default is not declared"},
        {"choice without choices", manifest(1, kFeatureF + option("id = \"c\"\nlabel = \"C\"\ntype = \"choice\"\n"
                                                                  "default = \"a\"\nchoice = []\n")),
         "choice default is not declared"},
        {"choice entry without label", manifest(1, kFeatureF + option("id = \"c\"\nlabel = \"C\"\ntype = \"choice\"\n"
                                                                      "default = \"a\"\nchoice = [{value = \"a\"}]\n")),
         kTomlError},
        {"type Integer", manifest(1, kFeatureF + option("id = \"n\"\nlabel = \"N\"\ntype = \"Integer\"\n")),
         "unknown option type"},
        {"option of an unknown feature", manifest(1, kFeatureF + option(kBoolBody, "h")), "option references unknown feature"},
        {"feature-style option without feature", manifest(1, kFeatureF + "[[option]]\n" + kBoolBody), kTomlError},
        {"a legacy option's feature key is not read", manifest(1, "[[option]]\nfeature = \"zzz\"\n" + kBoolBody), "",
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].feature, "legacy"); }},
        {"option id twice in one feature", manifest(1, kFeatureF + option(kBoolBody) + option(kBoolBody)),
         "invalid or duplicate option id"},
        {"one option id in two features", manifest(1, kFeatureF + kFeatureG + option(kBoolBody) + option(kBoolBody, "g")),
         "", [](const ModPackage& p) { EXPECT_EQ(p.options.size(), 2u); }},
        {"option id upper case", manifest(1, kFeatureF + option("id = \"B\"\nlabel = \"B\"\ntype = \"boolean\"\n")),
         "invalid or duplicate option id"},
        {"disabled_by itself", manifest(1, kFeatureF + option(kBoolBody + "disabled_by = \"b\"\n")),
         "option disabled_by references itself"},
        {"disabled_by an integer option",
         manifest(1, kFeatureF + option(kIntegerBody + "default = 0\n") + option(kBoolBody + "disabled_by = \"n\"\n")),
         "option disabled_by must name a boolean option in the same feature"},
        {"disabled_by a boolean of another feature",
         manifest(1, kFeatureF + kFeatureG + option(kBoolBody, "g") +
                         option("id = \"c\"\nlabel = \"C\"\ntype = \"boolean\"\ndisabled_by = \"b\"\n")),
         "option disabled_by must name a boolean option in the same feature"},
        {"disabled_by an unknown option", manifest(1, kFeatureF + option(kBoolBody + "disabled_by = \"zz\"\n")),
         "option disabled_by must name a boolean option in the same feature"},
        {"disabled_by a later boolean of the same feature",
         manifest(1, kFeatureF + option(kIntegerBody + "default = 0\ndisabled_by = \"b\"\n") + option(kBoolBody)), "",
         [](const ModPackage& p) { EXPECT_EQ(p.options[0].disabled_by, "b"); }},
    };
}

// The version given to each row matters, because the resource keys arrived in stages: resources at
// 5, size and digest at 8, hidden and the source keys at 9, conditions at 10. A row below the
// stage it uses reports the version message rather than the fault in the value. A psx-disc without
// a size shows this: at 7 it gets the version message, at 8 a TOML error.
std::vector<ManifestRow> resource_rows() {
    // The condition rows need a boolean b in the same feature as the resource. when_option with
    // when_value is another spelling of one entry in the when table: both may name b if the values
    // agree, and then a single condition remains. Different values for b are a conflict, and "yes"
    // is refused because a boolean option can't take it.
    const std::string base = kFeatureF + option(kBoolBody);
    // The size limits are inclusive and depend on the format: 536,870,912 bytes pass for n64-rom,
    // and psx-mode2 goes up to 1,051,200,000. A folder can't carry a size. Defaults must stay
    // inside the package, and the NUL row guards a subtle case: the TOML escape becomes a real NUL
    // byte, so the first path part isn't equal to ".." when compared as a whole string, yet a C
    // string would end there and read as "..".
    return {
        {"resource at 4", manifest(4, kFeatureF + resource("id = \"r\"\n")), "resources require format_version 5"},
        {"resource at 5", manifest(5, kFeatureF + resource("id = \"r\"\ndescription = \"D\"\nfile_patterns = \"*.bin\"\n"
                                                          "texture_game_id = \"SLUS\"\nrequired = true\n")),
         "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.resources.size(), 1u);
             const ModResource& r = p.resources[0];
             // The row writes no format, so this is the fallback.
             EXPECT_EQ(r.format, "file");
             EXPECT_EQ(r.description, "D");
             EXPECT_EQ(r.file_patterns, "*.bin");
             EXPECT_EQ(r.texture_game_id, "SLUS");
             EXPECT_TRUE(r.required);
             // Zero size and an empty digest mark a resource without a fixed identity. They can't
             // be confused with a written size, since size = 0 is refused in a manifest.
             EXPECT_EQ(r.size, 0);
             EXPECT_TRUE(r.sha256.empty());
         }},
        {"lenient resource keys of another type", manifest(5, kFeatureF + resource("id = \"r\"\nformat = 3\nrequired = 1\n")),
         "",
         [](const ModPackage& p) {
             // A format of the wrong type falls back like a missing one, whereas a string that
             // names no known format, such as "zip", is refused.
             EXPECT_EQ(p.resources[0].format, "file");
             EXPECT_FALSE(p.resources[0].required);
         }},
        {"folder with a size", manifest(8, kFeatureF + resource(sized("folder", "10"))),
         "invalid verified media identity or format"},
        {"psx-mode2 of 1,051,200,000 bytes", manifest(8, kFeatureF + resource(sized("psx-mode2", "1051200000"))), "",
         [](const ModPackage& p) {
             // The largest size accepted for this format; the next row adds one byte and is
             // refused.
             EXPECT_EQ(p.resources[0].size, 1051200000);
             // Digests must be lower case: another row changes only the last of the 64 characters
             // to "A" and is refused.
             EXPECT_EQ(p.resources[0].sha256, std::string(64, 'a'));
         }},
        {"psx-mode2 of 1,051,200,001 bytes", manifest(8, kFeatureF + resource(sized("psx-mode2", "1051200001"))),
         "invalid verified media identity or format"},
        {"n64-rom of 536,870,913 bytes", manifest(8, kFeatureF + resource(sized("n64-rom", "536870913"))),
         "invalid verified media identity or format"},
        {"n64-rom of 536,870,912 bytes", manifest(8, kFeatureF + resource(sized("n64-rom", "536870912"))), ""},
        {"psx-disc of 536,870,913 bytes", manifest(8, kFeatureF + resource(sized("psx-disc", "536870913"))),
         "invalid verified media identity or format"},
        {"verified file of 0 bytes", manifest(8, kFeatureF + resource(sized("file", "0"))),
         "invalid verified media identity or format"},
        {"verified file with an upper-case digest",
         manifest(8, kFeatureF + resource(sized("file", "1", std::string(63, 'a') + "A"))),
         "invalid verified media identity or format"},
        {"size at 7", manifest(7, kFeatureF + resource(sized("file", "1"))), "verified media requires format_version 8"},
        {"psx-disc without size at 7", manifest(7, kFeatureF + resource("id = \"r\"\nformat = \"psx-disc\"\n")),
         "verified media requires format_version 8"},
        {"psx-disc without size at 8", manifest(8, kFeatureF + resource("id = \"r\"\nformat = \"psx-disc\"\n")), kTomlError},
        {"input_only without prepare", manifest(9, kFeatureF + resource("id = \"r\"\ninput_only = true\n")),
         "source inputs require a trusted preparer"},
        {"input_only with a default", manifest(9, kFeatureF + resource("id = \"r\"\ninput_only = true\ndefault = \"a.bin\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {"input_only with prepare and a shared source",
         manifest(9, kFeatureF + resource("id = \"r\"\ninput_only = true\nshared_source = \"disc-a\"\n"), "prepare = \"rip\"\n"),
         "",
         [](const ModPackage& p) {
             // Loads only because the row also passes a root prepare key. With a default and no
             // prepare, the message is the one about the default, so that check comes first.
             EXPECT_TRUE(p.resources[0].input_only);
             // shared_source depends on input_only and follows the id rules, so "Disc" is refused
             // for its capital letter.
             EXPECT_EQ(p.resources[0].shared_source, "disc-a");
         }},
        {"shared_source without input_only", manifest(9, kFeatureF + resource("id = \"r\"\nshared_source = \"disc-a\"\n")),
         "shared_source requires an input resource and valid id"},
        {"shared_source with a bad id",
         manifest(9, kFeatureF + resource("id = \"r\"\ninput_only = true\nshared_source = \"Disc\"\n"), "prepare = \"rip\"\n"),
         "shared_source requires an input resource and valid id"},
        {"hidden at 8", manifest(8, kFeatureF + resource("id = \"r\"\nhidden = true\n")),
         "source bindings require format_version 9"},
        {"default inside the package", manifest(5, kFeatureF + resource("id = \"r\"\nformat = \"folder\"\ndefault = \"maps/x\"\n")),
         "", [](const ModPackage& p) { EXPECT_EQ(p.resources[0].default_path, "maps/x"); }},
        {"default climbing out", manifest(5, kFeatureF + resource("id = \"r\"\ndefault = \"../x\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {"default holding a NUL", manifest(5, kFeatureF + resource("id = \"r\"\ndefault = \"..\\u0000/x\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {"default of a psx-disc", manifest(8, kFeatureF + resource(sized("psx-disc", "1") + "default = \"a.bin\"\n")),
         "resource default must be a safe package-relative file or folder"},
        {"condition on another feature's option",
         manifest(10, kFeatureF + kFeatureG + option(kBoolBody, "g") +
                          resource("id = \"r\"\nwhen_option = \"b\"\nwhen_value = \"true\"\n")),
         "resource references unknown option"},
        {"conditions that disagree",
         manifest(10, base + resource("id = \"r\"\nwhen_option = \"b\"\nwhen_value = \"true\"\nwhen = {b = \"false\"}\n")),
         "resource has conflicting conditions for b"},
        {"conditions that agree",
         manifest(10, base + resource("id = \"r\"\nwhen_option = \"b\"\nwhen_value = \"true\"\nwhen = {b = \"true\"}\n")), "",
         [](const ModPackage& p) { EXPECT_EQ(p.resources[0].when, (ModConditions{{"b", "true"}})); }},
        {"when_option alone", manifest(10, base + resource("id = \"r\"\nwhen_option = \"b\"\n")),
         "resource condition requires both when_option and when_value"},
        {"when_value empty", manifest(10, base + resource("id = \"r\"\nwhen_option = \"b\"\nwhen_value = \"\"\n")),
         "resource condition requires both when_option and when_value"},
        {"condition value not selectable", manifest(10, base + resource("id = \"r\"\nwhen = {b = \"yes\"}\n")),
         "resource condition has invalid option value"},
        {"when holding a number", manifest(10, base + resource("id = \"r\"\nwhen = {b = 1}\n")), kTomlError},
        {"conditions at 9", manifest(9, base + resource("id = \"r\"\nwhen = {b = \"true\"}\n")),
         "conditional resources require format_version 10"},
        {"resource of an unknown feature", manifest(5, kFeatureF + "[[resource]]\nfeature = \"h\"\nid = \"r\"\nlabel = \"R\"\n"),
         "resource references unknown feature"},
        {"resource id twice", manifest(5, kFeatureF + resource("id = \"r\"\n") + resource("id = \"r\"\n")),
         "invalid or duplicate resource id"},
        {"resource label empty", manifest(5, kFeatureF + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"\"\n"),
         "resource label is empty"},
        {"resource format zip", manifest(5, kFeatureF + resource("id = \"r\"\nformat = \"zip\"\n")),
         "unsupported resource format"},
        {"legacy resource", manifest(5, "[[resource]]\nid = \"r\"\nlabel = \"R\"\nformat = \"directory\"\n"), "",
         [](const ModPackage& p) { EXPECT_EQ(p.resources[0].feature, "legacy"); }},
    };
}

// Each table runs as one gtest case, so the row name is what tells its rows apart.
TEST(ManifestFeatures, FeatureRows) { run_rows(feature_rows()); }
TEST(ManifestFeatures, OptionRows) { run_rows(option_rows()); }
TEST(ManifestFeatures, ResourceRows) { run_rows(resource_rows()); }

// The options are built by hand rather than loaded, so the function is also tried on one the
// loader refuses: a choice without choices.
TEST(ManifestQueries, ValidOptionValue) {
    ModOption integer;
    integer.type = ModOptionType::integer;
    // With these bounds the valid values are -3, 0, 3, 6 and 9.
    integer.min = -3;
    integer.max = 9;
    integer.step = 3;
    // The type is left unset: the boolean rows below rely on a default-constructed ModOption being
    // boolean.
    ModOption boolean;
    ModOption choice;
    choice.type = ModOptionType::choice;
    choice.choices = {{"a", "A"}, {"b", "B"}};
    // With nothing declared, even the empty string must not count as a match.
    ModOption no_choices;
    no_choices.type = ModOptionType::choice;
    struct Row {
        // Points at the local options above, which outlive the table.
        const ModOption* option;
        std::string value;
        bool valid;
    };
    // 12 and -6 lie on the step grid but outside the bounds, while 1 is inside the bounds but 4
    // above min, which is no multiple of 3. The texts +3, 03, " 3", -0 and 3.0 would pass a
    // lenient number parser; they are refused because only the plain decimal spelling counts.
    // Boolean and choice values are compared with case.
    const Row rows[] = {
        {&integer, "-3", true},  {&integer, "0", true},   {&integer, "9", true},    {&integer, "1", false},
        {&integer, "12", false}, {&integer, "-6", false}, {&integer, "+3", false},  {&integer, "03", false},
        {&integer, " 3", false}, {&integer, "-0", false}, {&integer, "3.0", false}, {&integer, "", false},
        {&boolean, "true", true}, {&boolean, "false", true}, {&boolean, "True", false}, {&boolean, "1", false},
        {&choice, "a", true},    {&choice, "b", true},    {&choice, "A", false},    {&no_choices, "", false},
    };
    // The quotes in the failure message make leading spaces and the empty string visible.
    for (const Row& row : rows) EXPECT_EQ(valid_option_value(*row.option, row.value), row.valid) << '"' << row.value << '"';
}

// Built by hand because the loader refuses a repeated id within one feature, and only such a
// repeat can show which match wins.
TEST(ManifestQueries, LookupsTakeTheFirstExactMatch) {
    ModPackage p;
    p.options.resize(3);
    p.options[0].feature = "f", p.options[0].id = "a", p.options[0].label = "first";
    p.options[1].feature = "g", p.options[1].id = "a", p.options[1].label = "other feature";
    // Same feature and id as options[0], so only the label shows which entry was returned.
    p.options[2].feature = "f", p.options[2].id = "a", p.options[2].label = "second";
    p.resources.resize(2);
    p.resources[0].feature = "f", p.resources[0].id = "r", p.resources[0].label = "first";
    p.resources[1].feature = "f", p.resources[1].id = "r", p.resources[1].label = "second";
    // Fatal, because the next line dereferences the result.
    ASSERT_NE(find_option(p, "f", "a"), nullptr);
    EXPECT_EQ(find_option(p, "f", "a")->label, "first");
    // Finding this entry means the search passed options[0], which has the same id but another
    // feature, so both keys must match.
    EXPECT_EQ(find_option(p, "g", "a")->label, "other feature");
    EXPECT_EQ(find_option(p, "f", "A"), nullptr);
    // The trailing space counts: ids are compared as they are, without trimming.
    EXPECT_EQ(find_option(p, "f", "a "), nullptr);
    EXPECT_EQ(find_option(p, "h", "a"), nullptr);
    EXPECT_EQ(find_resource(p, "f", "r")->label, "first");
    // r exists, but only under f; the lookup doesn't fall back to another feature.
    EXPECT_EQ(find_resource(p, "g", "r"), nullptr);
}

} // namespace
