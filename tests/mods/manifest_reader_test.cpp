// The manifest's package table: every row is a manifest written to its own file and read
// back; a refused one must report exactly "<path as passed>: <message>" on one line.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <toml.hpp>

#include "mods/internal/manifest_reading.h"
#include "mods/manifest_rules.h"
#include "mods/mod_package_manager.h"
#include "manifest_rows.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace VAVAdadizV4;

// Root keys of a minimal accepted manifest; rows override them (an empty value removes
// the key) and add their own.
const std::vector<std::pair<std::string, std::string>> kBaseKeys = {
    {"format_version", "1"}, {"id", "\"pkg\""}, {"version", "\"1.0.0\""}, {"name", "\"Package\""}};
// Kept apart from the root keys because it opens a table: in TOML every key after the header
// belongs to that table. It is the default tail of manifest(), and rows that need more tables put
// it before or after their own text.
const std::string kTarget = "[[target]]\ngame_id = \"SLUS-00001\"\n";

// Values are raw TOML text, so a string brings its own quotes: {"id", "\"x\""} gives the line id =
// "x", while {"id", ""} leaves the id line out. Rows that set target as a root key pass an empty
// tables argument, since the default [[target]] would define the same key a second time.
std::string manifest(const std::map<std::string, std::string>& keys, const std::string& tables = kTarget) {
    std::string text;
    // A working copy: overrides are taken out as they are used, so what remains after the loop is
    // just the keys the base set does not have.
    std::map<std::string, std::string> rest = keys;
    for (const auto& [key, value] : kBaseKeys) {
        const auto it = rest.find(key);
        const std::string v = it == rest.end() ? value : it->second;
        // Without the erase an overridden key would be written again by the second loop, and TOML
        // refuses a key defined twice. The value was copied into v first, so dropping the entry is
        // harmless here.
        if (it != rest.end()) rest.erase(it);
        if (!v.empty()) text += key + " = " + v + "\n";
    }
    // Added keys come out in the map's alphabetical order. There is no test for an empty value
    // here, so removal works for base keys only; an added key with an empty value would give
    // broken TOML.
    for (const auto& [key, value] : rest) text += key + " = " + value + "\n";
    // The tables must come last, otherwise root keys written after [[target]] would be read as
    // members of that target.
    return text + tables;
}

using mods_test::kTomlError;
using mods_test::ManifestRow;

// A row holds a title, the manifest text, the expected message and, for some, a check on the
// record that was read. An empty message means the manifest is accepted. Rows with kTomlError
// cover a required key that is absent or a value of the wrong type, where the refusal has no fixed
// wording from the manifest rules.
std::vector<ManifestRow> rows() {
    // The longest id that is accepted; the next row adds one byte and is refused. The check
    // captures it by value because the returned rows outlive this local.
    const std::string id96(96, 'a');
    return {
        {"minimal", manifest({}), "",
         [](const ModPackage& p) {
             // The accepted versions run from 1 to 11. The row with 4294967297 guards the range
             // test against narrowing: cut to 32 bits that number becomes 1 and would pass, so the
             // check has to see the full value.
             EXPECT_EQ(p.format_version, 1u);
             EXPECT_EQ(p.id, "pkg");
             // Kept as the text that was written. The rows further down show that the text must
             // still parse: "1.2" lacks a part, and 9223372036854775808 is one more than a signed
             // 64-bit integer can hold.
             EXPECT_EQ(p.version, "1.0.0");
             EXPECT_EQ(p.name, "Package");
             // From here to the channel the values are defaults, since the minimal manifest names
             // none of these keys. Changing a default changes what existing manifests mean.
             EXPECT_EQ(p.resolver, "declarative");
             EXPECT_EQ(p.save_compatibility, "shared");
             EXPECT_EQ(p.channel, ModChannel::stable);
             EXPECT_EQ(p.origin, ModPackageOrigin::installed);
             EXPECT_TRUE(p.source_name.empty());
             EXPECT_TRUE(p.prepare.empty());
             // ASSERT rather than EXPECT, because the next line indexes the vector and must not
             // run when it is empty.
             ASSERT_EQ(p.targets.size(), 1u);
             // The two digests are optional and read as empty strings when absent.
             EXPECT_EQ(p.targets[0], (ModTarget{"SLUS-00001", "", ""}));
         }},
        // format_version
        {"format 0", manifest({{"format_version", "0"}}), "unsupported format_version"},
        {"format 12", manifest({{"format_version", "12"}}), "unsupported format_version"},
        {"format 2^32+1 is not 1", manifest({{"format_version", "4294967297"}}), "unsupported format_version"},
        {"format -1", manifest({{"format_version", "-1"}}), "unsupported format_version"},
        {"format 11", manifest({{"format_version", "11"}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.format_version, 11u); }},
        {"format as text", manifest({{"format_version", "\"1\""}}), kTomlError},
        {"format as float", manifest({{"format_version", "1.0"}}), kTomlError},
        {"format missing", manifest({{"format_version", ""}}), kTomlError},
        // The package table is checked as it is read: the link fails before the version.
        {"format 99 with an ftp author link",
         manifest({{"format_version", "99"}, {"author_link", "[{ name = \"Site\", url = \"ftp://example.org\" }]"}}),
         "author link URL must use http or https"},
        {"format 99 with a bad channel", manifest({{"format_version", "99"}, {"channel", "\"beta\""}}),
         "channel must be stable, experimental or developer"},
        // ids
        {"id of 96 bytes", manifest({{"id", "\"" + id96 + "\""}}), "", [id96](const ModPackage& p) { EXPECT_EQ(p.id, id96); }},
        {"id of 97 bytes", manifest({{"id", "\"" + id96 + "a\""}}), "invalid package id"},
        {"id mixed", manifest({{"id", "\"a-1.b_2\""}}), ""},
        {"id upper case", manifest({{"id", "\"Pkg\""}}), "invalid package id"},
        {"id empty", manifest({{"id", "\"\""}}), "invalid package id"},
        {"id starts with a dot", manifest({{"id", "\".pkg\""}}), "invalid package id"},
        {"id ends with a dot", manifest({{"id", "\"pkg.\""}}), "invalid package id"},
        {"id missing", manifest({{"id", ""}}), kTomlError},
        // version and name
        {"version 1.2", manifest({{"version", "\"1.2\""}}), "invalid semantic version"},
        {"version too large", manifest({{"version", "\"9223372036854775808.0.0\""}}), "invalid semantic version"},
        {"version pre-release", manifest({{"version", "\"2.0.0-rc.1\""}}), ""},
        {"name empty", manifest({{"name", "\"\""}}), "package name is empty"},
        {"name not text", manifest({{"name", "3"}}), kTomlError},
        // optional strict keys
        {"author of another type", manifest({{"author", "5"}}), kTomlError},
        {"description and license", manifest({{"description", "\"d\""}, {"license", "\"MIT\""}, {"author", "\"me\""}}),
         "",
         [](const ModPackage& p) {
             EXPECT_EQ(p.description, "d");
             EXPECT_EQ(p.license, "MIT");
             EXPECT_EQ(p.author, "me");
         }},
        // resolver and save scope
        {"resolver builtin: alone", manifest({{"resolver", "\"builtin:\""}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.resolver, "builtin:"); }},
        {"resolver builtin:x", manifest({{"resolver", "\"builtin:x\""}}), ""},
        {"resolver Declarative", manifest({{"resolver", "\"Declarative\""}}),
         "resolver must be declarative or builtin:<id>"},
        {"save isolated", manifest({{"save_compatibility", "\"isolated\""}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.save_compatibility, "isolated"); }},
        {"save Isolated", manifest({{"save_compatibility", "\"Isolated\""}}),
         "save_compatibility must be shared or isolated"},
        {"channel developer", manifest({{"channel", "\"developer\""}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.channel, ModChannel::developer); }},
        {"channel Stable", manifest({{"channel", "\"Stable\""}}), "channel must be stable, experimental or developer"},
        // prepare: lenient
        {"prepare at version 8", manifest({{"format_version", "8"}, {"prepare", "\"ripper\""}}),
         "media preparation requires format_version 9 and a valid provider id"},
        {"prepare at version 9", manifest({{"format_version", "9"}, {"prepare", "\"ripper\""}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.prepare, "ripper"); }},
        {"prepare with a bad id", manifest({{"format_version", "9"}, {"prepare", "\"Ripper\""}}),
         "media preparation requires format_version 9 and a valid provider id"},
        {"prepare as a number reads empty", manifest({{"prepare", "5"}}), "",
         [](const ModPackage& p) { EXPECT_TRUE(p.prepare.empty()); }},
        // source link
        {"source url without a name", manifest({{"source_url", "\"https://x\""}}), "",
         [](const ModPackage& p) {
             EXPECT_EQ(p.source_url, "https://x");
             // The fallback name is filled in because a URL is present. A manifest with neither
             // key keeps source_name empty, and a source_name without a URL is kept as it is.
             EXPECT_EQ(p.source_name, "Project page");
         }},
        {"source url with a name", manifest({{"source_url", "\"http://x\""}, {"source_name", "\"Repo\""}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Repo"); }},
        {"source name alone", manifest({{"source_name", "\"Repo\""}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Repo"); }},
        {"source url ftp", manifest({{"source_url", "\"ftp://x\""}}), "source URL must use http or https"},
        {"source url upper-case scheme", manifest({{"source_url", "\"HTTPS://x\""}}), "source URL must use http or https"},
        // author links
        {"author links in file order, one url twice",
         manifest({}, "[[author_link]]\nname = \"b\"\nurl = \"https://x\"\n[[author_link]]\nname = \"a\"\nurl = "
                      "\"https://x\"\n" + kTarget),
         "",
         [](const ModPackage& p) {
             // Two links may share a URL; it is the name that must be unique, as the next row
             // shows. The names are "b" then "a", so a reader that sorted them would fail here.
             ASSERT_EQ(p.author_links.size(), 2u);
             EXPECT_EQ(p.author_links[0], (ModAuthorLink{"b", "https://x"}));
             EXPECT_EQ(p.author_links[1], (ModAuthorLink{"a", "https://x"}));
         }},
        {"author links with one name twice",
         manifest({{"author_link", "[{name = \"a\", url = \"https://x\"}, {name = \"a\", url = \"https://y\"}]"}}),
         "empty or duplicate author link name"},
        {"author link with an empty name", manifest({{"author_link", "[{name = \"\", url = \"https://x\"}]"}}),
         "empty or duplicate author link name"},
        {"author link without url", manifest({{"author_link", "[{name = \"a\"}]"}}), kTomlError},
        {"author link not a table", manifest({{"author_link", "[\"a\"]"}}), kTomlError},
        {"author_link not an array", manifest({{"author_link", "\"a\""}}), kTomlError},
        // targets
        {"target = []", manifest({{"target", "[]"}}, ""), "package has no [[target]] entries"},
        {"no target", manifest({}, ""), "package has no [[target]] entries"},
        {"target game_id empty", manifest({}, "[[target]]\ngame_id = \"\"\n"), "target game_id is empty"},
        {"target without game_id", manifest({}, "[[target]]\nexe_sha256 = \"\"\n"), kTomlError},
        {"target not a table", manifest({{"target", "[1]"}}, ""), kTomlError},
        {"targets kept as written",
         manifest({}, kTarget + "[[target]]\ngame_id = \"*\"\nexe_sha256 = \"E\"\ndisc_sha256 = \"d\"\n"), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.targets.size(), 2u);
             // The upper-case "E" and the one-letter "d" come through unchanged: reading a target
             // neither folds the case of a digest nor checks its length.
             EXPECT_EQ(p.targets[1], (ModTarget{"*", "E", "d"}));
         }},
        {"target digest of another type", manifest({}, "[[target]]\ngame_id = \"g\"\nexe_sha256 = 1\n"), kTomlError},
        // dependencies
        {"dependency without version gets *",
         manifest({}, kTarget + "[[dependency]]\nid = \"base\"\n[[dependency]]\nid = \"core\"\nversion = \">=1.0\"\n"), "",
         [](const ModPackage& p) {
             ASSERT_EQ(p.dependencies.size(), 2u);
             // An absent version turns into "*", while a written one such as ">=1.0" is kept as
             // text.
             EXPECT_EQ(p.dependencies[0], (ModRequirement{"base", "*"}));
             EXPECT_EQ(p.dependencies[1], (ModRequirement{"core", ">=1.0"}));
         }},
        {"dependency with a bad id", manifest({}, kTarget + "[[dependency]]\nid = \"Base\"\n"), "invalid dependency id"},
        // conflicts
        {"conflicts kept in order", manifest({{"conflicts", "[\"b\", \"a\"]"}}), "",
         [](const ModPackage& p) { EXPECT_EQ(p.conflicts, (std::vector<std::string>{"b", "a"})); }},
        {"conflicts Abc", manifest({{"conflicts", "[\"Abc\"]"}}), "invalid conflict id"},
        {"conflicts holding a number", manifest({{"conflicts", "[1]"}}), kTomlError},
        // unknown keys are not looked at
        {"unknown keys", manifest({{"colour", "\"red\""}}), ""},
    };
}

TEST(ManifestReader, PackageTableRows) { mods_test::run_rows(rows()); }

// A record with something in scalar, list and nested fields, all different from what manifest({})
// yields (id "before" against "pkg", version 3 against 1). Tests compare it before and after a
// read, so a reader that clears or fills even one of these fields too early is caught.
ModPackage filled_package() {
    ModPackage p;
    p.id = "before";
    p.format_version = 3;
    p.targets.push_back({"g", "e", "d"});
    p.features.push_back(ModFeature{});
    p.features[0].id = "f";
    ModPatch patch;
    patch.expected = {1, 2};
    patch.when["o"] = "1";
    p.patches.push_back(patch);
    p.directory = "/somewhere";
    return p;
}

// The file has to parse completely before the record is touched. Two of the texts start with a
// whole valid manifest, so a reader that filled fields as it went along would leave "pkg" behind.
// The four cases are a doubled equals sign, an unclosed string, an unbalanced header and bytes
// that are not UTF-8.
TEST(ManifestReader, ASyntaxErrorLeavesTheRecordAsItWas) {
    vdz_test::TempDir dir;
    const std::string broken[] = {
        manifest({}) + "name = = \"x\"\n",
        "format_version = 1\nid = \"pkg\n",
        manifest({}) + "[[target]\n",
        "\xFF\xFE = 1\n",
    };
    int n = 0;
    for (const std::string& text : broken) {
        // The counter gives each text its own file, broken0.toml to broken3.toml, so the path in
        // the message also differs from case to case.
        const fs::path path = dir / ("broken" + std::to_string(n++) + ".toml");
        vdz_test::write_file(path, text);
        ModPackage package = filled_package();
        const ModPackage before = package;
        std::string error;
        EXPECT_FALSE(ModPackageManager::read_manifest(path, package, &error));
        EXPECT_EQ(package, before);
        // The 2 is the length of ": ", so this compares exactly the path and its separator.
        EXPECT_EQ(error.substr(0, path.string().size() + 2), path.string() + ": ") << error;
        // toml11 describes a syntax error over several lines, so its text has to be folded before
        // it is reported.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // Something must follow the prefix; a bare "<path>: " would satisfy the two checks above.
        EXPECT_GT(error.size(), path.string().size() + 2);
    }
}

TEST(ManifestReader, AFileThatCannotBeReadLeavesTheRecordAsItWas) {
    vdz_test::TempDir dir;
    // The second path exists but is a directory, so testing for existence alone is not enough to
    // report a failure.
    for (const fs::path& path : {dir / "absent.toml", dir.path()}) {
        ModPackage package = filled_package();
        const ModPackage before = package;
        std::string error;
        EXPECT_FALSE(ModPackageManager::read_manifest(path, package, &error));
        EXPECT_EQ(package, before);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // The error argument may be left out, so the failure path must cope with having nowhere to put
    // its text.
    ModPackage package;
    EXPECT_FALSE(ModPackageManager::read_manifest(dir / "absent.toml", package)); // no error text wanted
}

TEST(ManifestReader, TheErrorNamesThePathAsPassed) {
    vdz_test::TempDir dir;
    fs::create_directories(dir / "sub");
    vdz_test::write_file(dir / "sub" / "manifest.toml", manifest({{"id", "\"Bad\""}}));
    // The relative path below resolves against this directory. Being declared after dir, it is
    // destroyed first.
    vdz_test::ScopedCwd cwd(dir.path());
    ModPackage package;
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest("sub/./manifest.toml", package, &error));
    // The "./" stays in the message: the path is neither normalised nor made absolute.
    EXPECT_EQ(error, "sub/./manifest.toml: invalid package id");
    // The directory is the parent of the path as passed, again not normalised; fs::path("sub")
    // would not compare equal. It is set although the manifest was refused: once the text has
    // parsed the record is overwritten, so callers can rely on the old contents only after a read
    // or syntax failure.
    EXPECT_EQ(package.directory, fs::path("sub/."));
}

// Keys the manifest leaves out must end up at their defaults, not at what an earlier read put in
// the same record.
TEST(ManifestReader, AReadingResetsTheRecordFirst) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "manifest.toml", manifest({}));
    ModPackage package = filled_package();
    package.conflicts = {"old"};
    package.origin = ModPackageOrigin::bundled;
    ASSERT_TRUE(ModPackageManager::read_manifest(dir / "manifest.toml", package));
    EXPECT_EQ(package.id, "pkg");
    EXPECT_TRUE(package.conflicts.empty());
    EXPECT_TRUE(package.patches.empty());
    // The origin is reset like the rest, so a caller that wants another value has to set it after
    // reading, not before.
    EXPECT_EQ(package.origin, ModPackageOrigin::installed);
    // One target, not two: the list is replaced and not appended to.
    EXPECT_EQ(package.targets.size(), 1u);
}

// Parses from memory. "keys.toml" is just the name toml11 shows in its messages; no such file is
// opened.
toml::value parse(const std::string& text) {
    std::istringstream in(text);
    return toml::parse(in, "keys.toml");
}

// The lenient mode leans on toml11 3.7's find_or returning the fallback for a value of
// another type, not throwing; a toml11 that changes that must fail here.
TEST(ManifestKeys, LenientFallsBackOnAbsenceAndOnAnotherType) {
    const toml::value t = parse("text = \"t\"\nnumber = 5\nflag = true\nlist = [1]\n");
    EXPECT_EQ(lenient_key<std::string>(t, "text", "fb"), "t");
    EXPECT_EQ(lenient_key<std::string>(t, "number", "fb"), "fb");
    EXPECT_EQ(lenient_key<std::string>(t, "list", "fb"), "fb");
    EXPECT_EQ(lenient_key<std::string>(t, "absent", "fb"), "fb");
    EXPECT_EQ(lenient_key<std::int64_t>(t, "number", -1), 5);
    EXPECT_EQ(lenient_key<std::int64_t>(t, "text", -1), -1);
    // TOML types are not converted into each other: true does not become 1 here, and two lines
    // down the number 5 does not become true.
    EXPECT_EQ(lenient_key<std::int64_t>(t, "flag", -1), -1);
    EXPECT_EQ(lenient_key<bool>(t, "flag", false), true);
    EXPECT_EQ(lenient_key<bool>(t, "number", false), false);
    // The fallback is true, so this result cannot come from a default-constructed bool.
    EXPECT_EQ(lenient_key<bool>(t, "absent", true), true);
}

// The two modes differ on an absent key: strict_key returns the fallback, required_key throws.
// Both refuse a value of another type.
TEST(ManifestKeys, StrictAndRequiredRefuseAnotherType) {
    const toml::value t = parse("text = \"t\"\nnumber = 5\n");
    EXPECT_EQ(strict_key<std::string>(t, "absent", "fb"), "fb");
    EXPECT_EQ(strict_key<std::string>(t, "text", "fb"), "t");
    EXPECT_THROW(strict_key<std::string>(t, "number", "fb"), toml::type_error);
    EXPECT_EQ(required_key<std::int64_t>(t, "number"), 5);
    EXPECT_THROW(required_key<std::int64_t>(t, "text"), toml::type_error);
    // Absence and a wrong type raise different exceptions, toml::type_error and std::out_of_range,
    // whose common base is std::exception. Code that turns either into an error message must catch
    // both.
    EXPECT_THROW(required_key<std::int64_t>(t, "absent"), std::out_of_range);
}

// A run of whitespace and control characters becomes one space, and none is left at the end. A
// line holding nothing but "|" is dropped: the bar under f.toml is gone from the result, while
// those beside "1" and before "^--" stay because their lines hold more.
TEST(ManifestKeys, MessagesFoldToOneLine) {
    EXPECT_EQ(fold_to_one_line("[error] bad\n --> f.toml\n   |\n 1 | x = \n   |     ^-- here\n"),
              "[error] bad --> f.toml 1 | x = | ^-- here");
    EXPECT_EQ(fold_to_one_line("one line"), "one line");
    // CR, LF and tab together give one space. The escape byte counts as a separator too, so the
    // printable rest of the colour code, "[31m", remains as text.
    EXPECT_EQ(fold_to_one_line("a\r\n\tb\x1b[31m  c\td"), "a b [31m c d");
    EXPECT_EQ(fold_to_one_line(""), "");
}

// Shared by the three tests below, so id also holds web addresses and digests.
struct IdRow {
    std::string id;
    bool valid;
};

// Lower-case ASCII letters, digits, "-", "_" and "." are allowed, 1 to 96 bytes long. Only the dot
// is barred from the first and last place: "-" and "_a_" pass, ".a" and "a." do not, and "a..b"
// passes because doubled dots inside are not looked at.
TEST(ManifestRules, IdRule) {
    const IdRow rows[] = {
        {"a", true},        {"a-1.b_2", true},        {std::string(96, 'z'), true}, {std::string(97, 'z'), false},
        {"", false},        {"A", false},             {".a", false},                {"a.", false},
        {"a b", false},     {"a/b", false},           {"\xC3\xA9", false},          {"0", true},
        {"-", true},        {"_a_", true},            {"a..b", true},               {".", false},
    };
    for (const IdRow& row : rows) EXPECT_EQ(valid_mod_id(row.id), row.valid) << '"' << row.id << '"';
}

TEST(ManifestRules, WebAddressRule) {
    const IdRow rows[] = {
        {"https://", true}, {"http://x", true},     {"https://example.org/a b", true}, {"HTTPS://x", false},
        {"ftp://x", false}, {"https:/x", false},    {" https://x", false},             {"", false},
        {"httpx://", false}, {"file:///x", false},
    };
    for (const IdRow& row : rows) EXPECT_EQ(valid_web_url(row.id), row.valid) << '"' << row.id << '"';
}

TEST(ManifestRules, LowercaseSha256Text) {
    // Exactly 64 characters. Below, substr(1) gives 63 and the added "a" gives 65, while the row
    // ending in "g" has the right length and fails on the character alone.
    const std::string good(64, 'a');
    const IdRow rows[] = {
        {good, true},
        {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", true},
        {"E3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", false},
        {good.substr(1), false},
        {good + "a", false},
        {std::string(63, 'a') + "g", false},
        {"", false},
    };
    for (const IdRow& row : rows) EXPECT_EQ(is_lowercase_sha256(row.id), row.valid) << '"' << row.id << '"';
}

TEST(ManifestRules, VersionGates) {
    struct Gate {
        ManifestConstruct construct;
        std::uint32_t min;
        const char* message;
    };
    // Written out in full instead of being taken from the gates under test, so a changed number or
    // wording shows up. The media_preparation text serves two refusals: the package rows meet it
    // for prepare at version 8 and also for a bad provider id at version 9.
    const Gate want[] = {
        {ManifestConstruct::replace_from, 2, "replace_from requires format_version 2"},
        {ManifestConstruct::constraints, 3, "constraints require format_version 3"},
        {ManifestConstruct::typed_encodings, 3, "typed MIPS encodings and omit_when_default require format_version 3"},
        {ManifestConstruct::requires_feature_constraint, 4, "requires_feature constraints require format_version 4"},
        {ManifestConstruct::sparse_fields, 4, "sparse patch fields require format_version 4"},
        {ManifestConstruct::when_integer, 4, "when_integer requires format_version 4"},
        {ManifestConstruct::overlay_when_feature, 4, "overlay when_feature requires format_version 4"},
        {ManifestConstruct::resources, 5, "resources require format_version 5"},
        {ManifestConstruct::plugins, 5, "plugins require format_version 5"},
        {ManifestConstruct::feature_channel, 6, "per-feature channel requires format_version 6"},
        {ManifestConstruct::requirements, 7, "requirements require format_version 7"},
        {ManifestConstruct::verified_media, 8, "verified media requires format_version 8"},
        {ManifestConstruct::media_preparation, 9, "media preparation requires format_version 9 and a valid provider id"},
        {ManifestConstruct::source_bindings, 9, "source bindings require format_version 9"},
        {ManifestConstruct::conditional_resources, 10, "conditional resources require format_version 10"},
        {ManifestConstruct::resource_overlays, 10, "resource overlays require format_version 10"},
        {ManifestConstruct::feature_vsync, 11, "feature vsync requires format_version 11"},
        {ManifestConstruct::host_only_plugins, 11, "plugin netplay = \"host_only\" requires format_version 11"},
    };
    // A gate added without a row here fails on the count, which keeps this list complete.
    ASSERT_EQ(manifest_version_gates().size(), std::size(want));
    for (const Gate& g : want) {
        const ManifestVersionGate& have = manifest_version_gate(g.construct);
        EXPECT_EQ(have.min_version, g.min) << g.message;
        EXPECT_STREQ(have.message, g.message);
        ModPackage p;
        // The highest version that must be refused. The smallest min is 2, so the unsigned
        // subtraction gives at least 1 and cannot wrap.
        p.format_version = g.min - 1;
        try {
            require_format_version(p, g.construct);
            // Reached only when nothing was thrown. The try block is used in place of EXPECT_THROW
            // so that the message can be compared as well.
            ADD_FAILURE() << "version " << p.format_version << " passed: " << g.message;
        } catch (const ManifestError& e) {
            EXPECT_STREQ(e.what(), g.message);
        }
        // The bound is inclusive: for replace_from, version 1 throws and version 2 passes.
        p.format_version = g.min;
        EXPECT_NO_THROW(require_format_version(p, g.construct));
    }
}

} // namespace
