// The present image ring with PSX_PRESENT_IMAGE_RING=0 (set for this program by its
// registration): nothing is accepted and the 100 MB of pixels are never allocated.
#include <gtest/gtest.h>

#include <vector>

#include "debug/rings/present_image_ring.h"

TEST(PresentImageRingOff, AcceptsNothingAndAllocatesNothing) {
    EXPECT_EQ(present_image_ring_accepting(), 0);
    const std::vector<uint8_t> rgbx(720 * 4 * 120, 0x80);
    const std::vector<uint32_t> argb(64 * 64, 0xFF808080u);
    present_image_ring_push(1, rgbx.data(), 720, 720 * 4, 0);
    present_image_ring_push_argb(2, argb.data(), 64, 64, 64);
    uint32_t lo = 9, hi = 9;
    int count = 9;
    present_image_ring_span(&lo, &hi, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lo, 0u);
    present_image_ring_sequence_span(&lo, &hi);
    EXPECT_EQ(hi, 0u);
    EXPECT_FALSE(psx::debug::present_image_ring_has_storage());
}
