// The GL side of render passes on Mesa's llvmpipe, driven as a mod plugin drives it: GP0
// fills reach the OpenGL backend through the GPU core while a transaction is open, and
// every VRAM copy must come back as it was.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "machine/cpu/cpu_state.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/passes/pass_availability.h"
#include "render_gl/passes/pass_gl_side.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_transaction.h"
#include "render_gl/passes/stereo_dumps.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "support/test_bios_backend.h"

namespace fs = std::filesystem;
namespace g = psx::gl;

namespace {

// Runs render transactions against a real OpenGL backend and checks what they leave behind. The
// fixture installs an EGL driver and resets the machine; start() then brings up the renderer,
// after which a test opens a transaction, draws with GP0 words and ends it. Most checks compare
// VRAM, the surface or the diagnostic counters before and after. The later tests go through the
// psx_mod calls, which run a callback for each eye or phase. Renderer state is global, so TearDown
// puts the software backend back.
constexpr int kW = 1024, kH = 512;

// The mask keeps a negative x out of the y half. yx(64, 256) gives 0x01000040.
uint32_t yx(int x, int y) { return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x & 0xFFFF); }

// GP0 0x02: x and w in steps of 16 pixels.
void fill(int x, int y, int w, int h, uint32_t bgr) {
    // Three words make one fill: command with colour, position, size. Red sits in the low byte of
    // the colour, so 0x0000FF is red and 0xFF0000 blue.
    for (uint32_t word : {0x02000000u | bgr, yx(x, y), yx(w, h)}) gpu_write_gp0(word);
}

// Reads all 524288 words back from the GL side, not from the CPU's array, so a comparison of two
// calls covers what lies outside a pass rectangle too.
std::vector<uint16_t> peek_all() {
    std::vector<uint16_t> out(static_cast<size_t>(kW) * kH);
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, out.data()), 1);
    return out;
}

// One surface pixel of the high-resolution image at VRAM (x, y), RGBA.
std::vector<uint8_t> surface_pixel(int x, int y) {
    std::vector<uint8_t> px(4);
    // The surface is s_vram_scale times as large as VRAM in each direction. At scale 2, VRAM (40,
    // 40) would be read at (80, 80).
    const int v = g::s_vram_scale;
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(x * v, y * v, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return px;
}

std::string begin_reason() {
    GlPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    // A std::string must not be built from a null pointer, so a missing reason becomes an empty
    // text.
    return d.reason ? d.reason : "";
}

class PassGlSide : public ::testing::Test {
  protected:
    // Only the driver and the machine are set up here. The renderer waits for start(), because
    // tests choose its mode and some set the environment first.
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        vdz_test::reset_machine(&ctx_);
    }
    void TearDown() override {
        // The renderer goes down while its driver is still installed; uninstall() therefore comes
        // last.
        gl_renderer_shutdown();
        gl_renderer_set_cpu_auth_dual(0);
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_init(gpu_get_vram());
        render_pass_reset_session();
        unsetenv("PSX_RENDER_PASS_REFUSE");
        g::pass_refuse_forget();
        egl_test::uninstall();
    }
    void start(bool dual = false, int scale = 1) {
        // Scale and authority mode are requested before the context is initialised.
        g::request_internal_scale(scale);
        gl_renderer_set_cpu_auth_dual(dual ? 1 : 0);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        gr_set_backend(GR_BACKEND_OPENGL);
        // The capture ends before the assertion, so that a failed start can show what the renderer
        // printed.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        gr_init(gpu_get_vram());
        render_pass_reset_session();
        // Sets the drawing area to the whole of VRAM, from (0, 0) to (1023, 511), with no drawing
        // offset and no mask bits. The textured sprite in a later test depends on these; fills do
        // not use them.
        for (uint32_t word : {0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u})
            gpu_write_gp0(word);
        // Something other than black everywhere, so a lost restore shows.
        for (int i = 0; i < 8; ++i) fill(i * 128, 0, 128, kH, 0x101010u * static_cast<uint32_t>(i + 1));
    }
    CPUState ctx_{};
};

TEST_F(PassGlSide, RectanglesInsideVramBeginAndOthersAreRefusedLeavingNothingOpen) {
    start();
    // The last row at full width is the largest x and y extent allowed: 0 + 1024 and 511 + 1 just
    // reach the limits.
    ASSERT_EQ(gl_renderer_stereo_begin(0, 511, 1024, 1, 0), 1) << begin_reason();
    EXPECT_TRUE(g::pass_open());
    // A second begin is refused without disturbing the open one, which the end call below still
    // closes with 1.
    EXPECT_EQ(gl_renderer_stereo_begin(0, 0, 16, 16, 0), 0);
    EXPECT_EQ(begin_reason(), "gl_active");
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    EXPECT_FALSE(g::pass_open());

    struct Case {
        int x, y, w, h;
    };
    // Negative x, negative y, zero width, then one pixel too far on each axis: 1000 + 25 = 1025
    // and 500 + 13 = 513.
    for (const Case c :
         {Case{-1, 0, 16, 16}, Case{0, -1, 16, 16}, Case{0, 0, 0, 16}, Case{1000, 0, 25, 16}, Case{0, 500, 16, 13}}) {
        EXPECT_EQ(gl_renderer_stereo_begin(c.x, c.y, c.w, c.h, 0), 0) << c.x << "," << c.y;
        EXPECT_EQ(begin_reason(), "rect_range") << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_FALSE(g::pass_open());
    }
    // Plain passes need temporal blending, which is off.
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 0);
    EXPECT_EQ(begin_reason(), "gl_status");
    EXPECT_FALSE(g::pass_open());
    // Local views need the dual CPU-authoritative mode.
    EXPECT_EQ(gl_renderer_local_view_begin(0, 0, 16, 16), 0);
    EXPECT_EQ(begin_reason(), "gl_status");
}

TEST_F(PassGlSide, AFillAcrossTheEdgeIsJournaledOnceAndUndoneInsideOneIsNot) {
    start();
    const std::vector<uint16_t> before = peek_all();
    // The pass covers 96 to 159 on both axes. The first fill, 112 to 127, stays inside and is
    // undone by the backup alone. The second starts at 80 and crosses the edge, so it needs the
    // journal.
    ASSERT_EQ(gl_renderer_stereo_begin(96, 96, 64, 64, 0), 1) << begin_reason();
    fill(112, 112, 16, 16, 0x0000FFu);
    EXPECT_EQ(gl_renderer_pass_journaled(), 0u) << "inside the pass rectangle";
    fill(80, 80, 32, 32, 0x00FF00u);
    EXPECT_EQ(gl_renderer_pass_journaled(), 1u);
    // The journal already holds what stood here before the pass. Saving the rectangle again would
    // store the green of the previous fill and bring that back instead.
    fill(80, 80, 32, 32, 0xFF0000u);
    EXPECT_EQ(gl_renderer_pass_journaled(), 1u) << "the same rectangle is journaled once";
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
    const std::vector<uint16_t> after = peek_all();
    int differing = 0;
    // Counting gives one number on failure rather than a dump of two large vectors.
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    EXPECT_EQ(differing, 0);
    // (80, 80) lies outside the pass rectangle, so only the journal can have restored it.
    EXPECT_EQ(before[80 * kW + 80], after[80 * kW + 80]);
}

// A present made while a pass is open belongs to the pass: the next real frame is compared
// with the last real present, so an unchanged picture is still skipped.
TEST_F(PassGlSide, APresentInsideAPassLeavesTheLastRealPresentForTheUnchangedTest) {
    start();
    g::s_pres.countdown = 0;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    // Later checks are relative to this count, whatever the first present added to it.
    const uint64_t skipped = g::s_pres.skipped;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    ASSERT_EQ(g::s_pres.skipped, skipped + 1) << "an unchanged picture is skipped";
    ASSERT_EQ(gl_renderer_stereo_begin(96, 96, 64, 64, 0), 1) << begin_reason();
    // If this blank picture became the one to compare with, the present after the pass would count
    // as changed and the total would stop at skipped + 1.
    gl_renderer_present_blank();
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    g::s_pres.countdown = 0;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(g::s_pres.skipped, skipped + 2);
}

// Uploaded words the 16-bit image has not taken yet when a pass begins: the pass's backups
// must hold them, so a draw sampling them after the pass reads the upload, not the colour
// that stood there before it nor what the pass drew.
TEST_F(PassGlSide, WordsUploadedBeforeAPassAreWhatADrawSamplesAfterIt) {
    // The order matters: pack what is drawn, upload, open a pass over the upload, paint it blue,
    // end, and only then sample the upload with a sprite.
    start();
    (void)peek_all(); // nothing drawn is left to pack
    std::vector<uint16_t> texels(16 * 16);
    // OR with 0x0421 sets the low bit of each colour, so no texel is 0, which the GPU would treat
    // as transparent. Bit 15 is set for every other group of four. For i = 4 the value is 0x318C,
    // then 0x35AD, then 0xB5AD.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(((i * 0x0C63) & 0x7FFF) | 0x0421 | (i & 4 ? 0x8000 : 0));
    for (uint32_t word : {0xA0000000u, yx(64, 256), yx(16, 16)}) gpu_write_gp0(word);
    // Two texels travel in each word, the first in the low half, so 256 texels take 128 words.
    for (size_t i = 0; i < texels.size(); i += 2) gpu_write_gp0(texels[i] | static_cast<uint32_t>(texels[i + 1]) << 16);
    gl_renderer_flush_cpu_uploads();

    ASSERT_EQ(gl_renderer_stereo_begin(64, 256, 64, 64, 0), 1) << begin_reason();
    // Covers the 16 x 16 upload completely. A backup without the uploaded words would leave blue
    // or the older colour for the sprite to read.
    fill(64, 256, 64, 64, 0xFF0000u);
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);

    // The upload's page (column 64, row 256, 15-bit) drawn as a raw sprite at (512, 0).
    for (uint32_t word : {0xE1000000u | 1u | 1u << 4 | 2u << 7 | 1u << 10, 0x65000000u, yx(512, 0), 0u, yx(16, 16)})
        gpu_write_gp0(word);
    gl_renderer_flush_cpu_uploads(); // draws the batch too
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint16_t t = texels[y * 16 + x];
            const std::vector<uint8_t> px = surface_pixel(512 + x, y);
            // Each 5-bit colour appears on the surface shifted left by 3, and bit 15 as alpha of
            // at least 128. Texel 0xB5AD has 13 in all three colours, so it must read 104, 104,
            // 104 with high alpha.
            const bool same = px[0] == ((t & 31) << 3) && px[1] == (((t >> 5) & 31) << 3) &&
                              px[2] == (((t >> 10) & 31) << 3) && (px[3] >= 128) == ((t & 0x8000) != 0);
            // Only the first mismatch is described; the others are just counted.
            if (!same && first.empty())
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(px[0]) + " " +
                        std::to_string(px[1]) + " " + std::to_string(px[2]) + " " + std::to_string(px[3]) +
                        " for texel " + std::to_string(t);
            wrong += !same;
        }
    EXPECT_EQ(wrong, 0) << first;
}

TEST_F(PassGlSide, BackupsAreReusedOnlyWhenAskedForTheSameRectangle) {
    start();
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 320, 240, 0), 1);
    gl_renderer_stereo_end(0, 0);
    // The counter is compared by difference, so earlier reuse does not matter.
    const uint64_t reused0 = gl_renderer_pass_backups_reused();
    // The last argument asks for reuse. The rectangle is the one just backed up, so this begin
    // counts.
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 320, 240, 1), 1);
    gl_renderer_stereo_end(1, 0);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused0 + 1);
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 320, 240, 0), 1);
    gl_renderer_stereo_end(0, 0);
    // Asks for reuse, but x has moved from 0 to 16, so the old backup does not fit and a new one
    // is taken.
    ASSERT_EQ(gl_renderer_stereo_begin(16, 0, 320, 240, 1), 1);
    gl_renderer_stereo_end(0, 0);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused0 + 1) << "not asked, or another rectangle";
}

TEST_F(PassGlSide, AGenerationHoldsSeventeenImagesAndStopsAtTheMemoryCap) {
    start();
    EXPECT_TRUE(g::pass_gen_reserve(0, 17, 64, 64));
    // The arguments are slot, image count, width and height. Seventeen is the limit however small
    // the images are: one real frame and 16 pass images.
    EXPECT_FALSE(g::pass_gen_reserve(0, 18, 64, 64));
    // 3000 x 2000 x 12 bytes: 268435456 / 72000000 = 3 images.
    EXPECT_TRUE(g::pass_gen_reserve(1, 3, 3000, 2000));
    EXPECT_FALSE(g::pass_gen_reserve(1, 4, 3000, 2000));
    uint64_t bytes = 0;
    // The refused requests must not alter what was reserved before: 17 + 3 = 20 textures. In bytes
    // that is 278528 + 72000000 = 72278528, at 4 per pixel.
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), 20u);
    EXPECT_EQ(bytes, 17ull * 64 * 64 * 4 + 3ull * 3000 * 2000 * 4);
}

TEST_F(PassGlSide, AKeptLocalViewStaysOnTheSurfaceWhileVramReadsTheCheckpoint) {
    start(true);
    // The CPU's own word is the checkpoint value that a transfer out of VRAM must still return at
    // the end.
    const uint16_t cpu_before = gpu_get_vram()[40 * kW + 40];
    const std::vector<uint8_t> surface_before = surface_pixel(40, 40);
    ASSERT_EQ(gl_renderer_local_view_begin(32, 32, 64, 64), 1) << begin_reason();
    fill(32, 32, 64, 64, 0x0000FFu);
    // The argument 1 keeps the drawn view on the surface instead of putting the old picture back.
    ASSERT_EQ(gl_renderer_local_view_end(1), 1);
    EXPECT_FALSE(g::pass_open());
    const std::vector<uint8_t> kept = surface_pixel(40, 40);
    // Full red, 255, is cut to 5 bits as 31 and comes back as 31 * 8 = 248.
    EXPECT_EQ(kept[0], 248);
    EXPECT_EQ(kept[1], 0);
    EXPECT_NE(kept, surface_before);
    uint16_t word = 0;
    // Reads through the renderer's transfer path, not the surface, where the same position is now
    // red.
    gr_vram_transfer_out(40, 40, 1, 1, &word);
    EXPECT_EQ(word, cpu_before) << "VRAM reads the checkpoint";
    EXPECT_EQ(gl_renderer_local_view_end(1), 0) << "nothing open";
}

class PassGlSideDumps : public PassGlSide {
  protected:
    void SetUp() override {
        PassGlSide::SetUp();
        // The process id keeps runs side by side out of each other's directory, and remove_all
        // clears files left by an earlier process with the same id.
        dir_ = fs::path(testing::TempDir()) / ("pass_gl_dumps_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        PassGlSide::TearDown();
    }
    // Draws one complete eye. The 1 passed to the end call stages the image for publishing; the
    // tests that pass 0 there stage nothing.
    void eye(int e, uint32_t bgr) {
        ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 64, 32, 0), 1) << begin_reason();
        fill(0, 0, 64, 32, bgr);
        ASSERT_EQ(gl_renderer_stereo_end(e, 1), 1);
    }
    fs::path dir_;
};

TEST_F(PassGlSideDumps, APairNeedsBothEyesAndWritesItsThreeImages) {
    start();
    const int32_t views[2][3] = {{-1, 0, 0}, {1, 0, 0}};
    // The dump is armed before the eyes are drawn, for one pair.
    ASSERT_EQ(gl_renderer_stereo_dump_arm(dir_.c_str(), 1), 1);
    eye(0, 0x0000FFu);
    eye(1, 0xFF0000u);
    ASSERT_EQ(gl_renderer_stereo_publish(1, 1000, views), 1);
    int w = 0, h = 0, n = 0;
    // The final 3 makes the loader return RGB whatever the file holds, which the byte offsets
    // below count on.
    unsigned char* sbs = stbi_load((dir_ / "p000001_sbs.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(sbs, nullptr);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(sbs[0], 248) << "left half red";
    // Pixel 64 of the top row is the first of the right half. Its blue byte is at 64 * 3 + 2 =
    // 194.
    EXPECT_EQ(sbs[64 * 3 + 2], 248) << "right half blue";
    stbi_image_free(sbs);
    EXPECT_TRUE(fs::exists(dir_ / "p000001_left.png"));
    EXPECT_TRUE(fs::exists(dir_ / "p000001_right.png"));

    eye(0, 0x00FF00u);
    EXPECT_EQ(gl_renderer_stereo_publish(2, 2000, views), 0) << "only the left eye staged";
    GlStereoDiag d{};
    gl_renderer_stereo_diag_ex(&d);
    EXPECT_EQ(d.published_valid, 1u);
    EXPECT_EQ(d.pair_id, 1u) << "the previous pair stays published";
    EXPECT_EQ(d.width, 64u);
    // Bit 0 stands for the left eye. The value 1 and not 3 also shows that publishing the first
    // pair cleared its staged eyes.
    EXPECT_EQ(d.staged_mask, 1u);
}

// A plugin's eye callback: fills inside the pair's rectangle and, when asked, across its edge.
struct EyePlugin {
    int draws = 0;
    bool outside = false;
};
int draw_eye(CPUState*, void* user, int32_t eye) {
    auto* p = static_cast<EyePlugin*>(user);
    ++p->draws;
    fill(128, 64, 64, 64, eye ? 0xFF0000u : 0x0000FFu);
    // Spans 96 to 159 while the pair's rectangle starts at 128, so 96 to 127 lies outside and must
    // be journaled.
    if (p->outside) fill(96, 64, 64, 16, 0x00FF00u);
    return 1;
}

TEST_F(PassGlSide, APluginStereoPairIsPublishedAndVramComesBackWhole) {
    start();
    // A wide budget, so that slow software rendering does not decide the result.
    psx_mod_stereo_set_budget_ms(999);
    const std::vector<uint16_t> before = peek_all();
    // VRAM exists twice, on the GL side and in the CPU's array, and both copies must come back
    // unchanged.
    const std::vector<uint16_t> cpu_before(gpu_get_vram(), gpu_get_vram() + kW * kH);
    EyePlugin plugin;
    plugin.outside = true;
    // The request starts with its own size; its last four fields are the rectangle x, y, width,
    // height.
    const RenderPassRequest req{sizeof(RenderPassRequest), 1, 128, 64, 64, 64};
    ASSERT_EQ(psx_mod_set_stereo_presentation(1), 1);
    ASSERT_EQ(psx_mod_render_stereo(&ctx_, &req, draw_eye, &plugin), 1);
    EXPECT_EQ(plugin.draws, 2);
    StereoStats st{};
    render_stereo_get_stats(&st);
    EXPECT_EQ(st.pairs, 1u);
    // The first eye's fill is undone before the second eye draws, so the same rectangle is
    // journaled again in the second transaction.
    EXPECT_EQ(gl_renderer_pass_journaled(), 2u) << "one journaled fill per eye";
    EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
    GlStereoDiag d{};
    gl_renderer_stereo_diag_ex(&d);
    EXPECT_EQ(d.published_valid, 1u);
    EXPECT_EQ(d.pair_id, st.last_pair_id);
    std::vector<uint8_t> both(64 * 128 * 4);
    // The published stage is no longer the one written: its eyes read back as a pair no more.
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(64, 64, both.data()), 0);
    EXPECT_EQ(peek_all(), before);
    EXPECT_EQ(std::vector<uint16_t>(gpu_get_vram(), gpu_get_vram() + kW * kH), cpu_before);

    // The present of that rectangle shows the pair side by side; with stereo off it does not.
    gl_renderer_present_vram(128, 64, 64, 64, 0, 0);
    gl_renderer_stereo_diag_ex(&d);
    EXPECT_EQ(d.presents, 1u);
    ASSERT_EQ(psx_mod_set_stereo_presentation(0), 1);
    gl_renderer_present_vram(128, 64, 64, 64, 0, 0);
    gl_renderer_stereo_diag_ex(&d);
    // The pair is no longer shown, so the count stays where the first present left it.
    EXPECT_EQ(d.presents, 1u);
}

TEST_F(PassGlSide, APluginLocalPairIsPublishedForTheLocalPairPresent) {
    start();
    psx_mod_stereo_set_budget_ms(999);
    const std::vector<uint16_t> before = peek_all();
    ASSERT_EQ(psx_mod_set_local_pair_presentation(1), 1);
    // With outside left false, both eyes draw inside the rectangle only.
    EyePlugin plugin;
    const RenderPassRequest req{sizeof(RenderPassRequest), 2, 128, 64, 64, 64};
    ASSERT_EQ(psx_mod_render_local_pair(&ctx_, &req, draw_eye, &plugin), 1);
    EXPECT_EQ(plugin.draws, 2);
    GlStereoDiag d{};
    gl_renderer_stereo_diag_ex(&d);
    EXPECT_EQ(d.published_valid, 1u);
    // Mode 2 is the local pair, which the present below must show without stereo presentation
    // being switched on.
    EXPECT_EQ(d.presentation_mode, 2u);
    EXPECT_EQ(peek_all(), before);
    gl_renderer_present_vram(128, 64, 64, 64, 0, 0);
    gl_renderer_stereo_diag_ex(&d);
    EXPECT_EQ(d.presents, 1u);
    // Leaving the local-pair mode drops the pair.
    ASSERT_EQ(psx_mod_set_local_pair_presentation(0), 1);
    gl_renderer_stereo_diag_ex(&d);
    EXPECT_EQ(d.published_valid, 0u);
}

// A capture pair hands each eye its own user: here the colour it fills.
int capture_eye(CPUState*, void* user, int32_t) {
    auto* p = static_cast<EyePlugin*>(user);
    ++p->draws;
    // Here the outside flag only picks the colour, blue if set and red if not; nothing is drawn
    // across the edge.
    fill(128, 64, 64, 64, p->outside ? 0xFF0000u : 0x0000FFu);
    return 1;
}

TEST_F(PassGlSide, APluginCapturePairReadsBothEyesBack) {
    start();
    const std::vector<uint16_t> before = peek_all();
    EyePlugin left, right;
    right.outside = true; // blue
    const RenderPassRequest req{sizeof(RenderPassRequest), 0, 128, 64, 64, 64};
    // Room for two 64 x 64 RGBA images of 16384 bytes each, one after the other. The value 7
    // matches neither 0 nor 248, so bytes that were not written fail the checks.
    std::vector<uint8_t> rgba(64 * 64 * 8, 7);
    ASSERT_EQ(psx_mod_render_capture_rgba_pair(&ctx_, &req, capture_eye, &left, &right, rgba.data(), rgba.size()), 1);
    EXPECT_EQ(left.draws, 1);
    EXPECT_EQ(right.draws, 1);
    EXPECT_EQ(rgba[0], 248) << "the left eye (red) fills the first 64 rows";
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[64 * 64 * 4], 0) << "the right eye (blue) the next 64";
    EXPECT_EQ(rgba[64 * 64 * 4 + 2], 248);
    EXPECT_EQ(peek_all(), before);
    // One byte short of 32768 must be refused before the first callback, which the unchanged draw
    // count shows.
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&ctx_, &req, capture_eye, &left, &right, rgba.data(), rgba.size() - 1),
              0);
    EXPECT_EQ(left.draws, 1) << "a short destination runs no guest code";
}

// Plain passes run with temporal blending on in hold mode and a flip-aware source: the plan's
// first pass opens a generation from the real frame, later passes add their images.
class PassGlSidePlans : public PassGlSide {
  protected:
    void start_blending() {
        // start() captures stdout itself and gtest allows only one such capture at a time, so it
        // has to finish before the next one opens.
        start();
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(1, 2, 120, 120, 60);
        gl_renderer_set_interpolation_source(1);
        // Blending must hold a real frame, or a plain pass is unavailable; this present supplies
        // it.
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        testing::internal::GetCapturedStdout();
        psx_mod_stereo_set_budget_ms(999);
    }
    // Static, so that it can be passed as a plain callback. The fill stays inside the 320 x 240
    // rectangle that pass() requests.
    static int fill_pass(CPUState*, void*, int32_t phase) {
        fill(16, 16, 64, 64, static_cast<uint32_t>(phase) & 0xFFu);
        return 1;
    }
    int pass(int32_t phase) {
        const RenderPassRequest req{sizeof(RenderPassRequest), phase, 0, 0, 320, 240};
        return psx_mod_render_pass(&ctx_, &req, fill_pass, nullptr);
    }
};

TEST_F(PassGlSidePlans, APlanOpensAGenerationThatLaterPassesFillUpToSeventeenImages) {
    start_blending();
    ASSERT_EQ(gl_renderer_pass_unavailable(), 0);
    const std::vector<uint16_t> before = peek_all();
    // How many passes a plan affords depends on how fast this machine presents: the plans are
    // admitted as an admitting plan call leaves them.
    const uint32_t phases[1] = {0x8000};
    g::set_plan(1, true, 1);
    const uint64_t reused0 = gl_renderer_pass_backups_reused();
    ASSERT_EQ(pass(static_cast<int32_t>(phases[0])), 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused0) << "the plan's first pass backs up afresh";
    ASSERT_EQ(pass(0x2000), 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused0 + 1) << "the plan's second pass reuses them";
    const int slot = g::pass_gen_plan_slot();
    ASSERT_GE(slot, 0);
    uint32_t images[32] = {};
    // The real frame and the two passes run so far.
    ASSERT_EQ(g::pass_gen_images(slot, images, 32), 3);
    EXPECT_EQ(images[0], 0u) << "image 0 is the real frame";
    // The passes ran as 0x8000, then 0x2000, so ascending order shows that images are sorted by
    // phase and not by arrival.
    EXPECT_LT(images[1], images[2]) << "pass images in ascending phase";
    // Phases 0x300 to 0x1600. With two pass images already there, 14 of these fill the 16 places;
    // the remaining six still return 1 although the generation is full.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(pass(0x100 * (i + 3)), 1);
    EXPECT_EQ(g::pass_gen_images(slot, images, 32), 17) << "the real frame and 16 pass images";
    for (int i = 1; i < 17; ++i) EXPECT_LE(images[i - 1], images[i]) << i;
    EXPECT_EQ(peek_all(), before);
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);

    // The next real frame takes the generation up and shows its images between real frames;
    // the armed dump writes each of its images.
    const fs::path dir = fs::path(testing::TempDir()) / ("pass_gen_dumps_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(gl_renderer_pass_dump_arm(dir.c_str(), 1), 1);
    // Changes the picture, so the present that follows is not skipped as unchanged.
    fill(0, 0, 320, 240, 0x202020u);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    GlPassGenDiag gd{};
    gl_renderer_pass_gen_diag(&gd);
    EXPECT_EQ(gd.promotions, 1u);
    // A lower bound only, since the number of presents between real frames can depend on timing.
    EXPECT_GE(gd.pass_presents, 1u);
    EXPECT_EQ(gd.presented_images, 17u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 17);
    int w = 0, h = 0, n = 0;
    // File names carry the image index and the phase in decimal: image 0 has phase 0, 0x300
    // appears as 00768 and 0x8000 as 32768.
    EXPECT_EQ(stbi_info((dir / "g000_00_a00000.png").c_str(), &w, &h, &n), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(fs::exists(dir / "g000_01_a00768.png")) << "image 1 has the smallest phase, 0x300";
    EXPECT_TRUE(fs::exists(dir / "g000_16_a32768.png")) << "the last the largest, 0x8000";
    // Disarmed before the directory is removed, so no later present has a dump pending for it.
    gl_renderer_pass_dump_arm(nullptr, 0);
    fs::remove_all(dir);

    // The next plan's first pass backs up again.
    g::set_plan(2, true, 1);
    const uint64_t reused1 = gl_renderer_pass_backups_reused();
    ASSERT_EQ(pass(static_cast<int32_t>(phases[0])), 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused1);
    ASSERT_EQ(pass(0x4000), 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused1 + 1);
}

TEST_F(PassGlSidePlans, TheRefuseSwitchRefusesEveryKindAndSaysSoOnce) {
    setenv("PSX_RENDER_PASS_REFUSE", "1", 1);
    // SetUp did not read the variable, but the forget makes sure that the value set just above is
    // the one used.
    g::pass_refuse_forget();
    start_blending();
    // Opened after start_blending(), so the single line expected below has to come from the calls
    // that follow.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
    EXPECT_EQ(gl_renderer_stereo_unavailable(), 2);
    EXPECT_EQ(gl_renderer_local_view_unavailable(), 2);
    EXPECT_EQ(gl_renderer_local_pair_unavailable(), 2);
    // The begin call asks the same switch, so it fails with the status reason and prints no second
    // line.
    EXPECT_EQ(gl_renderer_stereo_begin(0, 0, 16, 16, 0), 0);
    EXPECT_EQ(begin_reason(), "gl_status");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "vavadadiz: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n";
    EXPECT_EQ(err, line);
    setenv("PSX_RENDER_PASS_REFUSE", "0", 1);
    // Without this the remembered "1" would go on refusing.
    g::pass_refuse_forget();
    EXPECT_EQ(gl_renderer_pass_unavailable(), 0) << "0 changes nothing";
    EXPECT_EQ(gl_renderer_stereo_unavailable(), 0);
}

} // namespace
