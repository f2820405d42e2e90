// The readers every debug command shares, against hand-worked values.
#include <gtest/gtest.h>

#include <string>

#include "debug/commands/command_args.h"

namespace {

using psx::debug::json_get_addr;
using psx::debug::json_get_int;

struct AddrCase {
    const char* line;
    uint32_t want;
};

TEST(DebugReaders, AddressesAreDecimalOnlyWhenBareDigits) {
    const AddrCase cases[] = {
        {R"({"addr":80010000})", 0x04C4DB10u},   // decimal 80,010,000
        {R"({"addr":"80010000"})", 0x80010000u}, // quoted: hexadecimal
        {R"({"addr":0x80010000})", 0x80010000u},
        {R"({"addr": "0X1f"})", 0x1Fu},
    };
    for (const AddrCase& c : cases) {
        uint32_t v = 0;
        ASSERT_TRUE(json_get_addr(c.line, "addr", &v)) << c.line;
        EXPECT_EQ(v, c.want) << c.line;
    }
    uint32_t v = 7;
    EXPECT_FALSE(json_get_addr(R"({"other":1})", "addr", &v));
}

struct IntCase {
    const char* line;
    long long want;
};

TEST(DebugReaders, IntegersReadBaseZeroWithOrWithoutQuotes) {
    const IntCase cases[] = {
        {R"({"count":010})", 8},
        {R"({"count":0x10})", 16},
        {R"({"count":"0x10"})", 16},
        {R"({"count":-5})", -5},
        {R"({"count":"x"})", 99},
        {R"({"id":3})", 99},
        {R"({"msg":"count","count":9})", 99}, // the first quoted occurrence wins, even as a value
    };
    for (const IntCase& c : cases) EXPECT_EQ(json_get_int(c.line, "count", 99), c.want) << c.line;
}

TEST(DebugReaders, StringsAreCutAndBareDigitsBecomeHex) {
    char buf[8];
    EXPECT_STREQ(json_get_str(R"({"cmd":"frame_range","id":1})", "cmd", buf, sizeof buf), "frame_r");
    EXPECT_STREQ(json_get_str(R"({"n":255,"m":1})", "n", buf, sizeof buf), "0xFF");
    EXPECT_STREQ(json_get_str(R"({"p":a\b})", "p", buf, sizeof buf), "a\\b");
    EXPECT_EQ(json_get_str(R"({"p":1})", "q", buf, sizeof buf), nullptr);
}

struct RangeCase {
    const char* text;
    int capacity;
    int want;
};

TEST(DebugReaders, TraceRanges) {
    const RangeCase cases[] = {
        {"0x100,0x200; 0x300,0x400", 4, 2},
        {"0x200,0x100", 4, -1},
        {"0x100,0x200;", 4, -1},
        {"1,2;3,4;5,6", 2, -2},
        {"   ", 4, 0},
        {"-1,4", 4, -1},
        {"0x80000100,0x00000200", 4, 1}, // both reduced to physical: 0x100 < 0x200
    };
    for (const RangeCase& c : cases) {
        PsxTraceRange r[4];
        EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, r, c.capacity), c.want) << c.text;
    }
    EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, nullptr, 1), -1);
}

TEST(DebugReaders, ParseU32RefusesSignsAndOverflow) {
    const char* text = " 0x20 rest";
    uint32_t v = 0;
    ASSERT_EQ(parse_u32(&text, &v), 1);
    EXPECT_EQ(v, 0x20u);
    EXPECT_STREQ(text, " rest");
    for (const char* bad : {"-1", "", "0x100000000", "zz"}) {
        const char* p = bad;
        EXPECT_EQ(parse_u32(&p, &v), 0) << bad;
        EXPECT_EQ(p, bad);
    }
}

TEST(DebugReaders, FunctionDumpFilterClampsTheCount) {
    struct {
        const char* line;
        int want;
    } cases[] = {{R"({"count":0})", 1}, {R"({"count":5000})", 2048}, {"{}", 256}};
    for (const auto& c : cases) {
        uint64_t lo = 1, hi = 1;
        uint32_t alo = 1, ahi = 1;
        int count = 0;
        fn_dump_parse(c.line, &lo, &hi, &alo, &ahi, &count);
        EXPECT_EQ(count, c.want) << c.line;
        EXPECT_EQ(lo, 0u);
        EXPECT_EQ(alo, 0u);
        EXPECT_EQ(ahi, 0xFFFFFFFFu);
    }
}

TEST(DebugReaders, WordArraysAreCutWithTheirBracket) {
    const uint32_t words[] = {1, 0xDEADBEEF, 3};
    char buf[64];
    size_t pos = 0;
    append_word_array(buf, sizeof buf, &pos, words, 3);
    EXPECT_STREQ(buf, R"(["0x00000001","0xDEADBEEF","0x00000003"])");
    char small[28];
    pos = 0;
    append_word_array(small, sizeof small, &pos, words, 3);
    EXPECT_STREQ(small, R"(["0x00000001"])");
}

TEST(DebugReaders, TextsFromClientsAreEscaped) {
    EXPECT_EQ(psx::debug::json_quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
    EXPECT_EQ(psx::debug::json_quote(nullptr), "\"\"");
}

} // namespace
