// SDL2 stamps events in 32-bit milliseconds; the platform widens them against the 64-bit
// count so that they sit on the nanosecond clock and never ahead of it.
#include <gtest/gtest.h>

#include "platform/platform_mouse.h"

namespace {

TEST(LocalMouseStamp, WidenedAgainstTheSixtyFourBitCount) {
    constexpr uint64_t kSpan = uint64_t{1} << 32;
    struct Case {
        const char* what;
        uint32_t stamp;
        uint64_t now;
        uint64_t expected;
    };
    const Case cases[] = {
        {"early in the run", 5'000, 6'000, 5'000},
        {"taken this very millisecond", 6'000, 6'000, 6'000},
        {"second span", 10, kSpan + 20, kSpan + 10},
        {"low word wrapped since", 0xFFFF'FF00u, kSpan + 0x10, 0xFFFF'FF00u},
        {"third span, wrapped", 0xFFFF'FFFFu, 2 * kSpan, 2 * kSpan - 1},
        {"ahead with nothing earlier", 7'000, 6'000, 6'000},
    };
    for (const Case& c : cases) EXPECT_EQ(psx::platform::widen_stamp_ms(c.stamp, c.now), c.expected) << c.what;
}

} // namespace
