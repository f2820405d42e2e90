// Post effects on present and temporal blending on Mesa's software rasteriser: pass sizes,
// host overrides, what generated frames skip, the projection switch, and the blended pair.
#include <string>

#include "machine/gte/gte_precision.h"
#include "machine/gte/postfx_projection.h"
#include "present_fixture.h"
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/postfx/pfx_chain.h"
#include "render_gl/postfx/postfx.h"
#include "render_gl/present/present_neighbours.h"
#include "support/temp_dir.h"

namespace present_test {
namespace {

// Each test gets a temporary directory of its own and, through PresentFixture, a fresh renderer on
// a 640 x 480 window at internal scale 1. Some tests call postfx_present on a window rectangle,
// whose shader output can then be read back directly; others go the whole way through
// gl_renderer_present_vram.
class PostFx : public PresentFixture {
  protected:
    vdz_test::TempDir dir;

    void TearDown() override {
        // One process runs every suite: leave no effect, override or blending behind.
        testing::internal::CaptureStdout();
        gl_renderer_set_post_shader("");
        gl_renderer_set_bloom(0);
        gl_renderer_set_post_aa(0);
        gl_renderer_set_interpolation_source(0);
        gl_renderer_set_interpolation(0, 0, 60, 0, 60);
        testing::internal::GetCapturedStdout();
        g::pfx_overrides_clear();
        // Runs last because it shuts the renderer down and uninstalls the EGL driver, while the
        // setters above are still called with both in place.
        PresentFixture::TearDown();
    }

    // Writes name.pfx and its shader files, then sets it as the player's preset.
    std::string preset(const std::string& name, const std::string& text,
                       const std::vector<std::pair<std::string, std::string>>& shaders) {
        // The shader files are written before the preset is set, and in its own directory, because
        // a pass names them without a path.
        for (const auto& [file, body] : shaders) vdz_test::write_file(dir / file, body);
        const std::string path = (dir / (name + ".pfx")).string();
        vdz_test::write_file(path, text);
        // GoogleTest allows one stdout capture at a time, so a test must not have its own open
        // when it calls preset().
        testing::internal::CaptureStdout();
        gl_renderer_set_post_shader(path.c_str());
        last_out = testing::internal::GetCapturedStdout();
        return path;
    }
    std::string last_out;
};

// 9 x 0.1 is 0.9, which has to become 1 and not 0, and 100 x 0.1 is 10. The second pass writes the
// size of the first one's target as n / 255, so the 8-bit window reads back the plain numbers 1
// and 10.
TEST_F(PostFx, APassOfScaleATenthOverNineByAHundredGetsAOneByTenTarget) {
    const std::string path = preset("sizes",
                                    "pfx 1\npass small\n  shader small.glsl\n  scale 0.1\n"
                                    "pass show\n  shader show.glsl\n  input u_prev previous\n",
                                    {{"small.glsl", "void main() { o = vec4(1.0); }\n"},
                                     {"show.glsl", "void main() {\n  ivec2 s = textureSize(u_prev, 0);\n"
                                                   "  o = vec4(float(s.x) / 255.0, float(s.y) / 255.0, 0.0, 1.0);\n}\n"}});
    EXPECT_EQ(last_out, "vavadadiz: post shader '" + path + "' (2 passes)\n");
    ASSERT_EQ(gl_renderer_post_shader_loaded(), 1);
    g::postfx_present(false, true, 20, 30, 9, 100);
    const WindowImage img = read_window(640, 480);
    // The rectangle covers columns 20 to 28 and rows 30 to 129, so this pixel is inside it.
    const Rgb at = img.at(24, 80);
    EXPECT_EQ(at.r, 1);
    EXPECT_EQ(at.g, 10);
}

// The shader does not declare u_c itself, and vec4(u_c / 4.0, 1.0) is valid only for three
// components, so the type follows from the three values in the preset. Dividing by 4 keeps the
// overrides 1, 2, 3 below full brightness: 1 / 4 x 255 is 64, then 128 and 191. The fourth value
// is dropped.
TEST_F(PostFx, AVec3UniformOverriddenWithFourValuesReceivesTheFirstThree) {
    preset("tint", "pfx 1\npass c\n  shader c.glsl\n  uniform u_c 0.1 0.2 0.3\n",
           {{"c.glsl", "void main() { o = vec4(u_c / 4.0, 1.0); }\n"}});
    g::postfx_present(false, true, 0, 0, 64, 64);
    EXPECT_TRUE(read_window(640, 480).at(10, 10).near({6, 13, 19}, 1)) << "the preset's own values";
    // The override reaches the next present without the preset being set again.
    psx_host_set_post_uniform("u_c", 1, 2, 3, 4);
    g::postfx_present(false, true, 0, 0, 64, 64);
    const Rgb at = read_window(640, 480).at(10, 10);
    EXPECT_TRUE(at.near({64, 128, 191}, 1)) << at.r << " " << at.g << " " << at.b;
}

// The pass adds 0.25 to its own history, so the red value tells how many runs were stored: 64
// after one, 128 for a run on top of it. The third present shows 128 again because it also starts
// from 64; had the generated frame stored its result, it would show about 191.
TEST_F(PostFx, AGeneratedFrameRunsNeitherAntiAliasingNorHistoryUpdates) {
    preset("acc", "pfx 1\npass acc\n  shader acc.glsl\n  input u_h history\n",
           {{"acc.glsl", "void main() { o = vec4(texture(u_h, v_uv).rgb + vec3(0.25), 1.0); }\n"}});
    gl_renderer_set_post_aa(1);
    // Taken as a baseline, since only the differences from here on matter.
    const uint64_t aa = gl_renderer_post_aa_passes();
    g::postfx_present(false, true, 0, 0, 64, 64);
    EXPECT_EQ(read_window(640, 480).at(5, 5).r, 64) << "history starts transparent black";
    EXPECT_EQ(gl_renderer_post_aa_passes(), aa + 1);
    // The second argument is false for a generated frame: the effect still draws, reading the
    // history without replacing it.
    g::postfx_present(false, false, 0, 0, 64, 64);
    EXPECT_EQ(read_window(640, 480).at(5, 5).r, 128);
    EXPECT_EQ(gl_renderer_post_aa_passes(), aa + 1) << "no anti-aliasing on a generated frame";
    g::postfx_present(false, true, 0, 0, 64, 64);
    EXPECT_EQ(read_window(640, 480).at(5, 5).r, 128) << "the generated frame left the history alone";
    EXPECT_EQ(gl_renderer_post_aa_passes(), aa + 2) << "a blended frame runs anti-aliasing";
    // Under 8 x 8 pixels nothing runs.
    g::postfx_present(false, true, 0, 0, 7, 64);
    g::postfx_present(false, true, 0, 0, 64, 7);
    // Starting at x = -4, only 11 - 4 = 7 columns fall inside the window, so it is the clipped
    // width that counts.
    g::postfx_present(false, true, -4, 0, 11, 64);
    EXPECT_EQ(gl_renderer_post_aa_passes(), aa + 2);
}

// A published projection can be read only while some effect is in force. Bloom and anti-aliasing
// are each tried alone, and switching off the last one makes the read return 0 although nothing
// else was published in between.
TEST_F(PostFx, ProjectionPublicationFollowsTheEffects) {
    GtePostfxProjection p{};
    gl_renderer_set_bloom(0.5f);
    psx::gte::postfx_publish(200, 170 << 16, 110 << 16);
    ASSERT_EQ(gte_postfx_projection_read(&p), 1);
    EXPECT_EQ(p.h, 200u);
    gl_renderer_set_bloom(0);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "bloom 0, no preset and no anti-aliasing";
    gl_renderer_set_post_aa(2);
    // Published anew, with another value, before the read, so this step does not depend on whether
    // the first projection outlived bloom 0.
    psx::gte::postfx_publish(201, 170 << 16, 110 << 16);
    EXPECT_EQ(gte_postfx_projection_read(&p), 1);
    gl_renderer_set_post_aa(0);
    EXPECT_EQ(gte_postfx_projection_read(&p), 0);
}

// Setting the preset only parses it; the shader is compiled at the first present, which is where
// the failure appears. The second present must find the effect already off, or the message would
// come twice.
TEST_F(PostFx, APassThatDoesNotCompileSwitchesItsEffectOffOnce) {
    const std::string path = preset("bad", "pfx 1\npass broken\n  shader b.glsl\n",
                                    {{"b.glsl", "void main() { o = not_a_thing; }\n"}});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    g::postfx_present(false, true, 0, 0, 64, 64);
    g::postfx_present(false, true, 0, 0, 64, 64);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The message carries at most the first 31 characters of the path, whereas the messages for a
    // preset that fails to load give it whole.
    const std::string line = "vavadadiz: post effect '" + path.substr(0, 31) + "' pass 'broken' did not compile; effect off\n";
    const size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "printed once";
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    char report[512];
    ASSERT_GT(gl_renderer_post_shader_debug(report, sizeof report), 0);
    // The chain no longer counts as loaded, yet the report still gives the reason.
    EXPECT_NE(std::string(report).find("\"status\":\"pass 'broken' did not compile\""), std::string::npos) << report;
}

// An empty path takes the chain away, and the report says so: no path, no status left over
// from the chain before.
TEST_F(PostFx, AnEmptyPathReportsNoChainInForce) {
    const std::string path = preset("plain", "pfx 1\npass copy\n  shader c.glsl\n  input u_tex source\n",
                                    {{"c.glsl", "void main() { o = texture(u_tex, v_uv); }\n"}});
    char report[512];
    ASSERT_GT(gl_renderer_post_shader_debug(report, sizeof report), 0);
    // Nothing has been presented yet, so the status tells of parsing alone.
    EXPECT_NE(std::string(report).find("\"status\":\"parsed: 1 passes\""), std::string::npos) << report;
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader("");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    ASSERT_GT(gl_renderer_post_shader_debug(report, sizeof report), 0);
    EXPECT_EQ(std::string(report), "\"path\":\"\",\"status\":\"\",\"uniforms\":{}") << report;
}

// The third line of the text holds the scale, and 9 lies outside the accepted range. The error
// comes when the preset is set, so last_out already has it and the present that follows has
// nothing to add.
TEST_F(PostFx, ABrokenPresetLeavesTheStageEmptyWithOneMessage) {
    const std::string path = preset("broken", "pfx 1\npass a\n  scale 9\n", {});
    EXPECT_EQ(last_out, "vavadadiz: post effect '" + path + "' not loaded: line 3: scale must be in (0, 4]\n");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    testing::internal::CaptureStdout();
    g::postfx_present(false, true, 0, 0, 64, 64);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failed stage is not retried";
}

// 15-bit words whose red differs by 16 of 31 (a change above 0.5).
constexpr uint16_t kDarkRed = 0x0001, kBrightRed = 0x0011;

TEST_F(PostFx, TheFirstBlendAfterAResetPairsItsOneFrameAndChangeAdaptiveSnaps) {
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, 1, 60, 120, 60);
    testing::internal::GetCapturedStdout();
    fill_vram(kDarkRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    GLuint prev = 0, curr = 0;
    ASSERT_TRUE(g::interp_pair_textures(&prev, &curr));
    EXPECT_EQ(prev, curr) << "one frame held: it is shown at full weight";
    const Rgb dark = read_window(640, 480).at(320, 240);
    EXPECT_TRUE(dark.near({8, 0, 0}, 1)) << dark.r;

    // A second, different frame gives the pair two textures: prev holds the dark one and curr the
    // bright one.
    fill_vram(kBrightRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    ASSERT_TRUE(g::interp_pair_textures(&prev, &curr));
    ASSERT_NE(prev, curr);
    struct Case {
        int mode;
        float alpha;
        int red;
    };
    // The surface keeps 5-bit red k as k << 3: 8 and 136; linear mixing at 0.4: 8 + 0.4 * 128.
    for (const Case c : {Case{1, 0.4f, 8}, Case{1, 0.6f, 136}, Case{0, 0.4f, 59}}) {
        // The change is 128 of 255, just over 0.5, so mode 1 shows one frame whole: the older at
        // alpha 0.4, the newer at 0.6. Mode 0 mixes them whatever the change.
        ASSERT_TRUE(g::interp_present_pair(prev, curr, c.mode, c.alpha));
        const Rgb at = read_window(640, 480).at(320, 240);
        EXPECT_NEAR(at.r, c.red, 2) << "mode " << c.mode << " alpha " << c.alpha;
    }
}

// Each picture is presented twice, as by a guest running at half the vblank rate. The first
// present counts as a capture and the second as a duplicate, so both counters rise by one per
// loop.
TEST_F(PostFx, AGuestFlippingEveryOtherVblankCountsOneDuplicatePerFrame) {
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, 0, 60, 120, 60);
    gl_renderer_set_interpolation_source(1);
    testing::internal::GetCapturedStdout();
    uint64_t captures0 = 0, dups0 = 0;
    gl_renderer_interpolation_source_diag(nullptr, nullptr, &captures0, &dups0);
    for (int frame = 0; frame < 3; ++frame) {
        // The colours alternate so that each picture differs from the one before.
        fill_vram(frame % 2 ? kDarkRed : kBrightRed);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        uint32_t period = 0;
        uint64_t captures = 0, dups = 0;
        int flip = 0;
        gl_renderer_interpolation_source_diag(&flip, &period, &captures, &dups);
        EXPECT_EQ(flip, 1);
        EXPECT_EQ(captures - captures0, uint64_t(frame + 1));
        EXPECT_EQ(dups - dups0, uint64_t(frame + 1));
        // The first picture has no earlier flip to measure from, so the period is still 1; from
        // the second on, flips are two presents apart.
        EXPECT_EQ(period, frame == 0 ? 1u : 2u) << "frame " << frame;
    }
}

} // namespace
} // namespace present_test

namespace present_test {
namespace {

// The built-in stages through the present path: every pass compiles, bloom runs once its
// mask comes from the present's own surface, and a flat picture with no 3D primitive
// gets no glow.
TEST_F(PostFx, BuiltInStagesCompileAndRunOnThePresentPath) {
    gl_renderer_set_bloom(1.0f);
    gl_renderer_set_post_aa(2);
    BloomStats before{};
    gl_renderer_bloom_debug(-1, 0, &before);
    const uint64_t aa = gl_renderer_post_aa_passes();
    // Read after the setters and before the present, so the nine programs counted below are
    // compiled by the present itself.
    const uint64_t compiled = g::postfx_programs_compiled();
    testing::internal::CaptureStdout();
    fill_vram(kDarkRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("did not compile"), std::string::npos) << out;
    EXPECT_EQ(out.find("not loaded"), std::string::npos) << out;
    BloomStats after{};
    gl_renderer_bloom_debug(-1, 0, &after);
    // This counts runs of the whole bloom stage, so one present adds 1 although the stage has
    // eight shader passes.
    EXPECT_EQ(after.passes, before.passes + 1);
    EXPECT_FLOAT_EQ(after.strength, 1.0f);
    EXPECT_EQ(gl_renderer_post_aa_passes(), aa + 1);
    EXPECT_EQ(g::postfx_programs_compiled() - compiled, 9u) << "eight bloom passes and one anti-aliasing pass";
    EXPECT_TRUE(read_window(640, 480).at(320, 240).near({8, 0, 0}, 1));
}

} // namespace
} // namespace present_test

namespace present_test {
namespace {

// Bloom glows only where the renderer marked 3D and additive primitives (stencil bit 1):
// mid-grey 19/31 everywhere, the mark over VRAM (100..199, 20..79). Inside, the bright
// pass keeps 0.067 of it (soft knee at 0.55), strength 2 doubles it and screen blending
// adds 0.133 x (1 - 0.6): about 166 against 152 outside, where the composite discards.
TEST_F(PostFx, BloomGlowsOnlyWhereTheMaskMarkedPrimitives) {
    gl_renderer_set_bloom(2.0f);
    fill_vram(static_cast<uint16_t>(19 | 19 << 5 | 19 << 10));
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    g::gl.Enable(GL_SCISSOR_TEST);
    // A clear obeys the scissor and the stencil mask, so both are opened fully first. That wipes
    // any mark already on the surface and leaves only the rectangle below.
    g::gl.Scissor(0, 0, 1024 * g::s_vram_scale, 512 * g::s_vram_scale);
    g::gl.StencilMask(0xFF);
    g::gl.ClearStencil(0);
    g::gl.Clear(GL_STENCIL_BUFFER_BIT);
    // In surface pixels, which equal VRAM pixels at the fixture's scale of 1. The present doubles
    // them, so the mark covers window columns 200 to 399 and rows 320 to 439.
    g::gl.Scissor(100, 20, 100, 60);
    g::gl.ClearStencil(2);
    g::gl.Clear(GL_STENCIL_BUFFER_BIT);
    // The renderer shares this context, so the clear value, scissor test and framebuffer binding
    // are put back before it presents.
    g::gl.ClearStencil(0);
    g::gl.Disable(GL_SCISSOR_TEST);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    const WindowImage img = read_window(640, 480);
    // VRAM (150, 50) lies at window row 380 (rows count up from the bottom); (150, 190),
    // where an upside-down mask would glow, at row 100.
    const Rgb inside = img.at(300, 380), mirrored = img.at(300, 100), corner = img.at(20, 20);
    // 152 / 255 is 0.596; 0.596 + 0.133 x 0.404 is 0.650, which is 166 of 255.
    EXPECT_NEAR(inside.g, 166, 4);
    EXPECT_NEAR(mirrored.g, 152, 2);
    EXPECT_NEAR(corner.g, 152, 2);
}

// The last path component is 1100 characters long, more than a Linux file name can have, so no
// file can be written there and the setter is called directly instead of through preset(). The
// message must repeat the path in full both times.
TEST_F(PostFx, APresetPathTooLongToKeepIsRefusedNotCut) {
    const std::string path = (dir / std::string(200, 'a')).string() + std::string(900, 'b');
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: post effect '" + path + "' not loaded: cannot open '" + path + "'\n");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
}

} // namespace
} // namespace present_test
