// The launcher window on a real X server (Xvfb, Mesa's llvmpipe): opening and closing,
// textures read back from GL, gamepads the platform makes up, and the script driver in a
// window program of its own.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/platform/launcher_platform.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_gl.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace pf = psx::platform;

struct OpenWindow {
    OpenWindow() {
        testing::internal::CaptureStderr();
        opened = launcher_platform_open(&platform, "Launcher test", 640, 480);
        err = testing::internal::GetCapturedStderr();
    }
    ~OpenWindow() { launcher_platform_close(&platform); }
    LauncherPlatform platform{};
    int opened = 0;
    std::string err;
};

template <typename Fn>
Fn gl(const char* name) {
    return reinterpret_cast<Fn>(pf::gl_proc_address(name));
}

TEST(LauncherWindow, OpensACoreContextAndNamesTheRuntime) {
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    EXPECT_TRUE(std::regex_search(w.err, std::regex(R"(\[launcher\] SDL runtime 2\.26\.\d+ \(.*\)\n)"))) << w.err;
    int major = 0, minor = 0;
    ASSERT_TRUE(pf::gl_context_version(&major, &minor));
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 3)) << major << "." << minor;
    GLint profile = 0;
    gl<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(pf::window_hidden(w.platform.window));
    EXPECT_GT(w.platform.pixel_width, 0);
    EXPECT_FLOAT_EQ(w.platform.display_scale, 1.0f);
    EXPECT_EQ(launcher_platform_present(&w.platform), 1);
    launcher_platform_close(&w.platform);
    EXPECT_EQ(w.platform.window, nullptr);
    EXPECT_EQ(launcher_platform_present(&w.platform), 0);
    launcher_platform_close(&w.platform); // closed twice: nothing happens
    launcher_platform_close(nullptr);
}

TEST(LauncherWindow, HiddenOnlyWithBothScriptAndHiddenSwitch) {
    app_test::ScopedEnv env;
    {
        env.set("VAV_TEST_HIDDEN", "1");
        OpenWindow w;
        ASSERT_EQ(w.opened, 1) << w.err;
        EXPECT_FALSE(pf::window_hidden(w.platform.window));
    }
    env.set("VAV_TEST_HIDDEN", "");
    env.set("VAV_SCRIPT", "quit");
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    EXPECT_TRUE(pf::window_hidden(w.platform.window));
}

TEST(LauncherWindow, MissingVideoDriverFailsTheOpen) {
    app_test::ScopedEnv env;
    env.set("SDL_VIDEODRIVER", "no-such-driver");
    OpenWindow w;
    EXPECT_EQ(w.opened, 0);
    EXPECT_EQ(w.err.rfind("[launcher] SDL_Init failed: ", 0), 0u) << w.err;
    EXPECT_EQ(w.platform.window, nullptr);
    pf::quit_all();
}

TEST(LauncherWindow, ForcedScaleTwoHalvesTheLogicalSize) {
    app_test::ScopedEnv env;
    env.set("VAV_FORCE_SCALE", "2");
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    EXPECT_FLOAT_EQ(w.platform.display_scale, 2.0f);
    EXPECT_FLOAT_EQ(w.platform.pixel_ratio, 2.0f);
    EXPECT_EQ(w.platform.logical_width, w.platform.pixel_width / 2);
}

// The RGBA bytes of a texture as GL holds them.
std::vector<uint8_t> texels(const LauncherTexture& t) {
    std::vector<uint8_t> out(static_cast<size_t>(t.width) * t.height * 4);
    gl<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, t.id);
    gl<PFNGLPIXELSTOREIPROC>("glPixelStorei")(GL_PACK_ALIGNMENT, 1);
    gl<PFNGLGETTEXIMAGEPROC>("glGetTexImage")(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, 0);
    return out;
}

// A PNG that is only a signature and a header chunk: its size is known without pixels.
void write_png_header(const std::string& path, uint32_t w, uint32_t h) {
    std::string f("\x89PNG\r\n\x1a\n", 8);
    unsigned char ihdr[17] = {'I', 'H', 'D', 'R', uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                              uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 6, 0, 0, 0};
    f += std::string("\0\0\0\x0d", 4);
    f.append(reinterpret_cast<char*>(ihdr), sizeof ihdr);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, ihdr, sizeof ihdr));
    for (int s = 24; s >= 0; s -= 8) f += static_cast<char>(crc >> s);
    vdz_test::write_file(path, f);
}

TEST(LauncherTextures, LoadsArtworkFormatsAndRefusesTheRest) {
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    vdz_test::TempDir dir;
    const unsigned char one[3] = {200, 100, 50};
    const std::string png = (dir / "one.png").string(), tga = (dir / "one.tga").string();
    const std::string bmp = (dir / "one.bmp").string(), huge = (dir / "huge.png").string();
    ASSERT_EQ(stbi_write_png(png.c_str(), 1, 1, 3, one, 3), 1);
    ASSERT_EQ(stbi_write_tga(tga.c_str(), 1, 1, 3, one), 1);
    ASSERT_EQ(stbi_write_bmp(bmp.c_str(), 1, 1, 3, one), 1);
    write_png_header(huge, 4097, 4096);
    vdz_test::write_file(dir / "text.png", "no picture here");

    for (const std::string& ok : {png, tga}) {
        LauncherTexture t = launcher_texture_load(ok.c_str());
        ASSERT_NE(t.id, 0u) << ok;
        EXPECT_EQ(t.width, 1);
        EXPECT_EQ(t.height, 1);
        EXPECT_EQ(texels(t), (std::vector<uint8_t>{200, 100, 50, 255})) << ok;
        launcher_texture_free(&t);
    }
    for (const std::string& bad : {bmp, huge, (dir / "text.png").string(), (dir / "missing.png").string()}) {
        const LauncherTexture t = launcher_texture_load(bad.c_str());
        EXPECT_EQ(t.id, 0u) << bad;
        EXPECT_EQ(t.width, 0) << bad;
    }
    EXPECT_EQ(launcher_texture_from_rgba(nullptr, 1, 1).id, 0u);
    EXPECT_EQ(launcher_texture_from_rgba(one, 0, 1).id, 0u);
}

TEST(LauncherTextures, ColourKeyTakesTheTopLeftColour) {
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    vdz_test::TempDir dir;
    const unsigned char px[4 * 3] = {10, 20, 30, 10, 20, 30, 11, 20, 30, 10, 20, 60};
    const std::string png = (dir / "key.png").string();
    ASSERT_EQ(stbi_write_png(png.c_str(), 4, 1, 3, px, 12), 1);
    struct Case {
        int tolerance;
        std::vector<uint8_t> alphas;
    } cases[] = {{-1, {0, 0, 255, 255}}, {0, {0, 0, 255, 255}}, {1, {0, 0, 0, 255}}, {30, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        LauncherTexture t = launcher_texture_load_colorkey(png.c_str(), c.tolerance);
        ASSERT_NE(t.id, 0u);
        const std::vector<uint8_t> got = texels(t);
        std::vector<uint8_t> alphas;
        for (size_t i = 3; i < got.size(); i += 4) alphas.push_back(got[i]);
        EXPECT_EQ(alphas, c.alphas) << "tolerance " << c.tolerance;
        EXPECT_EQ(got[8], 11); // colours stay
        launcher_texture_free(&t);
    }
    LauncherTexture plain = launcher_texture_load(png.c_str());
    EXPECT_EQ(texels(plain)[3], 255);
    launcher_texture_free(&plain);
}

TEST(LauncherTextures, FreeingTwiceDeletesOnce) {
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    const uint8_t px[4] = {1, 2, 3, 4};
    LauncherTexture first = launcher_texture_from_rgba(px, 1, 1);
    ASSERT_NE(first.id, 0u);
    LauncherTexture copy = first;
    launcher_texture_free(&first);
    EXPECT_EQ(first.id, 0u);
    EXPECT_EQ(first.width, 1); // sizes stay
    // GL hands the freed name out again; a second free of the old record must not take it.
    LauncherTexture second = launcher_texture_from_rgba(px, 1, 1);
    launcher_texture_free(&first);
    const auto is_texture = gl<PFNGLISTEXTUREPROC>("glIsTexture");
    EXPECT_TRUE(is_texture(second.id));
    launcher_texture_free(&second);
    launcher_texture_free(nullptr);
    (void)copy;
}

std::string poll_log(LauncherPadDevice* pads, int* count, int sensor = 0) {
    testing::internal::CaptureStderr();
    *count = launcher_input_poll(pads, 8, sensor);
    return testing::internal::GetCapturedStderr();
}

TEST(LauncherGamepads, SlotsAtRestMasksAndReplugging) {
    OpenWindow w;
    ASSERT_EQ(w.opened, 1) << w.err;
    pf::VirtualGamepadDesc desc;
    desc.name = "Test Pad";
    const int32_t id = pf::virtual_gamepad_attach(desc);
    ASSERT_NE(id, 0);
    LauncherPadDevice pads[8];
    int n = 0;
    std::string log = poll_log(pads, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pads[0].instance_id, id);
    EXPECT_STREQ(pads[0].name, "Test Pad");
    EXPECT_EQ(std::strlen(pads[0].guid), 32u);
    EXPECT_EQ(pads[0].gyro_valid, 0);
    EXPECT_EQ(log.rfind("[launcher] gamepad opened: id=" + std::to_string(id) + " name=\"Test Pad\" guid=", 0), 0u)
        << log;
    EXPECT_EQ(poll_log(pads, &n), ""); // stays open: no second line

    struct Axis {
        int axis;
        int16_t value;
        int at_rest;
    } axes[] = {{0, 7999, 1},  {0, 8000, 0},  {1, -7999, 1}, {1, -8000, 0}, {2, 8000, 0},
                {3, -8000, 0}, {3, 7999, 1},  {4, 32767, 0}, {5, 32767, 0}};
    // (A trigger's raw value is rescaled by the platform's mapping, so only a full press is
    // worked here.)
    for (const Axis& a : axes) {
        pf::virtual_gamepad_set_axis(id, a.axis, a.value);
        pf::gamepad_update();
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), a.at_rest) << a.axis << " " << a.value;
        pf::virtual_gamepad_set_axis(id, a.axis, 0);
    }
    pf::virtual_gamepad_set_button(id, 0, true);
    pf::virtual_gamepad_set_button(id, 14, true);
    pf::gamepad_update();
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), (1u << 0) | (1u << 14));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id + 100), 1);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id + 100), 0u);

    // Unplugged: its slot closes at the next poll; plugged again it opens again.
    ASSERT_TRUE(pf::virtual_gamepad_detach(id));
    poll_log(pads, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    const int32_t again = pf::virtual_gamepad_attach(desc);
    log = poll_log(pads, &n, 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(log.rfind("[launcher] gamepad opened: id=" + std::to_string(again), 0), 0u) << log;
    EXPECT_EQ(pads[0].gyro_valid, 0); // no gyroscope on this pad
    launcher_input_shutdown();
    pf::virtual_gamepad_detach(again);
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);
}

TEST(LauncherScriptWindow, ShotOfTheClearColourAtThePixelSizeThenQuit) {
    vdz_test::TempDir dir;
    const std::string shot = (dir / "a.png").string();
    for (const char* hidden : {"0", "1"}) {
        std::vector<std::string> env{"VAV_SCRIPT=wait:2;shot:" + shot + ";quit"};
        if (hidden[0] == '1') env.push_back("VAV_TEST_HIDDEN=1");
        const vdz_test::ChildResult r = vdz_test::run_child({VDZ_SCRIPT_WINDOW}, env);
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_NE(r.err.find("[dbg] script: 3 commands\n"), std::string::npos) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[dbg\] shot -> (.*) \((\d+)x(\d+)\)\n)"))) << r.err;
        EXPECT_EQ(m[1].str(), shot);
        int w = 0, h = 0, comp = 0;
        stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &comp, 3);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, std::stoi(m[2].str()));
        EXPECT_EQ(h, std::stoi(m[3].str()));
        EXPECT_GE(w, 640);
        size_t off = 0;
        for (int i = 0; i < w * h; ++i)
            if (px[i * 3] != 51 || px[i * 3 + 1] != 102 || px[i * 3 + 2] != 153) ++off;
        EXPECT_EQ(off, 0u) << "hidden=" << hidden;
        stbi_image_free(px);
        std::remove(shot.c_str());
    }
}

TEST(LauncherScriptWindow, ResizedShotsAndFailedShots) {
    vdz_test::TempDir dir;
    const std::string shot = (dir / "small.png").string();
    const std::string lost = (dir / "no-such-folder" / "b.png").string();
    const vdz_test::ChildResult r = vdz_test::run_child(
        {VDZ_SCRIPT_WINDOW}, {"VAV_SCRIPT=size:320x200;wait:3;shot:" + shot + ";shot:" + lost + ";quit"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> " + shot + " (320x200)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot FAILED -> " + lost + "\n"), std::string::npos) << r.err;
    int w = 0, h = 0, comp = 0;
    EXPECT_EQ(stbi_info(shot.c_str(), &w, &h, &comp), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

} // namespace
