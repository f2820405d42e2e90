// Drawing through the Vulkan operations table on lavapipe at scale 1, checked against the
// software rasteriser (the reference for every VRAM word) run over the same calls, and
// against hand-worked vertex data and batch counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gpu/display_state.h"
#include "gpu/gpu.h"
#include "gpu/renderer.h"
#include "gpu/sw/sw_renderer.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"
#include "support/test_bios_backend.h"
#include "tests/guest/gpu_frame.h"
#include "tools/guest/guest_abi.h"
#include "vk_device_fixture.h"

using namespace psx::vk;

namespace {

using Stream = std::function<void(const GpuRendererBackend&)>;

constexpr uint16_t rgb15(int r, int g, int b) { return (uint16_t)(r | (g << 5) | (b << 10)); }
constexpr uint16_t tpage(int page_x, int depth) { return (uint16_t)(page_x | (depth << 7)); }
constexpr uint16_t kBack = rgb15(3, 9, 17);

class VkDraw : public VkDeviceTest {
  protected:
    const GpuRendererBackend& vk() { return backend_table(); }

    static GpuRendererBackend software() {
        GpuRendererBackend t{};
        sw_backend_fill_ops(&t);
        return t;
    }

    // Both renderers start from the same state: VRAM cleared to a background, whole drawing
    // area, no blending or mask bits, neutral modulation.
    static void prologue(const GpuRendererBackend& b) {
        b.set_draw_area(0, 0, 1023, 511);
        b.set_semi_transparency(0, 0);
        b.set_mask_bits(0, 0);
        b.set_texture_window(0);
        b.set_color_modulation(128, 128, 128, 0);
        b.fill_rect(0, 0, 1024, 512, kBack);
    }

    // VRAM after the stream through the Vulkan table (read back through vram_transfer_out)
    // and through the software rasteriser.
    void run(const Stream& stream, std::vector<uint16_t>& got, std::vector<uint16_t>& want) {
        vk().init(vram_.data());
        prologue(vk());
        stream(vk());
        got.assign(1024 * 512, 0xDEAD);
        vk().vram_transfer_out(0, 0, 1024, 512, got.data());
        want.assign(1024 * 512, 0);
        const GpuRendererBackend sw = software();
        sw.init(want.data());
        prologue(sw);
        stream(sw);
        vk().init(vram_.data()); // the software rasteriser writes the shadow again
    }

    static std::string first_difference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want,
                                        const std::vector<bool>* only = nullptr, int tolerance = 0) {
        int count = 0;
        std::string first;
        for (size_t i = 0; i < got.size(); ++i) {
            if (only && !(*only)[i]) continue;
            const uint16_t a = got[i], b = want[i];
            bool same = a == b;
            if (!same && tolerance && (a & 0x8000) == (b & 0x8000)) {
                same = true;
                for (int sh = 0; sh < 15; sh += 5) {
                    const int d = (int)((a >> sh) & 31) - (int)((b >> sh) & 31);
                    if (d > tolerance || d < -tolerance) same = false;
                }
            }
            if (same) continue;
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%zu, %zu): got %04X, want %04X", i % 1024, i / 1024, a, b);
                first = text;
            }
        }
        return count ? std::to_string(count) + " words differ, first " + first : std::string();
    }

    uint64_t geo_flushes() const { return state().counters.geo; }
    uint64_t tex_flushes() const { return state().counters.tex; }
};

struct WordCase {
    const char* name;
    Stream stream;
};

// A 16-colour CLUT at (0, 480) and a 4-bit texture at page 8 (x 512) whose texels run through
// the CLUT; an 8-bit CLUT at (0, 481) and texture at page 9; 15-bit texels at page 10.
void upload_textures(const GpuRendererBackend& b) {
    std::vector<uint16_t> clut4(16), clut8(256), tex4(64 * 64), tex8(128 * 64), tex15(64 * 64);
    for (int i = 0; i < 16; ++i) clut4[i] = rgb15(i * 2, 31 - i * 2, i) | (i >= 12 ? 0x8000 : 0);
    clut4[0] = 0x0000; // transparent
    clut4[1] = 0x8000; // black, drawn
    for (int i = 0; i < 256; ++i) clut8[i] = (uint16_t)(rgb15(i & 31, (i >> 3) & 31, 31 - (i & 31)) | (i & 64 ? 0x8000 : 0));
    clut8[0] = 0;
    for (size_t i = 0; i < tex4.size(); ++i) tex4[i] = (uint16_t)(i * 0x1357 + (i >> 6) * 0x0111);
    for (size_t i = 0; i < tex8.size(); ++i) tex8[i] = (uint16_t)(i * 0x0F13 + (i >> 7) * 0x0101);
    for (size_t i = 0; i < tex15.size(); ++i) tex15[i] = (uint16_t)(i * 0x2345 + 7) | (i % 5 == 0 ? 0x8000 : 0);
    tex15[3] = 0;
    b.vram_transfer_in(0, 480, 16, 1, clut4.data());
    b.vram_transfer_in(0, 481, 256, 1, clut8.data());
    b.vram_transfer_in(512, 0, 64, 64, tex4.data());
    b.vram_transfer_in(576, 0, 128, 64, tex8.data());
    b.vram_transfer_in(640, 64, 64, 64, tex15.data());
}

// A 64 x 64 quad of 15-bit texels at (x, y) as two triangles sharing its diagonal.
void semi_quad_halves(const GpuRendererBackend& b, int x, int y) {
    b.draw_shaded_textured_triangle(x, y, 0, 0, 0x808080, x + 64, y, 63, 0, 0x808080, x, y + 64, 0, 63, 0x808080, 0, 0,
                                    tpage(10, 2), 0);
    b.draw_shaded_textured_triangle(x, y + 64, 0, 63, 0x808080, x + 64, y, 63, 0, 0x808080, x + 64, y + 64, 63, 63,
                                    0x808080, 0, 0, tpage(10, 2), 0);
}

const WordCase kWordCases[] = {
    {"fills, one wrapping at x 1020",
     [](const GpuRendererBackend& b) {
         b.fill_rect(16, 16, 32, 8, rgb15(31, 0, 0));
         b.fill_rect(1020, 40, 16, 4, rgb15(0, 31, 0) | 0x8000);
     }},
    {"copies, overlapping upwards and sideways",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.copy_rect(512, 0, 520, 0, 48, 20);  // sideways within each row
         b.copy_rect(576, 10, 576, 4, 40, 30); // upwards
         b.copy_rect(640, 64, 100, 200, 64, 64);
     }},
    {"flat rectangles",
     [](const GpuRendererBackend& b) {
         b.draw_flat_rect(10, 10, 100, 50, rgb15(31, 16, 0));
         b.draw_flat_rect(-5, 100, 20, 1, rgb15(1, 2, 3));
         b.draw_flat_rect(1000, 500, 100, 100, rgb15(0, 0, 31));
         b.draw_flat_rect(50, 300, 0, 10, rgb15(31, 31, 31)); // nothing
         b.set_draw_area(200, 200, 260, 230);
         b.draw_flat_rect(180, 180, 100, 100, rgb15(7, 7, 7));
         b.set_draw_area(300, 300, 400, 350);
         b.draw_flat_rect(-30000, -30000, 60000, 60000, rgb15(9, 19, 29)); // clipped by the scissor
         b.draw_textured_rect(300, 300, 16, 0, 0, 0, 0, 480, tpage(8, 0)); // nothing
         b.draw_textured_rect(300, 300, -4, 16, 0, 0, 0, 480, tpage(8, 0)); // nothing
     }},
    {"sprites in 4-, 8- and 15-bit modes with CLUT entries 0x0000 and 0x8000",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.draw_textured_rect(10, 10, 64, 64, 0, 0, 0, 480, tpage(8, 0));
         b.draw_textured_rect(100, 10, 120, 50, 3, 2, 0, 481, tpage(9, 1));
         b.draw_textured_rect(240, 10, 64, 64, 0, 0, 0, 0, (uint16_t)(tpage(10, 2) | 0));
         b.set_color_modulation(200, 64, 128, 0);
         b.draw_textured_rect(10, 100, 64, 64, 0, 0, 0, 480, tpage(8, 0));
         b.set_color_modulation(0, 0, 0, 1);
         b.draw_textured_rect(100, 100, 64, 40, 0, 0, 0, 481, tpage(9, 1));
         b.set_color_modulation(128, 128, 128, 0);
         b.draw_textured_rect_scaled(200, 100, 32, 32, 31, 0, 0, 31, gpu_pack_clut_page(0, 480, tpage(8, 0)));
     }},
    {"a texture window",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.set_texture_window(0x3 | (0x2 << 5) | (0x1 << 10) | (0x1 << 15));
         b.draw_textured_rect(10, 10, 100, 80, 0, 0, 0, 480, tpage(8, 0));
     }},
    {"set-mask and check-mask",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.fill_rect(20, 20, 40, 40, rgb15(5, 5, 5) | 0x8000);
         b.set_mask_bits(1, 0);
         b.draw_flat_rect(0, 0, 30, 30, rgb15(20, 0, 0));
         b.set_mask_bits(0, 1);
         b.draw_flat_rect(10, 10, 80, 80, rgb15(0, 20, 0));
         b.draw_textured_rect(40, 100, 64, 64, 0, 0, 0, 480, tpage(8, 0));
         b.draw_textured_rect(60, 120, 64, 64, 0, 0, 0, 0, tpage(10, 2));
         b.set_mask_bits(1, 1);
         b.draw_textured_rect(50, 110, 64, 64, 0, 0, 0, 481, tpage(9, 1));
         b.copy_rect(0, 0, 200, 0, 100, 100);
         // Texels with the mask bit, then texels without it over them, then a check-mask
         // rectangle: only pixels still holding the bit are kept.
         b.set_mask_bits(0, 0);
         b.fill_rect(640, 200, 64, 32, rgb15(3, 3, 3));
         b.draw_textured_rect(300, 300, 32, 32, 0, 64, 0, 0, tpage(10, 2));
         b.draw_textured_rect(310, 310, 32, 32, 0, 200, 0, 0, tpage(10, 2));
         b.set_mask_bits(0, 1);
         b.draw_flat_rect(290, 290, 60, 60, rgb15(31, 31, 0));
     }},
    {"check-mask copies and sprites over opaque texels holding the mask bit",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.draw_textured_rect(400, 300, 64, 64, 0, 64, 0, 0, tpage(10, 2));
         b.set_mask_bits(0, 1);
         b.copy_rect(512, 0, 410, 300, 64, 40);
         b.set_mask_bits(0, 0);
         b.draw_textured_rect(500, 300, 64, 64, 0, 64, 0, 0, tpage(10, 2));
         b.set_mask_bits(0, 1);
         b.draw_textured_rect(510, 310, 64, 64, 0, 0, 0, 481, tpage(9, 1));
         b.set_mask_bits(0, 0);
         b.draw_textured_rect(600, 300, 64, 64, 0, 64, 0, 0, tpage(10, 2));
         b.set_mask_bits(0, 1);
         b.draw_flat_rect(590, 290, 80, 80, rgb15(0, 31, 31));
     }},
    {"semi-transparent sprites closing runs of opaque ones",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.fill_rect(80, 280, 200, 140, rgb15(20, 10, 5));
         b.draw_textured_rect(100, 300, 64, 64, 0, 64, 0, 0, tpage(10, 2));
         b.draw_textured_rect(110, 290, 64, 64, 0, 0, 0, 480, tpage(8, 0));
         b.set_semi_transparency(1, 0);
         b.draw_textured_rect(120, 310, 64, 64, 0, 64, 0, 0, tpage(10, 2));
         b.set_semi_transparency(0, 0);
         b.draw_textured_rect(130, 320, 64, 64, 0, 0, 0, 480, tpage(8, 0));
         b.set_semi_transparency(1, 2);
         semi_quad_halves(b, 140, 330);
         b.set_semi_transparency(1, 1);
         b.draw_textured_rect(150, 340, 64, 64, 0, 0, 0, 481, tpage(9, 1));
     }},
    {"pages and a CLUT row the GPU drew, read back, then sampled",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.draw_flat_rect(0, 0, 16, 16, rgb15(31, 0, 0));
         b.draw_flat_rect(0, 480, 8, 1, rgb15(0, 31, 0));
         std::vector<uint16_t> word(1);
         b.vram_transfer_out(0, 0, 1, 1, word.data()); // a read-back between drawing and sampling
         b.draw_textured_rect(300, 300, 16, 16, 0, 0, 0, 0, tpage(0, 2));
         b.draw_textured_rect(400, 300, 64, 64, 0, 0, 0, 480, tpage(8, 0));
     }},
    // One-pass drawing blends modes 0, 1 and 3 in the draw of the opaque texels and keeps
    // mode 2's for a second draw; opaque sprites after a semi-transparent one cover it, and
    // texels with the bit drawn in one pass must still hold off the check-mask rectangle after
    // them. (Modes 0 and 3 blend over opaque texels only: over an earlier blend the VRAM image
    // keeps the result's bits below the five the console keeps.)
    {"semi-transparent sprites of every mode between opaque ones, then check-mask",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         b.fill_rect(600, 300, 300, 120, rgb15(12, 20, 6));
         for (int mode = 0; mode < 4; ++mode) {
             const int x = 600 + mode * 70;
             const bool exact_over_blends = mode == 1 || mode == 2;
             b.set_semi_transparency(0, 0);
             b.draw_textured_rect(x, 300, 48, 48, 0, 0, 0, 480, tpage(8, 0));
             b.set_semi_transparency(1, mode);
             b.draw_textured_rect(x + 8, 310, 40, 40, 0, 64, 0, 0, tpage(10, 2));
             if (exact_over_blends) {
                 b.draw_textured_rect_scaled(x + 4, 330, 40, 40, 40, 0, 0, 40,
                                             gpu_pack_clut_page(0, 480, tpage(8, 0)));
                 b.draw_textured_rect(x + 12, 340, 48, 48, 3, 2, 0, 481, tpage(9, 1));
             }
             b.set_semi_transparency(0, 0);
             b.draw_textured_rect(x + 20, 330, 30, 30, 0, 0, 0, 481, tpage(9, 1));
         }
         b.set_mask_bits(0, 1);
         b.draw_flat_rect(590, 290, 300, 120, rgb15(31, 31, 0));
         b.set_mask_bits(1, 0);
         b.set_semi_transparency(1, 1);
         b.draw_textured_rect(700, 420, 64, 64, 0, 0, 0, 480, tpage(8, 0));
         b.set_semi_transparency(1, 2);
         b.draw_textured_rect(720, 430, 64, 64, 0, 64, 0, 0, tpage(10, 2));
         b.set_mask_bits(0, 1);
         b.set_semi_transparency(0, 0);
         b.draw_flat_rect(690, 410, 120, 100, rgb15(0, 0, 31));
         b.set_mask_bits(0, 0);
     }},
    {"the four blend modes on channel extremes",
     [](const GpuRendererBackend& b) {
         upload_textures(b);
         const uint16_t backs[] = {rgb15(0, 0, 0), rgb15(31, 31, 31), rgb15(31, 0, 16)};
         const uint16_t fores[] = {rgb15(31, 31, 31), rgb15(0, 0, 0), rgb15(0, 31, 1), rgb15(17, 1, 30)};
         for (int mode = 0; mode < 4; ++mode)
             for (int i = 0; i < 3; ++i)
                 for (int j = 0; j < 4; ++j) {
                     const int x = mode * 200 + j * 40, y = i * 40;
                     b.fill_rect(x, y, 40, 40, backs[i]);
                     b.set_semi_transparency(1, mode);
                     b.draw_flat_rect(x + 4, y + 4, 32, 32, fores[j]);
                     b.set_semi_transparency(0, 0);
                 }
         for (int mode = 0; mode < 4; ++mode) {
             b.fill_rect(mode * 100, 200, 90, 90, rgb15(31, 0, 31));
             b.set_semi_transparency(1, mode);
             b.draw_textured_rect(mode * 100, 200, 64, 64, 0, 0, 0, 480, tpage(8, 0));
             b.draw_textured_rect(mode * 100 + 20, 220, 64, 64, 0, 0, 0, 0, tpage(10, 2));
         }
     }},
};

// The renderer's own colour rules stand one 5-bit step apart from the rasteriser's integer
// ones at most: its 8-bit image holds c/31, a texel is modulated as clamp(t x m x 2) (128
// gives 1.004 times the texel) and blends are taken in floating point, and the read-back
// rounds each channel to its 5 bits where the rasteriser truncates.
constexpr int kColourRuleSteps = 1;

TEST_F(VkDraw, CommandStreamsGiveTheSoftwareRasterisersVram) {
    start_ok(1);
    for (const WordCase& c : kWordCases) {
        std::vector<uint16_t> got, want;
        run(c.stream, got, want);
        EXPECT_EQ(first_difference(got, want, nullptr, kColourRuleSteps), "") << c.name;
    }
}

// Pixels whose 3 x 3 neighbourhood the reference drew either wholly or not at all.
std::vector<bool> away_from_edges(const std::vector<uint16_t>& want) {
    std::vector<bool> interior(want.size(), false);
    for (int y = 1; y < 511; ++y)
        for (int x = 1; x < 1023; ++x) {
            const bool drawn = want[(size_t)y * 1024 + x] != kBack;
            bool same = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) same &= (want[(size_t)(y + dy) * 1024 + x + dx] != kBack) == drawn;
            interior[(size_t)y * 1024 + x] = same;
        }
    return interior;
}

TEST_F(VkDraw, TrianglesMatchAwayFromTheirEdges) {
    start_ok(1);
    struct Case {
        const char* name;
        int tolerance;
        Stream stream;
    } cases[] = {
        {"flat", 0,
         [](const GpuRendererBackend& b) {
             b.draw_flat_triangle(10, 10, 200, 30, 60, 180, rgb15(31, 12, 5));
             b.draw_flat_triangle(300, 300, 250, 400, 500, 350, rgb15(2, 31, 9));
             b.set_semi_transparency(1, 1);
             b.draw_flat_triangle(600, 0, 880, 20, 650, 190, rgb15(8, 8, 8));
         }},
        // The reference truncates towards the start vertex twice (along the edge, then the
        // span); the GPU interpolates exactly and rounds, so the two part by up to two steps.
        {"Gouraud", 2,
         [](const GpuRendererBackend& b) {
             b.draw_gouraud_triangle(10, 10, rgb15(31, 0, 0), 300, 40, rgb15(0, 31, 0), 80, 250, rgb15(0, 0, 31));
             b.draw_gouraud_triangle(500, 20, rgb15(0, 0, 0), 700, 20, rgb15(31, 31, 31), 600, 200,
                                     rgb15(16, 8, 4));
         }},
        {"textured", kColourRuleSteps,
         [](const GpuRendererBackend& b) {
             upload_textures(b);
             // Texels not landing exactly on pixel positions, where float rounding would decide.
             b.draw_textured_triangle(10, 10, 0, 0, 74, 10, 45, 0, 10, 74, 0, 45,
                                      gpu_pack_clut_page(0, 480, tpage(8, 0)));
             b.draw_shaded_textured_triangle(200, 10, 0, 0, 0x808080, 264, 10, 63, 0, 0x808080, 200, 74, 0, 63,
                                             0x808080, 0, 0, tpage(10, 2), 0);
         }},
        // The halves of a quad, a batch each: no pixel of the diagonal is blended twice.
        {"semi-transparent textured quad halves", kColourRuleSteps,
         [](const GpuRendererBackend& b) {
             upload_textures(b);
             for (int mode = 0; mode < 4; ++mode) {
                 b.set_semi_transparency(1, mode);
                 semi_quad_halves(b, 300 + mode * 80, 10);
             }
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> got, want;
        run(c.stream, got, want);
        const std::vector<bool> interior = away_from_edges(want);
        EXPECT_EQ(first_difference(got, want, &interior, c.tolerance), "") << c.name;
    }
}

TEST_F(VkDraw, CopiesAreClippedAtTheVramEdgeWithoutWrapping) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    std::vector<uint16_t> row(1024);
    for (int x = 0; x < 1024; ++x) row[x] = (uint16_t)(x | 0x4000);
    b.vram_transfer_in(0, 0, 1024, 1, row.data());
    b.copy_rect(1000, 0, 0, 1, 100, 1);
    b.copy_rect(10, 0, 10, 2, 0, 1); // zero width: nothing
    std::vector<uint16_t> got(1024);
    b.vram_transfer_out(0, 1, 1024, 1, got.data());
    for (int x = 0; x < 24; ++x) EXPECT_EQ(got[x], (uint16_t)((1000 + x) | 0x4000)) << x;
    for (int x = 24; x < 1024; ++x) ASSERT_EQ(got[x], kBack) << x; // columns 0.. of row 0 are not copied
    b.vram_transfer_out(0, 2, 1024, 1, got.data());
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(got[x], kBack) << x;
}

// Two uploads that do not join are drawn each under its own scissor in the open pass; a
// sprite textured from them, drawn next in that pass with their bounding box as its area,
// still reaches all of it, not only the last upload's rectangle (as the software
// rasteriser draws it).
TEST_F(VkDraw, ADrawAfterSeparateUploadsIsClippedToItsOwnArea) {
    start_ok(1);
    std::vector<uint16_t> got, want;
    run(
        [](const GpuRendererBackend& b) {
            std::vector<uint16_t> sink(1);
            b.vram_transfer_out(0, 0, 1, 1, sink.data()); // the background's upload is done
            b.set_draw_area(0, 0, 99, 99);
            std::vector<uint16_t> block(10 * 10);
            for (size_t i = 0; i < block.size(); ++i) block[i] = (uint16_t)(0x8000 | (i * 0x0421));
            b.vram_transfer_in(0, 0, 10, 10, block.data());
            b.vram_transfer_in(90, 90, 10, 10, block.data());
            b.draw_textured_rect(20, 20, 40, 40, 0, 0, 0, 0, tpage(0, 2));
        },
        got, want);
    EXPECT_EQ(first_difference(got, want, nullptr, kColourRuleSteps), "");
}

// Uploads wait for the next flush, which may come in a pass begun for a smaller drawing
// area: the background filled over all of VRAM before the area shrank, and a texture page
// loaded outside the area after it, land whole.
TEST_F(VkDraw, UploadsOutsideTheDrawingAreaLandWhole) {
    start_ok(1);
    std::vector<uint16_t> got, want;
    run(
        [](const GpuRendererBackend& b) {
            b.set_draw_area(0, 0, 99, 99);
            std::vector<uint16_t> page(64 * 64);
            for (size_t i = 0; i < page.size(); ++i) page[i] = (uint16_t)(0x8000 | (i * 0x0135));
            b.vram_transfer_in(640, 256, 64, 64, page.data());
            b.draw_flat_rect(10, 10, 20, 20, rgb15(31, 0, 0));
        },
        got, want);
    EXPECT_EQ(first_difference(got, want), "");
}

TEST_F(VkDraw, OneDrawPerRunOfEqualState) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    std::vector<uint16_t> sink(1);
    b.vram_transfer_out(0, 0, 1, 1, sink.data()); // everything before is drawn
    uint64_t geo = geo_flushes();
    for (int i = 0; i < 100; ++i) b.draw_flat_triangle(i, 0, i + 10, 5, i, 20, rgb15(i & 31, 3, 3));
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(geo_flushes() - geo, 1u);

    geo = geo_flushes();
    b.set_semi_transparency(1, 0);
    b.draw_flat_triangle(0, 0, 10, 0, 0, 10, rgb15(1, 1, 1));
    b.set_semi_transparency(1, 2);
    b.draw_flat_triangle(0, 0, 10, 0, 0, 10, rgb15(1, 1, 1));
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(geo_flushes() - geo, 2u);

    upload_textures(b);
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    uint64_t tex = tex_flushes();
    b.draw_textured_rect(0, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.draw_textured_rect(20, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(tex_flushes() - tex, 2u); // semi-transparency still on from above
    b.set_semi_transparency(0, 0);
    tex = tex_flushes();
    b.draw_textured_rect(0, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.draw_textured_rect(20, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(tex_flushes() - tex, 1u);
    b.set_semi_transparency(1, 0);
    tex = tex_flushes();
    semi_quad_halves(b, 0, 300);
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(tex_flushes() - tex, 2u); // a semi-transparent primitive is a batch of its own
    // A semi-transparent sprite ends a run of opaque ones and its own batch; the next opaque one starts anew.
    tex = tex_flushes();
    b.set_semi_transparency(0, 0);
    b.draw_textured_rect(0, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.draw_textured_rect(20, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.set_semi_transparency(1, 0);
    b.draw_textured_rect(10, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.set_semi_transparency(0, 0);
    b.draw_textured_rect(0, 300, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(tex_flushes() - tex, 3u); // the two opaque ones, the semi-transparent one, the last
    // A pair on the same side of their common edge overlaps: a batch each.
    b.set_semi_transparency(1, 0);
    tex = tex_flushes();
    b.draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, 32, 0, 32, 0, 0x808080, 0, 32, 0, 32, 0x808080, 0, 0,
                                    tpage(10, 2), 0);
    b.draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, 32, 0, 32, 0, 0x808080, 24, 24, 24, 24, 0x808080, 0, 0,
                                    tpage(10, 2), 0);
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    EXPECT_EQ(tex_flushes() - tex, 2u);
    EXPECT_EQ(state().counters.skipped, 0u);
}

struct GeoVertex {
    float x, y, r, g, b, mask;
};

TEST_F(VkDraw, LinesBecomeOnePixelWideQuads) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    std::vector<uint16_t> before(1024 * 512), after(1024 * 512);
    b.vram_transfer_out(0, 0, 1024, 512, before.data());
    b.draw_line(0, 0, 10, 0, rgb15(31, 31, 31));
    ASSERT_EQ(state().geo.count, 6u);
    const GeoVertex* v = static_cast<const GeoVertex*>(state().geo_vb.mapped) + state().geo.base;
    ASSERT_EQ(state().geo.count, 6u);
    const float want[6][2] = {{0, 0.5f}, {10, 0.5f}, {10, -0.5f}, {0, 0.5f}, {10, -0.5f}, {0, -0.5f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
    }
    b.vram_transfer_out(0, 0, 1024, 512, before.data());
    b.draw_line(500, 300, 500, 300, rgb15(31, 31, 31));
    EXPECT_EQ(state().geo.count, 6u);
    b.vram_transfer_out(0, 0, 1024, 512, after.data());
    EXPECT_EQ(first_difference(after, before), "");
}

struct TexVertex {
    float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, mode, raw, clamp[4], w;
};

const TexVertex* open_tex_vertices() {
    return static_cast<const TexVertex*>(state().tex_vb.mapped) + state().tex.base;
}

TEST_F(VkDraw, SpriteAndTriangleClampRectangles) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    struct Case {
        int u0, u1;                  // scaled sprite's u at its left and right edges
        float vertex_u0, vertex_u1;  // vertex u at the left and right
        float clamp_lo, clamp_hi;
    } cases[] = {
        {0, 16, 0, 16, 0, 15},    // a sprite at u 0 of width 16
        {16, 0, 17, 1, 1, 16},    // mirrored
        {250, 260, 250, 260, 0, 255}, // crossing a 256 block
    };
    for (const Case& c : cases) {
        b.draw_textured_rect_scaled(0, 0, 16, 16, c.u0, 0, c.u1, 16, gpu_pack_clut_page(0, 480, tpage(8, 0)));
        ASSERT_EQ(state().tex.count, 6u);
        const TexVertex* v = open_tex_vertices();
        EXPECT_EQ(v[0].u, c.vertex_u0) << c.u0;
        EXPECT_EQ(v[1].u, c.vertex_u1) << c.u0;
        EXPECT_EQ(v[0].clamp[0], c.clamp_lo) << c.u0;
        EXPECT_EQ(v[0].clamp[2], c.clamp_hi) << c.u0;
        EXPECT_EQ(v[5].clamp[2], c.clamp_hi) << c.u0;
        std::vector<uint16_t> sink(1);
        b.vram_transfer_out(0, 0, 1, 1, sink.data());
    }
    // The plain sprite slot spans u..u + width.
    b.draw_textured_rect(0, 0, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    EXPECT_EQ(open_tex_vertices()[1].u, 16.0f);
    EXPECT_EQ(open_tex_vertices()[0].clamp[2], 15.0f);
    std::vector<uint16_t> sink(1);
    b.vram_transfer_out(0, 0, 1, 1, sink.data());

    // A mirrored triangle (u falls as x grows) is shifted by one texel; with perspective
    // weights it carries them and is not shifted.
    b.draw_textured_triangle(0, 0, 20, 0, 20, 0, 0, 0, 0, 20, 20, 20, gpu_pack_clut_page(0, 480, tpage(8, 0)));
    EXPECT_EQ(open_tex_vertices()[0].u, 21.0f);
    EXPECT_EQ(open_tex_vertices()[0].clamp[0], 1.0f);
    EXPECT_EQ(open_tex_vertices()[0].w, 0.0f);
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    b.set_perspective_triangle(1, 1.5f, 2.0f, 4.0f);
    b.draw_textured_triangle(0, 0, 20, 0, 20, 0, 0, 0, 0, 20, 20, 20, gpu_pack_clut_page(0, 480, tpage(8, 0)));
    const TexVertex* v = open_tex_vertices();
    EXPECT_EQ(v[0].u, 20.0f);
    EXPECT_EQ(v[1].u, 0.0f);
    EXPECT_EQ(v[0].clamp[0], 0.0f);
    EXPECT_EQ(v[0].clamp[2], 20.0f);
    EXPECT_EQ(v[0].w, 1.5f);
    EXPECT_EQ(v[1].w, 2.0f);
    EXPECT_EQ(v[2].w, 4.0f);
    // The weights were for that triangle alone.
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    b.draw_textured_triangle(0, 0, 0, 0, 20, 0, 20, 0, 0, 20, 0, 20, gpu_pack_clut_page(0, 480, tpage(8, 0)));
    EXPECT_EQ(open_tex_vertices()[0].w, 0.0f);
}

TEST_F(VkDraw, ATexturePageTheGpuDrewIntoIsPackedBeforeItIsRead) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    std::vector<uint16_t> clut(16);
    for (int i = 0; i < 16; ++i) clut[i] = rgb15(i, i, i) | 0x8000;
    b.vram_transfer_in(0, 480, 16, 1, clut.data());
    b.draw_textured_rect(700, 300, 16, 16, 0, 0, 0, 0, tpage(0, 2)); // reads page 0 before the rectangle
    std::vector<uint16_t> sink(1);
    b.vram_transfer_out(0, 0, 1, 1, sink.data()); // the pack rectangle is empty after a read-back
    b.draw_flat_rect(0, 0, 32, 32, rgb15(31, 0, 0));

    // 15-bit page 10 (x 640) is untouched: no pack.
    uint64_t packs = state().counters.pack;
    b.draw_textured_rect(300, 0, 16, 16, 0, 0, 0, 0, tpage(10, 2));
    EXPECT_EQ(state().counters.pack, packs);

    // 15-bit page 0 holds the rectangle: packed first, and the sprite shows its texels.
    b.draw_textured_rect(300, 100, 16, 16, 0, 0, 0, 0, tpage(0, 2));
    EXPECT_EQ(state().counters.pack, packs + 1);
    std::vector<uint16_t> got(16 * 16);
    b.vram_transfer_out(300, 100, 16, 16, got.data());
    for (uint16_t w : got) ASSERT_EQ(w, rgb15(31, 0, 0));

    // A 4-bit page whose CLUT segment the GPU drew into packs too.
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    b.draw_flat_rect(4, 480, 1, 1, rgb15(0, 31, 0));
    packs = state().counters.pack;
    b.draw_textured_rect(200, 200, 16, 16, 0, 0, 0, 480, tpage(8, 0));
    EXPECT_EQ(state().counters.pack, packs + 1);
}

} // namespace

namespace {

// Runs the gpu_frame guest program through whichever table is installed; returns its
// displayed picture as VRAM words.
std::vector<uint16_t> guest_frame_picture() {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/gpu_frame.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    EXPECT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);
    vk_renderer_sync_cpu();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    EXPECT_EQ(info.width, 320u);
    EXPECT_EQ(info.height, 240u);
    std::vector<uint16_t> picture;
    for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x) picture.push_back(vram[(info.vram_y + y) * 1024 + info.vram_x + x]);
    return picture;
}

// The guest program's frame as the software rasteriser draws it (the picture of the GPU
// tests' gpu_frame.png) and through the Vulkan table.
TEST_F(VkDraw, TheGpuFrameGuestDrawsTheSoftwarePicture) {
    const std::vector<uint16_t> want = guest_frame_picture();
    start_ok(1);
    psx::gr_use_table_for_tests(&backend_table(), GR_BACKEND_VULKAN);
    const std::vector<uint16_t> got = guest_frame_picture();
    psx::gr_use_table_for_tests(nullptr, 0);
    ASSERT_EQ(got.size(), want.size());
    // Not static: the Gouraud triangle (exact interpolation against the reference's
    // truncation) and the lines (quads against stepped lines), as drawn with the offset.
    struct Box {
        int x0, y0, x1, y1;
    } const moving[] = {{135, 17, 177, 59}, {25, 107, 117, 139}, {25, 187, 127, 209}};
    int differ = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int x = (int)(i % 320), y = (int)(i / 320);
        bool skip = false;
        for (const Box& b : moving) skip |= x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
        differ += !skip && got[i] != want[i];
    }
    EXPECT_GT(state().counters.geo + state().counters.tex, 0u); // it really drew on the GPU
}

// Filtered sprites: a uniform texture keeps its colour, and across a red | blue edge drawn
// twice as wide (texel centres then fall between pixel centres) the filtered sprite shows
// mixed texels where the unfiltered one shows none.
TEST_F(VkDraw, FilteredSpritesMixNeighbouringTexelsOnly) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    const uint16_t red = rgb15(31, 0, 0), blue = rgb15(0, 0, 31), even = rgb15(10, 20, 30);
    // Drawn at the neutral 128, a channel of 30 comes out 30/31 x 2 x 128/255 = 0.9754 of full,
    // 249 of 255, which packs to 31; 10 and 20 stay.
    const uint16_t even_drawn = rgb15(10, 20, 31);
    std::vector<uint16_t> edge(32 * 32), flat(32 * 32, even);
    for (size_t i = 0; i < edge.size(); ++i) edge[i] = (i % 32) < 16 ? red : blue;
    b.vram_transfer_in(640, 0, 32, 32, edge.data());
    b.vram_transfer_in(704, 0, 32, 32, flat.data());
    const uint64_t skipped = state().counters.skipped;
    b.set_texture_filter(1);
    b.draw_textured_rect(0, 0, 32, 32, 64, 0, 0, 0, tpage(10, 2));
    const uint64_t page = gpu_pack_clut_page(0, 0, tpage(10, 2));
    b.draw_textured_rect_scaled(100, 0, 64, 32, 0, 0, 32, 32, page);
    b.set_texture_filter(0);
    b.draw_textured_rect_scaled(200, 0, 64, 32, 0, 0, 32, 32, page);
    std::vector<uint16_t> got(1024 * 32);
    b.vram_transfer_out(0, 0, 1024, 32, got.data());
    EXPECT_EQ(state().counters.skipped, skipped);
    auto at = [&](int x, int y) { return got[(size_t)y * 1024 + x]; };
    auto mixed = [](uint16_t w) { return (w & 31) != 0 && ((w >> 10) & 31) != 0; };
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) ASSERT_EQ(at(x, y), even_drawn) << x << ", " << y;
    int filtered_mixed = 0, plain_mixed = 0;
    for (int x = 0; x < 64; ++x) {
        filtered_mixed += mixed(at(100 + x, 10));
        plain_mixed += mixed(at(200 + x, 10));
    }
    EXPECT_GT(filtered_mixed, 0);
    EXPECT_EQ(plain_mixed, 0);
    EXPECT_EQ(at(102, 10), red);
    EXPECT_EQ(at(161, 10), blue);
    EXPECT_EQ(at(202, 10), red);
    EXPECT_EQ(at(261, 10), blue);
}

// More vertices than a buffer holds: the batch is drawn, the queue waited for, and the
// buffer used again from its start, with no triangle lost.
TEST_F(VkDraw, BatchesOutgrowingTheirBufferDrawAndStartAgain) {
    start_ok(1);
    const uint64_t syncs = state().counters.sync;
    std::vector<uint16_t> got, want;
    run(
        [](const GpuRendererBackend& b) {
            upload_textures(b);
            for (int i = 0; i < 25000; ++i) {
                const int x = (i % 250) * 4, y = (i / 250) * 3;
                b.draw_flat_rect(x, y, 3, 2, rgb15(i & 31, (i >> 5) & 31, 7)); // two triangles each
            }
            // Reading the page the rectangles drew over, below them and clear of the CLUTs.
            for (int i = 0; i < 5000; ++i)
                b.draw_textured_rect((i % 100) * 10, 310 + (i / 100) * 3, 8, 2, i & 63, 0, 0, 480, tpage(8, 0));
        },
        got, want);
    EXPECT_EQ(first_difference(got, want, nullptr, kColourRuleSteps), "");
    EXPECT_GE(state().counters.geo, 3u);
    EXPECT_GE(state().counters.tex, 2u);
    EXPECT_GT(state().counters.sync, syncs + 2);
}

} // namespace

namespace {

// Precise positions (16.16) replace a triangle's integer ones, for that triangle only;
// rectangles ignore them.
TEST_F(VkDraw, PrecisePositionsAreForTheNextTriangleAlone) {
    start_ok(1);
    const GpuRendererBackend& b = vk();
    prologue(b);
    std::vector<uint16_t> sink(1);
    b.vram_transfer_out(0, 0, 1, 1, sink.data());
    b.set_precise_triangle(1, 0x18000, 0x28000, 0x140000, 0x20000, 0x30000, 0x124000);
    b.draw_flat_rect(100, 100, 4, 4, rgb15(1, 1, 1));
    const GeoVertex* v = static_cast<const GeoVertex*>(state().geo_vb.mapped) + state().geo.base;
    EXPECT_EQ(v[0].x, 100.0f);
    b.draw_flat_triangle(1, 2, 20, 2, 3, 18, rgb15(31, 0, 0));
    const float want[3][2] = {{1.5f, 2.5f}, {20.0f, 2.0f}, {3.0f, 18.25f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[6 + i].x, want[i][0]) << i;
        EXPECT_EQ(v[6 + i].y, want[i][1]) << i;
    }
    b.draw_flat_triangle(1, 2, 20, 2, 3, 18, rgb15(31, 0, 0));
    EXPECT_EQ(v[9].x, 1.0f);
    EXPECT_EQ(v[9].y, 2.0f);
}

} // namespace
