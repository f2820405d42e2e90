// Upload tracking: the CRC-32 of an upload, its physical pieces at the VRAM wrap, the cuts
// later writes make, and a long random run checked word by word against a plain map of
// which upload last wrote each VRAM word.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "hdassets/hd_texture_pack_internal.h"
#include "pack_fixture.h"
#include "support/temp_dir.h"

namespace {

using psx::hdpack::Fragment;
using psx::hdpack::Rect;
using vdz_test::PackPtr;

// A fragment in plain comparable form. The defaulted operator compares all six values, so a wrong
// source offset fails a test just as a wrong position does.
struct Piece {
    uint32_t x, y, w, h, sx, sy;
    bool operator==(const Piece&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Piece.
// Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << "(" << p.x << "," << p.y << "," << p.w << "," << p.h << " src " << p.sx << "," << p.sy << ")";
}

// Keeps the order of the fragments, so the tests that compare lists also fix the order in which
// cuts leave their pieces.
std::vector<Piece> pieces(const psx::hdpack::Upload& u) {
    std::vector<Piece> out;
    for (const Fragment& f : u.fragments) out.push_back({f.x, f.y, f.w, f.h, f.src_x, f.src_y});
    return out;
}

class UploadTracking : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::write_png(dir_ / "00000001-index.png");
        pack_ = vdz_test::open_pack(dir_.path());
        ASSERT_TRUE(pack_);
    }
    HdTexturePack* pack() { return pack_.get(); }
    // Tracks a rectangle filled with one value. The buffer is sized from w and h, with the product
    // taken in size_t, so these calls never fail for too few words. Tests of bad arguments call
    // the API directly.
    int track(int x, int y, uint32_t w, uint32_t h, uint16_t fill = 0x1234, uint32_t* hash = nullptr) {
        words_.assign(size_t{w} * h, fill);
        return hd_texture_pack_track_upload(pack(), x, y, w, h, words_.data(), words_.size(), hash);
    }
    // The saved state serves as a snapshot: equal bytes before and after mean the same uploads,
    // pieces and next serial.
    std::vector<uint8_t> saved() {
        uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(hd_texture_pack_tracking_state_save(pack(), &data, &size), 1);
        std::vector<uint8_t> out(data, data + size);
        std::free(data);
        return out;
    }

    vdz_test::TempDir dir_;
    PackPtr pack_;
    std::vector<uint16_t> words_;
};

TEST(TextureCrc, WordsHashAsLittleEndianPairs) {
    // Odd and even word counts, the extreme values and a long run, each compared with zlib as an
    // independent reference.
    const std::vector<std::vector<uint16_t>> cases = {
        {0x0000}, {0xFFFF}, {0x1234, 0xABCD}, {0x8000, 0x0001, 0x7FFF, 0x00FF, 0xFF00}, std::vector<uint16_t>(1000, 0x5A5A)};
    for (const auto& words : cases)
        EXPECT_EQ(hd_texture_crc32_words_le(words.data(), words.size()),
                  vdz_test::zlib_crc_words(words.data(), words.size()));
    // "12345678" read as four little-endian words; its CRC-32 is 0x9AE0DAAF.
    const uint16_t digits[4] = {0x3231, 0x3433, 0x3635, 0x3837};
    EXPECT_EQ(hd_texture_crc32_words_le(digits, 4), 0x9AE0DAAFu);
    // Null words or a count of 0 give 0 and nothing is read.
    EXPECT_EQ(hd_texture_crc32_words_le(nullptr, 4), 0u);
    EXPECT_EQ(hd_texture_crc32_words_le(digits, 0), 0u);
}

TEST_F(UploadTracking, AnUploadAcrossBothEdgesSplitsIntoFour) {
    uint32_t hash = 0;
    ASSERT_EQ(track(1000, 500, 40, 20, 0x0102, &hash), 1);
    // The expected hash is computed from a separate copy of the words in upload order, so the
    // split at the edges must not influence it.
    const std::vector<uint16_t> same(40 * 20, 0x0102);
    EXPECT_EQ(hash, vdz_test::zlib_crc_words(same.data(), same.size()));
    ASSERT_EQ(pack()->uploads.size(), 1u);
    const auto& u = pack()->uploads[0];
    EXPECT_EQ(u.serial, 1u);
    EXPECT_EQ(u.hash, hash);
    EXPECT_EQ(pieces(u), (std::vector<Piece>{{1000, 500, 24, 12, 0, 0},
                                             {0, 500, 16, 12, 24, 0},
                                             {1000, 0, 24, 8, 0, 12},
                                             {0, 0, 16, 8, 24, 12}}));
    EXPECT_EQ(u.bounds.x, 0u);
    EXPECT_EQ(u.bounds.y, 0u);
    // The pieces lie in all four corners, so the smallest rectangle round them is the whole of
    // VRAM, although the upload owns only 800 words.
    EXPECT_EQ(u.bounds.w, 1024u);
    EXPECT_EQ(u.bounds.h, 512u);
    // Cells are entered from the bounds and not from the pieces, so this upload stands in all 512
    // of them. A lookup can therefore return uploads that own nothing near the place asked about.
    EXPECT_EQ(u.cells.size(), 512u);
    for (const auto& cell : pack()->index.cells) EXPECT_EQ(cell, std::vector<uint64_t>{1});
}

TEST_F(UploadTracking, NegativePositionsWrapLikeTheConsole) {
    // -24 + 1024 = 1000 and -12 + 512 = 500, so the pieces must equal those of the upload at
    // (1000, 500).
    ASSERT_EQ(track(-24, -12, 40, 20), 1);
    EXPECT_EQ(pieces(pack()->uploads[0]), (std::vector<Piece>{{1000, 500, 24, 12, 0, 0},
                                                              {0, 500, 16, 12, 24, 0},
                                                              {1000, 0, 24, 8, 0, 12},
                                                              {0, 0, 16, 8, 24, 12}}));
}

TEST_F(UploadTracking, AWriteInsideAnUploadLeavesFourPieces) {
    ASSERT_EQ(track(0, 0, 32, 32), 1);
    hd_texture_pack_invalidate(pack(), 10, 10, 4, 4);
    ASSERT_EQ(pack()->uploads.size(), 1u);
    const auto& u = pack()->uploads[0];
    // A cut leaves the full-width band above, the one below, then left and right of the hole, in
    // that order. Here the heights 10 + 4 + 18 and the widths 10 + 4 + 18 both add up to 32. As
    // the upload starts at (0, 0), source offsets equal positions.
    EXPECT_EQ(pieces(u), (std::vector<Piece>{{0, 0, 32, 10, 0, 0},
                                             {0, 14, 32, 18, 0, 14},
                                             {0, 10, 10, 4, 0, 10},
                                             {14, 10, 18, 4, 14, 10}}));
    // The hole lies inside, so the outer edges and with them the bounds do not move.
    EXPECT_EQ(u.bounds.w, 32u);
    EXPECT_EQ(u.bounds.h, 32u);
}

TEST_F(UploadTracking, AWriteAcrossTheWrapCutsBothSides) {
    ASSERT_EQ(track(0, 0, 16, 16), 1);
    ASSERT_EQ(track(1000, 100, 24, 16), 1);
    // Columns 1016..1023 and 0..3 of lines 4 and 5.
    hd_texture_pack_invalidate(pack(), 1016, 4, 12, 2);
    ASSERT_EQ(pack()->uploads.size(), 2u);
    // The wrapped part of the write takes columns 0 to 3. It starts at the left edge of the
    // upload, so there is no left piece and only the bands above and below and the right side
    // remain.
    EXPECT_EQ(pieces(pack()->uploads[0]), (std::vector<Piece>{{0, 0, 16, 4, 0, 0}, {0, 6, 16, 10, 0, 6}, {4, 4, 12, 2, 4, 4}}));
    // A write touching only edges changes nothing.
    const auto before = saved();
    hd_texture_pack_invalidate(pack(), 16, 0, 8, 8);
    hd_texture_pack_invalidate(pack(), 1000, 116, 24, 4);
    EXPECT_EQ(saved(), before);
}

TEST_F(UploadTracking, TheSameRectangleTwiceKeepsTheLater) {
    ASSERT_EQ(track(128, 64, 64, 64, 1), 1);
    ASSERT_EQ(track(128, 64, 64, 64, 2), 1);
    // The second upload leaves the first without a word, so the first has to vanish from the list,
    // the serial map and the cells alike. A serial left in a cell would point to an upload that no
    // longer exists.
    ASSERT_EQ(hd_texture_pack_tracking_upload_count(pack()), 1u);
    EXPECT_EQ(pack()->uploads[0].serial, 2u);
    EXPECT_EQ(pack()->index.serial_map.size(), 1u);
    for (const auto& cell : pack()->index.cells)
        for (uint64_t s : cell) EXPECT_EQ(s, 2u);
}

TEST_F(UploadTracking, ResetForgetsUploadsButSerialsGoOn) {
    ASSERT_EQ(track(0, 0, 8, 8), 1);
    ASSERT_EQ(track(8, 0, 8, 8), 1);
    hd_texture_pack_reset_tracking(pack());
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack()), 0u);
    EXPECT_TRUE(pack()->tracking_bounds.empty());
    EXPECT_TRUE(pack()->index.serial_map.empty());
    ASSERT_EQ(track(0, 0, 8, 8), 1);
    // Serials 1 and 2 were used before the reset and are not given out again, so a serial kept
    // from before cannot mean a new upload.
    EXPECT_EQ(pack()->uploads[0].serial, 3u);
}

TEST_F(UploadTracking, OutOfRangeArgumentsChangeNothing) {
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    const auto before = saved();
    const struct {
        uint32_t w, h;
    } sizes[] = {{0, 4}, {4, 0}, {1025, 4}, {4, 513}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        uint32_t hash = 77;
        // A zero side counts as 1 here, which gives a real buffer with at least as many words as
        // the size asks for. The refusal is then due to the size and not to the word count.
        std::vector<uint16_t> words(size_t{s.w ? s.w : 1} * (s.h ? s.h : 1));
        // The hash starts at 77, so the 0 below shows that a refused call clears it.
        EXPECT_EQ(hd_texture_pack_track_upload(pack(), 0, 0, s.w, s.h, words.data(), words.size(), &hash), 0);
        EXPECT_EQ(hash, 0u);
        // The same sizes aimed at the tracked upload: clamping 1025 to 1024 instead of ignoring
        // the call would cut its first four lines.
        hd_texture_pack_invalidate(pack(), 0, 0, s.w, s.h);
        EXPECT_EQ(saved(), before);
    }
    uint32_t hash = 77;
    std::vector<uint16_t> words(63);
    // 8 by 8 needs 64 words, one more than the call offers.
    EXPECT_EQ(hd_texture_pack_track_upload(pack(), 0, 0, 8, 8, words.data(), 63, &hash), 0); // too few words
    EXPECT_EQ(hash, 0u);
    EXPECT_EQ(hd_texture_pack_track_upload(pack(), 0, 0, 8, 8, nullptr, 64, &hash), 0);
    EXPECT_EQ(hd_texture_pack_track_upload(nullptr, 0, 0, 8, 8, words.data(), 64, &hash), 0);
    EXPECT_EQ(saved(), before);

    // A null pack is allowed in all of these calls: nothing happens and the count is 0.
    hd_texture_pack_invalidate(nullptr, 0, 0, 8, 8);
    hd_texture_pack_reset_tracking(nullptr);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(nullptr), 0u);
}

// One word of VRAM in the plain model: which upload wrote it last and which of its words.
struct Owner {
    // 0 means that no tracked upload owns the word. Serials start at 1, so the value is free for
    // this.
    uint64_t serial = 0;
    uint32_t sx = 0, sy = 0;
};

// Compares pieces, bounds, index and order with the model. An ASSERT leaves only this function, so
// callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void check_against_model(const HdTexturePack& pack, const std::vector<Owner>& vram) {
    std::map<uint64_t, uint64_t> words_of;
    for (const Owner& o : vram)
        if (o.serial) ++words_of[o.serial];
    // Only serials that still own a word get an entry, so equal sizes mean that fully overwritten
    // uploads have left the list.
    ASSERT_EQ(pack.uploads.size(), words_of.size());
    Rect all;
    for (size_t i = 0; i < pack.uploads.size(); ++i) {
        const auto& u = pack.uploads[i];
        SCOPED_TRACE(testing::Message() << "upload " << u.serial);
        if (i) {
            // The list is kept in strictly rising serial order, oldest first, also after uploads
            // were removed from its middle.
            ASSERT_LT(pack.uploads[i - 1].serial, u.serial);
        }
        uint64_t area = 0;
        for (const Fragment& f : u.fragments) {
            area += uint64_t{f.w} * f.h;
            for (uint32_t y = f.y; y < f.y + f.h; ++y)
                for (uint32_t x = f.x; x < f.x + f.w; ++x) {
                    const Owner& o = vram[y * 1024 + x];
                    ASSERT_EQ(o.serial, u.serial) << x << "," << y;
                    // The source offset must move along with a cut. Word x of a piece comes from
                    // src_x + (x - f.x), so a piece cut from 0 to 4 has to start at source column
                    // 4.
                    ASSERT_EQ(o.sx, f.src_x + (x - f.x)) << x << "," << y;
                    ASSERT_EQ(o.sy, f.src_y + (y - f.y)) << x << "," << y;
                }
        }
        // Every word it still owns lies in exactly one of its pieces.
        ASSERT_EQ(area, words_of[u.serial]);
        // Recomputed from the pieces, so bounds that were not tightened after a cut are caught.
        const Rect b = psx::hdpack::fragment_bounds(u.fragments);
        ASSERT_EQ(std::tie(b.x, b.y, b.w, b.h), std::tie(u.bounds.x, u.bounds.y, u.bounds.w, u.bounds.h));
        all = psx::hdpack::rect_union(all, b);
        // The index finds it from any word it owns.
        for (const Fragment& f : u.fragments) {
            std::vector<uint64_t> found;
            // The last word of the piece: (10, 4) with size 3 by 2 gives (12, 5). An index that
            // knew only the cell of the first word would miss large pieces here.
            const Rect corner{f.x + f.w - 1, f.y + f.h - 1, 1, 1};
            pack.upload_index_collect(&corner, 1, found);
            // The collected serials must be sorted for this search. Others may be among them,
            // because cells are filled from bounds; only a missing one is an error.
            ASSERT_TRUE(std::binary_search(found.begin(), found.end(), u.serial));
        }
        // Removing an upload shifts the ones behind it, so the map's positions have to be renewed.
        ASSERT_EQ(pack.index.serial_map.at(u.serial), i);
    }
    EXPECT_EQ(std::tie(all.x, all.y, all.w, all.h),
              std::tie(pack.tracking_bounds.x, pack.tracking_bounds.y, pack.tracking_bounds.w, pack.tracking_bounds.h));
}

TEST_F(UploadTracking, RandomUploadsAndWritesAgreeWithAWordMap) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The pack is shared by the three seeds, while the model starts empty each time. Serials
        // go on across the reset, which is why the model takes them from the pack.
        hd_texture_pack_reset_tracking(pack());
        std::vector<Owner> vram(1024 * 512);
        std::mt19937 rng(seed);
        // The engine's numbers are fixed by the standard, but the distribution's are not. A
        // failing step can therefore differ between standard libraries.
        auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
        for (int step = 0; step < 240; ++step) {
            // The ranges go past 1023 and 511, so some rectangles start beyond the edge as well as
            // crossing it: x = 1100 means column 76.
            const uint32_t x = pick(0, 1100), y = pick(0, 600);
            // About one rectangle in ten may be as large as the whole of VRAM. The small ones
            // leave many uploads with many pieces, the large ones wipe them out.
            const bool big = pick(0, 9) == 0;
            const uint32_t w = big ? pick(1, 1024) : pick(1, 96), h = big ? pick(1, 512) : pick(1, 64);
            if (pick(0, 2) != 0) {
                ASSERT_EQ(track(static_cast<int>(x), static_cast<int>(y), w, h, static_cast<uint16_t>(step)), 1);
                // The upload just tracked took the counter's old value, one below the present one.
                const uint64_t serial = pack()->next_serial - 1;
                // The modulo does the wrap word by word, independent of the split into pieces. No
                // word is written twice, as w is at most 1024 and h at most 512.
                for (uint32_t j = 0; j < h; ++j)
                    for (uint32_t i = 0; i < w; ++i) vram[((y + j) % 512) * 1024 + (x + i) % 1024] = {serial, i, j};
            } else {
                hd_texture_pack_invalidate(pack(), x, y, w, h);
                for (uint32_t j = 0; j < h; ++j)
                    for (uint32_t i = 0; i < w; ++i) vram[((y + j) % 512) * 1024 + (x + i) % 1024] = {};
            }
            if (step % 8 == 7) {
                // The check walks all 524,288 words of the model, so it runs after every eighth
                // step and not after each one.
                ASSERT_NO_FATAL_FAILURE(check_against_model(*pack(), vram)) << "step " << step;
            }
        }
        ASSERT_NO_FATAL_FAILURE(check_against_model(*pack(), vram));
    }
}

// The overlap test used on loaded states against every pair.
TEST(TrackingFragments, OverlapSweepAgreesWithEveryPair) {
    std::mt19937 rng(7);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    int overlapping = 0;
    for (int round = 0; round < 3000; ++round) {
        // Lists of 0 and 1 pieces are included; they have no pair, so the answer must be false.
        std::vector<Fragment> f(pick(0, 7));
        for (Fragment& p : f) p = {pick(0, 40), pick(0, 40), pick(1, 12), pick(1, 12), 0, 0};
        bool pairwise = false;
        // The plain definition over all pairs. The comparisons are strict, so pieces that only
        // touch, such as columns 0 to 3 and 4 to 7, do not count as overlapping.
        for (size_t i = 0; i < f.size(); ++i)
            for (size_t j = i + 1; j < f.size(); ++j)
                pairwise |= f[i].x < f[j].x + f[j].w && f[j].x < f[i].x + f[i].w && f[i].y < f[j].y + f[j].h &&
                            f[j].y < f[i].y + f[i].h;
        overlapping += pairwise;
        ASSERT_EQ(psx::hdpack::fragments_overlap(f), pairwise) << "round " << round;
    }
    // Guards the test itself: with too few or too many overlaps among the 3000 rounds, a function
    // that returned a constant would hardly be tested.
    EXPECT_GT(overlapping, 100);
    EXPECT_LT(overlapping, 2900);
}

} // namespace
