// Draw matching of a DuckStation-layout pack: replacements found through tracked uploads and
// page groups, palettes, covered parts, duplicates, the limits, the order and the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "duck_fixture.h"

using namespace duck_test;
using psx::duckpack::Source;

namespace {

constexpr uint16_t kPalX = 0, kPalY = 480;

class DuckMatch : public DuckPackTest {
  protected:
    // One row of 16 words, the whole P4 palette, matching the index range 0 to 15 that the upload
    // names carry.
    uint64_t full_palette() const { return hash(kPalX, kPalY, 16, 1); }
    // A P4 texupload replacement for the tracked upload at (x, y) of w x h words, whole.
    std::string upload_name(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t st = 0) {
        return name_of(key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_P4, hash(x, y, w, h), full_palette(),
                           static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, 0, static_cast<uint16_t>(w * 4),
                           static_cast<uint16_t>(h), 0, 15, st)) +
               ".png";
    }
    // By default 64 x 64 texels, the area of a 16 x 64-word upload at the page's corner.
    HdTextureDrawQuery draw(uint8_t u0 = 0, uint8_t u1 = 63, uint8_t v0 = 0, uint8_t v1 = 63) {
        return query(vram_, 0, 0, DUCK_TEXTURE_P4, u0, u1, v0, v1, kPalX, kPalY);
    }
    // The count starts at 99, more than the room given, so a call that failed to set it would show
    // up as a wrong size. On an ambiguous or refused query it has to be 0, which leaves the list
    // empty.
    int parts(const HdTextureDrawQuery& q, std::vector<DuckTextureMatch>& out, int semi = 0) {
        out.assign(64, {});
        size_t n = 99;
        const int r = duck_texture_pack_match_parts(pack(), &q, semi, out.data(), out.size(), &n);
        out.resize(n);
        return r;
    }
};

TEST_F(DuckMatch, OneUploadWithOneReplacementCoversTheDraw) {
    put_file(upload_name(0, 0, 16, 64));
    open();
    ASSERT_EQ(track(0, 0, 16, 64), 1);
    const HdTextureDrawQuery q = draw();
    std::vector<DuckTextureMatch> m;
    ASSERT_EQ(parts(q, m), 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].replacement, 1u);
    EXPECT_EQ(std::string(m[0].path), (replacements() / upload_name(0, 0, 16, 64)).string());
    EXPECT_EQ(m[0].origin_u, 0);
    EXPECT_EQ(m[0].origin_v, 0);
    EXPECT_EQ(m[0].width, 64);
    EXPECT_EQ(m[0].height, 64);
    EXPECT_EQ(m[0].covered_u, 0);
    EXPECT_EQ(m[0].covered_v, 0);
    EXPECT_EQ(m[0].covered_width, 64);
    EXPECT_EQ(m[0].covered_height, 64);
    DuckTextureMatch one{};
    ASSERT_EQ(duck_texture_pack_match(pack(), &q, &one), 1);
    EXPECT_EQ(one.replacement, 1u);
    EXPECT_EQ(one.covered_width, 64);
    // A smaller draw inside it is clipped to what it samples.
    ASSERT_EQ(parts(draw(8, 23, 4, 9), m), 1);
    // The limits are inclusive: u 8 to 23 is 16 texels and v 4 to 9 is 6.
    EXPECT_EQ(m[0].covered_u, 8);
    EXPECT_EQ(m[0].covered_v, 4);
    EXPECT_EQ(m[0].covered_width, 16);
    EXPECT_EQ(m[0].covered_height, 6);
}

TEST_F(DuckMatch, TwoUploadsSideBySideGiveTwoParts) {
    // Gives the right half its own words, so that the two uploads have different hashes and each
    // finds its own file.
    fill(8, 0, 8, 64, [](uint32_t c, uint32_t r) { return static_cast<uint16_t>(0x5000 + r * 8 + c); });
    put_file(upload_name(0, 0, 8, 64));
    put_file(upload_name(8, 0, 8, 64));
    open();
    ASSERT_EQ(track(0, 0, 8, 64), 1);
    ASSERT_EQ(track(8, 0, 8, 64), 1);
    std::vector<DuckTextureMatch> m;
    ASSERT_EQ(parts(draw(), m), 1);
    ASSERT_EQ(m.size(), 2u);
    // Same size and kind: the smaller replacement number goes first.
    EXPECT_LT(m[0].replacement, m[1].replacement);
    std::vector<int> from_u;
    for (const auto& x : m) {
        // An 8-word upload is 32 texels wide, so the parts begin at u 0 and u 32. They are sorted
        // before the comparison because the answer is ordered by replacement number, not by
        // position.
        from_u.push_back(x.covered_u);
        EXPECT_EQ(x.origin_u, x.covered_u);
        EXPECT_EQ(x.covered_width, 32);
        EXPECT_EQ(x.covered_height, 64);
    }
    std::sort(from_u.begin(), from_u.end());
    EXPECT_EQ(from_u, (std::vector<int>{0, 32}));
    DuckTextureMatch one{};
    const HdTextureDrawQuery q = draw();
    // The single-match call can report one replacement only. Two parts make it return 2 and name
    // none.
    EXPECT_EQ(duck_texture_pack_match(pack(), &q, &one), 2);
    EXPECT_EQ(one.replacement, 0u);
    // Too little room for the answer.
    DuckTextureMatch small[1];
    // Starts at a value that is neither answer, to prove that a refused call sets the count to 0
    // and does not hand back the one part that would fit.
    size_t n = 7;
    EXPECT_EQ(duck_texture_pack_match_parts(pack(), &q, 0, small, 1, &n), -1);
    EXPECT_EQ(n, 0u);
}

TEST_F(DuckMatch, SemiTransparentVariantChosenByTheDraw) {
    put_file(upload_name(0, 0, 16, 64, 0));
    // The two names differ in the semi-transparent flag alone, so with both files present only the
    // draw's own flag can decide.
    put_file(upload_name(0, 0, 16, 64, 1));
    open();
    ASSERT_EQ(track(0, 0, 16, 64), 1);
    const HdTextureDrawQuery q = draw();
    for (int semi : {0, 1}) {
        DuckTextureMatch one{};
        ASSERT_EQ(duck_texture_pack_match_draw(pack(), &q, semi, &one), 1) << semi;
        EXPECT_EQ(one.key.semi_transparent, semi);
    }
}

TEST_F(DuckMatch, DuplicatedReplacementIsAmbiguous) {
    const std::string name = upload_name(0, 0, 16, 64);
    put_file(name);
    // Cutting ".png" and adding another extension gives two files with the same key. Neither is
    // preferred: the result is 2 with no parts.
    put_file(name.substr(0, name.size() - 4) + ".webp");
    open();
    ASSERT_EQ(track(0, 0, 16, 64), 1);
    std::vector<DuckTextureMatch> m;
    EXPECT_EQ(parts(draw(), m), 2);
    EXPECT_TRUE(m.empty());
    DuckTextureMatch one{};
    const HdTextureDrawQuery q = draw();
    EXPECT_EQ(duck_texture_pack_match(pack(), &q, &one), 2);
}

TEST_F(DuckMatch, AtMostSixtyFourMatches) {
    // Single-word C16 uploads of one value share one replacement; each is its own match.
    fill(0, 0, 256, 2, [](uint32_t, uint32_t) { return uint16_t{0x1234}; });
    // A C16 texel is one word, so the region is 1 x 1 and the palette hash is 0.
    put_file(name_of(key(DUCK_TEXTURE_KIND_UPLOAD, DUCK_TEXTURE_C16, hash(0, 0, 1, 1), 0, 1, 1, 0, 0, 1, 1)) + ".png");
    for (const auto& [uploads, expected] : {std::pair{64, 1}, std::pair{65, -1}}) {
        // Each run needs a pack of its own, or the uploads of the first would count in the second.
        open();
        // Using every other word keeps the uploads apart. The 65th lies at word 128, still inside
        // the 256-texel draw, so it is the number of matches that fails the query; the answer is
        // not cut to 64.
        for (int i = 0; i < uploads; ++i) ASSERT_EQ(track(static_cast<uint32_t>(i * 2), 0, 1, 1), 1);
        const HdTextureDrawQuery q = query(vram_, 0, 0, DUCK_TEXTURE_C16, 0, 255, 0, 255);
        std::vector<DuckTextureMatch> m;
        EXPECT_EQ(parts(q, m), expected) << uploads;
        EXPECT_EQ(m.size(), expected == 1 ? 64u : 0u);
    }
}

TEST_F(DuckMatch, UnusablePalettesAndPagesMatchNothing) {
    put_file(upload_name(0, 0, 16, 64));
    open();
    ASSERT_EQ(track(0, 0, 16, 64), 1);
    struct Case {
        const char* what;
        HdTextureDrawQuery q;
    };
    // Each query changes one thing from the draw that would match, so each shows one reason for a
    // miss. A palette at x 8 is not on a multiple of 16, while the one at x 16 is usable but holds
    // other words and so has another hash.
    const Case cases[] = {
        {"palette x 8", query(vram_, 0, 0, DUCK_TEXTURE_P4, 0, 63, 0, 63, 8, kPalY)},
        {"another palette", query(vram_, 0, 0, DUCK_TEXTURE_P4, 0, 63, 0, 63, 16, kPalY)},
        {"page x 32", query(vram_, 32, 0, DUCK_TEXTURE_P4, 0, 63, 0, 63, kPalX, kPalY)},
        {"page y 128", query(vram_, 0, 128, DUCK_TEXTURE_P4, 0, 63, 0, 63, kPalX, kPalY)},
        {"u max below u min", query(vram_, 0, 0, DUCK_TEXTURE_P4, 9, 8, 0, 63, kPalX, kPalY)},
        {"P8 of the same words", query(vram_, 0, 0, DUCK_TEXTURE_P8, 0, 63, 0, 63, kPalX, kPalY)},
    };
    for (const Case& c : cases) {
        std::vector<DuckTextureMatch> m;
        EXPECT_EQ(parts(c.q, m), 0) << c.what;
        EXPECT_TRUE(m.empty()) << c.what;
    }
    const HdTextureDrawQuery good = draw();
    size_t n = 0;
    // Unlike the draws above, which are answered with 0, a missing count, pack or result pointer
    // gives -1.
    EXPECT_EQ(duck_texture_pack_match_parts(pack(), &good, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(duck_texture_pack_match_parts(nullptr, &good, 0, nullptr, 0, &n), -1);
    EXPECT_EQ(duck_texture_pack_match(pack(), &good, nullptr), -1);
}

TEST_F(DuckMatch, TexpageBeforeLargerTexuploadAndLargerFirst) {
    // A 16 x 16-texel page region at u 16, v 8 (4 x 16 words of the page at 0, 0).
    put_file(name_of(key(DUCK_TEXTURE_KIND_PAGE, DUCK_TEXTURE_P4, hash(4, 8, 4, 16), full_palette(), 64, 256, 16, 8,
                         16, 16)) +
             ".png");
    put_file(upload_name(0, 0, 16, 64));
    // A 32 x 32-texel texupload of an 8 x 32-word upload right of it.
    fill(16, 0, 8, 32, [](uint32_t c, uint32_t r) { return static_cast<uint16_t>(0x7100 + r * 8 + c); });
    // This upload starts at word 16, which is u 64, so the draw has to reach u 127 to cover it as
    // well.
    put_file(upload_name(16, 0, 8, 32));
    open();
    ASSERT_EQ(track(0, 0, 16, 64), 1);
    ASSERT_EQ(track(16, 0, 8, 32), 1);
    std::vector<DuckTextureMatch> m;
    ASSERT_EQ(parts(draw(0, 127, 0, 63), m), 1);
    ASSERT_EQ(m.size(), 3u);
    // The page region comes first although its 16 texels make it the smallest. Size decides only
    // among the uploads, 64 before 32.
    EXPECT_EQ(m[0].key.source_kind, DUCK_TEXTURE_KIND_PAGE);
    EXPECT_EQ(m[0].covered_u, 16);
    EXPECT_EQ(m[0].covered_v, 8);
    EXPECT_EQ(m[1].width, 64);
    EXPECT_EQ(m[2].width, 32);
    EXPECT_EQ(m[2].covered_u, 64);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack(), &info);
    // A page region lying on top of an upload is an ordinary case and leaves no note.
    EXPECT_EQ(info.notes_count, 0u);
}

TEST_F(DuckMatch, RepeatedQueryIsCachedUntilAnUpload) {
    put_file(upload_name(0, 0, 16, 64));
    open();
    ASSERT_EQ(track(0, 0, 16, 64), 1);
    // This raw pointer stays usable because the test keeps the same pack open and the upload stays
    // tracked.
    Source* source = pack()->uploads.front().source.get();
    std::vector<DuckTextureMatch> m;
    ASSERT_EQ(parts(draw(), m), 1);
    EXPECT_EQ(source->drawn, 1);
    // Walking the uploads sets this mark, so clearing it by hand shows whether the next query did
    // the work or took the cached answer.
    source->drawn = 0;
    ASSERT_EQ(parts(draw(), m), 1);
    EXPECT_EQ(source->drawn, 0) << "the cached answer walks no upload";
    EXPECT_EQ(pack()->match_cache.size(), 1u);
    // The semi-transparent query is a query of its own.
    ASSERT_EQ(parts(draw(), m, 1), 1);
    EXPECT_EQ(pack()->match_cache.size(), 2u);
    // The upload touches neither the texels nor the palette of the draw, yet the whole cache is
    // emptied, and the next query sets the mark again.
    ASSERT_EQ(track(900, 400, 4, 4), 1);
    EXPECT_TRUE(pack()->match_cache.empty());
    ASSERT_EQ(parts(draw(), m), 1);
    EXPECT_EQ(source->drawn, 1);
    // A write over the palette drops the answer too.
    at(kPalX + 3, kPalY) ^= 1;
    // The write above changed VRAM only, so the pack has to be told. The palette then no longer
    // has the hash in the file name, and the fresh query finds nothing.
    duck_texture_pack_invalidate(pack(), kPalX + 3, kPalY, 1, 1);
    EXPECT_TRUE(pack()->match_cache.empty());
    EXPECT_EQ(parts(draw(), m), 0);
}

TEST_F(DuckMatch, HashingBudgetGivesMinusOneAndOneNote) {
    // 42 C16 page regions of 200 x 256 texels, each 100 KiB to hash: more than 4 MiB in all.
    for (uint16_t x = 0; x < 42; ++x)
        put_file(name_of(key(DUCK_TEXTURE_KIND_PAGE, DUCK_TEXTURE_C16, 0x1000u + x, 0, 256, 256, x, 0, 200, 256)) +
                 ".png");
    // One region is 200 * 256 * 2 = 102400 bytes, so all 42 come to 4300800, above the 4194304 of
    // 4 MiB. With the hash cache off, the second query cannot profit from what the first one
    // hashed.
    open("MaxHashCacheEntries: 0\n"); // every query hashes afresh
    std::vector<DuckTextureMatch> m;
    EXPECT_EQ(parts(query(vram_, 0, 0, DUCK_TEXTURE_C16, 0, 255, 0, 255), m), -1);
    // The lower v limit makes this a different query. It fails in the same way, but the note is
    // not added twice.
    EXPECT_EQ(parts(query(vram_, 0, 0, DUCK_TEXTURE_C16, 0, 255, 0, 254), m), -1);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_EQ(info.notes_count, 1u);
    EXPECT_STREQ(info.notes, "page candidate geometry/hash budget exceeded");
    // A draw over fewer regions stays within it.
    EXPECT_EQ(parts(query(vram_, 0, 0, DUCK_TEXTURE_C16, 0, 3, 0, 3), m), 0);
}

} // namespace
