// Native text against hand-worked bytes: strict UTF-8 from the standard's byte ranges,
// catalogs written out as JSON text, and messages whose glyph words are counted out by hand
// for a ten-glyph line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enhance/native_text.h"

namespace {

using namespace VAVAdadizV4;
using Words = std::vector<uint16_t>;

// ---- strict UTF-8 ----

struct Utf8Case {
    // gtest appends this to the suite name to form the test's name, so it must be unique within
    // the suite and hold letters, digits and underscores alone.
    const char* name;
    // A std::string rather than a C string, so that a case can carry a NUL: embedded_nul passes
    // the length 3 explicitly, because without it the text would end after the "a".
    std::string bytes;
    std::vector<uint32_t> code_points; // when it decodes
    // A null pointer selects the success branch of the test; a string must equal the reported
    // reason exactly.
    const char* error;                 // when it does not
};

class NativeTextUtf8 : public ::testing::TestWithParam<Utf8Case> {};

// Runs once for each entry of the Bytes table. Both outputs start with junk, so a decoder that
// appends to them or leaves them alone on some path fails the comparison.
TEST_P(NativeTextUtf8, DecodesOrRefusesWithItsReason) {
    const Utf8Case& c = GetParam();
    std::vector<uint32_t> cps = {0xDEAD}; // stale outputs must go
    std::string error = "stale";
    const bool ok = native_text_utf8(c.bytes, cps, error);
    if (c.error == nullptr) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(cps, c.code_points);
        EXPECT_EQ(error, "");
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        // Holds even when good bytes came first: in "ab\xC3" two code points precede the cut
        // sequence, and neither may be left in the output.
        EXPECT_TRUE(cps.empty());
    }
}

// The reason for a byte that cannot begin a sequence: a continuation byte such as 0x80, the leads
// 0xC0 and 0xC1, and 0xF5 and 0xFF. A NUL gets it too, although plain UTF-8 permits one, so a
// decoded text never contains code point 0.
const char* const kText = "Invalid UTF-8 text";
// The reason for sequences with the right shape but a forbidden value. E0 9F BF gives 0x7FF, which
// fits in two bytes; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000, one past the
// last code point.
const char* const kScalar = "Invalid Unicode scalar";
// The reason when the text stops inside a sequence whose bytes so far are good, as in E2 82 with
// its third byte absent.
const char* const kTruncated = "Truncated UTF-8 text";
// The reason when a byte is present but lies outside 0x80 to 0xBF. In C3 41 the second byte is the
// letter "A", so the sequence is broken rather than cut short.
const char* const kContinuation = "Invalid UTF-8 continuation";

// The cases sit on both sides of each limit: ED 9F BF is the last value before the surrogates and
// ED A0 80 the first of them. Euro, worked by hand: E2 82 AC gives 2 << 12 | 0x02 << 6 | 0x2C =
// 0x20AC. When adding cases, remember that a \x escape swallows all hex digits after it, so a
// following letter from a to f needs a separate literal.
INSTANTIATE_TEST_SUITE_P(
    Bytes, NativeTextUtf8,
    ::testing::Values(Utf8Case{"e_acute", "\xC3\xA9", {0xE9}, nullptr},
                      Utf8Case{"ascii", "Az~\x01", {0x41, 0x7A, 0x7E, 0x01}, nullptr},
                      Utf8Case{"euro", "\xE2\x82\xAC", {0x20AC}, nullptr},
                      Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", {0xD7FF}, nullptr},
                      Utf8Case{"first_after_surrogates", "\xEE\x80\x80", {0xE000}, nullptr},
                      Utf8Case{"emoji", "\xF0\x9F\x98\x80", {0x1F600}, nullptr},
                      Utf8Case{"highest_scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}, nullptr},
                      Utf8Case{"smallest_two_byte", "\xC2\x80", {0x80}, nullptr}, Utf8Case{"empty", "", {}, nullptr},
                      Utf8Case{"overlong_nul", std::string("\xC0\x80"), {}, kText},
                      Utf8Case{"embedded_nul", std::string("a\0b", 3), {}, kText},
                      Utf8Case{"overlong_c1", "\xC1\xBF", {}, kText}, Utf8Case{"lone_continuation", "\x80", {}, kText},
                      Utf8Case{"f5_lead", "\xF5\x80\x80\x80", {}, kText}, Utf8Case{"ff_byte", "a\xFF", {}, kText},
                      Utf8Case{"overlong_three", "\xE0\x80\x80", {}, kScalar},
                      Utf8Case{"overlong_three_7ff", "\xE0\x9F\xBF", {}, kScalar},
                      Utf8Case{"surrogate_low_end", "\xED\xA0\x80", {}, kScalar},
                      Utf8Case{"surrogate_high_end", "\xED\xBF\xBF", {}, kScalar},
                      Utf8Case{"overlong_four", "\xF0\x8F\xBF\xBF", {}, kScalar},
                      Utf8Case{"above_10ffff", "\xF4\x90\x80\x80", {}, kScalar},
                      Utf8Case{"lone_c3_at_end", "ab\xC3", {}, kTruncated},
                      Utf8Case{"three_byte_cut", "\xE2\x82", {}, kTruncated},
                      Utf8Case{"four_byte_cut", "\xF0\x9F\x98", {}, kTruncated},
                      Utf8Case{"c3_then_letter", "\xC3\x41", {}, kContinuation},
                      Utf8Case{"bad_second_of_three", "\xE2\x28\xA1", {}, kContinuation},
                      Utf8Case{"bad_third_of_three", "\xE2\x82\xC0", {}, kContinuation}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- catalog ----

const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The id is put between quotes here, while the other three arguments are raw JSON and bring their
// own quotes. That is what lets a case pass 5, 12 or ["a"] where a string belongs. Nothing is
// escaped, so an id containing a quote or a backslash would break the text.
std::string entry_json(const std::string& id, const std::string& original = "\"Hola\"",
                       const std::string& translation = "\"Hello\"", const std::string& sha = "\"" + kSha + "\"") {
    return "{\"id\":\"" + id + "\",\"original\":" + original + ",\"translation\":" + translation +
           ",\"source_sha256\":" + sha + "}";
}

// The entries argument is the inside of the array: objects already joined by commas, or nothing
// for an empty list. Language and schema are raw JSON, so the cases can give 1.0, "1" or 7 in
// their place.
std::string catalog_json(const std::string& entries, const std::string& language = "\"de\"",
                         const std::string& schema = "1") {
    return "{\"schema\":" + schema + ",\"language\":" + language + ",\"entries\":[" + entries + "]}";
}

// The entries are deliberately out of order, msg.b before msg.a, so finding both shows that lookup
// does not depend on a sorted file.
TEST(NativeTextCatalog, LoadsEveryEntryAndFindsItById) {
    NativeTextCatalog cat;
    std::string error = "stale";
    // The first entry has a two-byte letter in its original and an empty translation; the last has
    // an id of 160 bytes, the longest accepted, since id_of_161_bytes below is refused.
    const std::string text = catalog_json(entry_json("msg.b", "\"gro\xC3\x9F\"", "\"\"") + "," + entry_json("msg.a") +
                                          "," + entry_json(std::string(160, 'x')));
    ASSERT_TRUE(cat.load(text, "de", error)) << error;
    EXPECT_EQ(error, "");
    const NativeTextEntry* a = cat.find("msg.a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, "msg.a");
    EXPECT_EQ(a->original, "Hola");
    EXPECT_EQ(a->translation, "Hello");
    EXPECT_EQ(a->source_sha256, kSha);
    const NativeTextEntry* b = cat.find("msg.b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->original, "gro\xC3\x9F");
    // An empty translation is a legal value and the entry is still found, whereas an empty
    // original makes the load fail (original_empty below).
    EXPECT_EQ(b->translation, "");
    EXPECT_NE(cat.find(std::string(160, 'x')), nullptr);
    EXPECT_EQ(cat.find("msg.c"), nullptr);
    EXPECT_EQ(cat.find(""), nullptr);
}

// Whitespace makes a valid catalog as long as the test needs.
std::string padded_to(const std::string& json, size_t size) { return json + std::string(size - json.size(), ' '); }

// The limit is inclusive: 8388608 is 8 * 1024 * 1024. The same catalog object is used for all
// three loads, so each result also shows what the load before it left behind.
TEST(NativeTextCatalog, EightMebibytesPassTheSizeTestAndOneByteMoreIsRefusedBeforeParsing) {
    const std::string valid = catalog_json(entry_json("m1"));
    NativeTextCatalog cat;
    std::string error;
    // Trailing spaces are legal JSON whitespace, so the padded text still parses and its length is
    // the one thing that differs from a small catalog.
    EXPECT_TRUE(cat.load(padded_to(valid, 8388608), "", error)) << error;
    EXPECT_NE(cat.find("m1"), nullptr);
    EXPECT_FALSE(cat.load(padded_to(valid, 8388609), "", error));
    EXPECT_EQ(error, "Translation catalog exceeds 8 MiB");
    // The id was found just above. The refusal for size must therefore empty the catalog as well,
    // although it happens before any parsing.
    EXPECT_EQ(cat.find("m1"), nullptr);
    // Not JSON at all: the size alone answers.
    EXPECT_FALSE(cat.load(std::string(8388609, '{'), "", error));
    // Had the reader seen this run of braces, the error would have been its own parse message
    // instead.
    EXPECT_EQ(error, "Translation catalog exceeds 8 MiB");
}

struct CatalogCase {
    const char* name;
    std::string json;
    // An empty string requests no particular language; the file must still name one, as
    // empty_language shows.
    std::string language; // requested
    std::string error;    // empty: loads
};

class NativeTextCatalogFile : public ::testing::TestWithParam<CatalogCase> {};

// Each case loads twice into one object, first a good catalog and then its own text, so both
// replacement and clean-up after a failure are seen.
TEST_P(NativeTextCatalogFile, LoadsOrRefusesWithItsReasonAndKeepsNothing) {
    const CatalogCase& c = GetParam();
    NativeTextCatalog cat;
    std::string error;
    // A catalog that loaded before: a failed load must leave none of it.
    ASSERT_TRUE(cat.load(catalog_json(entry_json("before")), "", error)) << error;
    error = "stale";
    const bool ok = cat.load(c.json, c.language, error);
    if (c.error.empty()) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(error, "");
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        // Looks for the earlier catalog's entry and for those the failing file offered before its
        // bad one. In duplicate_id, m1 and m2 have both been read when the second m1 is refused,
        // and neither may remain.
        for (const char* id : {"before", "m1", "m2", "m3", ""}) EXPECT_EQ(cat.find(id), nullptr) << id;
    }
    // Checked on success too: a load replaces the previous entries and does not add to them.
    EXPECT_EQ(cat.find("before"), nullptr);
}

// One message covers a wrong or absent schema, an unusable or different language, entries that are
// not an array, and a root that is not an object.
const std::string kSchema = "Expected native-text schema 1 and the selected language";
// The id follows this text. It also reports a bad original or translation, and ends after the
// colon when the id is empty or the entry is not an object.
const std::string kBadId = "Invalid or duplicate translation ID: ";
// Reported for an entry whose id and texts pass but whose digest is not a string of 64 lower-case
// hex digits.
const std::string kNoSha = "Missing source SHA-256: ";

// A depth of 3 gives "[[[]]]". The innermost array is empty, so the result is valid JSON at each
// depth of 1 or more.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Files, NativeTextCatalogFile,
    ::testing::Values(
        CatalogCase{"requested_language_matches", catalog_json(entry_json("m1")), "de", ""},
        CatalogCase{"no_language_requested_takes_any", catalog_json(entry_json("m1"), "\"pt-BR\""), "", ""},
        CatalogCase{"no_entries", catalog_json(""), "", ""},
        CatalogCase{"schema_as_float_one", catalog_json(entry_json("m1"), "\"de\"", "1.0"), "", ""},
        CatalogCase{"unknown_members_ignored",
                    "{\"schema\":1,\"language\":\"de\",\"note\":{\"x\":[1,2]},\"entries\":[" + entry_json("m1") + "]}",
                    "", ""},
        CatalogCase{"other_language_requested", catalog_json(entry_json("m1")), "fr", kSchema},
        CatalogCase{"schema_two", catalog_json(entry_json("m1"), "\"de\"", "2"), "", kSchema},
        CatalogCase{"schema_as_string", catalog_json(entry_json("m1"), "\"de\"", "\"1\""), "", kSchema},
        CatalogCase{"schema_huge", catalog_json(entry_json("m1"), "\"de\"", "1e300"), "", kSchema},
        CatalogCase{"empty_language", catalog_json(entry_json("m1"), "\"\""), "", kSchema},
        CatalogCase{"language_as_number", catalog_json(entry_json("m1"), "7"), "", kSchema},
        CatalogCase{"no_schema", "{\"language\":\"de\",\"entries\":[]}", "", kSchema},
        CatalogCase{"entries_as_object", "{\"schema\":1,\"language\":\"de\",\"entries\":{}}", "", kSchema},
        CatalogCase{"root_array", "[" + catalog_json("") + "]", "", kSchema},
        CatalogCase{"id_of_161_bytes", catalog_json(entry_json("m1") + "," + entry_json(std::string(161, 'y'))), "",
                    kBadId + std::string(161, 'y')},
        CatalogCase{"duplicate_id", catalog_json(entry_json("m1") + "," + entry_json("m2") + "," + entry_json("m1")),
                    "", kBadId + "m1"},
        CatalogCase{"translation_as_number", catalog_json(entry_json("m1") + "," + entry_json("m2", "\"a\"", "5")), "",
                    kBadId + "m2"},
        CatalogCase{"translation_missing",
                    catalog_json("{\"id\":\"m1\",\"original\":\"a\",\"source_sha256\":\"" + kSha + "\"}"), "",
                    kBadId + "m1"},
        CatalogCase{"original_empty", catalog_json(entry_json("m1", "\"\"")), "", kBadId + "m1"},
        CatalogCase{"original_as_array", catalog_json(entry_json("m1", "[\"a\"]")), "", kBadId + "m1"},
        CatalogCase{"empty_id", catalog_json(entry_json("")), "", kBadId},
        CatalogCase{"entry_not_an_object", catalog_json(entry_json("m1") + ",5"), "", kBadId},
        CatalogCase{"upper_case_digest",
                    catalog_json(entry_json("m1") + "," +
                                 entry_json("m2", "\"a\"", "\"b\"",
                                            "\"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef\"")),
                    "", kNoSha + "m2"},
        CatalogCase{"digest_of_63", catalog_json(entry_json("m1", "\"a\"", "\"b\"", "\"" + kSha.substr(1) + "\"")), "",
                    kNoSha + "m1"},
        CatalogCase{"digest_as_number", catalog_json(entry_json("m1", "\"a\"", "\"b\"", "12")), "", kNoSha + "m1"},
        CatalogCase{"nul_in_original", catalog_json(entry_json("m1", "\"a\\u0000b\"")), "", "m1: Invalid UTF-8 text"},
        CatalogCase{"nul_in_translation", catalog_json(entry_json("m3", "\"a\"", "\"\\u0000\"")), "",
                    "m3: Invalid UTF-8 text"},
        CatalogCase{"nesting_of_200_levels",
                    "{\"x\":" + nested_arrays(199) + ",\"schema\":1,\"language\":\"de\"," + "\"entries\":[]}", "", ""},
        CatalogCase{"nesting_of_201_levels",
                    "{\"x\":" + nested_arrays(200) + ",\"schema\":1,\"language\":\"de\"," + "\"entries\":[]}", "",
                    "Translation catalog nests deeper than 200 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's own messages; comments are not JSON.
TEST(NativeTextCatalog, ParseErrorsAreTheReadersMessage) {
    // The inputs cover an empty text, an object left open, a comment before and after a good
    // catalog, a trailing comma, and text after the end of the value.
    for (const std::string& text :
         {std::string(""), std::string("{"), "/* c */" + catalog_json(""), catalog_json("") + " // c",
          std::string("{\"schema\":1,}"), std::string("{\"schema\":1} x")}) {
        NativeTextCatalog cat;
        std::string error;
        EXPECT_FALSE(cat.load(text, "", error)) << text;
        // rfind with position 0 can match at the start alone, so this is a "starts with" test. The
        // number and the position that follow the prefix are left uncompared.
        EXPECT_EQ(error.rfind("[json.exception.parse_error.", 0), 0u) << text << " -> " << error;
    }
}

// ---- encoding ----

// Letters a-z are glyphs 1-26; the marks and masks sit on bits of their own so every word
// can be read off by hand.
constexpr uint16_t kSpaceGlyph = 0x30, kLine = 0x1000, kPage = 0x2000, kEnd = 0x4000, kMasks = 0x0600;

// "a" maps to 1 and "z" to 26. The space is left out because its glyph comes from the layout, and
// capitals are left out so that the refusal cases have letters without a glyph.
std::map<uint32_t, uint16_t> letters() {
    std::map<uint32_t, uint16_t> m;
    for (uint32_t c = 'a'; c <= 'z'; ++c) m[c] = static_cast<uint16_t>(c - 'a' + 1);
    return m;
}

// The defaults give ten glyphs a line and four lines a page. The two OR masks join to 0x0600 and
// go into each written word, so "a" becomes 0x0601 and the space 0x0630. All the bit fields are
// disjoint; if they overlapped, a missing mark could go unnoticed.
NativeTextLayout layout(uint32_t width = 10, uint32_t lines = 4) {
    NativeTextLayout l;
    l.line_width = width;
    l.lines_per_page = lines;
    l.space_glyph = kSpaceGlyph;
    l.line_break_bits = kLine;
    l.page_break_bits = kPage;
    l.end_bits = kEnd;
    l.or_mask_1 = 0x0200;
    l.or_mask_2 = 0x0400;
    return l;
}

struct EncodeCase {
    const char* name;
    std::string message;
    // Varied by the cases because it decides whether a break is written as kLine or kPage; the
    // width stays at 10.
    uint32_t lines_per_page;
    Words words;
};

class NativeTextEncode : public ::testing::TestWithParam<EncodeCase> {};

// Breaks and the end take no word of their own: they are bits ORed into the glyph before them.
// "ab\ncd" with one line a page gives 0x601, 0x2602, 0x603, 0x6604.
TEST_P(NativeTextEncode, WrapsAndMarksLikeTheEngine) {
    const EncodeCase& c = GetParam();
    Words words = {0xFFFF};
    std::string error = "stale";
    ASSERT_TRUE(native_text_encode(c.message, letters(), layout(10, c.lines_per_page), words, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(words, c.words);
}

// With two lines a page, "ab\ncd\nef\ngh" alternates: the first break is a line break, the second
// fills the page and becomes a page break, and counting starts again for the third. The last glyph
// carries kEnd and kPage together however full its page is.
INSTANTIATE_TEST_SUITE_P(
    Messages, NativeTextEncode,
    ::testing::Values(
        // 4 + 1 + 5 = 10 glyphs: one line.
        EncodeCase{"four_space_five_fill_a_line",
                   "abcd efghi",
                   4,
                   {0x601, 0x602, 0x603, 0x604, 0x630, 0x605, 0x606, 0x607, 0x608, 0x609 | kEnd | kPage}},
        // 4 + 1 + 6 = 11: the space becomes the break and is not written.
        EncodeCase{"six_after_the_space_break_there",
                   "abcd efghij",
                   4,
                   {0x601, 0x602, 0x603, 0x604 | kLine, 0x605, 0x606, 0x607, 0x608, 0x609, 0x60A | kEnd | kPage}},
        EncodeCase{"second_break_of_a_page_is_a_page_break",
                   "ab\ncd\nef\ngh",
                   2,
                   {0x601, 0x602 | kLine, 0x603, 0x604 | kPage, 0x605, 0x606 | kLine, 0x607, 0x608 | kEnd | kPage}},
        EncodeCase{"three_lines_a_page",
                   "ab\ncd\nef",
                   3,
                   {0x601, 0x602 | kLine, 0x603, 0x604 | kLine, 0x605, 0x606 | kEnd | kPage}},
        EncodeCase{"one_line_a_page", "ab\ncd", 1, {0x601, 0x602 | kPage, 0x603, 0x604 | kEnd | kPage}},
        EncodeCase{"form_feed_ends_the_page",
                   "ab\fcd\nef",
                   4,
                   {0x601, 0x602 | kPage, 0x603, 0x604 | kLine, 0x605, 0x606 | kEnd | kPage}},
        // The wrap at a space counts as a line of the page too.
        EncodeCase{"wrap_at_a_space_then_page",
                   "abcdefgh ijk\nl",
                   2,
                   {0x601, 0x602, 0x603, 0x604, 0x605, 0x606, 0x607, 0x608 | kLine, 0x609, 0x60A, 0x60B | kPage,
                    0x60C | kEnd | kPage}},
        EncodeCase{"leading_spaces_dropped", "  ab", 4, {0x601, 0x602 | kEnd | kPage}},
        EncodeCase{"space_after_a_break_dropped", "ab\n cd", 4, {0x601, 0x602 | kLine, 0x603, 0x604 | kEnd | kPage}},
        EncodeCase{"two_spaces_both_written", "ab  cd", 4, {0x601, 0x602, 0x630, 0x630, 0x603, 0x604 | kEnd | kPage}},
        EncodeCase{"word_of_the_full_width",
                   "abcdefghij",
                   4,
                   {0x601, 0x602, 0x603, 0x604, 0x605, 0x606, 0x607, 0x608, 0x609, 0x60A | kEnd | kPage}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeFailure {
    const char* name;
    std::string message;
    // Part of the case because the last four cases test the layout's own limits with a message
    // that is otherwise good.
    NativeTextLayout layout;
    const char* error;
};

class NativeTextEncodeRefuses : public ::testing::TestWithParam<EncodeFailure> {};

// The words start with a junk value, and a refusal must clear it along with any words already
// produced for the good part of the message.
TEST_P(NativeTextEncodeRefuses, WithItsReasonAndNoWords) {
    const EncodeFailure& c = GetParam();
    Words words = {0xFFFF};
    std::string error;
    EXPECT_FALSE(native_text_encode(c.message, letters(), c.layout, words, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(words.empty());
}

NativeTextLayout with(uint32_t width, uint32_t lines) { return layout(width, lines); }

// A break with no glyph on its line is refused, and leading spaces do not count as glyphs, so "
// " is still an empty line when the message ends. "ab abcdefghijk" fails because its second word
// has 11 glyphs and would not fit even on a line of its own. Glyph numbers are printed with at
// least four hex digits, as in U+00E9, and with more where needed, as in U+1F600.
INSTANTIATE_TEST_SUITE_P(
    Messages, NativeTextEncodeRefuses,
    ::testing::Values(
        EncodeFailure{"final_line_feed", "ab\n", layout(), "Translation ends with an empty line/page"},
        EncodeFailure{"final_form_feed", "ab\f", layout(), "Translation ends with an empty line/page"},
        EncodeFailure{"only_spaces", "   ", layout(), "Translation ends with an empty line/page"},
        EncodeFailure{"two_line_feeds", "ab\n\ncd", layout(), "Empty translated line/page"},
        EncodeFailure{"leading_line_feed", "\nab", layout(), "Empty translated line/page"},
        EncodeFailure{"word_of_eleven", "abcdefghijk", layout(), "A translated word exceeds the native line width"},
        EncodeFailure{"word_of_eleven_after_a_space", "ab abcdefghijk", layout(),
                      "A translated word exceeds the native line width"},
        EncodeFailure{"no_glyph_for_e_acute", "caf\xC3\xA9", layout(), "Unsupported native glyph U+00E9"},
        EncodeFailure{"no_glyph_for_capital", "aB", layout(), "Unsupported native glyph U+0042"},
        EncodeFailure{"no_glyph_above_ffff", "a\xF0\x9F\x98\x80", layout(), "Unsupported native glyph U+1F600"},
        EncodeFailure{"empty_message", "", layout(), "Empty translated message"},
        EncodeFailure{"broken_utf8", "ab\xC3", layout(), "Truncated UTF-8 text"},
        EncodeFailure{"width_zero", "ab", with(0, 4), "Invalid native text layout"},
        EncodeFailure{"width_1025", "ab", with(1025, 4), "Invalid native text layout"},
        EncodeFailure{"no_lines", "ab", with(10, 0), "Invalid native text layout"},
        EncodeFailure{"129_lines", "ab", with(10, 129), "Invalid native text layout"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both limits are inclusive; 1025 glyphs and 129 lines are refused above.
TEST(NativeTextEncode, LargestLayoutIsAccepted) {
    Words words;
    std::string error;
    EXPECT_TRUE(native_text_encode("ab", letters(), layout(1024, 128), words, error)) << error;
    EXPECT_EQ(words, (Words{0x601, 0x602 | kEnd | kPage}));
}

// 32 full lines of 1024 glyphs make 32768 words (64 KiB); one glyph more overflows.
TEST(NativeTextEncode, BufferHoldsExactly32768Glyphs) {
    std::string message;
    // The line feed goes between lines and not after the last one, since a final line feed is
    // refused as an empty line.
    for (int line = 0; line < 32; ++line) message += (line ? "\n" : "") + std::string(1024, 'a');
    Words words;
    std::string error;
    ASSERT_TRUE(native_text_encode(message, letters(), layout(1024, 128), words, error)) << error;
    ASSERT_EQ(words.size(), 32768u);
    // The 32 lines fit on one page of 128, so this break is a line break. It sits on the 1024th
    // glyph and adds no word, which keeps the total at exactly 32 * 1024.
    EXPECT_EQ(words[1023], 0x601 | kLine);
    EXPECT_EQ(words[1024], 0x601);
    EXPECT_EQ(words[32767], 0x601 | kEnd | kPage);
    // The extra glyph needs its own line: joined to the last word it would make 1025 glyphs and be
    // refused for the line width before the buffer limit mattered.
    EXPECT_FALSE(native_text_encode(message + "\nb", letters(), layout(1024, 128), words, error));
    EXPECT_EQ(error, "Translated message exceeds native buffer limit");
    EXPECT_TRUE(words.empty());
}

} // namespace
