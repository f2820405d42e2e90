// The window loop's rules apart from a window: which pad input a binding capture takes,
// when a pad press turns pad navigation on, asset paths, the pad picture's loader, and the
// CRT backdrop's draw lists.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher_ui/input/capture_rules.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "runtime_ui/launcher_theme.h"
#include "support/temp_dir.h"

namespace {

// One row of the table test below: the arguments of a single capture call and the binding it must
// return. A button or axis of -1 marks the input that is absent, and value counts just for an
// axis.
struct CaptureCase {
    const char* name;
    bool psx;
    int slot, button, axis, value;
    // Kind 0 means nothing was taken, 1 a button, 2 an axis. For an axis, direction is the sign of
    // the push, so axis 1 at -20000 gives {2, 1, -1}; for a button it is 0.
    PadCaptureBinding want;
};

TEST(PadCapture, PlayStationSlotsTakeOnlyTheirInputs) {
    // The pair -20000 and -19999 fixes the press threshold: 20000 in either direction is enough,
    // one less is not.
    const CaptureCase cases[] = {
        {"stick on slot 5 is ignored", true, 5, -1, 0, 30000, {0, 0, 0}},
        {"right stick on slot 5 is ignored", true, 5, -1, 3, -30000, {0, 0, 0}},
        {"trigger binds slot 5", true, 5, -1, 5, 30000, {2, 5, 1}},
        {"left trigger binds slot 0", true, 0, -1, 4, 25000, {2, 4, 1}},
        {"stick binds a stick slot", true, 16, -1, 1, -20000, {2, 1, -1}},
        {"a small push is not a press", true, 16, -1, 1, -19999, {0, 0, 0}},
        {"slot 0 takes D-pad up", true, 0, 11, -1, 0, {1, 11, 0}},
        {"slot 0 refuses D-pad down", true, 0, 12, -1, 0, {0, 0, 0}},
        {"slot 0 refuses a face button", true, 0, 0, -1, 0, {0, 0, 0}},
        {"slot 3 takes D-pad right", true, 3, 14, -1, 0, {1, 14, 0}},
        {"D-pad button on slot 5 is refused", true, 5, 12, -1, 0, {0, 0, 0}},
        {"face button binds slot 5", true, 5, 1, -1, 0, {1, 1, 0}},
        {"other consoles: stick on any slot", false, 5, -1, 0, 30000, {2, 0, 1}},
        {"other consoles: D-pad anywhere", false, 0, 12, -1, 0, {1, 12, 0}},
    };
    for (const CaptureCase& c : cases) {
        const PadCaptureBinding got = launcher_pad_capture_take(c.psx, c.slot, c.button, c.axis, c.value);
        EXPECT_EQ(got.kind, c.want.kind) << c.name;
        // A refused input is checked by its kind alone, so number and direction carry no promise
        // when kind is 0.
        if (got.kind) {
            EXPECT_EQ(got.number, c.want.number) << c.name;
            EXPECT_EQ(got.direction, c.want.direction) << c.name;
        }
    }
}

TEST(PadCapture, APressDuringACaptureDoesNotTurnPadNavigationOn) {
    // The first argument says that a capture is running, the second that a button went down.
    EXPECT_FALSE(launcher_pad_press_marks_used(true, true));
    EXPECT_TRUE(launcher_pad_press_marks_used(false, true));
    EXPECT_FALSE(launcher_pad_press_marks_used(false, false));
}

TEST(LauncherAssets, PathsUnderTheProgramFolder) {
    // With or without a trailing slash on the folder, exactly one separator joins the two parts.
    EXPECT_EQ(asset_under("/opt/game/", "assets/img/pad.tga"), "/opt/game/assets/img/pad.tga");
    EXPECT_EQ(asset_under("/opt/game", "assets/img/pad.tga"), "/opt/game/assets/img/pad.tga");
    EXPECT_EQ(asset_under("C:\\game\\", "assets\\img\\pad.tga"), "C:/game/assets/img/pad.tga");
    // A path with a drive letter or a leading slash of either sort is absolute and replaces the
    // folder.
    EXPECT_EQ(asset_under("/opt/game/", "C:\\art\\box.png"), "C:/art/box.png");
    EXPECT_EQ(asset_under("/opt/game/", "/srv/box.png"), "/srv/box.png");
    EXPECT_EQ(asset_under("/opt/game/", "\\srv\\box.png"), "/srv/box.png");
    // An empty folder adds no slash; otherwise the relative path would turn into one from the
    // root.
    EXPECT_EQ(asset_under("", "assets/x"), "assets/x");
    EXPECT_EQ(asset_under("/opt/game/", ""), "/opt/game/");
    EXPECT_EQ(asset_under("/opt/game/", nullptr), "/opt/game/");
}

// An 18-byte TGA header with the given bits per pixel, then a pixel.
void write_tga(const std::filesystem::path& p, uint8_t bits, size_t header_bytes = 18) {
    std::string bytes(18, '\0');
    // Type 2 is uncompressed true colour; bytes 12 and 14 are the low bytes of width and height,
    // and byte 16 holds the bits per pixel.
    bytes[2] = 2;
    bytes[12] = 1;
    bytes[14] = 1;
    bytes[16] = static_cast<char>(bits);
    // Cutting to 17 bytes still leaves byte 16, the depth, in place. The short file therefore says
    // 32 bits and must be refused for its length alone.
    bytes.resize(header_bytes);
    if (header_bytes == 18) bytes += std::string(bits / 8, '\x7f');
    vdz_test::write_file(p, bytes);
}

TEST(LauncherAssets, PadPictureLoaderFromTheHeader) {
    vdz_test::TempDir dir;
    write_tga(dir / "p32.tga", 32);
    write_tga(dir / "p24.tga", 24);
    write_tga(dir / "short.tga", 32, 17);
    EXPECT_TRUE(pad_image_is_32bit((dir / "p32.tga").c_str()));
    EXPECT_FALSE(pad_image_is_32bit((dir / "p24.tga").c_str())) << "24-bit: the colour-key loader";
    EXPECT_FALSE(pad_image_is_32bit((dir / "short.tga").c_str()));
    EXPECT_FALSE(pad_image_is_32bit((dir / "absent.tga").c_str()));
    // The built pictures: the digital pad is the 24-bit one.
    const std::string img = std::string(VDZ_BINARY_DIR) + "/assets/img/";
    EXPECT_TRUE(pad_image_is_32bit((img + "pad.tga").c_str()));
    EXPECT_FALSE(pad_image_is_32bit((img + "pad_digital.tga").c_str()));
}

// Counts the draw commands' vertices on the background and foreground lists of one frame.
struct Lists {
    int back_vertices = 0, front_vertices = 0;
};
// Builds a context of its own for each call, so the counts come from one frame and nothing carries
// over between themes or heights.
Lists crt_frame(const LauncherTheme& theme, float height) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Stops ImGui from reading or writing its settings file during the test.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(200.0f, height);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the texture builds the font atlas, which a frame needs when no renderer backend
    // is there to do it; the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // draw_crt_background is handed no theme, so the global must point at one before the call. It
    // is cleared below because the theme belongs to the caller.
    g_th = &theme;
    ImGui::NewFrame();
    draw_crt_background(ImVec2(0, 0), ImVec2(200.0f, height));
    Lists out;
    // The sizes are copied out as numbers because the draw lists die with the context.
    out.back_vertices = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
    out.front_vertices = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
    ImGui::EndFrame();
    g_th = nullptr;
    ImGui::DestroyContext(context);
    return out;
}

TEST(CrtBackground, ScanlinesOnlyForThemesThatAskAndOneEveryThirdRow) {
    EXPECT_EQ(crt_scanline_count(300.0f), 100);
    EXPECT_EQ(crt_scanline_count(301.0f), 101);
    const LauncherTheme psx = launcher_theme_by_name("psx");
    const LauncherTheme plain = launcher_theme_by_name(nullptr);
    ASSERT_EQ(plain.scanlines, 1);
    const Lists without = crt_frame(psx, 300.0f);
    const Lists with = crt_frame(plain, 300.0f);
    // A filled rectangle takes four vertices, so three of them make 12.
    EXPECT_EQ(without.back_vertices, 12) << "three gradient rectangles";
    EXPECT_EQ(without.front_vertices, 0);
    EXPECT_EQ(with.back_vertices, 12);
    EXPECT_GT(with.front_vertices, 0);
    const Lists half = crt_frame(plain, 150.0f);
    // Comparing two heights cancels the vertices per line, so the test does not depend on how a
    // line is built.
    EXPECT_EQ(with.front_vertices, 2 * half.front_vertices) << "100 lines against 50";
}

TEST(LauncherBackend, NamesItsToolkit) { EXPECT_STREQ(launcher_backend_name(), "Dear ImGui"); }

} // namespace
