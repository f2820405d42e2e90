// Upload tracking of a DuckStation-layout pack: snapshots and their hashes, cuts by later
// writes, merges of small continuing writes, copies, the wrap at the VRAM edges, the
// snapshot limits and tracking handed from one pack to another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hdassets/duck_texture_pack.h"
#include "hdassets/duck_texture_pack_internal.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using psx::duckpack::Rect;

namespace {

// Drives the upload tracker with writes, invalidations and copies over a simulated 1024 x 512 VRAM
// and compares the resulting upload list with exact rectangles, split counts and hashes. Each
// tracked upload refers to a source that owns the snapshot, and the pieces of a cut upload share
// one source, so list length and source count can differ. Snapshot bytes follow the sources, and
// the revision is checked where tracked content changes. For a copy the order is fixed: begin,
// then the change to VRAM, then end.
struct PackDeleter {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};
using DuckPtr = std::unique_ptr<DuckTexturePack, PackDeleter>;

// Flat copy of an upload for comparison. The hash belongs to the whole snapshot, so pieces of one
// upload show the same hash whatever their own rectangles are.
struct Tracked {
    Rect rect;
    uint32_t splits;
    uint64_t hash;
    bool operator==(const Tracked&) const = default;
};
// gtest uses this to print list mismatches. The stream goes back to decimal at the end, otherwise
// the numbers of the next element would come out in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Tracked& t) {
    return os << "(" << t.rect.x << "," << t.rect.y << " " << t.rect.width << "x" << t.rect.height << " splits "
              << t.splits << " hash " << std::hex << t.hash << std::dec << ")";
}

class DuckTracking : public ::testing::Test {
  protected:
    DuckTracking() : vram_(1024 * 512) {
        // The multiplier is odd, so 65536 consecutive words are all different, and rectangles at
        // different places normally get different hashes. The pattern repeats after 65536 words,
        // which is 64 rows: two rectangles at the same x and exactly 64 rows apart hold equal
        // words.
        for (size_t i = 0; i < vram_.size(); ++i) vram_[i] = static_cast<uint16_t>(i * 40503u + 17);
    }
    // Writes config.yaml only for a non-empty text. A file left by an earlier call in the same
    // test stays in force, which the hand-over test relies on to open a second pack with the same
    // settings.
    DuckPtr open(const std::string& yaml = "", const fs::path& root = {}) {
        const fs::path dir = root.empty() ? dir_.path() : root;
        if (!yaml.empty()) std::ofstream(dir / "config.yaml") << yaml;
        DuckTexturePack* pack = nullptr;
        char err[256] = "";
        EXPECT_EQ(duck_texture_pack_create(dir.string().c_str(), &pack, err, sizeof err), 1) << err;
        return DuckPtr(pack);
    }
    // Replaces the fixture's pack and destroys the previous one, so tracking starts empty. It
    // returns void, which is what allows ASSERT here.
    void use(const std::string& yaml = "") {
        pack_ = open(yaml);
        ASSERT_TRUE(pack_);
    }
    DuckTexturePack* pack() { return pack_.get(); }
    int track(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        return duck_texture_pack_track_upload(pack(), x, y, w, h, vram_.data(), vram_.size());
    }
    // Hashes VRAM as it is now. An expected value for old content must be taken before scribble
    // changes the words.
    uint64_t hash(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        return duck_texture_hash_rect(vram_.data(), vram_.size(), x, y, w, h);
    }
    // Returns copies in tracking order, oldest first, so a saved list stays valid after the pack
    // drops or cuts its uploads.
    std::vector<Tracked> uploads(DuckTexturePack* p = nullptr) {
        std::vector<Tracked> out;
        for (const auto& u : (p ? p : pack())->uploads) out.push_back({u.rect, u.splits, u.source->hash});
        return out;
    }
    // Rewrites a rectangle of VRAM with fresh words, as a copy or a draw would.
    void scribble(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint16_t seed) {
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t col = 0; col < w; ++col) vram_[(y + row) * 1024 + x + col] = static_cast<uint16_t>(seed + row * w + col);
    }

    // Members are destroyed in reverse order, so the pack goes before its temporary folder.
    vdz_test::TempDir dir_;
    std::vector<uint16_t> vram_;
    DuckPtr pack_;
};

TEST_F(DuckTracking, UploadKeepsASnapshotHashedLikeTheRectangle) {
    use();
    // Taken before the upload is tracked: the comparison at the end shows that neither a new
    // upload that hits nothing tracked nor a write beside it advances the revision.
    const uint64_t before = duck_texture_pack_revision(pack());
    ASSERT_EQ(track(100, 200, 64, 32), 1);
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{100, 200, 64, 32}, 0, hash(100, 200, 64, 32)}}));
    EXPECT_EQ(pack()->snapshot_bytes, 64u * 32 * 2);
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_EQ(info.snapshot_bytes, 64u * 32 * 2);
    // A write beside it touches nothing: no new revision.
    duck_texture_pack_invalidate(pack(), 164, 200, 8, 8);
    EXPECT_EQ(duck_texture_pack_revision(pack()), before);
}

TEST_F(DuckTracking, RefusedUploads) {
    use();
    EXPECT_EQ(duck_texture_pack_track_upload(nullptr, 0, 0, 4, 4, vram_.data(), vram_.size()), 0);
    EXPECT_EQ(duck_texture_pack_track_upload(pack(), 0, 0, 4, 4, nullptr, vram_.size()), 0);
    EXPECT_EQ(duck_texture_pack_track_upload(pack(), 0, 0, 4, 4, vram_.data(), vram_.size() - 1), 0);
    EXPECT_EQ(track(0, 0, 0, 4), 0);
    EXPECT_EQ(track(0, 0, 4, 0), 0);
    // 510 + 3 = 513 runs past the bottom edge. No part of such a rectangle is tracked.
    EXPECT_EQ(track(0, 510, 4, 3), 0);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(DuckTracking, WrappingUploadIsInvalidatedButNotTracked) {
    use();
    ASSERT_EQ(track(1020, 4, 4, 4), 1);
    ASSERT_EQ(track(0, 4, 4, 4), 1);
    ASSERT_EQ(track(500, 4, 4, 4), 1);
    EXPECT_EQ(track(1020, 4, 5, 1), 0); // x + width = 1025: its last word lands at (0, 4)
    // The refused write still changed VRAM, so the uploads under both of its parts are dropped and
    // the one at x 500 remains, with 4 * 4 * 2 = 32 bytes of snapshot.
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{500, 4, 4, 4}, 0, hash(500, 4, 4, 4)}}));
    EXPECT_EQ(pack()->sources.size(), 1u);
    EXPECT_EQ(pack()->snapshot_bytes, 32u);
}

// With no splits allowed, touching 64 of the 4096 words is enough to drop the whole upload. Its
// source had no other user and goes too, which brings the byte count back to zero.
TEST_F(DuckTracking, PartlyOverwrittenUploadIsDroppedByDefault) {
    use();
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    duck_texture_pack_invalidate(pack(), 16, 16, 8, 8);
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(pack()->sources.empty());
    EXPECT_EQ(pack()->snapshot_bytes, 0u);
}

TEST_F(DuckTracking, OneSplitLeavesTheFourPiecesAroundAWrite) {
    use("MaxVRAMWriteSplits: 1\n");
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    const uint64_t h = hash(0, 0, 64, 64);
    const uint64_t rev = duck_texture_pack_revision(pack());
    duck_texture_pack_invalidate(pack(), 16, 16, 8, 8);
    EXPECT_EQ(duck_texture_pack_revision(pack()), rev + 1);
    // The pieces come in the order top, bottom, left, right. Top and bottom keep the full width,
    // left and right only the rows of the write. The write ends at 24, so the bottom piece is 64 -
    // 24 = 40 rows high and the right one 40 words wide; together they cover 4096 - 64 = 4032
    // words without overlap.
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 0, 64, 16}, 1, h},
                                               {{0, 24, 64, 40}, 1, h},
                                               {{0, 16, 16, 8}, 1, h},
                                               {{24, 16, 40, 8}, 1, h}}));
    EXPECT_EQ(pack()->sources.size(), 1u); // the pieces share the snapshot
    // A piece is cut no further: the second write drops it.
    duck_texture_pack_invalidate(pack(), 0, 0, 2, 2);
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 24, 64, 40}, 1, h}, {{0, 16, 16, 8}, 1, h}, {{24, 16, 40, 8}, 1, h}}));
}

TEST_F(DuckTracking, WriteOverACornerLeavesTwoPieces) {
    use("MaxVRAMWriteSplits: 2\n");
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    const uint64_t h = hash(0, 0, 64, 64);
    duck_texture_pack_invalidate(pack(), 0, 0, 8, 8);
    // A write in the top left corner leaves nothing above or to the left, and empty pieces are not
    // added. The bottom piece starts at row 8, the right one at column 8.
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 8, 64, 56}, 1, h}, {{8, 0, 56, 8}, 1, h}}));
    // Covering a piece whole leaves nothing of it, however many splits are allowed.
    duck_texture_pack_invalidate(pack(), 8, 0, 56, 8);
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 8, 64, 56}, 1, h}}));
}

TEST_F(DuckTracking, ContinuingWritesMergeOnlyWhenConfigured) {
    use();
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    ASSERT_EQ(track(0, 64, 64, 8), 1);
    EXPECT_EQ(uploads().size(), 2u);

    use("MaxVRAMWriteCoalesceHeight: 8\n");
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    const uint64_t first = uploads()[0].hash;
    ASSERT_EQ(track(0, 64, 64, 8), 1);
    // The second write starts at row 64, where the first ends, has the same x and width, and its 8
    // rows are within the limit. The merged upload is hashed anew over 64 x 72 words, and one
    // snapshot of 64 * 72 * 2 = 9216 bytes replaces the former one.
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 0, 64, 72}, 0, hash(0, 0, 64, 72)}}));
    EXPECT_NE(uploads()[0].hash, first);
    EXPECT_EQ(pack()->sources.size(), 1u);
    EXPECT_EQ(pack()->snapshot_bytes, 64u * 72 * 2);
    // Taller than the limit, or narrower than the upload: no merge.
    ASSERT_EQ(track(0, 72, 64, 9), 1);
    ASSERT_EQ(track(0, 81, 32, 8), 1);
    EXPECT_EQ(uploads().size(), 3u);
}

TEST_F(DuckTracking, SampledUploadNoLongerMerges) {
    use("MaxVRAMWriteCoalesceHeight: 8\nMaxVRAMWriteCoalesceWidth: 16\n");
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    // Once a draw has used the source, its rectangle and hash must stay as they were, so the next
    // write below starts an upload of its own. That one is still unused and can take the 16 words
    // at its right: 64 + 16 = 80.
    pack()->uploads.back().source->drawn = 1; // as a draw that sampled it would
    ASSERT_EQ(track(0, 64, 64, 8), 1);
    EXPECT_EQ(uploads().size(), 2u);
    // Beside the newest upload and as tall: merges sideways.
    ASSERT_EQ(track(64, 64, 16, 8), 1);
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 0, 64, 64}, 0, hash(0, 0, 64, 64)},
                                               {{0, 64, 80, 8}, 0, hash(0, 64, 80, 8)}}));
}

TEST_F(DuckTracking, OversizedInvalidationResetsEverything) {
    use();
    ASSERT_EQ(track(0, 0, 8, 8), 1);
    const uint64_t rev = duck_texture_pack_revision(pack());
    // 1025 words are wider than VRAM. Such a write is not placed at all; the upload at (0, 0) is
    // lost although row 300 is far away from it, and the revision moves on by one.
    duck_texture_pack_invalidate(pack(), 900, 300, 1025, 1);
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(pack()->sources.empty());
    EXPECT_EQ(duck_texture_pack_revision(pack()), rev + 1);
    duck_texture_pack_invalidate(pack(), 0, 0, 0, 5); // empty: nothing at all
    duck_texture_pack_invalidate(nullptr, 0, 0, 5, 5);
    EXPECT_EQ(duck_texture_pack_revision(pack()), rev + 1);
}

TEST_F(DuckTracking, WriteAcrossBothEdgesWrapsIntoFourCorners) {
    use();
    // One-word uploads act as probes: each is either hit or left alone and can never be cut. They
    // sit on both sides of the borders of the wrapped write, so an error of one word in the split
    // changes the list.
    struct Point {
        uint32_t x, y;
        bool survives;
    };
    // 16 x 16 at (1020, 510) covers x 1020..1023 and 0..11, y 510..511 and 0..13.
    const Point points[] = {{1020, 510, false}, {1019, 510, true}, {11, 511, false}, {12, 511, true},
                            {1023, 13, false},  {1023, 14, true},  {11, 13, false},  {0, 0, false},
                            {12, 0, true},      {0, 14, true},     {500, 511, true}, {1023, 509, true}};
    for (const Point& p : points) ASSERT_EQ(track(p.x, p.y, 1, 1), 1);
    duck_texture_pack_invalidate(pack(), 1020, 510, 16, 16);
    std::vector<Tracked> expected;
    for (const Point& p : points)
        if (p.survives) expected.push_back({{p.x, p.y, 1, 1}, 0, hash(p.x, p.y, 1, 1)});
    EXPECT_EQ(uploads(), expected);
    // Coordinates past VRAM wrap before the write is placed.
    duck_texture_pack_invalidate(pack(), 1024 + 12, 512, 1, 1);
    EXPECT_EQ(uploads().size(), expected.size() - 1);
}

// With conversion on, begin keeps the upload that the copy lands in, and end hashes its rectangle
// again from the VRAM it is given. If end ran before the words changed, the old hash would remain.
// The rectangle and the split count are untouched.
TEST_F(DuckTracking, CopyIntoAnUploadRehashesItWhenConverted) {
    use("ConvertCopiesToWrites: true\n");
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    const uint64_t old_hash = hash(0, 0, 64, 64);
    const uint64_t rev = duck_texture_pack_revision(pack());
    ASSERT_EQ(duck_texture_pack_begin_copy(pack(), 200, 200, 16, 16, 8, 8, vram_.data(), vram_.size()), 1);
    scribble(16, 16, 8, 8, 0x7000); // the copy itself
    ASSERT_EQ(duck_texture_pack_end_copy(pack(), vram_.data(), vram_.size()), 1);
    const uint64_t new_hash = hash(0, 0, 64, 64);
    ASSERT_NE(new_hash, old_hash);
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{0, 0, 64, 64}, 0, new_hash}}));
    EXPECT_GT(duck_texture_pack_revision(pack()), rev);
    EXPECT_EQ(duck_texture_pack_end_copy(pack(), vram_.data(), vram_.size()), 0); // once per begin
}

TEST_F(DuckTracking, CopyIntoAnUploadDropsItOtherwise) {
    use();
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    ASSERT_EQ(duck_texture_pack_begin_copy(pack(), 200, 200, 16, 16, 8, 8, vram_.data(), vram_.size()), 1);
    // The upload is already gone after begin and before VRAM changes. End still returns 1, because
    // it closes a copy that was begun, but it brings nothing back.
    EXPECT_TRUE(uploads().empty());
    scribble(16, 16, 8, 8, 0x7000);
    EXPECT_EQ(duck_texture_pack_end_copy(pack(), vram_.data(), vram_.size()), 1);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(DuckTracking, WrappingCopyOnlyInvalidates) {
    use("ConvertCopiesToWrites: true\n");
    ASSERT_EQ(track(0, 0, 4, 4), 1);
    ASSERT_EQ(track(600, 0, 4, 4), 1);
    // 1020 + 8 = 1028, so the target wraps into columns 0 to 3 and hits the first upload. The
    // return value 0 means that no copy is pending, not that nothing happened: the target area was
    // invalidated, and the source area keeps its upload.
    EXPECT_EQ(duck_texture_pack_begin_copy(pack(), 600, 0, 1020, 0, 8, 8, vram_.data(), vram_.size()), 0);
    EXPECT_EQ(uploads(), (std::vector<Tracked>{{{600, 0, 4, 4}, 0, hash(600, 0, 4, 4)}}));
    EXPECT_EQ(duck_texture_pack_end_copy(pack(), vram_.data(), vram_.size()), 0);
    // Without VRAM the pack does nothing at all: the caller invalidates.
    EXPECT_EQ(duck_texture_pack_begin_copy(pack(), 0, 0, 600, 0, 4, 4, nullptr, 0), 0);
    EXPECT_EQ(uploads().size(), 1u);
}

// End depends on a begin that was accepted; without one, or without a pack, it returns 0.
TEST_F(DuckTracking, EndWithoutBeginDoesNothing) {
    use();
    EXPECT_EQ(duck_texture_pack_end_copy(pack(), vram_.data(), vram_.size()), 0);
    EXPECT_EQ(duck_texture_pack_end_copy(nullptr, vram_.data(), vram_.size()), 0);
}

TEST_F(DuckTracking, SnapshotBudgetEvictsOldestAndRefusesTheOversized) {
    use();
    // A 16 x 16 snapshot takes 16 * 16 * 2 = 512 bytes, so the fifth upload pushes out the oldest,
    // the one at x 0, and the list then starts at x 16.
    pack()->snapshot_budget = 4 * 512; // four 16 x 16 uploads
    for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(track(i * 16, 0, 16, 16), 1);
    ASSERT_EQ(uploads().size(), 4u);
    EXPECT_EQ(uploads().front().rect.x, 16u);
    EXPECT_EQ(pack()->snapshot_bytes, 4u * 512);
    // 64 * 17 * 2 = 2176 bytes exceed the whole budget of 2048. The upload is refused before
    // anything is evicted for it, since no eviction could make room.
    EXPECT_EQ(track(0, 100, 64, 17), 0);
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(pack(), &info);
    EXPECT_STREQ(info.notes, "upload snapshot exceeds bounded authoring budget");
    EXPECT_EQ(uploads().size(), 4u);
}

TEST_F(DuckTracking, NoMoreThan8192Uploads) {
    use();
    // The positions are all different, so no write overlaps an earlier one; the first upload
    // disappears only because the list is full.
    for (uint32_t i = 0; i < 8193; ++i) ASSERT_EQ(track(i % 1024, i / 1024, 1, 1), 1);
    EXPECT_EQ(pack()->uploads.size(), 8192u);
    EXPECT_EQ(pack()->sources.size(), 8192u);
    EXPECT_EQ(uploads().front().rect, (Rect{1, 0, 1, 1}));
}

TEST_F(DuckTracking, CutAtTheLimitDropsOnlyTheUploadWritten) {
    use("MaxVRAMWriteSplits: 1\n");
    ASSERT_EQ(track(0, 0, 4, 4), 1);
    // Fills the list to exactly 1 + 8191 = 8192 entries, away from the 4 x 4. The last one, for i
    // = 8190, lies at column 8 + 190 and row 8 + 8 = 16.
    for (uint32_t i = 0; i < 8191; ++i) ASSERT_EQ(track(8 + i % 1000, 8 + i / 1000, 1, 1), 1);
    ASSERT_EQ(pack()->uploads.size(), 8192u);
    // No room for the four pieces: the 4 x 4 goes whole and every other upload stays.
    duck_texture_pack_invalidate(pack(), 1, 1, 1, 1);
    // Cutting would need 8191 + 4 = 8195 entries. Making room by evicting the oldest would lose
    // uploads the write never touched, so the count must be 8191 with the first and last one-word
    // uploads still there.
    const auto left = uploads();
    ASSERT_EQ(left.size(), 8191u);
    EXPECT_EQ(left.front().rect, (Rect{8, 8, 1, 1}));
    EXPECT_EQ(left.back().rect, (Rect{8 + 190, 16, 1, 1}));
    EXPECT_EQ(pack()->sources.size(), 8191u);
}

TEST_F(DuckTracking, ResetForgetsEverything) {
    use();
    ASSERT_EQ(track(0, 0, 8, 8), 1);
    // Leaves a copy pending on purpose: the reset has to forget that too, so the end call at the
    // bottom returns 0.
    ASSERT_EQ(duck_texture_pack_begin_copy(pack(), 100, 100, 200, 200, 4, 4, vram_.data(), vram_.size()), 1);
    const uint64_t rev = duck_texture_pack_revision(pack());
    duck_texture_pack_reset_tracking(pack());
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(pack()->sources.empty());
    EXPECT_EQ(pack()->snapshot_bytes, 0u);
    EXPECT_EQ(duck_texture_pack_revision(pack()), rev + 1);
    EXPECT_EQ(duck_texture_pack_end_copy(pack(), vram_.data(), vram_.size()), 0);
}

TEST_F(DuckTracking, TrackingMovesToAnotherPack) {
    use("MaxVRAMWriteSplits: 1\n");
    ASSERT_EQ(track(0, 0, 64, 64), 1);
    // Cuts the first upload into four pieces, so the hand-over has to keep their shared source:
    // five uploads, but two sources.
    duck_texture_pack_invalidate(pack(), 16, 16, 8, 8);
    ASSERT_EQ(track(300, 0, 8, 8), 1);
    const auto before = uploads();

    DuckPtr same = open();
    const uint64_t rev = duck_texture_pack_revision(same.get());
    ASSERT_EQ(duck_texture_pack_copy_tracking(same.get(), pack()), 1);
    // The list is equal, but the sources are new objects owned by the receiving pack, so either
    // pack can be destroyed on its own. Both packs stand on the same root, hence the equal dump
    // history.
    EXPECT_EQ(uploads(same.get()), before);
    EXPECT_EQ(same->sources.size(), 2u);
    EXPECT_EQ(same->snapshot_bytes, pack()->snapshot_bytes);
    EXPECT_EQ(same->sources.front()->owner, same.get());
    EXPECT_NE(same->sources.front().get(), pack()->sources.front().get());
    EXPECT_EQ(same->dump_history, pack()->dump_history);
    EXPECT_EQ(duck_texture_pack_revision(same.get()), rev + 1);

    vdz_test::TempDir other_dir;
    DuckPtr other = open("", other_dir.path());
    // Gives the first source one usage record and leaves the last without any, which is what
    // separates the two dirty flags checked below.
    pack()->sources.front()->usage.emplace_back();
    ASSERT_EQ(duck_texture_pack_copy_tracking(other.get(), pack()), 1);
    EXPECT_NE(other->dump_history, pack()->dump_history);
    EXPECT_EQ(other->sources.front()->dirty, 1); // its usage is dumped again into the new root
    EXPECT_EQ(other->sources.back()->dirty, 0);

    // The two snapshots need 8192 + 128 = 8320 bytes. A budget that is too small is found before
    // the receiver is altered, so its earlier tracking survives the failed call.
    other->snapshot_budget = 100;
    EXPECT_EQ(duck_texture_pack_copy_tracking(other.get(), pack()), 0);
    EXPECT_EQ(uploads(other.get()), before); // unchanged
    // Handing a pack its own tracking counts as success, while a null on either side is a refusal.
    EXPECT_EQ(duck_texture_pack_copy_tracking(pack(), pack()), 1);
    EXPECT_EQ(duck_texture_pack_copy_tracking(nullptr, pack()), 0);
    EXPECT_EQ(duck_texture_pack_copy_tracking(pack(), nullptr), 0);
}

} // namespace
