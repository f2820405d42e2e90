// The internal scale chosen from the GPU's limit, the memory budget and the window switch,
// worked by hand from the surface sizes: a full surface at n is 1024n wide and costs
// n^2 * 4 MiB; a window at w is 512w wide and costs w^2 * 1.25 MiB.
#include <gtest/gtest.h>

#include <string>

#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"

namespace {

using psx::gl::choose_internal_scale;
using psx::gl::ScaleInputs;
namespace sw = psx::gl::switches;

// Budgets are given in bytes while the expected messages print MiB. Both constants are 64-bit
// because 2048 * 2^20 is 2^31, one more than a 32-bit int holds.
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kDefaultBudget = 2048 * kMiB;

// One row of the choice table. The four inputs are the requested scale, the GPU's largest texture
// side, the budget in bytes and the window switch, where -1 leaves the choice open, 0 forbids a
// window and 1 forces one.
struct ScaleCase {
    const char* what;
    ScaleInputs in;
    // n is the largest full surface that fits and w the largest window; scale is what the
    // displayed area gets and vram_scale what the rest of VRAM gets. Example: 8x with a 4096 limit
    // gives n = 4096 / 1024 = 4 and w = 4096 / 512 = 8, so the window wins with scale 8 while VRAM
    // stays at 1.
    int n, w, scale, vram_scale;
    bool window;
    // A bit mask of the kClamp flags, so a row can expect two of them at once, as the last one
    // does.
    int reasons;
    const char* message; // "" for none
};

TEST(GlScale, ChoiceFromLimitBudgetAndWindowSwitch) {
    const ScaleCase cases[] = {
        {"8x fits a 16384 GPU", {8, 16384, kDefaultBudget, -1}, 8, 8, 8, 8, false, 0, ""},
        {"8x on a 4096 GPU becomes a window",
         {8, 4096, kDefaultBudget, -1},
         4,
         8,
         8,
         1,
         true,
         0,
         "vavadadiz: GL internal scale 8x: the full-VRAM surface stops at 4x here (GPU max texture 4096, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 8x (high-resolution window)\n"},
        {"window forbidden: clamped to the surface that fits",
         {8, 4096, kDefaultBudget, 0},
         4,
         8,
         4,
         4,
         false,
         psx::gl::kClampTextureLimit,
         "vavadadiz: GL internal scale 8x clamped to 4x (texture limit ; GPU max texture 4096, budget 2048 MiB)\n"},
        {"window forced although the surface fits",
         {4, 16384, kDefaultBudget, 1},
         4,
         4,
         4,
         1,
         true,
         0,
         "vavadadiz: GL internal scale 4x: the full-VRAM surface stops at 4x here (GPU max texture 16384, budget "
         "2048 MiB); keeping VRAM at 1x and the displayed area at 4x (high-resolution window)\n"},
        {"1x: nothing to say", {1, 16384, kDefaultBudget, 1}, 1, 0, 1, 1, false, 0, ""},
        // 64 MiB: n^2 * 4 <= 64 gives 4; w^2 * 1.25 <= 64 gives 7; window, lowered below 8.
        {"budget of 64 MiB",
         {8, 16384, 64 * kMiB, -1},
         4,
         7,
         7,
         1,
         true,
         psx::gl::kClampTextureLimit,
         "vavadadiz: GL internal scale 8x: the full-VRAM surface stops at 4x here (GPU max texture 16384, budget 64 "
         "MiB); keeping VRAM at 1x and the displayed area at 7x (high-resolution window)\n"},
        {"budget of 64 MiB without windows",
         {8, 16384, 64 * kMiB, 0},
         4,
         7,
         4,
         4,
         false,
         psx::gl::kClampMemoryBudget,
         "vavadadiz: GL internal scale 8x clamped to 4x (memory budget ; GPU max texture 16384, budget 64 MiB)\n"},
        {"no budget, unknown limit: anything up to the ceiling", {32, 0, 0, -1}, 32, 32, 32, 32, false, 0, ""},
        {"above the ceiling",
         {40, 0, 0, -1},
         32,
         32,
         32,
         32,
         false,
         psx::gl::kClampCeiling,
         "vavadadiz: GL internal scale 40x clamped to 32x (ceiling ; GPU max texture 0, budget 0 MiB)\n"},
        // 2048 and 16 MiB: the full surface stops at 2x (both), a window at 3x (the budget).
        {"both reasons",
         {6, 2048, 16 * kMiB, 0},
         2,
         3,
         2,
         2,
         false,
         psx::gl::kClampTextureLimit | psx::gl::kClampMemoryBudget,
         "vavadadiz: GL internal scale 6x clamped to 2x (texture limit memory budget ; GPU max texture 2048, budget "
         "16 MiB)\n"},
    };
    for (const ScaleCase& c : cases) {
        // The expectations below carry no text of their own; the trace names the failing row.
        SCOPED_TRACE(c.what);
        const psx::gl::ScaleChoice got = choose_internal_scale(c.in);
        EXPECT_EQ(got.full_scale, c.n);
        EXPECT_EQ(got.window_scale, c.w);
        EXPECT_EQ(got.scale, c.scale);
        EXPECT_EQ(got.vram_scale, c.vram_scale);
        EXPECT_EQ(got.hires_window, c.window);
        EXPECT_EQ(got.reasons, c.reasons);
        // Compared whole, so the trailing newline and the spacing of the reason list are part of
        // what is fixed here.
        EXPECT_EQ(got.message, c.message);
    }
}

// The parsers turn environment text into the numbers that the choice works on. Text that is not a
// whole number falls back to the default instead of being read in part: "512x" gives 2048 MiB, not
// 512.
TEST(GlScale, SwitchTextsAndLimits) {
    EXPECT_EQ(sw::parse_vram_budget(nullptr), kDefaultBudget);
    EXPECT_EQ(sw::parse_vram_budget(""), kDefaultBudget);
    EXPECT_EQ(sw::parse_vram_budget("abc"), kDefaultBudget);
    EXPECT_EQ(sw::parse_vram_budget("512x"), kDefaultBudget);
    EXPECT_EQ(sw::parse_vram_budget("-5"), kDefaultBudget);
    // Zero is a value of its own and does not fall back to the default. The rows above with budget
    // 0 reach 32x, so it lifts the memory limit.
    EXPECT_EQ(sw::parse_vram_budget("0"), 0u);
    // The text counts MiB and the result is in bytes: 300 becomes 314572800.
    EXPECT_EQ(sw::parse_vram_budget("300"), 300 * kMiB);

    EXPECT_EQ(sw::parse_max_dim(nullptr), 0);
    EXPECT_EQ(sw::parse_max_dim("abc"), 0);
    EXPECT_EQ(sw::parse_max_dim("-4096"), 0);
    // Zero, a negative number and unreadable text all come out as 0, which combine_gpu_limits
    // takes as no override.
    EXPECT_EQ(sw::parse_max_dim("0"), 0);
    EXPECT_EQ(sw::parse_max_dim("4096"), 4096);

    EXPECT_EQ(sw::parse_hires_window(nullptr), -1);
    EXPECT_EQ(sw::parse_hires_window("0"), 0);
    // A leading 0 is enough to forbid windows, while a word such as "yes" leaves the switch at -1.
    EXPECT_EQ(sw::parse_hires_window("0ff"), 0);
    EXPECT_EQ(sw::parse_hires_window("1"), 1);
    EXPECT_EQ(sw::parse_hires_window("yes"), -1);

    // The smallest positive entry wins and the 0 is passed over as unknown; counting it would
    // bring the limit down to 0 instead of 8192.
    const int reported[] = {16384, 0, 8192, 16384};
    EXPECT_EQ(psx::gl::combine_gpu_limits(reported, 4, 0), 8192);
    EXPECT_EQ(psx::gl::combine_gpu_limits(reported, 4, 4096), 4096);
    EXPECT_EQ(psx::gl::combine_gpu_limits(reported, 4, 10000), 8192) << "an override only lowers the limit";
    // With no positive entry the limit stays 0, meaning unknown, and an override then stands
    // alone, as 3000 does.
    const int unknown[] = {0, -1, 0, 0};
    EXPECT_EQ(psx::gl::combine_gpu_limits(unknown, 4, 0), 0);
    EXPECT_EQ(psx::gl::combine_gpu_limits(unknown, 4, 3000), 3000);
}

TEST(GlScale, ShiftAlignsPixelCentres) {
    // The shift is half a native pixel divided by the scale, less 1/64: 0.484375 at 1x and
    // 0.109375 at 4x.
    EXPECT_FLOAT_EQ(psx::gl::gl_shift_for_scale(1), 0.5f - 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(psx::gl::gl_shift_for_scale(4), 0.125f - 1.0f / 64.0f);
}

} // namespace
