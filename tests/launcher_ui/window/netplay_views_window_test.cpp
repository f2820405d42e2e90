// The mode chooser (view 8) and the sign-in view (view 9) drawn by the window loop in this
// process on this test's X server, over the recording fake netplay table; the shots are
// kept in the build's "launcher_shots" folder.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app_test_util.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/seams/launcher_ui.h"
#include "netplay_fake.h"
#include "runtime_ui/launcher_theme.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Holds a screenshot as tightly packed RGB, three bytes a pixel and w * h * 3 bytes in all, so
// count_near can walk it without knowing the row length.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool load(const fs::path& p) {
        int n = 0;
        // The last argument makes stb convert to three channels whatever the PNG holds; n receives
        // the file's own channel count, which is why the size below uses 3 and not n.
        unsigned char* px = stbi_load(p.c_str(), &w, &h, &n, 3);
        if (!px) return false;
        rgb.assign(px, px + static_cast<size_t>(w) * h * 3);
        stbi_image_free(px);
        return true;
    }
    // Pixels within 24 of the colour on every channel.
    int count_near(const LauncherRgba& c) const {
        // The subtraction is done in a signed type, so a pixel darker than the wanted colour gives
        // a negative difference and does not wrap. For a channel of 0.72, lround gives 184, and
        // bytes from 160 to 208 count as near.
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const auto near = [](unsigned char v, float f) { return std::abs(v - std::lround(f * 255.0f)) <= 24; };
            if (near(rgb[i], c.r) && near(rgb[i + 1], c.g) && near(rgb[i + 2], c.b)) ++n;
        }
        return n;
    }
};

// One window and one model serve a whole test. The model is given the address of net.t, so a test
// steers what the views show by changing net between shots, without a new launcher_model_init.
struct NetplayWindow : ::testing::Test {
    app_test::ScopedEnv env;
    vdz_test::TempDir dir;
    LauncherPlatform platform{};
    netplay_test::FakeNet net;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    LauncherTheme theme = launcher_theme_by_name("psx");

    void SetUp() override {
        // The variable may be set in the environment the tests run in; it is removed before the
        // window opens so that only the script decides how long a run lasts.
        env.unset("VAV_SMOKE_FRAMES");
        // GoogleTest allows one stderr capture at a time, so this one is closed before the
        // assertion and before shoot starts its own. The captured text then explains a failed
        // open.
        testing::internal::CaptureStderr();
        const int opened = launcher_platform_open(&platform, "Netplay views test", 1100, 720);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, 1) << err;
        OstrelLauncherCGameInfo info{};
        OstrelLauncherCGameDescription d{};
        info.description = &d;
        d.system_name = "PLAYSTATION";
        d.system_id = "psx";
        d.netplay_offered = 1;
        d.netplay = &net.t;
        launcher_model_init(m.get(), nullptr, &info, nullptr);
        ASSERT_TRUE(m->netplay_enabled);
    }
    void TearDown() override { launcher_platform_close(&platform); }

    // Switches the model to the view, runs the window loop until the script quits and returns the
    // path of the picture. It checks nothing itself: if no picture was written, the caller's load
    // fails.
    fs::path shoot(int view, const char* name) {
        const fs::path shot = dir / name;
        launcher_model_set_view(m.get(), view);
        env.set("VAV_SCRIPT", "wait:4;shot:" + shot.string() + ";quit");
        // The loop runs again on the same platform and model, so the exit code and quit request of
        // an earlier shot must be cleared before it starts.
        m->exit_code = 0;
        platform.quit_requested = 0;
        testing::internal::CaptureStderr();
        launcher_backend_run(&platform, m.get(), &theme);
        testing::internal::GetCapturedStderr();
        // Keeping a copy is a convenience: with an error code the filesystem calls do not throw,
        // and a failed copy does not fail the test.
        std::error_code ec;
        fs::create_directories(fs::path(VDZ_BINARY_DIR) / "launcher_shots", ec);
        fs::copy_file(shot, fs::path(VDZ_BINARY_DIR) / "launcher_shots" / name, fs::copy_options::overwrite_existing,
                      ec);
        return shot;
    }
};

TEST_F(NetplayWindow, ModeChooserAndSignInAreDrawn) {
    net.signin_available = 1;
    net.signin_state = 3;
    net.signin_error = "The browser was closed.";
    Shot mode, signin;
    ASSERT_TRUE(mode.load(shoot(kViewNetplayMode, "netplay_mode.png")));
    EXPECT_EQ(m->view, kViewNetplayMode);
    EXPECT_GE(net.count("pump"), 3) << "pumped every frame";
    ASSERT_TRUE(signin.load(shoot(kViewSignIn, "netplay_signin.png")));
    EXPECT_EQ(m->view, kViewSignIn);
    // The pixel counts below are compared with each other, which means something only if both
    // shots have the same width. Two edges of 150 pixels, each two pixels thick, give 600, so the
    // margin of 400 leaves room for blending.
    EXPECT_EQ(mode.w, signin.w);
    // The online card's two-pixel accent outline: two edges of at least 150 pixels each.
    EXPECT_GT(mode.count_near(theme.accent), signin.count_near(theme.accent) + 400);
    // The failed sign-in's warning line shows on both screens.
    EXPECT_GT(mode.count_near(theme.warn), 20);
    EXPECT_GT(signin.count_near(theme.warn), 20);
}

// View 3 with two lobbies, then view 7 with the host and a guest.
TEST_F(NetplayWindow, LobbyBrowserAndRoomAreDrawn) {
    copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Ada");
    m->np_mode = 2;
    net.connected = 1;
    // Both entries start zeroed, so the first keeps kind and has_password at 0 while the second
    // sets them and a negative latency. One shot thus covers two differing rows.
    OstrelLauncherCLobbyEntry a{}, b{};
    std::strcpy(a.address, "lan:192.168.1.20:7777");
    std::strcpy(a.name, "Ann's Lobby");
    a.players = 1;
    a.max_players = 2;
    a.latency_ms = 18;
    std::strcpy(b.address, "zarn:42");
    std::strcpy(b.name, "Friday races");
    b.players = 3;
    b.max_players = 4;
    b.kind = 1;
    b.has_password = 1;
    b.latency_ms = -1;
    net.lobbies = {a, b};
    Shot browser, room;
    ASSERT_TRUE(browser.load(shoot(kViewNetplayLobbies, "netplay_lobbies.png")));
    EXPECT_EQ(m->view, kViewNetplayLobbies);
    // Two rows read in each of the four frames the script waits give 8 calls.
    EXPECT_GE(net.count("lobby_list_get"), 8) << "both rows every frame";

    auto host = netplay_test::member(0, "Ada");
    host.is_host = host.is_local = 1;
    auto guest = netplay_test::member(1, "Bob");
    guest.latency_ms = 64;
    net.members = {host, guest};
    net.host = 1;
    net.in_lobby = 1;
    net.room_seats = 2;
    m->rom_loaded = true; // a verified disc: no "Game ROM needed" over the room
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.0 MB");
    m->verify.verdict = 1;
    ASSERT_TRUE(room.load(shoot(kViewLobbyRoom, "netplay_room.png")));
    EXPECT_EQ(m->view, kViewLobbyRoom);
    EXPECT_GE(net.count("member_get"), 8);
    // "Leave Lobby" in red, 150 x 46, only in the room.
    const LauncherRgba red{0.72f, 0.20f, 0.24f, 1.0f};
    // The button covers 150 * 46 = 6900 pixels. Asking for 3000 leaves room for its label and
    // edges, and the limit of 500 for the browser allows a few stray reds.
    EXPECT_GT(room.count_near(red), 3000);
    EXPECT_LT(browser.count_near(red), 500);
}

} // namespace
