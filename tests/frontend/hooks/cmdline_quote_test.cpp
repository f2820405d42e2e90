// Windows-style quoting, checked against hand-written expectations and against the
// splitting rules that the Microsoft C runtime documents for its arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/session/cmdline_quote.h"

namespace {

std::string quoted(const char* arg) {
    const size_t length = psx_win_cmdline_quote(arg, nullptr, 0);
    std::string out(length + 1, '\x7f');
    EXPECT_EQ(psx_win_cmdline_quote(arg, out.data(), out.size()), length);
    EXPECT_EQ(out[length], '\0');
    out.resize(length);
    return out;
}

std::string joined(int argc, const char* const* argv) {
    char* line = psx_win_cmdline_join(argc, argv);
    EXPECT_NE(line, nullptr);
    std::string out = line ? line : "";
    std::free(line);
    return out;
}

// The documented rules for the arguments after the program name: space and tab separate
// outside quotes; 2n backslashes before a quote give n and the quote toggles quoting;
// 2n+1 give n and a literal quote; other backslashes are literal; "" inside quotes is a
// literal quote.
std::vector<std::string> crt_split(const std::string& s) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = s.size();
    for (;;) {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool in_quotes = false;
        while (i < n) {
            const char c = s[i];
            if (!in_quotes && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t run = 0;
                while (i < n && s[i] == '\\') ++run, ++i;
                if (i < n && s[i] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(run, '\\');
                }
            } else if (c == '"') {
                if (in_quotes && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    in_quotes = !in_quotes;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(arg);
    }
    return args;
}

TEST(WinCmdlineQuote, EachArgumentTakesItsDocumentedForm) {
    const struct {
        const char* arg;
        const char* expected;
    } cases[] = {
        {"abc", "abc"},
        {"a b", "\"a b\""},
        {"", "\"\""},
        {nullptr, "\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},           // a \ " b  ->  "a \\\ " b"
        {"c:\\my dir\\", "\"c:\\my dir\\\\\""}, // trailing backslash doubled, inner one kept
        {"c:\\dir\\file", "c:\\dir\\file"},     // no blank or quote: untouched
        {"tab\there", "\"tab\there\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"x\\\\\"", "\"x\\\\\\\\\\\"\""}, // two backslashes then a quote: five and the quote
        {"\\\\", "\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.arg), c.expected) << (c.arg ? c.arg : "(null)");
}

TEST(WinCmdlineQuote, ShortBuffersKeepWhatFitsAndStillMeasureTheWhole) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(psx_win_cmdline_quote("hello world", out, 4), 13u);
    EXPECT_STREQ(out, "\"he");
    EXPECT_EQ(out[4], 'x');

    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(psx_win_cmdline_quote("hello world", out, 0), 13u);
    EXPECT_EQ(out[0], 'x');

    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(psx_win_cmdline_quote("abc", out, 1), 3u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'x');

    EXPECT_EQ(psx_win_cmdline_quote("a b", nullptr, 100), 5u);
}

TEST(WinCmdlineJoin, ArgumentsJoinWithSingleSpaces) {
    char* empty = psx_win_cmdline_join(0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
    EXPECT_EQ(joined(-3, nullptr), "");

    const char* const argv[] = {"prog", "a b", "", nullptr, "c:\\my dir\\"};
    EXPECT_EQ(joined(5, argv), "prog \"a b\" \"\" \"\" \"c:\\my dir\\\\\"");
    EXPECT_EQ(joined(1, argv), "prog");
}

TEST(WinCmdlineJoin, TheRuntimeSplitsTheLineBackIntoTheSameArguments) {
    const std::vector<std::vector<std::string>> vectors = {
        {"plain", "two words", ""},
        {"c:\\my dir\\", "\\\\server\\share\\", "ends with \\\\"},
        {"\"", "\\\"", "\\\\\"", "a\\\"b", "\"quoted\""},
        {"tab\tinside", "mixed \\\" and \\\\ \"", "\\"},
        {"", "", ""},
    };
    for (const auto& args : vectors) {
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        const std::string line = joined(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(crt_split(line), args) << line;
    }
}

} // namespace
