// The test-script driver stepped by hand against a model, without a window: which step
// consumes which command and what each leaves in the model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <vector>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/platform/launcher_script.h"

namespace {

// The script and its position are kept by the driver functions and not in this struct, so only one
// Driver may be in use at a time.
struct Driver {
    explicit Driver(const std::string& script) {
        // The variable has to be set before launcher_debug_init, which reads it and reports the
        // number of commands on stderr.
        setenv("VAV_SCRIPT", script.c_str(), 1);
        testing::internal::CaptureStderr();
        launcher_debug_init();
        init_err = testing::internal::GetCapturedStderr();
    }
    ~Driver() {
        unsetenv("VAV_SCRIPT");
        // Starting again without the variable drops the loaded script, so that it does not run on
        // into the next test.
        launcher_debug_init();
    }
    // Steps until the driver reports the end; the number of steps taken (at most limit).
    int run_to_end(int limit = 1000) {
        for (int i = 1; i <= limit; ++i)
            if (launcher_debug_step(&platform, model.get())) return i;
        // A script that does not end within the limit gives -1 and so fails the test instead of
        // hanging it.
        return -1;
    }
    LauncherPlatform platform{};
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    std::string init_err;
};

TEST(LauncherScript, SeparatorsAloneLoadNothing) {
    Driver d(";;");
    EXPECT_EQ(launcher_debug_active(), 0);
    EXPECT_EQ(d.init_err, "");
    // Without a script a step must return 0. Returning 1 would report an end, and a launcher run
    // without a script would leave at once.
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0);
    EXPECT_EQ(d.model->exit_code, 0);
}

TEST(LauncherScript, KeepsTheFirstSixtyFourCommands) {
    std::string script;
    // The six commands beyond the limit are dropped without a message.
    for (int i = 0; i < 70; ++i) script += "player:1;";
    Driver d(script);
    EXPECT_EQ(d.init_err, "[dbg] script: 64 commands\n");
    // 64 commands, then the step that finds the end.
    EXPECT_EQ(d.run_to_end(), 65);
    // No quit command is in this script: running out of commands ends the launcher in the same
    // way.
    EXPECT_EQ(d.model->exit_code, kLauncherQuit);
}

TEST(LauncherScript, LeadingBlanksGoTrailingStay) {
    Driver d("  view:settings ; view:credits");
    ASSERT_EQ(d.init_err, "[dbg] script: 2 commands\n");
    // The constructor has already ended its own capture; googletest allows just one capture of a
    // stream at a time.
    testing::internal::CaptureStderr();
    launcher_debug_step(&d.platform, d.model.get());
    EXPECT_EQ(d.model->view, 0); // "settings " is no view name
    launcher_debug_step(&d.platform, d.model.get());
    EXPECT_EQ(d.model->view, kViewCredits);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LauncherScript, ViewsAndPlayers) {
    struct Case {
        const char* command;
        int view, player;
    } cases[] = {
        {"view:settings", kViewSettings, 0}, {"view:mods", 0, 0},      {"view:netplay", kViewNetplayLobbies, 0},
        {"view:lobby", kViewLobbyRoom, 0},   {"player:12", 0, 7},      {"player:-3", 0, 0},
        {"player:5", 0, 5},                  {"player:x", 0, 0},       {"view:assist_tools", kViewAssist, 0},
    };
    for (const Case& c : cases) {
        Driver d(c.command);
        // Player commands start from 3, a value no case expects, so each result must come from the
        // command: 12 is held to 7, -3 to 0, and "x" reads as 0. View commands start from 0, which
        // they must leave alone.
        d.model->config_player = 3;
        if (std::string(c.command).rfind("view:", 0) == 0) d.model->config_player = 0;
        // Set beforehand so that the check below can tell that opening the lobby list clears it.
        d.model->lobby_list_active = true;
        EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0) << c.command;
        EXPECT_EQ(d.model->view, c.view) << c.command;
        EXPECT_EQ(d.model->config_player, c.player) << c.command;
        if (c.view == kViewNetplayLobbies) {
            EXPECT_FALSE(d.model->lobby_list_active);
        }
    }
}

TEST(LauncherScript, KeysTakeTwoStepsUnknownKeysOne) {
    {
        // The press and the release fall in separate steps, so a frame can see the key held down.
        // Quit therefore comes third.
        Driver d("key:F5;quit");
        EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // down
        EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // up
        EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 1); // quit
    }
    {
        // A key that is not known has no release to send, so it takes one step and the script goes
        // on.
        Driver d("key:NoSuchKey;quit");
        testing::internal::CaptureStderr();
        EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown key: NoSuchKey\n");
        EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 1);
    }
}

TEST(LauncherScript, TraceLinesFollowTheKeyDownAndUp) {
    // The trace switch is read while the Driver is being built and remembered, so it can be unset
    // before the steps run. The Driver's destructor then starts the driver again without it.
    setenv("ZI1D482_SETTINGS_ACTIONS_TRACE", "1", 1);
    Driver d("key:escape");
    unsetenv("ZI1D482_SETTINGS_ACTIONS_TRACE");
    testing::internal::CaptureStderr();
    launcher_debug_step(&d.platform, d.model.get());
    launcher_debug_step(&d.platform, d.model.get());
    const std::string err = testing::internal::GetCapturedStderr();
    // The scan code comes from the keyboard map, which only a started video layer has.
    const std::regex line(R"(\[zi1d482-trace\] push key=27 scancode=-?\d+ down=([01]) window=0 result=[01]\n)");
    std::vector<std::string> downs;
    // Collecting the down flags in order checks both that there are two lines and that the press
    // comes before the release.
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) downs.push_back((*it)[1]);
    EXPECT_EQ(downs, (std::vector<std::string>{"1", "0"})) << err;
}

TEST(LauncherScript, UnknownCommandsAndBadSizesAreSkipped) {
    // A zero width and a size without numbers are skipped without a message but still use a step
    // each. wait:2 takes three steps, one to read it and two to wait, so quit is the seventh.
    Driver d("bogus;size:0x300;size:axb;wait:2;quit");
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown command: bogus\n");
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // size:0x300
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // size:axb
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // wait:2
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // waiting
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0); // waiting
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 1); // quit
    EXPECT_EQ(d.model->exit_code, kLauncherQuit);
}

TEST(LauncherScript, BusyModelHoldsModelCommandsButRunsWaits) {
    // The pending step is given no model, so it can run waits and quit but must hold
    // view:settings, not skip it. The order of the script is kept until a step with a model comes.
    Driver d("wait:1;view:settings;quit");
    EXPECT_EQ(launcher_debug_step_pending(&d.platform), 0); // wait:1 runs
    EXPECT_EQ(launcher_debug_step_pending(&d.platform), 0); // the wait
    EXPECT_EQ(launcher_debug_step_pending(&d.platform), 0); // view: held
    EXPECT_EQ(launcher_debug_step_pending(&d.platform), 0); // still held
    EXPECT_EQ(d.model->view, 0);
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0);
    EXPECT_EQ(d.model->view, kViewSettings);
    EXPECT_EQ(launcher_debug_step_pending(&d.platform), 1); // quit runs without a model
}

TEST(LauncherScript, ALeavingLauncherConsumesNothing) {
    Driver d("view:settings");
    d.model->exit_code = kLauncherPlay;
    // An exit code that is already set stops the step before it takes a command. The second step,
    // with the code back at 0, still finds view:settings.
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0);
    d.model->exit_code = 0;
    EXPECT_EQ(launcher_debug_step(&d.platform, d.model.get()), 0);
    EXPECT_EQ(d.model->view, kViewSettings);
}

TEST(LauncherScript, ShotWithoutAPictureFails) {
    // A width of 0 is refused by itself; the next call has a proper size and fails for want of a
    // picture to read.
    EXPECT_EQ(launcher_capture_png("/tmp/never.png", 0, 10), 0);
    EXPECT_EQ(launcher_capture_png("/tmp/never.png", 10, 10), 0); // no GL context
}

} // namespace
