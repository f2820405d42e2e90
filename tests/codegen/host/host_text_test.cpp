// The generator's JSON progress fields, version ordering and the fixed-buffer path rules.
#include <gtest/gtest.h>

#include <string>

#include "codegen/host/build_tools.h"
#include "codegen/host/cli_runner.h"
#include "codegen/host/host_text.h"

namespace {

using namespace codegen_host;

// One call of json_get_string and its outcome. capacity is the size handed to the function, not
// that of the real buffer, and it includes the terminator: 4 leaves room for "abc". A row with
// present false still expects an empty string, so the output must be terminated even when nothing
// is found.
struct JsonCase {
    const char* line;
    const char* key;
    size_t capacity;
    bool present;
    const char* expected;
};

TEST(HostJson, StringValuesDecodeAsTheGeneratorWroteThem) {
    const JsonCase cases[] = {
        {R"({"event":"phase","message":"hello"})", "message", 64, true, "hello"},
        {R"({"event":"log"})", "event", 64, true, "log"},
        {R"({"message":"a\nb\tc\rd"})", "message", 64, true, "a b c d"},
        {R"({"message":"caf\u00e9"})", "message", 64, true, "caf\xC3\xA9"},
        {R"({"message":"\u20ac"})", "message", 64, true, "\xE2\x82\xAC"},
        {R"({"message":"\ud83d\ude00!"})", "message", 64, true, "\xF0\x9F\x98\x80!"},
        {R"({"message":"\ud83dx"})", "message", 64, true, "?x"},
        {R"({"message":"\ude00x"})", "message", 64, true, "?x"},
        {R"({"message":"\u12G4"})", "message", 64, true, "?G4"},
        {R"({"message":"\u0007bell"})", "message", 64, true, " bell"},
        {R"({"message":"say \"hi\" \/ \\ \q"})", "message", 64, true, "say \"hi\" / \\ q"},
        {"{\"message\":\"raw\ttab\"}", "message", 64, true, "raw tab"},
        {R"({"message":"unterminated)", "message", 64, true, "unterminated"},
        {R"({"message": "spaced"})", "message", 64, false, ""},
        {R"({"message":""})", "message", 64, false, ""},
        {R"({"other":"x"})", "message", 64, false, ""},
        {R"({"message":"abcdef"})", "message", 4, true, "abc"},
        // A character is stored whole or not at all.
        {R"({"message":"\u00e9!"})", "message", 3, true, "\xC3\xA9"},
        {R"({"message":"\u00e9"})", "message", 2, false, ""},
        {"{\"message\":\"a\xC3\xA9\"}", "message", 3, true, "a"},
        {R"({"message":"x\ud83d\ude00"})", "message", 5, true, "x"},
    };
    for (const JsonCase& c : cases) {
        char out[128];
        bool present = json_get_string(c.line, c.key, out, c.capacity);
        EXPECT_EQ(present, c.present) << c.line;
        EXPECT_EQ(std::string(out), c.expected) << c.line;
    }
}

// The colon may have spaces around it here, while json_get_string declines a space after it.
// Negative numbers come back as they stand, so a literal -1 in the line could not be told from a
// missing value. The nan row matters because strtod would accept that word as a number.
TEST(HostJson, PctIsTheNumberAfterTheKeyOrMinusOne) {
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"event":"phase","pct":0.5})"), 0.5);
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"pct" :  1})"), 1.0);
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"pct":-0.25,"x":2})"), -0.25);
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"event":"phase"})"), -1.0);
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"pct":"half"})"), -1.0);
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"pct":null})"), -1.0);
    EXPECT_DOUBLE_EQ(json_get_pct(R"({"pct":nan})"), -1.0);
}

// Components compare as numbers, so 1.0.9 is older than 1.0.10. An absent component ranks below a
// written zero: 1.0 fails against 1.0.0, yet 1.0.0 passes against 1.0. A leading v is skipped on
// either side, and a v without digits fails.
TEST(HostVersions, InstalledToolchainMustNotBeOlderThanTheMinimum) {
    struct Case {
        const char* installed;
        const char* minimum;
        bool passes;
    } cases[] = {
        {"1.0.13", "1.0.14", false}, {"1.0.14", "1.0.14", true},  {"1.1", "1.0.14", true},
        {"v1.0.20", "1.0.14", true}, {"V2", "1.0.14", true},      {"1.0", "1.0.0", false},
        {"1.0.0", "1.0", true},      {"0.9.99", "1.0.14", false}, {"1.0.14-rc1", "1.0.14", true},
        {"1.0.9", "1.0.10", false},  {"v", "1.0.14", false},      {"1.0.14", "v1.0.15", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolchain_version_at_least(c.installed, c.minimum), c.passes) << c.installed << " vs " << c.minimum;
}

TEST(HostText, PathsJoinOnceAndDeclineWhenTooLong) {
    char out[16];
    EXPECT_TRUE(join_path(out, "a", "b"));
    EXPECT_STREQ(out, "a/b");
    EXPECT_TRUE(join_path(out, "a/", "b"));
    EXPECT_STREQ(out, "a/b");
    // A backslash belongs to the file name on this host.
    EXPECT_TRUE(join_path(out, "a\\", "b"));
    EXPECT_STREQ(out, "a\\/b");
    EXPECT_TRUE(join_path(out, "", "b"));
    EXPECT_STREQ(out, "b");
    // 10 + 1 + 5 characters fill all 16 bytes and leave none for the terminator, so the join is
    // declined and the output emptied rather than cut. One character less, as in the next join,
    // fits exactly.
    EXPECT_FALSE(join_path(out, "0123456789", "abcde"));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(join_path(out, "0123456789", "abcd"));

    char dir[32];
    const std::pair<const char*, const char*> dirs[] = {
        {"a/b/c", "a/b"}, {"a/b//", "a"},          {"a//b", "a"}, {"name", "."},
        {"/exe", "/"},    {"/a\\b/c\\d", "/a\\b"}, {"x\\y", "."},
    };
    for (const auto& [path, expected] : dirs) {
        ASSERT_TRUE(dir_of(dir, sizeof dir, path)) << path;
        EXPECT_STREQ(dir, expected) << path;
    }
}

TEST(HostText, CutUtf8SequencesAreDroppedFromTheEnd) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "abc"},
        {"ab\xC3\xA9", "ab\xC3\xA9"},
        {"ab\xC3", "ab"},
        {"ab\xE2\x82", "ab"},
        {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},
        {"ab\xF0\x9F\x98", "ab"},
        {"", ""},
    };
    for (const auto& [in, expected] : cases) {
        std::string s = in;
        trim_partial_utf8(s.data());
        EXPECT_STREQ(s.c_str(), expected);
    }
}

} // namespace
