// Finding emoji sequences in UTF-8: the element rules and the joiner chains, with byte
// lengths worked out by hand from each code point's UTF-8 size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/emoji/emoji.h"

namespace {

// Encodes each code point in its shortest UTF-8 form, the lead byte carrying the top bits and each
// later byte six more. 0x20E3 takes the third branch: 0x20E3 >> 12 is 2, so E2, then 83 and A3.
// Surrogates are not filtered out; they would come out as three bytes.
std::string u8(std::initializer_list<uint32_t> cps) {
    std::string s;
    for (uint32_t c : cps) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Every sequence the scanner finds, as (offset, length) pairs.
std::vector<std::pair<size_t, size_t>> scan_all(const std::string& s) {
    std::vector<std::pair<size_t, size_t>> found;
    // start and len are outputs of the scanner; from is the one position this loop carries along.
    size_t from = 0, start = 0, len = 0;
    while (ostrel_emoji_scan(s.data(), s.size(), from, &start, &len)) {
        found.emplace_back(start, len);
        // Searching on from the end of the last find keeps finds from overlapping, and a pair such
        // as {0, 8}, {8, 4} shows where the scanner split the text. The loop ends because a find
        // has a length above zero; a find of length 0 would repeat forever.
        from = start + len;
    }
    return found;
}

using Found = std::vector<std::pair<size_t, size_t>>;

// One row: the text to scan and the full list of finds. An empty list means the scanner must
// report nothing at all.
struct ScanCase {
    const char* name;
    std::string text;
    Found want;
};

TEST(EmojiScan, FindsEachSequenceWithItsLength) {
    // Five tag characters above 0xFFFF, so 5 * 4 = 20 bytes. With the 4-byte flag before them and
    // the 4-byte cancel tag after them, the whole sequence is 28 bytes; without the cancel tag the
    // flag stands alone with its 4.
    const uint32_t kTags[] = {0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067};
    std::string tags;
    for (uint32_t t : kTags) tags += u8({t});
    // Lengths are sums of UTF-8 sizes: the family is 4 + 3 + 4 + 3 + 4 = 18, and the rainbow flag
    // 4 + 3 + 3 + 4 = 14. In the row with a tone but no selector, 0x261D is no find by itself, so
    // the tone is found alone at offset 3. The overlong joiner takes four bytes instead of three
    // and still joins, giving 4 + 4 + 4 = 12.
    const std::vector<ScanCase> cases = {
        {"keycap with selector", u8({0x31, 0xFE0F, 0x20E3}), {{0, 7}}},
        {"keycap bare", u8({0x31, 0x20E3}), {{0, 4}}},
        {"digit alone", "1", {}},
        {"digit and selector", u8({0x31, 0xFE0F}), {}},
        {"flag pair", u8({0x1F1FA, 0x1F1F8}), {{0, 8}}},
        {"single indicator", u8({0x1F1FA}), {{0, 4}}},
        {"indicator then letter", u8({0x1F1FA, 0x41}), {{0, 4}}},
        {"three indicators", u8({0x1F1FA, 0x1F1F8, 0x1F1E6}), {{0, 8}, {8, 4}}},
        {"skin tone", u8({0x1F44D, 0x1F3FD}), {{0, 8}}},
        {"selector then tone", u8({0x1F44D, 0xFE0F, 0x1F3FD}), {{0, 11}}},
        {"two tones", u8({0x1F3FD, 0x1F3FE}), {{0, 4}, {4, 4}}},
        {"heart bare", u8({0x2764}), {}},
        {"heart with selector", u8({0x2764, 0xFE0F}), {{0, 6}}},
        {"text default with tone", u8({0x261D, 0xFE0F, 0x1F3FD}), {{0, 10}}},
        {"text default tone no selector", u8({0x261D, 0x1F3FD}), {{3, 4}}},
        {"text selector not taken", u8({0x231A, 0xFE0E}), {{0, 3}}},
        {"tag sequence", u8({0x1F3F4}) + tags + u8({0xE007F}), {{0, 28}}},
        {"tags without cancel", u8({0x1F3F4}) + tags, {{0, 4}}},
        {"cancel alone", u8({0x1F3F4, 0xE007F}), {{0, 4}}},
        {"family", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), {{0, 18}}},
        {"joiner then letter", u8({0x1F468, 0x200D, 0x41}), {{0, 4}}},
        {"joiner then accent", u8({0x1F468, 0x200D, 0xE9}), {{0, 4}}},
        {"rainbow flag", u8({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}), {{0, 14}}},
        {"heart on fire", u8({0x2764, 0xFE0F, 0x200D, 0x1F525}), {{0, 13}}},
        {"in text", u8({0x61, 0x62, 0x20, 0x1F600, 0x20, 0x63}), {{3, 4}}},
        {"adjacent", u8({0x1F600, 0x1F601}), {{0, 4}, {4, 4}}},
        {"overlong joiner", u8({0x1F468}) + "\xF0\x82\x80\x8D" + u8({0x1F469}), {{0, 12}}},
        {"bad bytes skipped", std::string("\xFF\x80\xE2") + u8({0x1F600}), {{3, 4}}},
        {"plain text", "hello", {}},
    };
    // Comparing whole lists makes an extra find fail as surely as a missing or short one.
    for (const ScanCase& c : cases) EXPECT_EQ(scan_all(c.text), c.want) << c.name;
}

TEST(EmojiScan, NeverReadsPastTheLength) {
    // The family cut inside its second joiner: only what lies inside the count counts.
    const std::string family = u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    // 99 can be no real result here, so a call that reported success without filling len would
    // show.
    size_t start = 99, len = 99;
    // Person, joiner, person take 4 + 3 + 4 = 11 bytes. A count of 12 leaves one byte of the
    // second joiner and 13 leaves two of its three, so in both cases the chain has to end at 11.
    ASSERT_EQ(ostrel_emoji_scan(family.data(), 12, 0, &start, &len), 1);
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(ostrel_emoji_scan(family.data(), 13, 0, &start, &len), 1);
    EXPECT_EQ(len, 11u);
    // A flag cut in its second half is a single indicator.
    const std::string flag = u8({0x1F1FA, 0x1F1F8});
    // Seven bytes are one whole indicator and three of the second's four bytes, so the element is
    // the first 4.
    EXPECT_EQ(scan_element(reinterpret_cast<const uint8_t*>(flag.data()), 7), 4u);
    // Heap copies of exact size, so a sanitizer build catches any over-read.
    for (size_t n = 0; n <= family.size(); ++n) {
        // At n = 0 the vector is empty and data() may be null, so that pass covers an empty buffer
        // as well. The results are not compared; the pass is about which bytes get read.
        std::vector<char> exact(family.begin(), family.begin() + static_cast<long>(n));
        ostrel_emoji_scan(exact.data(), n, 0, &start, &len);
    }
}

TEST(EmojiScan, NullArgumentsFindNothing) {
    size_t start = 7, len = 7;
    const std::string s = u8({0x1F600});
    EXPECT_EQ(ostrel_emoji_scan(nullptr, 4, 0, &start, &len), 0);
    EXPECT_EQ(ostrel_emoji_scan(s.data(), s.size(), 0, nullptr, &len), 0);
    EXPECT_EQ(ostrel_emoji_scan(s.data(), s.size(), 0, &start, nullptr), 0);
    // The refused calls must leave the outputs alone, including the one that was valid when the
    // other was null.
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(len, 7u);
}

// used is the number of bytes consumed. A malformed sequence gives 0xFFFD with used 1, so a caller
// can go on at the very next byte.
struct DecodeCase {
    std::string bytes;
    uint32_t cp;
    size_t used;
};

TEST(EmojiScan, DecodesTolerantly) {
    // The overlong row decodes as 0, 2, 0 and 0x0D in groups of six bits: 2 << 12 is 0x2000, plus
    // 0x0D makes 0x200D.
    const std::vector<DecodeCase> cases = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x80\x8D", 0x200D, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF0\x82\x80\x8D", 0x200D, 4}, // overlong, accepted as decoded
        {"\xED\xA0\x80", 0xD800, 3},     // surrogate, accepted as decoded
        {"\x80", 0xFFFD, 1},             // stray continuation
        {"\xF0\x9F\x98", 0xFFFD, 1},     // truncated
        {"\xC3\x41", 0xFFFD, 1},         // lead without continuation
        {"\xF8\x80\x80\x80\x80", 0xFFFD, 1},
    };
    for (const DecodeCase& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(utf8_decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &cp), c.used);
        EXPECT_EQ(cp, c.cp);
    }
    uint32_t cp = 5;
    // Length 0 consumes 0 bytes, which sets the end of the text apart from a bad byte, where 1 is
    // consumed.
    EXPECT_EQ(utf8_decode(reinterpret_cast<const uint8_t*>("x"), 0, &cp), 0u);
}

TEST(EmojiScan, TextDefaultSymbolsNumber137) {
    int count = 0;
    // Walks the whole Unicode range, so a range in the table that is one entry too long or too
    // short changes the count, even where no single check below would notice.
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) count += is_emoji_text_default(c) ? 1 : 0;
    EXPECT_EQ(count, 137);
    EXPECT_TRUE(is_emoji_text_default(0x00A9));
    EXPECT_TRUE(is_emoji_text_default(0x1F237));
    EXPECT_FALSE(is_emoji_text_default(0x1F600));
}

} // namespace
