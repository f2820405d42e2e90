// The widened comparisons and bounds, worked by hand at a margin of 53 (16:9 on a
// 320-pixel display) and at 0, where each must give the console's own comparison.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "enhance/cull_evaluations.h"
#include "enhance/widescreen.h"
#include "ws_fixture.h"

namespace {

// The base fixture starts each test at 16:9 with a margin of 53, and narrow() switches the same
// machine to 4:3. The tests call the evaluation functions directly, without guest code.
class CullEvaluations : public ws_test::WsMachine {};

// Holds a call instead of a value, so that one row can be evaluated in both modes and compared
// with its own expectation for each.
struct Eval {
    const char* name;
    int32_t (*fn)();
    int32_t widened, at_43;
};

// The lambda captures nothing and so converts to the plain function pointer in Eval. Its
// expression runs at each call, not when the table is built, which lets the same row see the mode
// change. The cast brings results of other integer types to the signed form used in the table.
#define EVAL(expr) [] { return static_cast<int32_t>(expr); }

// The rows sit on both sides of an edge where they can: 372 is below 320 + 53 = 373 and 373 is
// not; -53 is still inside on the left and -54 is outside. The band compare reaches four margins
// to the left, 4 x 53 = 212, so -212 passes and -213 fails. A bound of 0 stays 0 in screen_x_bound
// and lui_hi, and clip_edge_x moves the two edges 0 and 320 but leaves 100 alone.
TEST_F(CullEvaluations, WidenedAndAtFourThree) {
    // Rounding and packing matter here. plane_nx takes halves away from zero: -2 x 36 / 48 = -1.5
    // gives -2, and -4.5 gives -5. lui_hi reads its immediate as signed, so 0xFF60 is -160 and
    // widens to -213. In sxy_and the second operand carries x in its low half: at -53 (0xFFCB) the
    // sign bit is dropped before the AND, giving 0x7FCB, while at -54 it stays and the vertex
    // still counts as off the left side.
    const Eval cases[] = {
        {"screen_x_bound(-160)", EVAL(psx_ws_screen_x_bound(-160)), -213, -160},
        {"screen_x_bound(0)", EVAL(psx_ws_screen_x_bound(0)), 0, 0},
        {"screen_x_bound(160)", EVAL(psx_ws_screen_x_bound(160)), 213, 160},
        {"slti(372, 320)", EVAL(psx_ws_cull_slti(372, 320)), 1, 0},
        {"slti(373, 320)", EVAL(psx_ws_cull_slti(373, 320)), 0, 0},
        {"slti_lower(-54, 0)", EVAL(psx_ws_cull_slti_lower(-54, 0)), 1, 1},
        {"slti_lower(-53, 0)", EVAL(psx_ws_cull_slti_lower(-53, 0)), 0, 1},
        {"slti_lower(-53, 0x10000): low half only", EVAL(psx_ws_cull_slti_lower(-53, 0x10000)), 0, 1},
        {"sltiu(-20, 320)", EVAL(psx_ws_cull_sltiu(-20, 320)), 1, 0},
        {"sltiu(5, 320)", EVAL(psx_ws_cull_sltiu(5, 320)), 1, 1},
        {"sltiu(0x12340005, 320): low half only", EVAL(psx_ws_cull_sltiu(0x12340005, 320)), 1, 1},
        {"sltiu(373, 320)", EVAL(psx_ws_cull_sltiu(373, 320)), 0, 0},
        {"sltu_band(-100, 320)", EVAL(psx_ws_cull_sltu_band(-100, 320)), 1, 0},
        {"sltu_band(-213, 320): below -4M", EVAL(psx_ws_cull_sltu_band(-213, 320)), 0, 0},
        {"sltu_band(-212, 320)", EVAL(psx_ws_cull_sltu_band(-212, 320)), 1, 0},
        {"vxrange(-30, 320)", EVAL(psx_ws_cull_vxrange(-30, 320)), 1, 0},
        {"vxrange(373, 320)", EVAL(psx_ws_cull_vxrange(373, 320)), 0, 0},
        {"bltz(-53)", EVAL(psx_ws_cull_bltz(-53)), 0, 1},
        {"bltz(-54)", EVAL(psx_ws_cull_bltz(-54)), 1, 1},
        {"bgez(-53)", EVAL(psx_ws_cull_bgez(-53)), 1, 0},
        {"bgez(-54)", EVAL(psx_ws_cull_bgez(-54)), 0, 0},
        {"bltz_hi(-53 << 16)", EVAL(psx_ws_cull_bltz_hi(-53 * 65536)), 0, 1},
        {"bltz_hi((-53 << 16) - 1)", EVAL(psx_ws_cull_bltz_hi(-53 * 65536 - 1)), 1, 1},
        {"lui_hi(320)", EVAL(psx_ws_cull_lui_hi(320)), 373 << 16, 320 << 16},
        {"lui_hi(0xFF60)", EVAL(psx_ws_cull_lui_hi(0xFF60)), -213 * 65536, -160 * 65536},
        {"lui_hi(0)", EVAL(psx_ws_cull_lui_hi(0)), 0, 0},
        {"clip_edge_x(0, 320)", EVAL(psx_ws_clip_edge_x(0, 320)), -53, 0},
        {"clip_edge_x(320, 320)", EVAL(psx_ws_clip_edge_x(320, 320)), 373, 320},
        {"clip_edge_x(100, 320)", EVAL(psx_ws_clip_edge_x(100, 320)), 100, 100},
        {"xclip_bound(100)", EVAL(psx_ws_xclip_bound(100)), INT_MAX, 100},
        {"depth_bound(1000): 48000 / 36", EVAL(psx_ws_depth_bound(1000)), 1333, 1000},
        {"depth_bound(-1000)", EVAL(psx_ws_depth_bound(-1000)), -1333, -1000},
        {"depth_bound(2): 96 / 36 rounds up", EVAL(psx_ws_depth_bound(2)), 3, 2},
        {"plane_nx(4096): x 36 / 48", EVAL(psx_ws_plane_nx(4096)), 3072, 4096},
        {"plane_nx(-2): -1.5 away from zero", EVAL(psx_ws_plane_nx(-2)), -2, -2},
        {"plane_nx(-6)", EVAL(psx_ws_plane_nx(-6)), -5, -6}, // -4.5
        {"player_x_bound(160 << 16): x 426 / 320", EVAL(psx_ws_player_x_bound(160 << 16)), 213 << 16, 160 << 16},
        {"masked_reject(0x10, 1)", EVAL(psx_ws_masked_reject(0x10, 1)), 0, 1},
        {"masked_reject(0x11, 1)", EVAL(psx_ws_masked_reject(0x11, 1)), 1, 1},
        {"cull_keep_result(1, 0)", EVAL(psx_ws_cull_keep_result(1, 0)), 0, 1},
        {"cull_keep_result(0, 7)", EVAL(psx_ws_cull_keep_result(0, 7)), 1, 0},
        {"cull_scale(100, 160): x 213 / 160", EVAL(psx_ws_cull_scale(100, 160)), 133, 100},
        {"cull_scale(INT_MAX, 160) is clamped", EVAL(psx_ws_cull_scale(INT_MAX, 160)), INT_MAX, INT_MAX},
        {"cull_scale(100, 0)", EVAL(psx_ws_cull_scale(100, 0)), 100, 100},
        {"sxy_and(0x8000, -32)", EVAL(psx_ws_cull_sxy_and(0x8000, 0xFFE0)), 0, 0x8000},
        {"sxy_and(0x8000, -54)", EVAL(psx_ws_cull_sxy_and(0x8000, 0xFFCA)), 0x8000, 0x8000},
        {"sxy_and(0xFFFF, -53)", EVAL(psx_ws_cull_sxy_and(0xFFFF, 0xFFCB)), 0x7FCB, 0xFFCB},
    };
    for (const Eval& c : cases) EXPECT_EQ(c.fn(), c.widened) << c.name << " at 16:9";
    // The order matters: the widened pass has to finish first, because the rows read the current
    // mode when called.
    narrow();
    for (const Eval& c : cases) EXPECT_EQ(c.fn(), c.at_43) << c.name << " at 4:3";
}

TEST_F(CullEvaluations, MarginFollowsItsGuardsAndOverride) {
    // The guard is added to the margin but limited to 256, so 300 counts as 256; a negative guard,
    // as in the next step, counts as 0.
    gpu_ws_set_cull_guard_pixels(300);
    EXPECT_EQ(psx_ws_x_margin(), 53 + 256);
    gpu_ws_set_cull_guard_pixels(-5);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    // This guard adds to the activation margin, 53 + 7 = 60, and is kept apart from the culling
    // guard.
    gpu_ws_set_activation_guard_pixels(7);
    EXPECT_EQ(psx_ws_activation_margin(), 60);
    // An override replaces the computed margin instead of adding to it.
    gpu_ws_set_margin_override(12);
    EXPECT_EQ(psx_ws_x_margin(), 12);
    // With this restriction on, the margin is 0 until a local view scope is open, even though the
    // override of 12 is still set.
    gpu_ws_set_local_view_only(1);
    EXPECT_EQ(psx_ws_x_margin(), 0) << "outside a local view";
    gpu_ws_set_local_view_scope(1);
    EXPECT_EQ(psx_ws_x_margin(), 12);
    gpu_ws_set_local_view_only(0);
    // A negative value removes the override. The activation guard of 7 is still set at this point,
    // so the 0 below shows that guards add nothing at 4:3.
    gpu_ws_set_margin_override(-1);
    narrow();
    EXPECT_EQ(psx_ws_activation_margin(), 0);
}

TEST_F(CullEvaluations, AspectNarrowerThanFourThreeGivesANegativeMargin) {
    gpu_ws_configure(1, 1, 0, 0, GPU_WS_MODE_PROJECTION); // 3:4, (-160 + 2) / 4
    // C++ division truncates toward zero, so -158 / 4 = -39.5 gives -39, not -40. The margin is
    // not clamped at 0, so code that adds it must cope with a negative value.
    EXPECT_EQ(psx_ws_x_margin(), -39);
}

// Function windows: a width and a height test make a screen-culling function; a BLTZ is a
// cull test when a width test follows it, or when it tests a sum whose difference is.
TEST_F(CullEvaluations, AutomaticDetectionReadsTheCodeWindow) {
    // The words are built by hand: opcode from bit 26 (10 is SLTI, 11 is SLTIU), rs from bit 21,
    // rt from bit 16 and the immediate in the low half. By default 320 counts as a width and 241
    // as a height, while 200 is neither.
    const uint32_t slti_w = (10u << 26) | (4u << 21) | (8u << 16) | 320u;
    const uint32_t sltiu_h = (11u << 26) | (5u << 21) | (9u << 16) | 241u;
    const uint32_t slti_other = (10u << 26) | (5u << 21) | (9u << 16) | 200u;
    const uint32_t w1[] = {0, slti_w, 0, sltiu_h};
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 4), 1);
    const uint32_t w2[] = {slti_w, slti_other};
    EXPECT_EQ(psx_ws_func_has_screen_cull(w2, 2), 0) << "width tests alone";
    // The count bounds the scan: the first two words of w1 hold the width test only.
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 2), 0) << "the height test lies beyond the count";

    // BLTZ is opcode 1 with rt 0. It tests t0 while the SLTI tests a0, so the width test that
    // follows need not read the same register.
    const uint32_t bltz_t0 = (1u << 26) | (8u << 21) | 4u;
    const uint32_t before[] = {bltz_t0, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(before, 2, 0), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(before, 1, 0), 0);
    const uint32_t addu_t0 = (4u << 21) | (5u << 16) | (8u << 11) | 0x21u; // t0 = a0 + a1
    const uint32_t subu_t1 = (4u << 21) | (5u << 16) | (9u << 11) | 0x23u; // t1 = a0 - a1
    // The BLTZ at index 1 tests a0 + a1, and the SUBU at index 4, three words on, takes the same
    // two operands. The width test at index 6 completes the pattern, so a count of 6 cuts it off.
    const uint32_t sum[] = {addu_t0, bltz_t0, 0, 0, subu_t1, 0, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(sum, 7, 1), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(sum, 6, 1), 0) << "the width test beyond the count";
    // Here the SUBU is five words after the BLTZ. The width test is six words after it, which is
    // too far to count as directly following.
    const uint32_t far[] = {addu_t0, bltz_t0, 0, 0, 0, 0, subu_t1, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(far, 8, 1), 0) << "SUBU more than four words on";
    EXPECT_EQ(psx_ws_cull_bltz_at(sum, 7, 0), 0) << "not a BLTZ";

    // A given list replaces the default widths and does not extend them: 256 is in and 320 is out.
    const uint32_t widths[] = {256};
    gpu_ws_set_cull_imms(widths, 1, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(256), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
    EXPECT_EQ(psx_ws_func_has_screen_cull(w1, 4), 0) << "heights kept, 320 no longer a width";
}

} // namespace
