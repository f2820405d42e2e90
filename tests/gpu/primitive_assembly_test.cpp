// GP0 polygons, lines and rectangles as the renderer receives them, with widescreen off:
// vertices as decoded plus the drawing offset, quads as two triangles or one rectangle,
// oversized primitives dropped.
#include <gtest/gtest.h>

#include "enhance/widescreen.h"
#include "gpu/correction_switches.h"
#include "gpu/gpu_state.h"
#include "gpu/commands/primitive_assembly.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu/widescreen/widescreen_transforms.h"
#include "gpu_fixture.h"
#include "machine/memory/bus.h"
#include "render_gl/draw/pgxp_depth.h"

namespace {

using gpu_test::Call;
using gpu_test::g_rec;

// Packs y into the high half and x into the low half, each cut to 11 bits so that negative
// coordinates survive: -1 becomes 0x7FF, which the decoder sign-extends back.
uint32_t vtx(int x, int y) { return (static_cast<uint32_t>(y) & 0x7FF) << 16 | (static_cast<uint32_t>(x) & 0x7FF); }
// The upper half carries the palette on a primitive's first texture word and the texture page on a
// polygon's second. The other words leave it zero.
uint32_t tc(int u, int v, uint32_t attr = 0) {
    return attr << 16 | static_cast<uint32_t>(v) << 8 | static_cast<uint32_t>(u);
}

// The two offsets are nonzero and differ, so an offset that is missing, applied twice or swapped
// between x and y changes the expected numbers.
constexpr int kOx = 10, kOy = 20;
// Colour word 0x0080F8: red 0xF8, green 0x80, blue 0 -> 15-bit 0x021F.
constexpr uint32_t kColour = 0x0080F8u;
// Each 8-bit channel keeps its top five bits: 0xF8 becomes 0x1F and 0x80 becomes 0x10, with green
// shifted up by 5.
constexpr int64_t kColour15 = 0x1F | (0x10 << 5);

class PrimitiveAssembly : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // Whole VRAM as the drawing area, offset (10, 20).
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u | (kOy << 11) | kOx});
        // Clears what the base setup and the three setting commands recorded, so a test's call
        // list holds only its own packets.
        g_rec = gpu_test::Recording{};
    }
    // Keeps the calls whose name starts with "draw_", in order. State calls such as
    // set_semi_transparency are left out, so tests can compare exact draw lists without listing
    // them.
    static std::vector<Call> draws() {
        std::vector<Call> out;
        for (const Call& c : g_rec.calls)
            if (c.op.rfind("draw_", 0) == 0) out.push_back(c);
        return out;
    }
};

TEST_F(PrimitiveAssembly, AxisAlignedFlatQuadIsOneRectangleOnlyWhenSemiTransparent) {
    // The corners come in the packet's order: top left, top right, bottom left, bottom right. The
    // quad splits into (P0, P1, P2) and (P2, P1, P3), which is the vertex order expected below.
    const uint32_t corners[4] = {vtx(0, 0), vtx(100, 0), vtx(0, 50), vtx(100, 50)};
    // Opcodes 0x2A and 0x28 differ only in the semi-transparency bit, so the same corners give one
    // 100 x 50 rectangle here and two triangles below.
    gp0({0x2A000000u | kColour, corners[0], corners[1], corners[2], corners[3]});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_flat_rect", {0 + kOx, 0 + kOy, 100, 50, kColour15}}}));
    EXPECT_EQ(g_rec.of("set_semi_transparency").back(), (Call{"set_semi_transparency", {1, 0}}));

    g_rec = gpu_test::Recording{};
    gp0({0x28000000u | kColour, corners[0], corners[1], corners[2], corners[3]});
    EXPECT_EQ(draws(), (std::vector<Call>{
                           {"draw_flat_triangle", {kOx, kOy, 100 + kOx, kOy, kOx, 50 + kOy, kColour15}},
                           {"draw_flat_triangle", {kOx, 50 + kOy, 100 + kOx, kOy, 100 + kOx, 50 + kOy, kColour15}},
                       }));
}

TEST_F(PrimitiveAssembly, QuadTrianglesAreRejectedOneByOne) {
    // Both halves span 1024 columns: nothing.
    gp0({0x28000000u, vtx(-512, 0), vtx(512, 0), vtx(-512, 10), vtx(512, 10)});
    EXPECT_TRUE(draws().empty());
    // Only (P0, P1, P2) reaches from -600 to 500; (P2, P1, P3) stays narrow.
    gp0({0x28000000u, vtx(-600, 0), vtx(500, 0), vtx(400, 10), vtx(500, 10)});
    EXPECT_EQ(
        draws(),
        (std::vector<Call>{{"draw_flat_triangle", {400 + kOx, 10 + kOy, 500 + kOx, kOy, 500 + kOx, 10 + kOy, 0}}}));
}

TEST_F(PrimitiveAssembly, TriangleExtentLimits) {
    // The largest extents accepted are 1023 columns and 511 rows; one more in either direction
    // rejects the triangle.
    struct Case {
        const char* name;
        int32_t xs[3], ys[3];
        int rejected;
    };
    const Case cases[] = {
        {"x extent 1023", {0, 1023, 0}, {0, 0, 5}, 0},
        {"x extent 1024", {0, 1024, 0}, {0, 0, 5}, 1},
        {"y extent 511", {0, 5, 0}, {0, 0, 511}, 0},
        {"y extent 512", {0, 5, 0}, {0, 0, 512}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(gpu_triangle_rejected(c.xs, c.ys, 0, 2), c.rejected) << c.name;

    // The same limits through GP0 (11-bit x: 1024 columns as -1..1023).
    gp0({0x20000000u, vtx(0, 0), vtx(1023, 0), vtx(0, 5)});
    gp0({0x20000000u, vtx(-1, 0), vtx(1023, 0), vtx(-1, 5)});
    gp0({0x20000000u, vtx(0, 0), vtx(5, 0), vtx(0, 511)});
    gp0({0x20000000u, vtx(0, 0), vtx(5, 0), vtx(0, 512)});
    EXPECT_EQ(draws(), (std::vector<Call>{
                           {"draw_flat_triangle", {kOx, kOy, 1023 + kOx, kOy, kOx, 5 + kOy, 0}},
                           {"draw_flat_triangle", {kOx, kOy, 5 + kOx, kOy, kOx, 511 + kOy, 0}},
                       }));
}

TEST_F(PrimitiveAssembly, LinesLongerThan1023ColumnsAreDropped) {
    // From -512 to 512 is 1024 columns and the line is dropped. Moving one end to -511 gives 1023,
    // the longest that is drawn.
    gp0({0x40000000u | kColour, vtx(-512, 0), vtx(512, 0)});
    EXPECT_TRUE(draws().empty());
    gp0({0x40000000u | kColour, vtx(-511, 0), vtx(512, 0)});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_line", {-511 + kOx, kOy, 512 + kOx, kOy, kColour15}}}));
}

TEST_F(PrimitiveAssembly, TexturedSpriteQuadsBecomeRectangles) {
    // Palette at (32, 480) -> attribute 32/16 | 480 << 6; texture page 5 from t1.
    const uint32_t clut = 2u | (480u << 6);
    const int64_t packed = gpu_pack_clut_page(32, 480, 5);
    // Here 16 pixels cover 16 texels, so the plain rectangle call is enough. The next quad spreads
    // 32 texels over the same 16 pixels and needs the scaled call, which takes the texture end
    // coordinates and a packed palette and page.
    gp0({0x2C808080u, vtx(0, 0), tc(0, 0, clut), vtx(16, 0), tc(16, 0, 5), vtx(0, 16), tc(0, 16), vtx(16, 16),
         tc(16, 16)});
    gp0({0x2C808080u, vtx(0, 0), tc(0, 0, clut), vtx(16, 0), tc(32, 0, 5), vtx(0, 16), tc(0, 32), vtx(16, 16),
         tc(32, 32)});
    EXPECT_EQ(draws(), (std::vector<Call>{
                           {"draw_textured_rect", {kOx, kOy, 16, 16, 0, 0, 32, 480, 5}},
                           {"draw_textured_rect_scaled", {kOx, kOy, 16, 16, 0, 0, 32, 32, packed}},
                       }));
    // The page given in the quad's second texture word stays in the drawing mode after the draw.
    EXPECT_EQ(psx::gpu::g_gpu.texpage_x, 5u);
}

TEST_F(PrimitiveAssembly, VariableRectangleSizesClampOrMask) {
    // The size word asks for 1024 x 65535. The flat rectangle clamps it to 1023 x 511. The
    // textured one masks the width to 10 bits, and 1024 & 0x3FF is 0, so it draws nothing.
    gp0({0x60000000u, vtx(0, 0), 0xFFFF0400u});
    gp0({0x64000000u, vtx(0, 0), tc(0, 0), 0xFFFF0400u});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_flat_rect", {kOx, kOy, 1023, 511, 0}}}));
}

TEST_F(PrimitiveAssembly, FixedSizeRectangles) {
    // These opcodes imply sizes of 1, 8 and 16 pixels, so no size word follows the vertex or
    // texture word.
    gp0({0x68000000u | kColour, vtx(3, 4)});
    gp0({0x70000000u, vtx(3, 4)});
    gp0({0x78000000u, vtx(3, 4)});
    gp0({0x74808080u, vtx(3, 4), tc(8, 9)});
    gp0({0x7C808080u, vtx(3, 4), tc(8, 9)});
    const int x = 3 + kOx, y = 4 + kOy;
    EXPECT_EQ(draws(), (std::vector<Call>{
                           {"draw_flat_rect", {x, y, 1, 1, kColour15}},
                           {"draw_flat_rect", {x, y, 8, 8, 0}},
                           {"draw_flat_rect", {x, y, 16, 16, 0}},
                           {"draw_textured_rect", {x, y, 8, 8, 8, 9, 0, 0, 0}},
                           {"draw_textured_rect", {x, y, 16, 16, 8, 9, 0, 0, 0}},
                       }));
}

TEST_F(PrimitiveAssembly, PrimitivesOutsideTheDrawingAreaAreCulled) {
    // The new offset is zero, so vertex coordinates can be compared directly with the area. Its
    // limits are inclusive: x = 200 is the last column, and the rectangle starting at 201 lies
    // wholly outside.
    gp0({0xE3000000u | (100u << 10) | 100u, 0xE4000000u | (200u << 10) | 200u, 0xE5000000u});
    gp0({0x20000000u, vtx(0, 0), vtx(50, 0), vtx(0, 50)});       // wholly above and left
    gp0({0x20000000u, vtx(90, 90), vtx(150, 90), vtx(90, 150)}); // overlaps
    gp0({0x60000000u, vtx(201, 150), 0x00100010u});              // right of it
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].op, "draw_flat_triangle");
}

TEST_F(PrimitiveAssembly, GouraudAndShadedTexturedColours) {
    // Red is the lowest byte of a colour word, so the full red, green and blue vertices become
    // 0x001F, 0x03E0 and 0x7C00. The shaded textured triangle that follows keeps its colours at 24
    // bits instead.
    gp0({0x300000F8u, vtx(0, 0), 0x0000F800u, vtx(8, 0), 0x00F80000u, vtx(0, 8)});
    gp0({0x35123456u, vtx(0, 0), tc(1, 2), 0x00ABCDEFu, vtx(8, 0), tc(3, 4, 0x1FF), 0x00010203u, vtx(0, 8), tc(5, 6)});
    EXPECT_EQ(
        draws(),
        (std::vector<Call>{
            {"draw_gouraud_triangle", {kOx, kOy, 0x001F, 8 + kOx, kOy, 0x03E0, kOx, 8 + kOy, 0x7C00}},
            {"draw_shaded_textured_triangle",
             {kOx, kOy, 1, 2, 0x123456, 8 + kOx, kOy, 3, 4, 0xABCDEF, kOx, 8 + kOy, 5, 6, 0x010203, 0, 0, 0x1FF, 1}},
        }));
    // The texture page of t1 is loaded into the drawing mode.
    const auto& g = psx::gpu::g_gpu;
    // The attribute 0x1FF has every page field at its maximum: 15 in bits 0 to 3, 1 in bit 4, and
    // 3 in each of the pairs at bits 5 and 7.
    EXPECT_EQ(g.texpage_x, 15u);
    EXPECT_EQ(g.texpage_y, 1u);
    EXPECT_EQ(g.semi_transparency, 3u);
    EXPECT_EQ(g.texpage_colors, 3u);
}

TEST_F(PrimitiveAssembly, ShadedQuadCaptureKeepsThe32First) {
    gpu_arm_shaded_quad_capture();
    // Quad i uses i as both its first colour and its left edge, so a record shows which quad it
    // came from. The last slot must hold quad 32, which proves that the 33rd neither replaced a
    // record nor shifted the list.
    for (int i = 1; i <= 33; ++i)
        gp0({0x38000000u | static_cast<uint32_t>(i), vtx(i, 0), 0x00000002u, vtx(i + 4, 0), 3u, vtx(i, 4), 4u,
             vtx(i + 4, 4)});
    GpuShadedQuadRecord out[GPU_SHADED_QUAD_CAPTURE_MAX];
    ASSERT_EQ(gpu_get_shaded_quad_capture(out), 32);
    const GpuShadedQuadRecord& last = out[31];
    EXPECT_EQ(last.x[0], 32 + kOx);
    EXPECT_EQ(last.x[3], 36 + kOx);
    EXPECT_EQ(last.y[2], 4 + kOy);
    // The opcode byte is removed from the first colour, so 0x38000020 is recorded as 32.
    EXPECT_EQ(last.colour[0], 32u);
    EXPECT_EQ(last.colour[3], 4u);
}

TEST_F(PrimitiveAssembly, CaptureReadWithoutQuadsIsEmptyAndDisarmed) {
    gpu_arm_shaded_quad_capture();
    GpuShadedQuadRecord out[GPU_SHADED_QUAD_CAPTURE_MAX];
    // Reading the capture also disarms it, even when it is empty. The quad drawn next is therefore
    // not recorded, and the second read returns 0 again.
    EXPECT_EQ(gpu_get_shaded_quad_capture(out), 0);
    gp0({0x38000000u, vtx(0, 0), 0, vtx(4, 0), 0, vtx(0, 4), 0, vtx(4, 4), 0});
    EXPECT_EQ(gpu_get_shaded_quad_capture(out), 0);
}

TEST_F(PrimitiveAssembly, WithCorrectionsOffPreparationOnlyResets) {
    gp0({0x24808080u, vtx(0, 0), tc(0, 0), vtx(8, 0), tc(8, 0), vtx(0, 8), tc(0, 8)});
    // The textured triangle causes exactly one precise-vertex call, with all arguments zero, so no
    // values from an earlier triangle remain armed. Any perspective calls must likewise pass 0 as
    // their first argument.
    EXPECT_EQ(g_rec.of("set_precise_triangle"), (std::vector<Call>{{"set_precise_triangle", {0, 0, 0, 0, 0, 0, 0}}}));
    for (const Call& c : g_rec.of("set_perspective_triangle")) EXPECT_EQ(c.args[0], 0);
}

// The depth of the previous triangle never carries over while the renderer wants PGXP data.
TEST_F(PrimitiveAssembly, WithPgxpRenderingWantedPreparationResetsTheDepthToo) {
    gp0({0x20000000u | kColour, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    EXPECT_TRUE(g_rec.of("set_depth_triangle").empty()) << "not wanted: not touched";
    // The switch is on for a single triangle and put back straight after it, so the setting does
    // not reach later tests.
    gl_renderer_set_pgxp_depth(1);
    gp0({0x20000000u | kColour, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    gl_renderer_set_pgxp_depth(0);
    EXPECT_EQ(g_rec.of("set_depth_triangle"), (std::vector<Call>{{"set_depth_triangle", {0, 0, 0, 0}}}));
    EXPECT_EQ(g_rec.of("set_precise_triangle").back(), (Call{"set_precise_triangle", {0, 0, 0, 0, 0, 0, 0}}));
}

} // namespace

namespace {

TEST(WidescreenGeometry, AxisAlignedQuadNeedsAllFourCorners) {
    struct Case {
        const char* name;
        int32_t xs[4], ys[4];
        int want;
    };
    // The diamond touches all sides of its bounding box but none of its corners. With a corner
    // given twice, (10, 5) is missing. The single point has a box without area, so it is refused
    // although all four vertices match its corners.
    const Case cases[] = {
        {"grid order", {0, 10, 0, 10}, {0, 0, 5, 5}, 1}, {"any order", {10, 0, 10, 0}, {5, 0, 0, 5}, 1},
        {"diamond", {5, 10, 5, 0}, {0, 5, 10, 5}, 0},    {"a corner twice", {0, 10, 0, 0}, {0, 0, 5, 0}, 0},
        {"one point", {3, 3, 3, 3}, {4, 4, 4, 4}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ws_axis_aligned_quad(c.xs, c.ys), c.want) << c.name;
}

TEST(WidescreenGeometry, SquashAboutAnAnchorRoundsHalfAwayFromIt) {
    // 16:9 on a 4:3 game: N:D = 4:3.
    EXPECT_EQ(psx::gpu::squash_x(100, 0, 4, 3), 75);    // (300 + 2) / 4
    // Integer division cuts towards zero, so the half that is added must take the sign of the
    // distance from the anchor. That keeps the squash symmetric on both sides of it.
    EXPECT_EQ(psx::gpu::squash_x(-100, 0, 4, 3), -75);  // (-300 - 2) / 4
    EXPECT_EQ(psx::gpu::squash_x(162, 160, 4, 3), 162); // (6 + 2) / 4 = 2
    EXPECT_EQ(psx::gpu::squash_size(16, 4, 3), 12);
    // The size 1 gives (3 + 2) / 4 = 1, so a one-pixel primitive does not vanish when squashed.
    EXPECT_EQ(psx::gpu::squash_size(1, 4, 3), 1);
}

TEST(WidescreenGeometry, FeedbackSpansCoverBothMargins) {
    WsFeedbackSpan spans[2];
    // The rectangle runs from -4 to 324 and so covers the screen from 0 to 320. The source moves
    // with the destination: column -4 reads 100, so -40 reads 64 and 320 reads 424. Each span is
    // one 40-column margin wide.
    ASSERT_EQ(ws_feedback_rect_spans(-4, 328, 100, 0, 320, 40, spans), 2);
    EXPECT_EQ(spans[0].dst_x, -40);
    EXPECT_EQ(spans[0].src_x, 64); // source - 36
    EXPECT_EQ(spans[0].width, 40);
    EXPECT_EQ(spans[1].dst_x, 320);
    EXPECT_EQ(spans[1].src_x, 424); // source + 324
    // A rectangle from 10 to 110 does not cover the screen and one of zero width covers nothing,
    // so both give no spans.
    EXPECT_EQ(ws_feedback_rect_spans(10, 100, 100, 0, 320, 40, spans), 0);
    EXPECT_EQ(ws_feedback_rect_spans(-4, 0, 100, 0, 320, 40, spans), 0);
}

} // namespace

namespace {

// A 16 x 16 sprite whose packet is a record of the background arena (record 4 bytes before
// the packet, its tag word at packet + 24).
class HostSprite : public PrimitiveAssembly {
  protected:
    // The record starts at 0x80010020, inside the 0x1000-byte arena that draw registers from
    // 0x80010000.
    static constexpr uint32_t kPacket = 0x80010024u;
    void TearDown() override {
        // The arena is set outside the fixture object, so it is cleared here to keep later packets
        // from being matched against it.
        gpu_ws_bg2d_set_host_arena(0, 0);
        PrimitiveAssembly::TearDown();
    }
    // The arena, both record words and the source address must be in place before gp0, because the
    // sprite is drawn as soon as its last word arrives. The source address is what links the
    // packet to its record in memory.
    static void draw(uint32_t tag, uint32_t bank_word) {
        gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
        psx_write_word(kPacket + 24, tag);
        psx_write_word(kPacket + 12, bank_word);
        gpu_set_gp0_source(kPacket);
        gp0({0x7C808080u, vtx(100, 4), tc(32, 48)});
    }
};

TEST_F(HostSprite, TagBit31MirrorsTheTexture) {
    // Mirrored, u starts at the sprite's last texel, 32 + 15 = 47, and runs down to an end of 31,
    // one before the first. v keeps its direction, from 48 to 64. The plain rectangle call takes
    // only a start coordinate, so the scaled call is used.
    draw(0x80000000u | 0x58364247u, 0);
    EXPECT_EQ(
        draws(),
        (std::vector<Call>{{"draw_textured_rect_scaled",
                            {100 + kOx, 4 + kOy, 16, 16, 32 + 15, 48, 32 - 1, 48 + 16, gpu_pack_clut_page(0, 0, 0)}}}));
}

TEST_F(HostSprite, LivePaletteBankNeedsOpenGl) {
    // With a bank selected, the sprite is left out entirely here and does not fall back to an
    // ordinary rectangle. The second draw keeps the tag and changes only the bank word, so the
    // bank alone decides.
    draw(0x58364248u, 0x00030000u);
    EXPECT_TRUE(draws().empty());
    draw(0x58364248u, 0x0000FFFFu); // no bank: drawn as usual
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_textured_rect", {100 + kOx, 4 + kOy, 16, 16, 32, 48, 0, 0, 0}}}));
}

} // namespace
