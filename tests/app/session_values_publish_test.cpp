// What start-up hands the host frame through the session record: the command line's replay
// options, the launcher's record-from-boot choice and the wheel's inversion, as the frame's
// replay and rumble steps read them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/settings/host_options.h"
#include "app/stages/run_settings.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app_test_util.h"
#include "startup/session_values.h"

namespace {

// Holds its own copies of the texts, because the record offers them as plain pointers and is reset
// before the result is returned.
struct Published {
    std::string replay_file, verdict_file;
    bool fast = false, record_from_boot = false, invert = false;
};

// Null becomes "(none)" and an empty string stays empty, so an option that was not given can be
// told from one given without a name.
std::string text(const char* t) { return t ? t : "(none)"; }

// Scans the command line as main does, then publishes the session values.
Published publish(app_test::Argv& args, bool record_from_boot, bool invert) {
    // The replay options reach the record through these globals, since publishing is handed only
    // the run and the video settings. They are cleared first so that an earlier row's options
    // cannot show up in this one.
    g_replay_fast = 0;
    psx::app::g_replay_file = psx::app::g_replay_verdict_file = nullptr;
    StartupOptions opts;
    // The defaults go in before the scan, which then changes what the command line asks for.
    psx::app::startup_options_defaults(opts);
    psx::app::ArgumentStore store(args.argc());
    psx::app::scan_options(args.argc(), args.argv(), opts, store);
    psx::app::RunSettings run;
    run.record_from_boot = record_from_boot;
    psx::app::host_options_reset();
    // Set after the reset above, which would otherwise wipe it.
    psx::app::host_options().jogcon_ffb_invert = invert;
    psx::startup::session_values_reset();
    psx::app::publish_session_values(run, psx::startup::SessionVideo{});
    const psx::startup::SessionValues& v = psx::startup::session_values();
    // The texts are copied here, while the arguments and the store are still alive and before the
    // globals and the record are cleared.
    Published p{text(v.replay_file), text(v.replay_verdict_file), v.replay_fast, v.record_from_boot,
                v.jogcon_ffb_invert};
    g_replay_fast = 0;
    psx::app::g_replay_file = psx::app::g_replay_verdict_file = nullptr;
    psx::app::host_options_reset();
    psx::startup::session_values_reset();
    return p;
}

TEST(SessionValuesPublished, TheFrameSeesWhatStartUpSettled) {
    struct Case {
        const char* what;
        app_test::Argv args;
        bool record_from_boot, invert;
        Published want;
    };
    // The array is not const because publish() takes the arguments by plain reference.
    Case cases[] = {
        {"nothing asked", {"vdz"}, false, false, {"(none)", "(none)", false, false, false}},
        {"a replay to play", {"vdz", "--replay", "/tmp/a.zuridi"}, false, false,
         {"/tmp/a.zuridi", "(none)", false, false, false}},
        {"a verdict file, played fast", {"vdz", "--replay-verdict", "/tmp/v.json", "--replay-fast"}, false, false,
         {"(none)", "/tmp/v.json", true, false, false}},
        {"an empty replay name stays a given option", {"vdz", "--replay", ""}, false, false,
         {"", "(none)", false, false, false}},
        {"the launcher's record from boot", {"vdz"}, true, false, {"(none)", "(none)", false, true, false}},
        {"the wheel turned the other way", {"vdz"}, false, true, {"(none)", "(none)", false, false, true}},
    };
    for (Case& c : cases) {
        const Published got = publish(c.args, c.record_from_boot, c.invert);
        // Fields are compared one by one, so a failure names both the row and the field that
        // differs.
        EXPECT_EQ(got.replay_file, c.want.replay_file) << c.what;
        EXPECT_EQ(got.verdict_file, c.want.verdict_file) << c.what;
        EXPECT_EQ(got.fast, c.want.fast) << c.what;
        EXPECT_EQ(got.record_from_boot, c.want.record_from_boot) << c.what;
        EXPECT_EQ(got.invert, c.want.invert) << c.what;
    }
}

// The hotkey pads start-up settled (the player's, or the title's defaults) are the ones
// the frame's gamepad shortcuts read, the record's own defaults replaced.
TEST(SessionValuesPublished, TheHotkeyPadsAreTheRunsOwn) {
    // The numbers within each of the first two rows all differ, so two swapped fields would be
    // noticed. The row of zeros shows that a zero is published as it is and not replaced by the
    // record's default.
    const std::array<int32_t, 4> runs[] = {{0, 26, 1003, 105}, {1272, 2040, 1528, 0}, {0, 0, 0, 0}};
    for (const auto& pads : runs) {
        psx::app::RunSettings run;
        run.pads = pads;
        // Puts the record's defaults back before each row, so the pads of the row before cannot
        // make this one pass.
        psx::startup::session_values_reset();
        psx::app::publish_session_values(run, psx::startup::SessionVideo{});
        const psx::startup::SessionValues& v = psx::startup::session_values();
        // The four pads are matched by position: rewind, savestate menu, fast forward, then the
        // fast forward toggle.
        EXPECT_EQ((std::array<int32_t, 4>{v.rewind_code, v.savestate_menu_code, v.fast_forward_code,
                                          v.fast_forward_toggle_code}),
                  pads);
    }
    psx::startup::session_values_reset();
}

} // namespace
