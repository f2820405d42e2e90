// The model built from start-up's own game-info record and settings block for the demo
// title: start-up loads the demo's game.toml and runs its launcher hand-over, and the
// window's place is taken by a script that builds the model from what it is handed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/handover/launcher_handover.h"
#include "app/settings/game_config_apply.h"
#include "app/settings/host_options.h"
#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/stages/start_message_box.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "startup_state_reset.h"
#include "launcher_fixtures.h"
#include "machine/core/env_switches.h"
#include "startup/session_values.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
    int calls = 0;
    std::string profile, title, media_noun, user_dir, system_name;
    int32_t player_count_max = 0;
    bool block_copied_back = false;
    int32_t disc_selected = 0;
    std::string disc_path, serial, bios_status;
    int32_t disc_verdict = -1;
    bool serial_ok = false, bios_applies = false, bios_usable = false, can_launch = false;
    int32_t exit_code = -1;
};
Seen g_seen;

int build_model(const char*, OstrelLauncherCSettings* block, const OstrelLauncherCGameInfo* game, const char*,
                const char* disc_path, char*, int) {
    ++g_seen.calls;
    auto m = launcher_test::new_model();
    launcher_model_init(m.get(), block, game, disc_path);
    g_seen.profile = m->profile->id;
    g_seen.title = m->title;
    g_seen.media_noun = m->media_noun;
    g_seen.user_dir = launcher_model_user_dir(m.get());
    g_seen.system_name = m->system_name ? m->system_name : "";
    g_seen.player_count_max = m->player_count_max;
    g_seen.disc_selected = m->disc_selected;
    g_seen.disc_path = disc_path ? disc_path : "";
    g_seen.serial = m->verify.serial;
    g_seen.disc_verdict = m->verify.verdict;
    g_seen.serial_ok = launcher_model_disc_serial_ok(m.get());
    g_seen.bios_applies = m->bios_applies;
    g_seen.bios_usable = m->bios_usable;
    g_seen.bios_status = m->bios_status_text;
    g_seen.can_launch = launcher_model_can_launch(m.get());
    g_seen.exit_code = m->exit_code;
    OstrelLauncherCSettings out{};
    launcher_model_commit(m.get(), &out);
    g_seen.block_copied_back = std::memcmp(&out, &m->settings, sizeof out) == 0;
    return OSTREL_LAUNCHER_CLOSED;
}

class DemoLauncherModel : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"APPIMAGE", "PSX_NO_LAUNCHER", "PSX_VSYNC"}) env_.unset(v);
        env_.set("SDL_VIDEODRIVER", "dummy");
        app_test::reset_startup_state();
        g_headless = g_hidden_window = 0;
        g_seen = Seen{};
        ostrel_launcher_test_set_run_window(build_model);
        psx::app::startup_options_defaults(opts_);
        program_ = (dir_ / "vavadadiz").string();
        previous_box_ = psx::app::set_warning_box(nullptr);
    }
    void TearDown() override {
        ostrel_launcher_test_set_run_window(nullptr);
        psx::app::set_warning_box(previous_box_);
        app_test::reset_startup_state();
    }

    app_test::ScopedEnv env_;
    vdz_test::TempDir dir_;
    std::string program_;
    StartupOptions opts_;
    psx::app::GameStartValues start_;
    psx::app::WarningBoxFn previous_box_ = nullptr;
};

TEST_F(DemoLauncherModel, StartUpsRecordsGiveThePlayStationProfile) {
    const std::string config = std::string(VDZ_DEMO_DIR) + "/game.toml";
    ASSERT_TRUE(fs::exists(config)) << config;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    opts_.game_config_path = config.c_str();
    psx::app::load_and_apply_game_config(opts_, program_.c_str(), start_);
    psx::app::prepare_run(opts_, program_.c_str(), start_);
    const int status = psx::app::run_launcher_handover(opts_, program_.c_str(), start_);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << out << err;
    ASSERT_EQ(g_seen.calls, 1) << out << err;
    EXPECT_EQ(g_seen.profile, "psx");
    EXPECT_EQ(g_seen.system_name, "PLAYSTATION");
    EXPECT_EQ(g_seen.title, "vavadadiz demo"); // [game] name of demo/game.toml.in
    EXPECT_EQ(g_seen.media_noun, "Disc");
    EXPECT_EQ(g_seen.user_dir, dir_.path().string() + "/") << "the folder of the program's settings";
    EXPECT_GE(g_seen.player_count_max, 1);
    EXPECT_LE(g_seen.player_count_max, 8);
    EXPECT_EQ(g_seen.disc_selected, -1) << "one disc: no table";
    EXPECT_TRUE(g_seen.block_copied_back);
}

TEST_F(DemoLauncherModel, StartUpsCallbacksAcceptTheDemoDiscAndItsOpenBios) {
    const std::string config = std::string(VDZ_DEMO_DIR) + "/game.toml";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    opts_.game_config_path = config.c_str();
    psx::app::load_and_apply_game_config(opts_, program_.c_str(), start_);
    psx::app::prepare_run(opts_, program_.c_str(), start_);
    psx::app::run_launcher_handover(opts_, program_.c_str(), start_);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_seen.calls, 1) << out << err;
    EXPECT_NE(g_seen.disc_path.find(".cue"), std::string::npos) << g_seen.disc_path;
    EXPECT_EQ(g_seen.serial, "VDZD-00042"); // the demo disc's SYSTEM.CNF
    EXPECT_EQ(g_seen.disc_verdict, 1);
    EXPECT_TRUE(g_seen.serial_ok);
    EXPECT_TRUE(g_seen.bios_applies);
    EXPECT_TRUE(g_seen.bios_usable) << g_seen.bios_status;
    EXPECT_TRUE(g_seen.can_launch);
    EXPECT_EQ(g_seen.exit_code, 0);
}

} // namespace
