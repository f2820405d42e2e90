/*
 * Exercises two filters that rewrite a 32-bit frame in place: one averages it with the frame
 * before, the other limits sudden changes of brightness. Each keeps what it needs from earlier
 * frames in a state object, so results depend on the order of calls, and the first frame after
 * creation, a reset or a change of size passes unchanged and becomes the reference. A return of 1
 * means the filter was applied to the frame, 0 that it was left as it came. Width and height are
 * in pixels and the pitch is in bytes. Expected values are worked out by hand or recomputed with
 * plain byte loops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime_ui/flash_guard.h"
#include "runtime_ui/frame_blend.h"
#include "runtime_ui/ui_alloc.h"

namespace {

// The state comes from a create function, so it must go back through the matching destroy rather
// than delete. A unique_ptr does not call its deleter for null, which is why destroying null is
// tested by a direct call.
struct BlendDeleter {
    void operator()(OstrelFrameBlend* b) const { ostrel_frame_blend_destroy(b); }
};
struct GuardDeleter {
    void operator()(OstrelFlashGuard* g) const { ostrel_flash_guard_destroy(g); }
};
using Blend = std::unique_ptr<OstrelFrameBlend, BlendDeleter>;
using Guard = std::unique_ptr<OstrelFlashGuard, GuardDeleter>;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The cast makes the product a size_t before it is computed, so it cannot overflow an int.
std::vector<uint32_t> frame(int w, int h, uint32_t v) { return std::vector<uint32_t>((size_t)w * h, v); }

// A fixed seed gives the same pixels on each run, so a failure can be repeated. The top byte is
// random as well, which puts alpha under test.
std::vector<uint32_t> random_frame(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng();
    return v;
}

// Each byte halved from the sum of the two bytes.
uint32_t bytewise_average(uint32_t a, uint32_t b) {
    // Two bytes can add up to 510, so each sum is formed apart from its neighbours and halved
    // before it is shifted back. Halves round down: 0 and 255 give 127.
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((((a >> s) & 255) + ((b >> s) & 255)) / 2) << s;
    return out;
}

// ---------------------------------------------------------------- frame blend

TEST(FrameBlend, BlackAndWhiteGiveGrey) {
    Blend b(ostrel_frame_blend_create());
    auto black = frame(4, 2, kBlack);
    auto white = frame(4, 2, kWhite);
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), black.data(), 4, 2, 16), 0);
    EXPECT_EQ(black, frame(4, 2, kBlack)) << "the first frame passes unchanged";
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), white.data(), 4, 2, 16), 1);
    // (0 + 255) / 2 is 127, or 0x7F. Alpha is averaged too, but 255 with 255 stays 255.
    EXPECT_EQ(white, frame(4, 2, 0xFF7F7F7Fu));
}

TEST(FrameBlend, StartsOverAfterResetOrANewSize) {
    Blend b(ostrel_frame_blend_create());
    // The same pixels are used throughout, so the return value alone tells whether a stored frame
    // was used.
    auto f = frame(8, 8, 0xFF102030u);
    ASSERT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 8, 8, 32), 0);
    ASSERT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 8, 8, 32), 1);
    ostrel_frame_blend_reset(b.get());
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 8, 8, 32), 0);
    // The smaller sizes read part of the same 8x8 buffer. The pitch stays at 32 bytes, which at
    // width 4 leaves 16 bytes of padding in each row.
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 8, 4, 32), 0) << "new height";
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 4, 8, 32), 0) << "new width, smaller buffer kept";
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 4, 8, 32), 1);
    // Going back to 8x8 starts over as well; the 8x8 frame stored earlier is not brought back.
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), f.data(), 8, 8, 32), 0);
}

TEST(FrameBlend, HistoryHoldsTheUnfilteredFrames) {
    Blend b(ostrel_frame_blend_create());
    const uint32_t a = 0xFF000000u, bb = 0xFF808080u, c = 0xFFFFFFFFu;
    uint32_t px = a;
    ostrel_frame_blend_apply(b.get(), &px, 1, 1, 4);
    px = bb;
    ostrel_frame_blend_apply(b.get(), &px, 1, 1, 4);
    px = c;
    ostrel_frame_blend_apply(b.get(), &px, 1, 1, 4);
    // (0x80 + 0xFF) / 2 is 0xBF. Had the blended output 0x40 been stored, the result would be
    // 0x9F.
    EXPECT_EQ(px, 0xFFBFBFBFu) << "averaged with 0x80, not with the blended 0x40";
}

TEST(FrameBlend, HoldingBlendsKeepTheLastRealFrame) {
    Blend b(ostrel_frame_blend_create());
    uint32_t px = 0xFF000000u;
    EXPECT_EQ(ostrel_frame_blend_apply_holding(b.get(), &px, 1, 1, 4), 0) << "nothing stored yet";
    EXPECT_EQ(px, 0xFF000000u);
    // The plain call stores black, and the holding calls below read that frame without replacing
    // it.
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), &px, 1, 1, 4), 0);
    px = 0xFF404040u;
    EXPECT_EQ(ostrel_frame_blend_apply_holding(b.get(), &px, 1, 1, 4), 1);
    EXPECT_EQ(px, 0xFF202020u);
    px = 0xFFFFFFFFu;
    EXPECT_EQ(ostrel_frame_blend_apply_holding(b.get(), &px, 1, 1, 4), 1);
    // (0 + 255) / 2 is 0x7F; had the previous holding call stored its 0x40 frame, this would be
    // 0x9F.
    EXPECT_EQ(px, 0xFF7F7F7Fu) << "still against the stored black frame";
    px = 0xFF808080u;
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), &px, 1, 1, 4), 1);
    EXPECT_EQ(px, 0xFF404040u);

    uint32_t wide[2] = {1, 2};
    EXPECT_EQ(ostrel_frame_blend_apply_holding(b.get(), wide, 2, 1, 8), 0) << "a new size stores nothing";
    // The second call has to return 0 as well: a 1 would mean the first had stored its frame.
    EXPECT_EQ(ostrel_frame_blend_apply_holding(b.get(), wide, 2, 1, 8), 0);
}

TEST(FrameBlend, EveryWidthAndPaddedPitchMatchesTheBytewiseAverage) {
    // Widths 1 to 11 give an implementation that takes 4 or 8 pixels at a time both full groups
    // and leftovers.
    for (int w = 1; w <= 11; ++w) {
        // The stride is in pixels, so it is multiplied by 4 wherever a pitch is passed.
        const int h = 3, pad = 3, stride = w + pad;
        Blend b(ostrel_frame_blend_create());
        auto first = random_frame((size_t)stride * h, 100 + w);
        auto second = random_frame((size_t)stride * h, 200 + w);
        auto work = first;
        ostrel_frame_blend_apply(b.get(), work.data(), w, h, stride * 4);
        ASSERT_EQ(work, first);
        work = second;
        ostrel_frame_blend_apply(b.get(), work.data(), w, h, stride * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < stride; ++x) {
                const size_t i = (size_t)y * stride + x;
                // Padding to the right of the picture must keep the second frame's values, so a
                // write past the width is caught.
                const uint32_t want = x < w ? bytewise_average(first[i], second[i]) : second[i];
                ASSERT_EQ(work[i], want) << "w " << w << " x " << x << " y " << y;
            }
        }
    }
}

TEST(FrameBlend, BadArgumentsChangeNothing) {
    Blend b(ostrel_frame_blend_create());
    auto f = frame(4, 4, 0xFF123456u);
    const auto original = f;
    // One argument is wrong in each case. For a width of 4 the pitch must be at least 16 bytes: 15
    // is too short, and 18 is long enough but not a multiple of the 4-byte pixel.
    struct Case {
        OstrelFrameBlend* state;
        uint32_t* pixels;
        int w, h, pitch;
    };
    for (const Case& c :
         {Case{nullptr, f.data(), 4, 4, 16}, Case{b.get(), nullptr, 4, 4, 16}, Case{b.get(), f.data(), 0, 4, 16},
          Case{b.get(), f.data(), 4, 0, 16}, Case{b.get(), f.data(), 4, 4, 15}, Case{b.get(), f.data(), 4, 4, 18},
          Case{b.get(), f.data(), -1, 4, 16}, Case{b.get(), f.data(), 4, 4, -16}}) {
        // Run twice, because a rejected call that still stored its frame would not show until the
        // next call returned 1.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(ostrel_frame_blend_apply(c.state, c.pixels, c.w, c.h, c.pitch), 0);
            EXPECT_EQ(ostrel_frame_blend_apply_holding(c.state, c.pixels, c.w, c.h, c.pitch), 0);
        }
    }
    EXPECT_EQ(f, original);
    EXPECT_EQ(b->has_previous, 0u);
    // Null is accepted by both calls; there is no result to check, so returning normally is the
    // test.
    ostrel_frame_blend_reset(nullptr);
    ostrel_frame_blend_destroy(nullptr);
}

TEST(FrameBlend, FailedGrowthKeepsTheOldFrame) {
    Blend b(ostrel_frame_blend_create());
    auto small = frame(2, 2, 0xFF000000u);
    ostrel_frame_blend_apply(b.get(), small.data(), 2, 2, 8);
    auto big = frame(64, 64, kWhite);
    // Makes the larger buffer needed for 64x64 fail to allocate. The setting outlives the call, so
    // it is lifted again before anything else allocates through it.
    psx::runtime_ui::fail_allocations_after(0);
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), big.data(), 64, 64, 256), 0);
    psx::runtime_ui::fail_allocations_after(-1);
    // A frame that cannot be stored is handed back untouched, along with the return of 0.
    EXPECT_EQ(big, frame(64, 64, kWhite));
    small.assign(4, kWhite);
    EXPECT_EQ(ostrel_frame_blend_apply(b.get(), small.data(), 2, 2, 8), 1) << "the 2x2 history survived";
    EXPECT_EQ(small, frame(2, 2, 0xFF7F7F7Fu));
}

// ---------------------------------------------------------------- flash guard

uint32_t grey(uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }

// Applies a uniform frame and returns (limited?, resulting byte).
std::pair<int, uint32_t> feed(OstrelFlashGuard* g, uint32_t v, int w = 8, int h = 8) {
    auto f = frame(w, h, grey(v));
    const int limited = ostrel_flash_guard_apply(g, f.data(), w, h, w * 4);
    // With all pixels equal, the low byte returned below stands for the whole frame.
    for (uint32_t p : f) EXPECT_EQ(p, f[0]) << "uniform in, uniform out";
    return {limited, f[0] & 0xFF};
}

TEST(FlashGuard, HardCutIsSoftenedOverTwoFrames) {
    Guard g(ostrel_flash_guard_create());
    // The hand-worked results in these tests rest on this default limit, so it is checked first.
    ASSERT_EQ(ostrel_flash_guard_get_limit(g.get()), 12);
    EXPECT_EQ(feed(g.get(), 0), std::make_pair(0, 0u));
    // alpha = 12 x 256 / 255 = 12: 0 + 255 x 12 / 256 = 11; then 11 + 244 x 12 / 256 = 22.
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(1, 11u));
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(1, 22u));
    // After two limited frames in a row the third passes in full, so a lasting cut is delayed by
    // two frames and no more.
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(0, 255u));
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(0, 255u));
    OstrelFlashGuardStats s;
    ostrel_flash_guard_get_stats(g.get(), &s);
    EXPECT_EQ(s.frames_seen, 5u);
    EXPECT_EQ(s.frames_limited, 2u);
    EXPECT_EQ(s.flash_events, 0u);
    // Change is measured from the last output: 255 at the cut, then 244 and 233, so the first is
    // the largest.
    EXPECT_EQ(s.largest_change, 255u);
    EXPECT_EQ(s.hold_active, 0u);
}

TEST(FlashGuard, DarkeningIsLimitedToo) {
    Guard g(ostrel_flash_guard_create());
    // The step comes to -3000 / 256, about -11.7, so the rounding direction shows: floor gives
    // 188, while cutting toward zero would give 189.
    feed(g.get(), 200);
    // alpha = 3072 / 200 = 15: 200 + floor(-200 x 15 / 256) = 200 - 12 = 188.
    EXPECT_EQ(feed(g.get(), 0), std::make_pair(1, 188u));
}

TEST(FlashGuard, SmallChangesPass) {
    Guard g(ostrel_flash_guard_create());
    feed(g.get(), 100);
    EXPECT_EQ(feed(g.get(), 112), std::make_pair(0, 112u)) << "a change of exactly the limit passes";
    EXPECT_EQ(feed(g.get(), 100), std::make_pair(0, 100u));
}

TEST(FlashGuard, ReversalsCountOnceAndHoldTheLimit) {
    Guard g(ostrel_flash_guard_create());
    OstrelFlashGuardStats s;
    feed(g.get(), 0);
    feed(g.get(), 255); // brighter: direction set, no reversal yet
    // The output had only reached 11, so this drop is under the limit of 12 and passes, yet it
    // still counts as a reversal below. Limiting and event counting are separate decisions.
    EXPECT_EQ(feed(g.get(), 0), std::make_pair(0, 0u)) << "only 11 from the last output";
    ostrel_flash_guard_get_stats(g.get(), &s);
    EXPECT_EQ(s.flash_events, 1u);
    EXPECT_EQ(s.hold_active, 1u);

    // Inside the hold more reversals add no event, and white stays limited past two frames.
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(1, 11u));
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(1, 22u));
    // alpha = 3072 / 233 = 13: 22 + floor(233 x 13 / 256) = 33.
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(1, 33u));
    ostrel_flash_guard_get_stats(g.get(), &s);
    EXPECT_EQ(s.flash_events, 1u);
    // One limited frame came from the first cut to white and three from the white frames inside
    // the hold.
    EXPECT_EQ(s.frames_limited, 4u);

    // Let the hold run out on steady white, then reverse again: a second event.
    for (int i = 0; i < 45; ++i) feed(g.get(), 255);
    ostrel_flash_guard_get_stats(g.get(), &s);
    EXPECT_EQ(s.hold_active, 0u);
    // The last large change was toward white, so this drop reverses it, and with the hold over it
    // counts as a new event.
    feed(g.get(), 0);
    ostrel_flash_guard_get_stats(g.get(), &s);
    EXPECT_EQ(s.flash_events, 2u);
}

TEST(FlashGuard, LimitIsClampedAndZeroSwitchesOff) {
    Guard g(ostrel_flash_guard_create());
    // Values outside 0 to 255 are pulled to the nearer end: 300 becomes 255 and -5 becomes 0.
    ostrel_flash_guard_set_limit(g.get(), 300);
    EXPECT_EQ(ostrel_flash_guard_get_limit(g.get()), 255);
    ostrel_flash_guard_set_limit(g.get(), -5);
    EXPECT_EQ(ostrel_flash_guard_get_limit(g.get()), 0);
    EXPECT_EQ(feed(g.get(), 0), std::make_pair(0, 0u));
    EXPECT_EQ(feed(g.get(), 255), std::make_pair(0, 255u));
    OstrelFlashGuardStats s;
    ostrel_flash_guard_get_stats(g.get(), &s);
    EXPECT_EQ(s.frames_seen, 0u) << "off means untouched";
    EXPECT_EQ(ostrel_flash_guard_get_limit(nullptr), 0);
    ostrel_flash_guard_set_limit(nullptr, 5);
}

TEST(FlashGuard, ResetForgetsTheFrameButKeepsStatistics) {
    Guard g(ostrel_flash_guard_create());
    feed(g.get(), 0);
    feed(g.get(), 255);
    ostrel_flash_guard_reset(g.get());
    EXPECT_EQ(feed(g.get(), 0), std::make_pair(0, 0u));
    OstrelFlashGuardStats s;
    ostrel_flash_guard_get_stats(g.get(), &s);
    // Two frames before the reset and one after it make three; the single limited one is the cut
    // from 0 to 255.
    EXPECT_EQ(s.frames_seen, 3u);
    EXPECT_EQ(s.frames_limited, 1u);
    EXPECT_EQ(feed(g.get(), 0, 4, 4), std::make_pair(0, 0u)) << "a new size starts over";
    EXPECT_EQ(feed(g.get(), 255, 4, 4), std::make_pair(1, 11u));
}

TEST(FlashGuard, StatsOfNothingAreZero) {
    OstrelFlashGuardStats s;
    // Filled with a non-zero pattern, so the zeros below must have been written by the call.
    std::memset(&s, 0xAB, sizeof s);
    ostrel_flash_guard_get_stats(nullptr, &s);
    EXPECT_EQ(s.frames_seen, 0u);
    EXPECT_EQ(s.frames_limited, 0u);
    EXPECT_EQ(s.flash_events, 0u);
    EXPECT_EQ(s.largest_change, 0u);
    EXPECT_EQ(s.hold_active, 0u);
    Guard g(ostrel_flash_guard_create());
    ostrel_flash_guard_get_stats(g.get(), nullptr);
    ostrel_flash_guard_destroy(nullptr);
}

TEST(FlashGuard, MeanSamplesEveryFourthPixelOfEverySecondRow) {
    // Only (0,0), (4,0), (0,2), (4,2) of an 8x4 frame are sampled: bright pixels elsewhere
    // do not count, so this cut from black passes.
    Guard g(ostrel_flash_guard_create());
    auto f = frame(8, 4, kBlack);
    ostrel_flash_guard_apply(g.get(), f.data(), 8, 4, 32);
    // This turns 28 of the 32 pixels white while the four sampled ones stay black, so the sampled
    // mean does not move from 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            if (x % 4 != 0 || y % 2 != 0) f[(size_t)y * 8 + x] = kWhite;
    // The filter writes in place, so a copy is needed to show that the frame was left alone.
    const auto bright = f;
    EXPECT_EQ(ostrel_flash_guard_apply(g.get(), f.data(), 8, 4, 32), 0);
    EXPECT_EQ(f, bright);
}

TEST(FlashGuard, LimitedPixelsFollowTheRuleAtEveryWidth) {
    for (int w = 1; w <= 11; ++w) {
        const int h = 4, pad = 2, stride = w + pad;
        Guard g(ostrel_flash_guard_create());
        auto dark = random_frame((size_t)stride * h, 300 + w);
        // Colour bytes are held to at most 31 here and raised to at least 224 below. Each channel
        // therefore rises by 193 or more at every pixel, which is far over the limit and keeps p -
        // s positive in the check.
        for (auto& p : dark) p &= 0xFF1F1F1Fu;
        auto bright = random_frame((size_t)stride * h, 400 + w);
        for (auto& p : bright) p |= 0x00E0E0E0u;
        auto work = dark;
        ostrel_flash_guard_apply(g.get(), work.data(), w, h, stride * 4);
        work = bright;
        ASSERT_EQ(ostrel_flash_guard_apply(g.get(), work.data(), w, h, stride * 4), 1) << w;
        // alpha from the sampled means, recomputed here by hand from the two frames.
        uint64_t sd[3] = {}, sb[3] = {}, n = 0;
        // Samples rows 0 and 2 and every fourth column: width 9 takes columns 0, 4 and 8, so n
        // ends at 6. Padding is never sampled.
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 4, ++n)
                for (int k = 0; k < 3; ++k) {
                    sd[k] += (dark[(size_t)y * stride + x] >> (8 * k)) & 255;
                    sb[k] += (bright[(size_t)y * stride + x] >> (8 * k)) & 255;
                }
        int jump = 0;
        // Each channel's mean is cut to a whole number before subtracting, and the channel that
        // changed most sets one alpha for all three.
        for (int k = 0; k < 3; ++k) jump = std::max(jump, (int)(sb[k] / n) - (int)(sd[k] / n));
        // A jump of 193 to 255 gives an alpha of 15 down to 12, so neither clamp takes effect with
        // these frames.
        const int alpha = std::min(255, std::max(1, 12 * 256 / jump));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < stride; ++x) {
                const size_t i = (size_t)y * stride + x;
                uint32_t want = bright[i];
                if (x < w) {
                    // The top byte is taken from the new frame as it is; only the three colour
                    // bytes move gradually.
                    want = bright[i] & 0xFF000000u;
                    for (int k = 0; k < 3; ++k) {
                        const int s = (dark[i] >> (8 * k)) & 255, p = (bright[i] >> (8 * k)) & 255;
                        want |= (uint32_t)(s + (p - s) * alpha / 256) << (8 * k); // p >= s: plain division
                    }
                }
                ASSERT_EQ(work[i], want) << "w " << w << " x " << x << " y " << y;
            }
        }
    }
}

TEST(FlashGuard, BadArgumentsChangeNothing) {
    Guard g(ostrel_flash_guard_create());
    auto f = frame(4, 4, kWhite);
    EXPECT_EQ(ostrel_flash_guard_apply(nullptr, f.data(), 4, 4, 16), 0);
    EXPECT_EQ(ostrel_flash_guard_apply(g.get(), nullptr, 4, 4, 16), 0);
    EXPECT_EQ(ostrel_flash_guard_apply(g.get(), f.data(), 0, 4, 16), 0);
    EXPECT_EQ(ostrel_flash_guard_apply(g.get(), f.data(), 4, -1, 16), 0);
    // Four pixels need 16 bytes, so 12 is too short; the 17 that follows is long enough but not a
    // multiple of 4.
    EXPECT_EQ(ostrel_flash_guard_apply(g.get(), f.data(), 4, 4, 12), 0);
    EXPECT_EQ(ostrel_flash_guard_apply(g.get(), f.data(), 4, 4, 17), 0);
    OstrelFlashGuardStats s;
    ostrel_flash_guard_get_stats(g.get(), &s);
    // Rejected calls must not count as frames seen either.
    EXPECT_EQ(s.frames_seen, 0u);
    EXPECT_EQ(f, frame(4, 4, kWhite));
}

} // namespace
