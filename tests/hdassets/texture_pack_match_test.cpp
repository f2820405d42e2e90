// Draw matching against packs whose file names come from zlib's CRC-32 of the words the
// test uploads and of the palettes it lays in VRAM.
#include <gtest/gtest.h>

#include <cstring>

#include "hdassets/hd_texture_pack_internal.h"
#include "pack_fixture.h"
#include "support/temp_dir.h"

namespace {

using vdz_test::key_file_name;
using vdz_test::zlib_crc_words;

// Palette half of the key carried by a "-index" file, which a paletted draw falls back to when no
// file has its exact palette.
constexpr uint32_t kIndex = HD_TEXTURE_PALETTE_INDEX;

// Each word depends on its index and the seed, so tests with other seeds get other words and other
// hashes. With seed 1 the words start 31, 38, 45; word 32 is 31 + 224 + 1 = 256, the last 1 coming
// from i >> 5.
std::vector<uint16_t> pattern(size_t n, uint16_t seed) {
    std::vector<uint16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(seed * 31 + i * 7 + (i >> 5));
    return out;
}

// One pack folder, one VRAM image and the pack opened on that folder. Files have to be written
// before open(), and open() has to come before upload() and match(), which hand the pack to the
// library. When a file is to be named after a palette, palette() goes first because it returns the
// hash.
class Scene {
  public:
    Scene() : vram_(vdz_test::blank_vram()) {}
    void file(uint32_t texture, uint32_t palette) { vdz_test::write_png(dir_ / key_file_name(texture, palette)); }
    void file_named(const std::string& name) { vdz_test::write_png(dir_ / name); }
    void open() {
        pack_ = vdz_test::open_pack(dir_.path());
        // A fatal assertion in a helper returns from the helper only; the calling test records the
        // failure and runs on.
        ASSERT_TRUE(pack_);
    }
    // Lays the words in VRAM, wrapping at the edges, and reports the upload.
    void upload(int x, int y, uint32_t w, uint32_t h, const std::vector<uint16_t>& words) {
        // Column and line wrap separately: with x = 1000, word i = 24 of a row lands in column 0
        // of the same line, not of the next one.
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) vram_[((y + j) % 512) * 1024 + (x + i) % 1024] = words[j * w + i];
        // VRAM and the tracker must receive the same words, or a match by upload hash would no
        // longer describe what the draw reads.
        ASSERT_EQ(hd_texture_pack_track_upload(pack_.get(), x, y, w, h, words.data(), words.size(), nullptr), 1);
    }
    // Palette words laid along one line, wrapping at the right edge; their zlib CRC-32.
    uint32_t palette(uint32_t x, uint32_t y, uint32_t n, uint16_t seed) {
        // The hash is taken over the words in palette order, so wrapping at column 1023 does not
        // change it. Only the column wraps here; y has to stay below 512.
        const auto words = pattern(n, seed);
        for (uint32_t i = 0; i < n; ++i) vram_[y * 1024 + (x + i) % 1024] = words[i];
        return zlib_crc_words(words.data(), n);
    }
    // Page and palette positions are VRAM words and lines, while u and v are texels with both ends
    // included. Modes 0, 1 and 2 hold 4, 2 and 1 texels in a word. A u0 above u1, or v0 above v1,
    // asks for a range that wraps around the page.
    HdTextureDrawQuery query(uint16_t page_x, uint16_t page_y, uint8_t mode, uint8_t u0, uint8_t u1, uint8_t v0,
                             uint8_t v1, uint16_t palette_x = 0, uint16_t palette_y = 480) const {
        HdTextureDrawQuery q{};
        q.page_x = page_x;
        q.page_y = page_y;
        q.mode = mode;
        q.u_min = u0;
        q.u_max = u1;
        q.v_min = v0;
        q.v_max = v1;
        q.palette_x = palette_x;
        q.palette_y = palette_y;
        // The query borrows the scene's VRAM, so it must not outlive the scene; later uploads show
        // through it.
        q.vram = vram_.data();
        q.vram_words = vram_.size();
        return q;
    }
    // Gives 1 for a match, 0 for none, 2 for an ambiguous one and -1 for a bad query. Without a
    // record from the caller a local one is used, so a null record never reaches the library from
    // here.
    int match(const HdTextureDrawQuery& q, HdTextureMatch* out = nullptr) {
        HdTextureMatch local;
        return hd_texture_pack_match(pack_.get(), &q, out ? out : &local);
    }
    HdTexturePack* pack() { return pack_.get(); }
    std::vector<uint16_t>& vram() { return vram_; }

  private:
    // Declared before the pack so that it is destroyed after it: the folder outlives the pack that
    // was opened on it.
    vdz_test::TempDir dir_;
    std::vector<uint16_t> vram_;
    vdz_test::PackPtr pack_;
};

// Compares the whole record, so a value left behind in any field shows, not just one in the
// hashes.
bool zeroed(const HdTextureMatch& m) {
    const HdTextureMatch zero{};
    return std::memcmp(&m, &zero, sizeof m) == 0;
}

TEST(TexturePackMatch, TheExactPaletteBeatsTheIndexFile) {
    const auto words = pattern(16 * 32, 1);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    const struct {
        const char* what;
        bool exact, index, other;
        int result;
        // A 0 in this column stands for the palette hash worked out at run time, which a constant
        // table cannot hold.
        uint32_t palette_hash; // of the file returned
    } cases[] = {
        {"both files", true, true, false, 1, 0},
        {"index file only", false, true, false, 1, kIndex},
        {"exact file only", true, false, false, 1, 0},
        {"another palette only", false, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        // The 16 words at (0, 480) are the 4-bit palette that query() points to by default.
        const uint32_t p = s.palette(0, 480, 16, 9);
        if (c.exact) s.file(hash, p);
        if (c.index) s.file(hash, kIndex);
        // One flipped bit gives a file for the same texture under a palette the draw does not use.
        // It also gives the folder a PNG, without which the pack would not open.
        if (c.other || (!c.exact && !c.index)) s.file(hash, p ^ 1);
        s.open();
        s.upload(64, 0, 16, 32, words);
        HdTextureMatch m;
        // In mode 0, u 0..63 is 64 / 4 = 16 words, so the draw covers the 16 x 32 upload exactly.
        ASSERT_EQ(s.match(s.query(64, 0, 0, 0, 63, 0, 31), &m), c.result);
        if (c.result != 1) {
            EXPECT_TRUE(zeroed(m));
            continue;
        }
        EXPECT_EQ(m.texture_hash, hash);
        EXPECT_EQ(m.palette_hash, c.palette_hash == 0 ? p : kIndex);
        EXPECT_EQ(std::string(m.path).substr(std::string(m.path).rfind('/') + 1),
                  key_file_name(hash, m.palette_hash));
        // Serials count from 1 in a new pack.
        EXPECT_EQ(m.upload_serial, 1u);
        EXPECT_EQ(m.upload_width, 16u);
        EXPECT_EQ(m.upload_height, 32u);
        EXPECT_EQ(m.source_x, 0u);
        EXPECT_EQ(m.source_y, 0u);
    }
}

TEST(TexturePackMatch, DirectColourDrawsNeverTakeTheIndexFile) {
    const auto words = pattern(32 * 32, 2);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    {
        Scene s;
        s.file(hash, kIndex);
        s.open();
        s.upload(0, 0, 32, 32, words);
        // The upload is found, but a direct colour draw has no palette, and the index file does
        // not stand in for that.
        EXPECT_EQ(s.match(s.query(0, 0, 2, 0, 31, 0, 31)), 0);
        EXPECT_EQ(s.match(s.query(0, 0, 0, 0, 127, 0, 31)), 1); // the same words as a 4-bit texture
    }
    Scene s;
    // Palette hash 0 is the key half that direct colour draws look up.
    s.file(hash, 0);
    s.open();
    s.upload(0, 0, 32, 32, words);
    HdTextureMatch m;
    ASSERT_EQ(s.match(s.query(0, 0, 2, 0, 31, 0, 31), &m), 1);
    EXPECT_EQ(m.palette_hash, 0u);
}

TEST(TexturePackMatch, AWholePageRowSpansItsModesWords) {
    const struct {
        uint8_t mode;
        // Words under 256 texels: 256 / 4, 256 / 2 and 256 / 1.
        uint32_t words;
    } cases[] = {{0, 64}, {1, 128}, {2, 256}};
    // Each mode runs with an upload as wide as the page row and with one a word narrower. In mode
    // 0 the narrow one has words 0..62, while u 252..255 sits in word 63, so the draw leaves the
    // upload and must not match.
    for (const auto& c : cases)
        for (uint32_t width : {c.words, c.words - 1}) {
            SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " upload width " << width);
            const auto words = pattern(width * 4, 3);
            const uint32_t hash = zlib_crc_words(words.data(), words.size());
            Scene s;
            // Mode 2 looks for palette hash 0; the paletted modes can use the index file whatever
            // VRAM holds as palette.
            s.file(hash, c.mode == 2 ? 0 : kIndex);
            s.open();
            s.upload(128, 0, width, 4, words);
            EXPECT_EQ(s.match(s.query(128, 0, c.mode, 0, 255, 0, 3)), width == c.words ? 1 : 0);
        }
}

TEST(TexturePackMatch, AWrappedRangeMustLieInOneUploadOnBothSides) {
    // 64 words by 256 lines is a whole 4-bit page, so both sides of a wrapped range lie in this
    // one upload.
    const auto words = pattern(64 * 256, 4);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    Scene s;
    s.file(hash, kIndex);
    s.open();
    s.upload(64, 0, 64, 256, words);
    // u 250..255 are words 126..127 of the page at 64, u 0..5 words 64..65.
    HdTextureMatch m;
    ASSERT_EQ(s.match(s.query(64, 0, 0, 250, 5, 0, 7), &m), 1);
    // The offset is that of the range's start, u 250, in word 250 / 4 = 62, and not of the
    // smallest column touched.
    EXPECT_EQ(m.source_x, 62u);
    ASSERT_EQ(s.match(s.query(64, 0, 0, 250, 5, 250, 3), &m), 1);
    EXPECT_EQ(m.source_x, 62u);
    EXPECT_EQ(m.source_y, 250u);
    // Losing the page's last column loses the first range only: still no match.
    hd_texture_pack_invalidate(s.pack(), 127, 0, 1, 8);
    EXPECT_EQ(s.match(s.query(64, 0, 0, 250, 5, 0, 7)), 0);
    // Words 64..65 were not touched by the invalidation, which shows that the failure above came
    // from the other range alone.
    EXPECT_EQ(s.match(s.query(64, 0, 0, 0, 5, 0, 7)), 1);
    // u 252..255 is word 63 of the page, VRAM column 127, the one just invalidated.
    EXPECT_EQ(s.match(s.query(64, 0, 0, 250, 255, 0, 7)), 0);
}

TEST(TexturePackMatch, AHalfOverwrittenAreaGivesNothing) {
    const auto words = pattern(32 * 32, 5);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    Scene s;
    s.file(hash, 0);
    s.open();
    s.upload(0, 0, 32, 32, words);
    const auto q = s.query(0, 0, 2, 0, 31, 0, 31);
    ASSERT_EQ(s.match(q), 1);
    s.upload(0, 16, 32, 16, pattern(32 * 16, 6)); // a newer upload over the lower half
    EXPECT_EQ(s.match(q), 0);
    EXPECT_EQ(s.match(s.query(0, 0, 2, 0, 31, 0, 15)), 1); // the upper half still is the first upload
}

TEST(TexturePackMatch, PalettesWrapAtTheRightEdgeOfTheirLine) {
    std::vector<uint16_t> vram = vdz_test::blank_vram();
    // Neighbouring columns and lines get different words, so a palette read one place off would
    // not give the expected hash.
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    // Hashes the words at columns listed by hand, which keeps the wrap arithmetic under test out
    // of the expected value.
    auto expected = [&](uint32_t line, std::vector<uint32_t> columns) {
        std::vector<uint16_t> words;
        for (uint32_t c : columns) words.push_back(vram[line * 1024 + c]);
        return zlib_crc_words(words.data(), words.size());
    };
    // After the loops wide has 4 + 252 = 256 columns for an 8-bit palette, and narrow 4 + 12 = 16
    // for a 4-bit one. Their order matters, since the hash runs from column 1020 through the edge
    // to column 0.
    std::vector<uint32_t> wide{1020, 1021, 1022, 1023}, narrow = wide, inside;
    for (uint32_t c = 0; c <= 251; ++c) wide.push_back(c);
    for (uint32_t c = 0; c <= 11; ++c) narrow.push_back(c);
    for (uint32_t c = 16; c < 32; ++c) inside.push_back(c);
    const uint32_t eight = expected(5, wide);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 1020, 5, 1), eight);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 1020, 517, 1), eight); // line 517 is line 5
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 1020, 5, 0), expected(5, narrow));
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 16, 300, 0), expected(300, inside));
    // Mode 2 has no palette and mode 3 is not a valid mode; both give 0.
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 16, 300, 2), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 16, 300, 3), 0u);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size() - 1, 16, 300, 0), 0u);
    EXPECT_EQ(hd_texture_hash_clut(nullptr, vram.size(), 16, 300, 0), 0u);
}

TEST(TexturePackMatch, TwoFilesForOneKeyMakeEveryDrawAmbiguous) {
    const auto words = pattern(16 * 16, 7);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    Scene s;
    s.file(hash, kIndex);
    // The longest result is 8 digits, 10 characters of "-INDEX.png" and the terminator, 19 bytes.
    char lower[32];
    // Case and leading zeros do not count in a key, so this second spelling gives the same key as
    // the file above.
    std::snprintf(lower, sizeof lower, "%x-INDEX.png", hash);
    s.file_named(lower);
    s.open();
    s.upload(0, 0, 16, 16, words);
    HdTextureMatch m;
    // The upload itself is clear; the 2 comes from the pack having two files for its key.
    EXPECT_EQ(s.match(s.query(0, 0, 0, 0, 63, 0, 15), &m), 2);
    EXPECT_TRUE(zeroed(m));
}

TEST(TexturePackMatch, TwoUploadsUnderOneDrawAreAmbiguous) {
    Scene s;
    s.file(0xAAAA, 0);
    s.file(0xBBBB, 0);
    s.open();
    // A loaded state may lay two uploads over the same words.
    const uint8_t blob[] = {
        'H', 'D', 'T', '1', 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        // serial 3, hash 0xAAAA, 16 x 16, one piece (0, 0, 16, 16) source (0, 0)
        3, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0, 0, 16, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 0, 0, 0, 0,
        // serial 5, hash 0xBBBB, 32 x 32, one piece (0, 0, 16, 16) source (4, 2)
        5, 0, 0, 0, 0, 0, 0, 0, 0xBB, 0xBB, 0, 0, 32, 0, 32, 0, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 4, 0, 2, 0};
    // The blob is 88 bytes: 24 of header, then two records of 20 bytes, each followed by one
    // 12-byte piece. Numbers are little-endian.
    ASSERT_EQ(hd_texture_pack_tracking_state_load(s.pack(), blob, sizeof blob), 1);
    EXPECT_EQ(s.match(s.query(0, 0, 2, 0, 15, 0, 15)), 2);
    // A write cuts a word from both: the whole draw matches neither, a draw inside what is
    // left still matches both.
    hd_texture_pack_invalidate(s.pack(), 15, 15, 1, 1);
    EXPECT_EQ(s.match(s.query(0, 0, 2, 0, 15, 0, 15)), 0);
    EXPECT_EQ(s.match(s.query(0, 0, 2, 1, 14, 3, 14)), 2);
}

TEST(TexturePackMatch, InvalidQueriesGiveMinusOneAndAZeroedRecord) {
    const auto words = pattern(16 * 16, 8);
    Scene s;
    // The file would match a good draw, so each -1 below is due to the bad argument and not to a
    // missing texture.
    s.file(zlib_crc_words(words.data(), words.size()), kIndex);
    s.open();
    s.upload(0, 0, 16, 16, words);
    auto short_vram = s.query(0, 0, 0, 0, 63, 0, 15);
    // One word less than the full 1024 x 512 is already too short, even for a draw that reads only
    // the first lines.
    short_vram.vram_words = 1024 * 512 - 1;
    auto no_vram = s.query(0, 0, 0, 0, 63, 0, 15);
    no_vram.vram = nullptr;
    const struct {
        const char* what;
        const HdTexturePack* pack;
        HdTextureDrawQuery q;
    } cases[] = {
        {"no pack", nullptr, s.query(0, 0, 0, 0, 63, 0, 15)},
        {"mode 3", s.pack(), s.query(0, 0, 3, 0, 63, 0, 15)},
        {"short VRAM", s.pack(), short_vram},
        {"no VRAM", s.pack(), no_vram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HdTextureMatch m;
        // The fill makes the zeros checked afterwards the work of the call.
        std::memset(&m, 0xCD, sizeof m);
        EXPECT_EQ(hd_texture_pack_match(c.pack, &c.q, &m), -1);
        EXPECT_TRUE(zeroed(m));
    }
    HdTextureMatch m;
    EXPECT_EQ(hd_texture_pack_match(s.pack(), nullptr, &m), -1);
    std::memset(&m, 0xCD, sizeof m);
    // The mode sits in bits 7-8 of the attribute, so 3u << 7 is the invalid mode 3 again, this
    // time through the raw draw call.
    EXPECT_EQ(hd_texture_pack_match_draw(s.pack(), 3u << 7, 0, 480, 0, 63, 0, 15, s.vram().data(), s.vram().size(), &m),
              -1);
    EXPECT_TRUE(zeroed(m));
    // The good draw still matches, with or without a record.
    EXPECT_EQ(hd_texture_pack_match_draw(s.pack(), 0, 0, 480, 0, 63, 0, 15, s.vram().data(), s.vram().size(), nullptr),
              1);
}

TEST(TexturePackMatch, TheSourceOffsetFollowsThePieceTheDrawStartsIn) {
    // 48 words from column 1000: columns 1000..1023 are the upload's 0..23, columns 0..23 its 24..47.
    const auto words = pattern(48 * 16, 9);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    Scene s;
    s.file(hash, 0);
    s.open();
    // Tracked as two pieces of one upload, split at the right edge after 1024 - 1000 = 24 words.
    s.upload(1000, 0, 48, 16, words);
    // Saving allocates the buffer and leaves it to the caller, who releases it with free.
    uint8_t* before = nullptr;
    size_t before_size = 0;
    ASSERT_EQ(hd_texture_pack_tracking_state_save(s.pack(), &before, &before_size), 1);
    HdTextureMatch m;
    // Direct colour, page 0: u 8 is word 8, eight words into the second piece.
    ASSERT_EQ(hd_texture_pack_match_draw(s.pack(), 2u << 7, 0, 0, 8, 15, 2, 5, s.vram().data(), s.vram().size(), &m),
              1);
    EXPECT_EQ(m.source_x, 24u + 8u);
    EXPECT_EQ(m.source_y, 2u);
    // Width and height are those of the whole upload, not of the piece the draw falls in.
    EXPECT_EQ(m.upload_width, 48u);
    EXPECT_EQ(m.upload_height, 16u);
    EXPECT_EQ(m.upload_serial, 1u);
    EXPECT_EQ(m.texture_hash, hash);
    // Page 15 (column 960): u 40..63 lies in the first piece at its word 0.
    ASSERT_EQ(hd_texture_pack_match_draw(s.pack(), 15u | 2u << 7, 0, 0, 40, 63, 0, 15, s.vram().data(), s.vram().size(),
                                         &m),
              1);
    // Column 960 + 40 = 1000, where the upload starts.
    EXPECT_EQ(m.source_x, 0u);
    // Matching changes nothing of the tracking.
    uint8_t* after = nullptr;
    size_t after_size = 0;
    ASSERT_EQ(hd_texture_pack_tracking_state_save(s.pack(), &after, &after_size), 1);
    // Has to hold before the comparison, which reads before_size bytes from both buffers.
    ASSERT_EQ(before_size, after_size);
    EXPECT_EQ(std::memcmp(before, after, before_size), 0);
    std::free(before);
    std::free(after);
}

TEST(TexturePackMatch, ThePageComesFromTheTexturePageAttribute) {
    const auto words = pattern(16 * 16, 10);
    const uint32_t hash = zlib_crc_words(words.data(), words.size());
    Scene s;
    const uint32_t p = s.palette(0, 100, 256, 11);
    // With no index file in the pack, only the right palette can give a match.
    s.file(hash, p);
    s.open();
    s.upload(320, 256, 16, 16, words);
    // Page 5 (column 320), lower half (bit 4), 8-bit palette (bits 7-8 = 1).
    HdTextureMatch m;
    // At two texels a word, u 0..31 is the upload's 16 words. The attribute is 5 + 16 + 128 = 149.
    ASSERT_EQ(hd_texture_pack_match_draw(s.pack(), 5u | 16u | 1u << 7, 0, 100, 0, 31, 0, 15, s.vram().data(),
                                         s.vram().size(), &m),
              1);
    EXPECT_EQ(m.palette_hash, p);
    EXPECT_EQ(hd_texture_pack_match_draw(s.pack(), 5u | 1u << 7, 0, 100, 0, 31, 0, 15, s.vram().data(), s.vram().size(),
                                         &m),
              0); // upper half
    EXPECT_EQ(hd_texture_pack_match_draw(s.pack(), 5u | 16u | 1u << 7, 0, 101, 0, 31, 0, 15, s.vram().data(),
                                         s.vram().size(), &m),
              0); // another palette line
}

} // namespace
