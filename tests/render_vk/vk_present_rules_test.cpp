// Where the presented picture goes, and the performance ring's JSON, against hand-worked
// answers and nlohmann-json's reading of the text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "render_vk/vk_present_rules.h"

using namespace psx::vk;

namespace {

// The picture keeps its aspect, fills one dimension of the window and is centred in the other,
// with fractions cut. At 4:3 in 1280x720 the width is 720 * 4 / 3 = 960, leaving (1280 - 960) / 2
// = 160 at the left; 1696:1080 gives 1130.67, cut to 1130, and x = 75.
TEST(VkLetterbox, BoxesForWindowAndAspect) {
    struct Case {
        int w, h, num, den;
        Box box;
    } cases[] = {
        {1280, 720, 4, 3, {160, 0, 960, 720}},
        {1280, 720, 16, 9, {0, 0, 1280, 720}},
        {1280, 1024, 4, 3, {0, 32, 1280, 960}},
        {640, 480, 4, 3, {0, 0, 640, 480}},
        {1280, 720, 0, 3, {160, 0, 960, 720}}, // a non-positive term means 4:3
        {1280, 720, 1696, 1080, {75, 0, 1130, 720}},
    };
    for (const Case& c : cases) {
        const Box b = letterbox(c.w, c.h, c.num, c.den);
        EXPECT_EQ(b.x, c.box.x) << c.w << "x" << c.h << " " << c.num << ":" << c.den;
        EXPECT_EQ(b.y, c.box.y);
        EXPECT_EQ(b.w, c.box.w);
        EXPECT_EQ(b.h, c.box.h);
    }
}

// The aspect is 4 * width to 3 * inner width: 424 less two margins of 32 is 360, so 1696:1080. In
// the 1130-wide box the inner 360 of 424 columns then cover about 960 pixels, 4:3 against 720
// rows.
TEST(VkLetterbox, WideAspectKeepsTheInnerPartAtFourToThree) {
    int num = 0, den = 0;
    wide_aspect(424, 32, &num, &den);
    EXPECT_EQ(num, 1696);
    EXPECT_EQ(den, 1080);
    const Box b = letterbox(1280, 720, num, den);
    EXPECT_EQ(b.x, 75);
    EXPECT_EQ(b.w, 1130);
    EXPECT_EQ(b.h, 720);
    // Two margins of 20 use up all 40 columns, so 40 stands for the inner width as well and the
    // result is plain 4:3.
    wide_aspect(40, 20, &num, &den); // no inner part: the width itself
    EXPECT_EQ(num, 160);
    EXPECT_EQ(den, 120);
}

TEST(VkLetterbox, ShortCpuPicturesArePartOfA240RowFrame) {
    const Box box{160, 0, 960, 720};
    // 224 of 240 rows take 720 * 224 / 240 = 672 pixels, and the 48 left over are split evenly
    // above and below.
    const Box p = cpu_picture_rows(box, 224);
    EXPECT_EQ(p.h, 672);
    EXPECT_EQ(p.y, 24);
    EXPECT_EQ(p.x, 160);
    EXPECT_EQ(p.w, 960);
    EXPECT_EQ(cpu_picture_rows(box, 240).h, 720);
    EXPECT_EQ(cpu_picture_rows(box, 480).h, 720);
    // 10 * 1 / 240 is 0 in whole numbers, so the height is raised to 1.
    EXPECT_EQ(cpu_picture_rows(Box{0, 0, 10, 10}, 1).h, 1); // never empty
}

std::string json_of(const PerfRing& ring, size_t size, int wanted) {
    // The non-zero filler means strlen can stop at the returned length only if json wrote the
    // terminator itself.
    std::vector<char> buffer(size, '\x7f');
    const int len = ring.json(buffer.data(), size, wanted);
    EXPECT_LT((size_t)len, size);
    EXPECT_EQ(std::strlen(buffer.data()), (size_t)len);
    return std::string(buffer.data(), (size_t)len);
}

TEST(VkPerfRing, KeepsTheNewest256OldestFirst) {
    PerfRing ring;
    EXPECT_EQ(json_of(ring, 4096, 1000), "[]");
    uint32_t v[kPerfFields] = {};
    for (int i = 0; i < 300; ++i) {
        // geo carries the loop index, to be compared with f, which the ring counts by itself from
        // 0. Of 300 records the first 44 are overwritten, so the oldest left is number 44.
        v[kGeo] = (uint32_t)i;
        ring.append(v, 1000 + (uint64_t)i);
    }
    const nlohmann::json all = nlohmann::json::parse(json_of(ring, 1 << 20, 1000));
    ASSERT_EQ(all.size(), 256u);
    EXPECT_EQ(all.front()["f"], 44);
    EXPECT_EQ(all.front()["qpc"], 1044);
    EXPECT_EQ(all.front()["geo"], 44);
    EXPECT_EQ(all.back()["f"], 299);
    EXPECT_EQ(json_of(ring, 4096, 0), "[]");
    const nlohmann::json two = nlohmann::json::parse(json_of(ring, 4096, 2));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]["f"], 298);
    const std::vector<std::string> keys{"f",    "qpc",    "wait_us", "acquire_us", "present_us", "alloc",
                                        "alloc_kb", "oneshot", "submit",  "sync",       "pack",       "blit",
                                        "upload", "copy",   "geo",     "tex",        "wide",       "wclr"};
    std::vector<std::string> seen;
    for (auto it = two[0].begin(); it != two[0].end(); ++it) seen.push_back(it.key());
    // Sorting both lists compares the names alone, not their order in the text.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST(VkPerfRing, StopsShortOfTheBufferEnd) {
    PerfRing ring;
    uint32_t v[kPerfFields];
    for (uint32_t& x : v) x = 4000000000u; // the largest records there are
    for (int i = 0; i < 10; ++i) ring.append(v, ~0ull);
    // Records are added while the text is under size - 256; a record this long can still
    // pass the end, so the last one is cut and the array closed inside the buffer.
    for (size_t size : {3u, 40u, 300u, 700u, 1000u}) {
        // The text is not parsed here, since a cut record need not be valid JSON. Size 3 holds
        // just the two brackets and the terminator.
        const std::string text = json_of(ring, size, 10);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.front(), '[');
        EXPECT_EQ(text.back(), ']');
        EXPECT_LE(text.size(), size - 1);
    }
    // Records shorter than the 256 characters kept free are never cut.
    PerfRing small;
    uint32_t zero[kPerfFields] = {};
    for (int i = 0; i < 10; ++i) small.append(zero, 7);
    // A cut record would make parse throw. Adding goes on below 1000 - 256 = 744 characters, and
    // two records under 256 each stay below that, so a third always follows.
    const nlohmann::json whole = nlohmann::json::parse(json_of(small, 1000, 10));
    EXPECT_GE(whole.size(), 3u);
    EXPECT_LT(whole.size(), 10u);
}

} // namespace
