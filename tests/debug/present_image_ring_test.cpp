// The present image ring: thumbnail sizes, both pushes with colours worked out by hand,
// the 600-slot order, fetches by frame and by sequence, bad input and the failed allocation.
// The ring lives for the process, so each test first brings the next slot round to 0.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "debug/rings/present_image_ring.h"

namespace {

struct Rgb {
    int width = 0, height = 0;
    uint32_t frame = 0;
    std::vector<uint8_t> px;
};

uint32_t newest_seq() {
    uint32_t hi = 0;
    present_image_ring_sequence_span(nullptr, &hi);
    return hi;
}

Rgb by_seq(uint32_t seq) {
    Rgb out;
    uint8_t* buffer = nullptr;
    if (present_image_ring_get_sequence_rgb(seq, &buffer, &out.width, &out.height, &out.frame)) {
        out.px.assign(buffer, buffer + out.width * out.height * 3);
        std::free(buffer);
    }
    return out;
}

const std::vector<uint8_t> kBlank(720 * 4 * 120, 0);

void push_blank(uint32_t frame, int width) { present_image_ring_push(frame, kBlank.data(), width, 720 * 4, 0); }

// Slot k holds push k + 1 of a cycle: pushes until the next slot is 0.
void bring_next_slot_to_zero() {
    while (newest_seq() % PSX_PRESENT_IMAGE_SLOTS != 0) push_blank(1, 1);
}

struct ThumbCase {
    int w, h, want;
};

TEST(PresentImageRing, ThumbnailWidthsKeepTheAspectForTheir120Rows) {
    const ThumbCase cases[] = {{640, 480, 160}, {1, 1000, 1}, {10000, 10, 720}, {256, 240, 128}, {320, 240, 160},
                               {0, 240, 0},     {320, 0, 0},  {-5, 240, 0},     {368, 480, 92},  {2147483647, 1, 720}};
    for (const ThumbCase& c : cases) EXPECT_EQ(present_image_ring_thumb_w(c.w, c.h), c.want) << c.w << " x " << c.h;
}

TEST(PresentImageRing, AnRgbxPushConvertsTo565AndBack) {
    ASSERT_EQ(present_image_ring_accepting(), 1);
    // Two pixels a row and a padding pixel; source row k carries red k, the second pixel
    // is 0xFF, 0x80, 0x08.
    std::vector<uint8_t> rows(120 * 12, 0xEE);
    for (int k = 0; k < 120; ++k) {
        uint8_t* row = &rows[static_cast<size_t>(k) * 12];
        row[0] = static_cast<uint8_t>(k), row[1] = 0, row[2] = 0;
        row[4] = 0xFF, row[5] = 0x80, row[6] = 0x08;
    }
    present_image_ring_push(500, rows.data(), 2, 12, 1);
    const Rgb got = by_seq(newest_seq());
    ASSERT_EQ(got.width, 2);
    ASSERT_EQ(got.height, 120);
    EXPECT_EQ(got.frame, 500u);
    // Bottom-up: thumbnail row 0 is source row 119, red 119 keeps its top five bits (14 << 3).
    EXPECT_EQ(got.px[0], 112);
    EXPECT_EQ(got.px[119 * 6], 0) << "the last row is source row 0";
    // 0xFF 0x80 0x08 -> 31, 32, 1 -> 248, 128, 8.
    EXPECT_EQ(got.px[3], 248);
    EXPECT_EQ(got.px[4], 128);
    EXPECT_EQ(got.px[5], 8);
}

TEST(PresentImageRing, AnArgbPushAveragesBoxesOfTheSource) {
    // 4 x 240 becomes 2 x 120: each thumbnail pixel averages a 2 x 2 box. Red 40x + 8(y & 1),
    // green y, blue 255 - 60x; a fifth column of padding the stride skips.
    std::vector<uint32_t> picture(5 * 240, 0xFFFFFFFFu);
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            picture[y * 5 + x] = 0xFF000000u | ((40 * x + 8 * (y & 1)) << 16) | (y << 8) | (255 - 60 * x);
    present_image_ring_push_argb(600, picture.data(), 4, 240, 5);
    const Rgb got = by_seq(newest_seq());
    ASSERT_EQ(got.width, 2);
    for (int i : {0, 10, 119}) {
        const uint8_t* row = &got.px[static_cast<size_t>(i) * 6];
        // Column 0: red (0 + 40 + 8 + 48) / 4 = 24 -> 3 -> 24; blue (255 + 195) / 2 = 225 -> 28 -> 224.
        // Column 1: red (80 + 120 + 88 + 128) / 4 = 104 -> 13 -> 104; blue (135 + 75) / 2 = 105 -> 13 -> 104.
        // Green: rows 2i and 2i + 1 average to 2i (integer), whose top six bits are kept.
        const uint8_t green = static_cast<uint8_t>(((2 * i) >> 2) << 2);
        EXPECT_EQ(row[0], 24) << "row " << i;
        EXPECT_EQ(row[1], green) << "row " << i;
        EXPECT_EQ(row[2], 224) << "row " << i;
        EXPECT_EQ(row[3], 104) << "row " << i;
        EXPECT_EQ(row[4], green) << "row " << i;
        EXPECT_EQ(row[5], 104) << "row " << i;
    }
}

TEST(PresentImageRing, BadPushesStoreNothingAndKeepTheSlot) {
    bring_next_slot_to_zero();
    for (int i = 0; i < PSX_PRESENT_IMAGE_SLOTS; ++i) push_blank(7001, 1); // every slot holds frame 7001
    const uint32_t before = newest_seq();
    const std::vector<uint32_t> argb(16, 0);
    present_image_ring_push(7001, kBlank.data(), 721, 721 * 4, 0);
    present_image_ring_push(7001, kBlank.data(), 0, 720 * 4, 0);
    present_image_ring_push(7001, nullptr, 10, 720 * 4, 0);
    present_image_ring_push(7001, kBlank.data(), 10, 39, 0); // rows overlap: a stride under 40 bytes
    present_image_ring_push_argb(7001, argb.data(), 0, 4, 4);
    present_image_ring_push_argb(7001, argb.data(), 4, -1, 4);
    present_image_ring_push_argb(7001, argb.data(), 4, 4, 3);
    present_image_ring_push_argb(7001, nullptr, 4, 4, 4);
    present_image_ring_set_frozen(1);
    EXPECT_EQ(present_image_ring_accepting(), 0);
    push_blank(7001, 5);
    present_image_ring_set_frozen(0);
    EXPECT_EQ(newest_seq(), before);
    // The next good push takes slot 0, the first place frame 7001 is looked for.
    push_blank(7001, 33);
    uint8_t* buffer = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(present_image_ring_get_rgb(7001, &buffer, &w, &h), 1);
    std::free(buffer);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(by_seq(before + 1).width, 33);
}

TEST(PresentImageRing, After601PushesSlotZeroHoldsTheNewest) {
    bring_next_slot_to_zero();
    const uint32_t base = newest_seq();
    // Push k has width k % 720 + 1 and frame 9000 + k, but push 601 reuses push 2's frame.
    for (uint32_t k = 1; k <= 601; ++k) push_blank(k == 601 ? 9002 : 9000 + k, static_cast<int>(k % 720 + 1));
    uint32_t lo = 0, hi = 0;
    present_image_ring_sequence_span(&lo, &hi);
    EXPECT_EQ(lo, base + 2);
    EXPECT_EQ(hi, base + 601);
    uint32_t first = 0, last = 0;
    int count = 0;
    present_image_ring_span(&first, &last, &count);
    EXPECT_EQ(count, 600);
    EXPECT_EQ(first, 9002u);
    EXPECT_EQ(last, 9600u);
    // Frame 9002 is in slot 0 (push 601) and slot 1 (push 2): the lower slot answers.
    uint8_t* buffer = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(present_image_ring_get_rgb(9002, &buffer, &w, &h), 1);
    std::free(buffer);
    EXPECT_EQ(w, 602);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(by_seq(base + 2).width, 3);
    EXPECT_EQ(by_seq(base + 601).frame, 9002u);
}

TEST(PresentImageRing, FetchesOfWhatIsNotHeldWriteNothing) {
    push_blank(4242, 8);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(0x1);
    int w = -7, h = -7;
    uint32_t frame = 77;
    EXPECT_EQ(present_image_ring_get_rgb(0xFFFFFFF0u, &buffer, &w, &h), 0);
    EXPECT_EQ(present_image_ring_get_sequence_rgb(newest_seq() + 1, &buffer, &w, &h, &frame), 0);
    EXPECT_EQ(present_image_ring_get_sequence_rgb(0, &buffer, &w, &h, &frame), 0);
    EXPECT_EQ(buffer, reinterpret_cast<uint8_t*>(0x1));
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(frame, 77u);
}

long vm_size_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) * 1024;
    return -1;
}

// Leaves only 32 MiB of address space for the ring's first use: the exit code names the
// first check that failed, 0 when none did.
int first_use_without_memory() {
    const long used = vm_size_bytes();
    rlimit limit{};
    if (used < 0 || getrlimit(RLIMIT_AS, &limit) != 0) return 3;
    const rlim_t hard = limit.rlim_max;
    limit.rlim_cur = static_cast<rlim_t>(used + (32 << 20));
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    if (present_image_ring_accepting() != 0) return 4;
    push_blank(1, 1);
    if (newest_seq() != 0 || psx::debug::present_image_ring_has_storage()) return 5;
    limit.rlim_cur = hard;
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 6;
    return present_image_ring_accepting() == 0 ? 0 : 7; // stays off with the memory back
}

// With too little address space for the pixels, the ring turns itself off for good.
TEST(PresentImageRingDeathTest, AFailedAllocationTurnsTheRingOff) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve their own address space";
#else
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, its ring never allocated
    EXPECT_EXIT(_exit(first_use_without_memory()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

} // namespace
