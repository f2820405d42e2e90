// Queued VRAM rectangles: merging, wrapping at the edges, and what a full list does.
#include <gtest/gtest.h>

#include <vector>

#include "render_vk/vk_upload_list.h"

using namespace psx::vk;

namespace {

// Each entry is {x0, y0, x1, y1} with both corners inclusive, in queue order, so the comparisons
// below check order as well as content.
std::vector<std::vector<int>> rects(const UploadList& list) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < list.count(); ++i) out.push_back({list[i].x0, list[i].y0, list[i].x1, list[i].y1});
    return out;
}

using Rects = std::vector<std::vector<int>>;

TEST(VkUploadList, PixelsAlongARowBecomeOneRectangle) {
    UploadList list;
    list.add(10, 5, 10, 5);
    list.add(11, 5, 11, 5);
    list.add(12, 5, 12, 5);
    EXPECT_EQ(rects(list), (Rects{{10, 5, 12, 5}}));
}

// Touching is enough to merge: rows 0..3 and 4..8 become 0..8. A gap is not, as column 4 between 3
// and 5 was never queued. Unlike a transfer, a plain add cuts at the edge instead of wrapping
// (1030 becomes 1023), and x1 below x0 counts as empty.
TEST(VkUploadList, MergeRules) {
    struct Case {
        const char* what;
        std::vector<int> first, second;
        Rects expected;
    } cases[] = {
        {"inside", {0, 0, 9, 9}, {2, 2, 3, 3}, {{0, 0, 9, 9}}},
        {"contains", {2, 2, 3, 3}, {0, 0, 9, 9}, {{0, 0, 9, 9}}},
        {"same columns below", {4, 0, 7, 3}, {4, 4, 7, 8}, {{4, 0, 7, 8}}},
        {"same rows with a gap", {0, 0, 3, 0}, {5, 0, 6, 0}, {{0, 0, 3, 0}, {5, 0, 6, 0}}},
        {"clamped to the edge", {1020, 510, 1030, 520}, {0, 0, 0, 0}, {{1020, 510, 1023, 511}, {0, 0, 0, 0}}},
        {"empty ignored", {5, 5, 4, 5}, {1, 1, 1, 1}, {{1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        UploadList list;
        list.add(c.first[0], c.first[1], c.first[2], c.first[3]);
        list.add(c.second[0], c.second[1], c.second[2], c.second[3]);
        EXPECT_EQ(rects(list), c.expected) << c.what;
    }
}

// From 1000, 24 of the 64 columns fit before the edge and 40 wrap to 0..39; from 500, 12 rows fit
// and 52 wrap to 0..51.
TEST(VkUploadList, TransferWrapsPastBothEdges) {
    UploadList list;
    list.add_transfer(1000, 500, 64, 64, nullptr);
    EXPECT_EQ(rects(list), (Rects{{1000, 500, 1023, 511}, {1000, 0, 1023, 51}, {0, 500, 39, 511}, {0, 0, 39, 51}}));
}

TEST(VkUploadList, TransferOddSizesAndStartsWrapIntoVram) {
    UploadList list;
    list.add_transfer(-1, 512, 2000, 1, nullptr); // x wraps to 1023, y to 0, width held to 1024
    // The wrapped part touches the first along the same row and joins it.
    EXPECT_EQ(rects(list), (Rects{{0, 0, 1023, 0}}));
    UploadList none;
    none.add_transfer(0, 0, 0, 5, nullptr);
    none.add_transfer(0, 0, 5, -1, nullptr);
    EXPECT_EQ(none.count(), 0);
}

// Starts four columns apart leave gaps, so nothing merges and the 65th add finds 64 entries.
TEST(VkUploadList, SixtyFifthRectangleFlushesTheFirstSixtyFour) {
    UploadList list;
    int flushes = 0;
    Rects flushed;
    auto flush = [&] {
        ++flushes;
        // Copied before the clear, which makes room for the rectangle still being added: the last
        // one, at 64 * 4 = 256.
        flushed = rects(list);
        list.clear();
    };
    for (int i = 0; i < 65; ++i) list.add(i * 4, 0, i * 4, 0, flush);
    EXPECT_EQ(flushes, 1);
    ASSERT_EQ(flushed.size(), 64u);
    EXPECT_EQ(flushed[63], (std::vector<int>{252, 0, 252, 0}));
    EXPECT_EQ(rects(list), (Rects{{256, 0, 256, 0}}));
}

TEST(VkUploadList, AFlushThatCannotEmptyTheListCollapsesIt) {
    UploadList list;
    int flushes = 0;
    // The callback leaves the list full. It is called once, not retried, and the bounds then cover
    // the new rectangle too.
    for (int i = 0; i < 65; ++i) list.add(i * 4, i, i * 4, i, [&] { ++flushes; });
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(rects(list), (Rects{{0, 0, 256, 64}}));
}

TEST(VkUploadList, FullListWithoutAFlushCollapsesToTheBounds) {
    UploadList list;
    for (int i = 0; i < 65; ++i) list.add(i * 4, i, i * 4, i);
    EXPECT_EQ(rects(list), (Rects{{0, 0, 256, 64}}));
}

} // namespace
