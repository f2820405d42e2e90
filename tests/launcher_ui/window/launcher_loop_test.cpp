// The window loop in this process on this test's X server, with a gamepad the platform
// makes up: which pad input a running binding capture takes, and when a pad press turns
// pad navigation on.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/model/launcher_services.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/cards/controller_panel.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "runtime_ui/launcher_theme.h"
#include "support/temp_dir.h"

namespace {

namespace pf = psx::platform;

// The fixture opens a real window, attaches a virtual pad and prepares a model for one PS1 player,
// leaving the test body to start a capture and feed input through run_with. The info, description
// and model objects are fixture members, so the pointers set up between them stay valid until the
// test is over.
struct Loop : ::testing::Test {
    app_test::ScopedEnv env;
    LauncherPlatform platform{};
    OstrelLauncherCGameInfo info{};
    OstrelLauncherCGameDescription d{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    LauncherTheme theme = launcher_theme_by_name("psx");
    int32_t pad = 0;

    void SetUp() override {
        // Each run of the loop has to return by itself, since the test calls it on its own thread.
        // The script is unset so that one inherited from the shell cannot drive the window.
        env.set("VAV_SMOKE_FRAMES", "4");
        env.unset("VAV_SCRIPT");
        testing::internal::CaptureStderr();
        const int opened = launcher_platform_open(&platform, "Launcher loop test", 640, 480);
        // The capture is ended before the assertion, because a failed ASSERT leaves SetUp at once
        // and googletest allows only one stderr capture at a time.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, 1) << err;
        pf::VirtualGamepadDesc desc;
        desc.name = "Loop Pad";
        pad = pf::virtual_gamepad_attach(desc);
        ASSERT_NE(pad, 0);
        info.description = &d;
        d.system_name = "PLAYSTATION";
        d.system_id = "psx";
        // The description has to be filled in before this call. The seat, pad and input source
        // follow it, so that they are set on the initialised model.
        launcher_model_init(m.get(), nullptr, &info, nullptr);
        ASSERT_TRUE(lm_serves_psx(m.get()));
        m->config_player = 0;
        m->pad_index[0] = pad;
        m->settings.input_source[0] = kSourceGamepad;
    }
    void TearDown() override {
        // googletest runs TearDown even when an ASSERT stopped SetUp, and pad is still 0 if that
        // happened before the attach.
        if (pad) pf::virtual_gamepad_detach(pad);
        launcher_platform_close(&platform);
    }

    // The pad opened as the loop keeps it, then one input, then a few frames of the loop.
    void run_with(const std::function<void()>& input) {
        LauncherPadDevice devices[8];
        launcher_input_poll(devices, 8, 0);
        // The input is made after the poll has opened the pad and before the update that passes
        // the virtual pad's new state on, so the loop meets it as a change on a pad already in
        // use.
        input();
        pf::gamepad_update();
        // One test runs the loop several times on the same model and window, so the previous run's
        // outcome is cleared first.
        m->exit_code = 0;
        platform.quit_requested = 0;
        testing::internal::CaptureStderr();
        // EXPECT keeps going after a failure, so the stderr capture is ended in every case; its
        // text is dropped.
        EXPECT_EQ(launcher_backend_run(&platform, m.get(), &theme), kLauncherQuit);
        testing::internal::GetCapturedStderr();
    }
    void release_all() {
        // Covers axes 0 to 5 and buttons 0 to 14, then gives the loop a run with no new input, so
        // that it sees the release before the test presses something else.
        for (int a = 0; a < 6; ++a) pf::virtual_gamepad_set_axis(pad, a, 0);
        for (int b = 0; b < 15; ++b) pf::virtual_gamepad_set_button(pad, b, false);
        run_with([] {});
    }
};

TEST_F(Loop, SlotFiveIgnoresTheStickAndTakesTheTrigger) {
    launcher_model_begin_pad_capture(m.get(), 5);
    run_with([&] { pf::virtual_gamepad_set_axis(pad, 0, 30000); });
    EXPECT_TRUE(m->capture_active) << "a stick does not bind a face-button slot";
    release_all();
    // Had the capture ended during the release, the last check would pass without the trigger
    // having bound anything, so the test stops here in that case.
    ASSERT_TRUE(m->capture_active);
    run_with([&] { pf::virtual_gamepad_set_axis(pad, 5, 32767); });
    EXPECT_FALSE(m->capture_active) << "the trigger binds it";
}

TEST_F(Loop, SlotZeroTakesOnlyDpadUp) {
    // One capture lasts through all three presses: buttons 0 and 12 must leave it waiting, and 11,
    // D-pad up, must end it. The releases between them make each press arrive alone.
    launcher_model_begin_pad_capture(m.get(), 0);
    run_with([&] { pf::virtual_gamepad_set_button(pad, 0, true); });
    EXPECT_TRUE(m->capture_active);
    release_all();
    run_with([&] { pf::virtual_gamepad_set_button(pad, 12, true); });
    EXPECT_TRUE(m->capture_active) << "D-pad down is not up";
    release_all();
    run_with([&] { pf::virtual_gamepad_set_button(pad, 11, true); });
    EXPECT_FALSE(m->capture_active);
    release_all();
}

TEST_F(Loop, PadPressDuringAKeyCaptureLeavesNavigationOff) {
    launcher_model_begin_capture(m.get(), 4);
    run_with([&] { pf::virtual_gamepad_set_button(pad, 0, true); });
    EXPECT_FALSE(launcher_pad_nav_used());
    EXPECT_TRUE(m->capture_active) << "a key capture takes no pad button";
    release_all();
    // With the key capture gone, the same button 0 is pressed again, so the capture is the only
    // difference between the two results.
    launcher_model_cancel_capture(m.get());
    run_with([&] { pf::virtual_gamepad_set_button(pad, 0, true); });
    EXPECT_TRUE(launcher_pad_nav_used()) << "outside captures a press turns pad navigation on";
    release_all();
}

TEST_F(Loop, APs1ShortcutCaptureStoresTheShortcutAndNoButton) {
    // The model is given a plain pointer to this array, so it is static and outlives each use.
    static const char* const kNames[] = {"Rewind"};
    m->assist_action_names = kNames;
    m->assist_action_count = 1;
    ASSERT_FALSE(m->bindings_in_settings) << "the PS1 title keeps its bindings in keybinds.ini";
    launcher_model_begin_assist_capture(m.get(), 0, false);
    constexpr int kZ = 29;
    // The event carries the launcher window's id, so that it counts as typed into that window.
    run_with([&] { pf::push_key_event(true, kZ, pf::key_from_scancode(kZ), 0, pf::window_id(platform.window)); });
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.assist_keys[0], kZ);
    // The last argument picks the device: false above waited for a key, true waits for a pad
    // button. Both captures are for action 0, and each result has its own array.
    launcher_model_begin_assist_capture(m.get(), 0, true);
    run_with([&] { pf::virtual_gamepad_set_button(pad, 6, true); });
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.assist_pads[0], 7) << "start: button 6 as code 7";
    run_with([&] { pf::virtual_gamepad_set_button(pad, 6, false); });
}

TEST_F(Loop, MapAllIgnoresAHeldPadUntilItIsReleased) {
    LauncherPadDevice devices[8];
    ASSERT_GE(launcher_input_poll(devices, 8, 0), 1);
    // Seat 0 is tied to the polled device by its GUID before Map All begins.
    copy_str(m->settings.input_guid[0], sizeof m->settings.input_guid[0], devices[0].guid);
    launcher_model_begin_map_all(m.get());
    ASSERT_TRUE(m->capture_active && m->capture_pad);
    m->wait_pad_rest = true; // as the card sets it when Map All starts with the pad held
    run_with([&] { pf::virtual_gamepad_set_button(pad, 11, true); });
    EXPECT_TRUE(m->wait_pad_rest);
    EXPECT_EQ(m->map_all_index, 0) << "the held D-pad up is not taken for Up";
    // Only the button is let go: a virtual pad's triggers read half pressed once its axes are set.
    const auto release = [&] { run_with([&] { pf::virtual_gamepad_set_button(pad, 11, false); }); };
    release();
    EXPECT_FALSE(m->wait_pad_rest) << "released: the capture listens";
    // The whole cycle is: held at the start, index 0 and waiting; released, index 0 and listening;
    // pressed, index 1 and waiting again. Without the wait, one long press could bind several
    // buttons in a row.
    run_with([&] { pf::virtual_gamepad_set_button(pad, 11, true); });
    EXPECT_EQ(m->map_all_index, 1) << "a fresh press binds Up and moves on to Down";
    EXPECT_TRUE(m->wait_pad_rest) << "the press is still held";
    release();
    EXPECT_FALSE(m->wait_pad_rest);
    launcher_model_cancel_capture(m.get());
}

} // namespace

TEST_F(Loop, TheControllerPanelListsThePadsTheLoopPolled) {
    // A run without input lets the loop poll the pads, which the panel drawn below then lists.
    run_with([] {});
    // CreateContext makes the new context current only when there is none, so the calls below rely
    // on the loop having left none behind.
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(640, 480);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // No renderer backend is attached here, so this call is made for building the font atlas that
    // NewFrame needs; the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    ImGui::Begin("list");
    // ImGui's log collects the text of the widgets as they are submitted, so the list can be read
    // without drawing it.
    ImGui::LogToBuffer();
    draw_source_selectables(m.get(), 1, kSourceListSeat);
    // Copied before LogFinish, which clears the buffer.
    const std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
    EXPECT_NE(text.find("Loop Pad"), std::string::npos) << text;
    EXPECT_EQ(text.find("(disconnected)"), std::string::npos) << "connected, as the loop saw it\n" << text;
}

// Magenta pixels (the box-art picture's colour, which the launcher's own images never use)
// in a picture the loop saved.
int magenta_pixels(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    // A missing picture gives -1, which fails both the "more than 2000" and the "exactly 0" check,
    // so a screenshot that was never saved cannot pass for one without magenta.
    if (!px) return -1;
    int count = 0;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* c = px + i * 3;
        count += c[0] > 230 && c[1] < 25 && c[2] > 230 ? 1 : 0;
    }
    stbi_image_free(px);
    return count;
}

// The game's own box art, named by the host, is what the game card shows.
TEST_F(Loop, TheHostsBoxArtIsTheCardsCover) {
    vdz_test::TempDir dir;
    const std::string art = (dir / "cover.png").string();
    std::vector<unsigned char> magenta(120 * 160 * 3);
    for (size_t i = 0; i < magenta.size(); i += 3) {
        magenta[i] = 255;
        magenta[i + 1] = 0;
        magenta[i + 2] = 255;
    }
    ASSERT_TRUE(stbi_write_png(art.c_str(), 120, 160, 3, magenta.data(), 120 * 3));
    // The description only borrows the string, so art has to live as long as the model may read
    // the path.
    d.box_art_path = art.c_str();
    launcher_model_init(m.get(), nullptr, &info, nullptr);
    ASSERT_STREQ(m->box_art_path, art.c_str());
    m->settings.input_source[0] = kSourceGamepad;

    // The dashboard of a window of the launcher's own size, where the card shows its cover.
    launcher_platform_close(&platform);
    // The struct is blanked so that the second open starts from the same state as the one in
    // SetUp; TearDown closes this larger window.
    platform = LauncherPlatform{};
    ASSERT_EQ(launcher_platform_open(&platform, "Launcher loop test", 1100, 880), 1);
    const std::string with = (dir / "with.png").string(), without = (dir / "without.png").string();
    // These two runs are ended by the script's quit, after the picture is saved, and not by the
    // fixture's count of 4 frames.
    env.set("VAV_SMOKE_FRAMES", "0");
    env.set("VAV_SCRIPT", "wait:3;shot:" + with + ";quit");
    run_with([] {});
    d.box_art_path = "";
    // The changed description takes effect through a new init; the window stays the same for both
    // pictures.
    launcher_model_init(m.get(), nullptr, &info, nullptr);
    env.set("VAV_SCRIPT", "wait:3;shot:" + without + ";quit");
    run_with([] {});
    EXPECT_GT(magenta_pixels(with), 2000) << with;
    EXPECT_EQ(magenta_pixels(without), 0) << "an empty path keeps the default box art";
}

// The launcher entry in this process: a saves folder beside this test program holds one
// state, the script chooses it and closes the window without PLAY, so nothing is handed
// over, and a slot this process's launcher handed over before is taken back.
TEST(LauncherEntry, StartFromIsHandedOverOnlyForPlay) {
    namespace fs = std::filesystem;
    app_test::ScopedEnv env;
    // Values inherited from the shell would spoil the checks at the end, which expect both
    // variables to be absent.
    env.unset("PSX_LOAD_SLOT");
    env.unset("PSX_REPLAY_FILE");
    const fs::path saves = fs::path(pf::base_path()) / "saves";
    // The folder is removed whole at the end, so the test goes on only if it creates the folder
    // itself.
    ASSERT_FALSE(fs::exists(saves)) << "left from another run: " << saves;
    fs::create_directories(saves / "openbios");
    std::string state(64, '\0');
    state[0] = 0x42, state[1] = 0x58, state[2] = 0x53, state[3] = 0x50;
    // The file is for slot 4 while the earlier handover below uses slot 5, so the two cannot be
    // mixed up.
    vdz_test::write_file(saves / "openbios/state_0A1B2C3D_slot04.pst", state);

    OstrelLauncherCGameInfo info{};
    OstrelLauncherCGameDescription d{};
    info.description = &d;
    d.system_name = "PLAYSTATION";
    d.system_id = "psx";
    vdz_test::TempDir files; // the bind files and the window size file go here
    const std::string config = (files / "config.ini").string(), keybinds = (files / "keybinds.ini").string();
    d.config_ini_path = config.c_str();
    d.keybinds_ini_path = keybinds.c_str();
    // An earlier run of the launcher in this process handed slot 5 over.
    auto earlier = std::make_unique<LauncherModel>();
    launcher_model_init(earlier.get(), nullptr, &info, nullptr);
    LauncherStartEntry row{};
    row.kind = kStartSaveState;
    row.slot = 5;
    launcher_model_set_start_entries(earlier.get(), &row, 1, nullptr);
    launcher_model_select_start(earlier.get(), 0);
    psx_start_from_apply(earlier.get(), 0);
    // This is the premise of the final check: if slot 5 had not been set here, finding no slot
    // afterwards would prove nothing.
    ASSERT_STREQ(std::getenv("PSX_LOAD_SLOT"), "5");

    // Row 0 is chosen, so there is something to hand over, but the script quits without activating
    // PLAY.
    env.set("VAV_SCRIPT", "start:0;wait:2;quit");
    OstrelLauncherCSettings settings{};
    char boot[1024] = "";
    testing::internal::CaptureStderr();
    const int outcome = ostrel_launcher_run_window("Entry test", &settings, &info, nullptr, nullptr, boot, sizeof boot);
    const std::string err = testing::internal::GetCapturedStderr();
    fs::remove_all(saves);
    EXPECT_EQ(outcome, 1) << err;
    EXPECT_EQ(std::getenv("PSX_LOAD_SLOT"), nullptr) << "closed without PLAY: no slot, and the earlier one removed";
    EXPECT_EQ(std::getenv("PSX_REPLAY_FILE"), nullptr);
}
