// Primitives with extreme coordinates, on the clip edges and with empty sizes write nothing
// outside each pass's clip rectangle (run under AddressSanitizer by scripts/asan.sh, which
// also catches writes outside the buffers).
#include <climits>
#include <functional>

#include "sw_fixture.h"

namespace psx::test {
namespace {

constexpr uint16_t kSentinel = 0x2A2A;
constexpr int kL = 100, kT = 50, kR = 199, kB = 149; // drawing area, inclusive
// Far outside VRAM, yet 2 * kBig still fits an int. Products of two such spans reach 2^42 and do
// not fit 32 bits.
constexpr int kBig = 1 << 20;

struct BoundsCase {
    const char* name;
    std::function<void()> draw;
};

// Parameters are the case, the internal scale and whether texture filtering is on.
class SwBounds : public SwRendererTest, public ::testing::WithParamInterface<std::tuple<BoundsCase, int, bool>> {
  protected:
    void SetUp() override {
        SwRendererTest::SetUp();
        const int scale = std::get<1>(GetParam());
        sw_renderer_set_scale(scale);
        fill_vram(kSentinel);
        // Textures: 15-bit page 4 and 4-bit page 0 with a CLUT on row 500, all opaque.
        for (int v = 0; v < 256; ++v) {
            // Page 4 starts at x = 4 * 64 = 256, clear of the drawing area, so drawing inside the
            // clip can't alter the texels it reads.
            for (int u = 0; u < 256; ++u) px(256 + u, v) = 0x1234;
        }
        // Every entry is nonzero because a 0x0000 texel is transparent and would skip the write
        // under test. Page 0 needs no texels of its own: whatever index the sentinel gives lands
        // on the same colour.
        for (int i = 0; i < 16; ++i) px(i, 500) = 0x0421;
        upload_vram();
        sw_set_draw_area(kL, kT, kR, kB);
        sw_set_texture_filter(std::get<2>(GetParam()) ? 1 : 0);
        sw_set_semi_transparency(1, 1);
    }
};

TEST_P(SwBounds, WritesStayInsideTheClip) {
    const std::vector<uint16_t> before = vram;
    std::get<0>(GetParam()).draw();
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Pixels inside the clip are left unchecked, so a case may draw there or not.
            if (x >= kL && x <= kR && y >= kT && y <= kB) continue;
            ASSERT_EQ(px(x, y), before[static_cast<size_t>(y) * kW + x]) << x << "," << y;
        }
    }
    const int s = sw_renderer_scale();
    if (s == 1) return;
    for (int y = 0; y < kH * s; ++y) {
        for (int x = 0; x < kW * s; ++x) {
            // The drawing area is inclusive, hence the + 1 before scaling: at scale 4 columns 400
            // to 799 belong to it. Outside, each hires pixel must still equal the native pixel it
            // was scaled from, found by integer division.
            if (x >= kL * s && x < (kR + 1) * s && y >= kT * s && y < (kB + 1) * s) continue;
            ASSERT_EQ(hires(x, y), before[static_cast<size_t>(y / s) * kW + x / s]) << x << "," << y;
        }
    }
}

const uint64_t kPage15 = gpu_pack_clut_page(0, 500, tpage(4, 0, 2));
const uint64_t kPage4 = gpu_pack_clut_page(0, 500, tpage(0, 0, 0));

// Covers both texture depths: the 15-bit page through the packed call, the 4-bit page with its
// CLUT through the shaded one.
void textured(int x0, int y0, int x1, int y1, int x2, int y2) {
    sw_draw_textured_triangle(x0, y0, 0, 0, x1, y1, 255, 0, x2, y2, 0, 255, kPage15);
    sw_draw_shaded_textured_triangle(x0, y0, 255, 255, 0xFFFFFF, x1, y1, 0, 255, 0x808080, x2, y2, 255, 0, 0x000000, 0,
                                     500, tpage(0, 0, 0), 0);
}

void all_triangles(int x0, int y0, int x1, int y1, int x2, int y2) {
    sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, 0x7FFF);
    sw_draw_gouraud_triangle(x0, y0, 0x7FFF, x1, y1, 0x001F, x2, y2, 0x7C00);
    textured(x0, y0, x1, y1, x2, y2);
}

const BoundsCase kCases[] = {
    {"triangle_near_2_20", [] { all_triangles(-kBig, -kBig, kBig, -kBig + 7, 150, kBig); }},
    {"triangle_far_negative", [] { all_triangles(-kBig, -kBig, -kBig + 300, -kBig, -kBig, -kBig + 300); }},
    {"triangle_int_limits", [] { all_triangles(INT_MIN, INT_MIN, INT_MAX, 100, 120, INT_MAX); }},
    {"triangle_int_limits_thin", [] { all_triangles(INT_MIN, 60, INT_MAX, 61, INT_MIN, 62); }},
    {"triangle_covering_area", [] { all_triangles(-1000, -1000, 3000, -1000, -1000, 3000); }},
    {"triangle_on_clip_edges",
     [] {
         // Right and bottom edges at 200 and 150, the first column and row past the area; the
         // second triangle starts one pixel outside at the top left.
         all_triangles(kL, kT, kR + 1, kT, kL, kB + 1);
         all_triangles(kL - 1, kT - 1, kR + 2, kT - 1, kR + 2, kB + 2);
     }},
    {"triangle_degenerate",
     [] {
         all_triangles(kL, kT, kL, kT, kL, kT);
         // The third corner is (149, 99), exactly on the diagonal from (100, 50), so the area is
         // zero although the corners differ.
         all_triangles(kL, kT, kR, kB, (kL + kR) / 2, (kT + kB) / 2 + 0);
     }},
    {"precise_and_perspective",
     [] {
         sw_set_precise_triangle(1, INT_MIN, INT_MIN, INT_MAX, 0, 0, INT_MAX);
         // Weights 60 decades apart: in float, 1e-30 squared underflows to zero and 1e30 squared
         // overflows to infinity.
         sw_set_perspective_triangle(1, 1e-30f, 1e30f, 3.0f);
         textured(kL, kT, kR, kT, kL, kB);
         sw_set_perspective_triangle(1, 1e-30f, 1e-30f, 1e-30f);
         textured(kL - 50, kT - 50, kR + 50, kT, kL, kB + 50);
     }},
    {"rect_near_2_20",
     [] {
         sw_draw_flat_rect(-kBig, -kBig, 2 * kBig, 2 * kBig, 0x7FFF);
         sw_draw_textured_rect(-kBig, -kBig, 2 * kBig, 2 * kBig, 250, 250, 0, 500, tpage(4, 0, 2));
         sw_draw_textured_rect_scaled(-kBig, -kBig, 2 * kBig, 2 * kBig, 255, 0, -1, 256, kPage4);
     }},
    {"rect_int_limits",
     [] {
         // INT_MIN + INT_MAX is -1, so this one ends left of the screen. In the next, position
         // plus size no longer fits an int.
         sw_draw_flat_rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0x7FFF);
         sw_draw_flat_rect(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0x7FFF);
         sw_draw_textured_rect(INT_MIN, 60, INT_MAX, 5, INT_MAX, INT_MIN, 0, 500, tpage(4, 0, 2));
         sw_draw_textured_rect_scaled(INT_MIN, 60, INT_MAX, 5, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kPage15);
         // Small and inside the area, so pixels are really textured while the coordinates run
         // across the whole int range.
         sw_draw_textured_rect_scaled(120, 60, 7, 5, INT_MAX, INT_MAX, INT_MIN, INT_MIN, kPage4);
     }},
    {"rect_on_clip_edges",
     [] {
         // The size is 102, so columns 99 to 200 and rows 49 to 150 are asked for: one pixel too
         // many on every side.
         sw_draw_flat_rect(kL - 1, kT - 1, kR - kL + 3, kB - kT + 3, 0x7FFF);
         sw_draw_textured_rect(kL - 1, kT - 1, kR - kL + 3, kB - kT + 3, 0, 0, 0, 500, tpage(0, 0, 0));
         sw_draw_textured_rect_scaled(kL - 1, kT - 1, kR - kL + 3, kB - kT + 3, 0, 0, 16, 16, kPage15);
     }},
    {"rect_empty_sizes",
     [] {
         // INT_MIN is included because its negation has no int value.
         for (int w : {0, -1, INT_MIN}) {
             sw_draw_flat_rect(kL - 10, kT - 10, w, 20, 0x7FFF);
             sw_draw_flat_rect(kL - 10, kT - 10, 20, w, 0x7FFF);
             sw_draw_textured_rect(kL - 10, kT - 10, w, 20, 0, 0, 0, 500, tpage(4, 0, 2));
             sw_draw_textured_rect_scaled(kL - 10, kT - 10, 20, w, 0, 0, 4, 4, kPage15);
         }
     }},
    {"lines_near_2_20",
     [] {
         // Passes through y = 110 at x = 0 and so really crosses the drawing area; the last line
         // of this case lies wholly outside.
         sw_draw_line(-kBig, 100, kBig, 120, 0x7FFF);
         sw_draw_shaded_line(150, -kBig, 0x7FFF, 160, kBig, 0x001F);
         sw_draw_line(-kBig, -kBig, kBig, kBig, 0x7FFF);
         sw_draw_line(kBig, kBig, kBig + 5, kBig, 0x7FFF);
     }},
    {"lines_on_clip_edges",
     [] {
         // Row 49 and column 200 are just outside, row 50 just inside, and the final diagonal
         // enters and leaves near two corners.
         sw_draw_line(kL - 1, kT - 1, kR + 1, kT - 1, 0x7FFF);
         sw_draw_line(kL, kT, kR, kT, 0x7FFF);
         sw_draw_line(kR + 1, kT - 5, kR + 1, kB + 5, 0x7FFF);
         sw_draw_line(kL - 3, kB + 3, kR + 3, kT - 3, 0x7FFF);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwBounds,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(1, 2, 4), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as triangle_degenerate_x2_filtered. GoogleTest
                             // wants them unique and made of letters, digits and underscores,
                             // which binds the case names too.
                             return std::string(std::get<0>(info.param).name) + "_x" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_filtered" : "");
                         });

} // namespace
} // namespace psx::test
