// Clamp rectangles and the mirrored shift, worked by hand from the texels the console samples.
#include <gtest/gtest.h>

#include "render_vk/vk_texture_rules.h"

using namespace psx::vk;

namespace {

TEST(VkTextureRules, SpriteAxes) {
    struct Case {
        int a0, a1;
        SpriteAxis want;
    } cases[] = {
        {0, 16, {0, 15, 0, 16}},      // 16 texels from 0
        {16, 0, {1, 16, 17, 1}},      // mirrored: texels 16 down to 1, shifted one up
        {250, 260, {0, 255, 250, 260}}, // runs into the next 256 block: wraps
        {5, 5, {5, 5, 5, 5}},         // one texel column
        {256, 272, {0, 15, 256, 272}}, // a later block keeps its own range
    };
    for (const Case& c : cases) {
        const SpriteAxis s = sprite_axis(c.a0, c.a1);
        EXPECT_EQ(s.lo, c.want.lo) << c.a0 << ".." << c.a1;
        EXPECT_EQ(s.hi, c.want.hi) << c.a0 << ".." << c.a1;
        EXPECT_EQ(s.a0, c.want.a0) << c.a0 << ".." << c.a1;
        EXPECT_EQ(s.a1, c.want.a1) << c.a0 << ".." << c.a1;
    }
}

TEST(VkTextureRules, Triangles) {
    struct Case {
        const char* name;
        int x[3], y[3], u[3], v[3];
        bool perspective;
        ClampRect clamp;
        bool shift_u, shift_v;
    } cases[] = {
        // u grows with x, v with y: the far texel is dropped on both axes.
        {"upright", {0, 32, 0}, {0, 0, 32}, {0, 32, 0}, {0, 0, 32}, false, {0, 0, 31, 31}, false, false},
        // The same with its vertices in the other winding: the signs follow the area's.
        {"other winding", {0, 0, 32}, {0, 32, 0}, {0, 0, 32}, {0, 32, 0}, false, {0, 0, 31, 31}, false, false},
        // u falls as x grows: the low texel is dropped and all u shift by one.
        {"mirrored u", {0, 20, 0}, {0, 0, 20}, {20, 0, 20}, {0, 0, 20}, false, {1, 0, 20, 19}, true, false},
        // u runs diagonally: both ends kept.
        {"diagonal", {0, 20, 0}, {0, 0, 20}, {0, 20, 20}, {0, 0, 0}, false, {0, 0, 20, 0}, false, false},
        // No area: nothing dropped, nothing shifted.
        {"degenerate", {0, 10, 20}, {0, 0, 0}, {20, 10, 0}, {0, 0, 0}, false, {0, 0, 20, 0}, false, false},
        // Perspective: the plain range, never shifted.
        {"perspective", {0, 20, 0}, {0, 0, 20}, {20, 0, 20}, {0, 0, 20}, true, {0, 0, 20, 20}, false, false},
        {"across blocks", {0, 40, 0}, {0, 0, 40}, {240, 280, 240}, {0, 0, 8}, false, {0, 0, 255, 7}, false, false},
    };
    for (const Case& c : cases) {
        const TriangleTexture t = triangle_texture(c.x, c.y, c.u, c.v, c.perspective);
        EXPECT_EQ(t.clamp.u0, c.clamp.u0) << c.name;
        EXPECT_EQ(t.clamp.v0, c.clamp.v0) << c.name;
        EXPECT_EQ(t.clamp.u1, c.clamp.u1) << c.name;
        EXPECT_EQ(t.clamp.v1, c.clamp.v1) << c.name;
        EXPECT_EQ(t.shift_u, c.shift_u) << c.name;
        EXPECT_EQ(t.shift_v, c.shift_v) << c.name;
    }
}

} // namespace
