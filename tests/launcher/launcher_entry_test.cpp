// The launcher entry without a window: the window size file, the netplay hand-over with
// its status file, and the relaunch path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <string>

#include "app_test_util.h"
#include "launcher/launcher_c_api.h"
#include "launcher/platform/launcher_window.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Covers the window size file, the netplay hand-over and the stored relaunch path by calling the
// entry points directly. For the hand-over, run() puts the record's path in OSTREL_NETPLAY_LAUNCH
// and calls ostrel_launcher_run_window, which passes the record through the table's parse and
// take, has the mods cleared, and drops the pending launch once all of that succeeded. The answer
// is read from the .status file next to the record. The fake callbacks are plain functions and
// find their counters through g_np, which the fixture points at its own FakeNetplay for the length
// of a test.
struct SizeCase {
    const char* text;
    int width, height; // what the window opens at
};

TEST(LauncherWindowIni, ReadsOnlyWholeValuesInRange) {
    // Widths from 200 to 16384 are in range: 199 and 16385 fail. One bad or missing side rejects
    // both. The last line of a key counts even when it cannot be read, so 800 followed by nope
    // gives the fallback. Blanks around the number and a leading plus are accepted, but a blank
    // before the key hides the line.
    const SizeCase cases[] = {
        {"logical_width=1300\nlogical_height=900\n", 1300, 900},
        {"logical_width=1300 \r\nlogical_height=900\n", 1300, 900},
        {"logical_width=1300\t \nlogical_height=+900\n", 1300, 900},
        {"logical_width=  1300\nlogical_height=900", 1300, 900},
        {"logical_width=1300px\nlogical_height=900\n", 1100, 880},
        {"logical_width=199\nlogical_height=900\n", 1100, 880},
        {"logical_width=16384\nlogical_height=200\n", 16384, 200},
        {"logical_width=16385\nlogical_height=900\n", 1100, 880},
        {"logical_width=1300\n", 1100, 880},
        {"logical_width=\nlogical_height=900\n", 1100, 880},
        {"logical_width=99999999999999999999\nlogical_height=900\n", 1100, 880},
        {"logical_width=800\nlogical_height=900\nlogical_width=1000\n", 1000, 900},
        {"logical_width=800\nlogical_height=900\nlogical_width=nope\n", 1100, 880},
        {" logical_width=800\nlogical_height=900\n", 1100, 880},
        {"# Launcher dimensions in logical UI units.\nlogical_width=640\nlogical_height=480\n", 640, 480},
    };
    vdz_test::TempDir dir;
    for (const SizeCase& c : cases) {
        vdz_test::write_file(dir / "launcher-window.ini", c.text);
        int w = 1100, h = 880;
        // Puts the default pair back on failure, so the check does not depend on what a failed
        // read leaves in w and h.
        if (!launcher_window_ini_read((dir / "launcher-window.ini").c_str(), &w, &h)) w = 1100, h = 880;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
    int w = 0, h = 0;
    EXPECT_FALSE(launcher_window_ini_read((dir / "absent.ini").c_str(), &w, &h));
}

TEST(LauncherWindowIni, WritesThreeLinesAndSkipsSizesOutOfRange) {
    vdz_test::TempDir dir;
    const fs::path ini = dir / "launcher-window.ini";
    ASSERT_TRUE(launcher_window_ini_write(ini.c_str(), 1100, 880));
    EXPECT_EQ(vdz_test::read_file(ini),
              "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
    // A window closed at 150 wide leaves what the file held.
    EXPECT_FALSE(launcher_window_ini_write(ini.c_str(), 150, 880));
    EXPECT_NE(vdz_test::read_file(ini).find("logical_width=1100"), std::string::npos);
    // A missing folder is not created; the write just reports failure.
    EXPECT_FALSE(launcher_window_ini_write((dir / "no/such/dir/x.ini").c_str(), 1100, 880));
}

TEST(LauncherWindowIni, PathSitsInTheSettingsFolder) {
    // The last slash or backslash ends the folder, and what follows it is replaced. A bare file
    // name gives a bare result, while empty or null input gives an empty one.
    EXPECT_EQ(launcher_window_ini_path("/opt/game/config.ini"), "/opt/game/launcher-window.ini");
    EXPECT_EQ(launcher_window_ini_path("C:\\game\\config.ini"), "C:\\game\\launcher-window.ini");
    EXPECT_EQ(launcher_window_ini_path("a/b\\c/config.ini"), "a/b\\c/launcher-window.ini");
    EXPECT_EQ(launcher_window_ini_path("config.ini"), "launcher-window.ini");
    EXPECT_EQ(launcher_window_ini_path(""), "");
    EXPECT_EQ(launcher_window_ini_path(nullptr), "");
    // The result may have at most 1,023 characters. "/launcher-window.ini" adds 20, so a folder of
    // 1,004 would reach 1,024 and gives an empty path, while 1,003 just fits.
    EXPECT_EQ(launcher_window_ini_path((std::string(1004, 'd') + "/config.ini").c_str()), "");
    EXPECT_EQ(launcher_window_ini_path((std::string(1003, 'd') + "/config.ini").c_str()),
              std::string(1003, 'd') + "/launcher-window.ini");
}

// A netplay table that records its calls.
struct FakeNetplay {
    int parses = 0, takes = 0, clears = 0, commits = 0;
    size_t parsed_length = 0;
    // 0 accepts the record; the refusal cases use 1.
    int parse_result = 0;
    const char* parse_reason = "";
    bool take_ok = true;
    // Null means the lobby has no error to add to the refusal text.
    const char* last_error = nullptr;
    // 1 reports the mods as cleared, 0 as a failure.
    int commit_result = 1;
    std::string committed_path;
};
FakeNetplay* g_np = nullptr;

int fake_parse(void*, const char* text, char* reason, int size) {
    ++g_np->parses;
    // Needs a closing NUL after the record's last byte; the 4 MiB case checks that the full length
    // arrives.
    g_np->parsed_length = std::strlen(text);
    std::snprintf(reason, static_cast<size_t>(size), "%s", g_np->parse_reason);
    return g_np->parse_result;
}
int fake_take(void*, OstrelLauncherCNetplayLaunch* out) {
    ++g_np->takes;
    if (!g_np->take_ok) return 0;
    out->valid = 1;
    out->slot = 1;
    out->session_id = 7;
    return 1;
}
void fake_clear(void*) { ++g_np->clears; }
const char* fake_error(void*) { return g_np->last_error; }
int fake_commit(void*, const char* path) {
    ++g_np->commits;
    g_np->committed_path = path;
    return g_np->commit_result;
}

// The settings and the boot path start with recognisable values, so a refusal can be shown to
// leave both alone.
struct Handover : ::testing::Test {
    vdz_test::TempDir dir;
    app_test::ScopedEnv env;
    FakeNetplay np;
    OstrelLauncherCNetplay table{};
    OstrelLauncherCModProvider mods{};
    launcher_test::GameInfo game;
    OstrelLauncherCSettings settings{};
    char boot[64] = "unchanged";
    fs::path record = dir / "rec";

    Handover() {
        g_np = &np;
        table.launch_parse = fake_parse;
        table.take_launch = fake_take;
        table.clear_launch_pending = fake_clear;
        table.last_error = fake_error;
        mods.commit_netplay = fake_commit;
        game.d.netplay = &table;
        game.d.mod_provider = &mods;
        settings.Volume = 42;
    }
    ~Handover() override { g_np = nullptr; }

    int run(const char* disc = "/discs/game.cue") {
        // Set again for each run, because the launcher removes the variable whether it accepts or
        // refuses the record.
        env.set("OSTREL_NETPLAY_LAUNCH", record.string());
        return ostrel_launcher_run_window("t", &settings, game.get(), nullptr, disc, boot, sizeof boot);
    }
    std::string status() const { return vdz_test::read_file(record.string() + ".status"); }
    bool settings_untouched() const {
        OstrelLauncherCSettings fresh{};
        fresh.Volume = 42;
        return std::memcmp(&fresh, &settings, sizeof fresh) == 0;
    }
};

TEST_F(Handover, AcceptedRecordFillsTheMatchAndAnswersOk) {
    vdz_test::write_file(record, "{\"match\":1}");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), OSTREL_LAUNCHER_PLAY);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay handoff: " + record.string() + " -> session 7, slot 1\n");
    EXPECT_EQ(status(), "{\"ok\":true}\n");
    EXPECT_EQ(np.parses, 1);
    EXPECT_EQ(np.takes, 1);
    EXPECT_EQ(np.commits, 1);
    EXPECT_EQ(np.clears, 1);
    EXPECT_EQ(np.committed_path, "/discs/game.cue");
    EXPECT_EQ(settings.netplay_launch.valid, 1);
    EXPECT_EQ(settings.netplay_launch.session_id, 7u);
    EXPECT_EQ(settings.netplay_launch.slot, 1);
    // The disc given to the run comes back as the boot path, the same one the mods' commit
    // received.
    EXPECT_STREQ(boot, "/discs/game.cue");
    EXPECT_EQ(std::getenv("OSTREL_NETPLAY_LAUNCH"), nullptr) << "a relaunch must not repeat the hand-over";
}

TEST_F(Handover, RecordSizesAtTheLimits) {
    testing::internal::CaptureStderr();
    vdz_test::write_file(record, "");
    EXPECT_EQ(run(), OSTREL_LAUNCHER_CLOSED);
    const std::string why = "the launch record " + record.string() + " is empty or too large";
    EXPECT_EQ(status(), "{\"ok\":false,\"why\":\"" + why + "\"}\n");
    EXPECT_EQ(np.parses, 0);

    // 4 MiB is the largest record taken. One byte more is turned away before the parser sees it.
    vdz_test::write_file(record, std::string(4 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(run(), OSTREL_LAUNCHER_CLOSED);
    EXPECT_EQ(np.parses, 0);

    vdz_test::write_file(record, std::string(4 * 1024 * 1024, 'x'));
    EXPECT_EQ(run(), OSTREL_LAUNCHER_PLAY);
    // Still one call after three runs, so neither the empty nor the oversized record was parsed.
    EXPECT_EQ(np.parses, 1);
    EXPECT_EQ(np.parsed_length, 4u * 1024 * 1024);
    // One capture spans all three runs, so the refusal texts are searched for, not compared whole.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("netplay handoff: " + why + "\n"), std::string::npos);
}

TEST_F(Handover, RefusalsLeaveTheSettingsAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void(Handover&)> arrange;
        std::string why;
    };
    const std::string path = record.string();
    // Each arrange step breaks one part of a hand-over that would otherwise succeed. The why text
    // is written as it stands inside the JSON string, with its escapes already in place.
    const Case cases[] = {
        {"no table", [](Handover& h) { h.game.d.netplay = nullptr; },
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"no parse", [](Handover& h) { h.table.launch_parse = nullptr; },
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"missing record", [](Handover& h) { fs::remove(h.record); }, "cannot read the launch record " + path},
        {"refused, no reason", [](Handover& h) { h.np.parse_result = 1; }, "the game refused the launch record"},
        {"refused with quote, backslash, tab",
         [](Handover& h) {
             h.np.parse_result = 1;
             // Quotes and the backslash gain a backslash in the answer, while the tab and the
             // newline each turn into a space. The newline is why the expected text ends in a
             // blank.
             h.np.parse_reason = "bad \"seat\"\\x\ty\n";
         },
         "bad \\\"seat\\\"\\\\x y "},
        {"refused with UTF-8 and a stray byte",
         [](Handover& h) {
             h.np.parse_result = 1;
             // The complete two-byte character passes through. The stray 0xFF and the two bytes of
             // a cut-off character become one question mark each, three in all, so the status file
             // stays valid UTF-8.
             h.np.parse_reason = "caf\xc3\xa9 \xff\xe2\x82 ok";
         },
         "caf\xc3\xa9 ??? ok"},
        {"not settled", [](Handover& h) { h.np.take_ok = false; }, "the game could not settle the match"},
        {"not settled with a lobby error",
         [](Handover& h) {
             h.np.take_ok = false;
             // The lobby's error follows the general text after a colon; the case above has none
             // and ends without it.
             h.np.last_error = "host_gone";
         },
         "the game could not settle the match: host_gone"},
        {"mods not cleared", [](Handover& h) { h.np.commit_result = 0; },
         "the game's mods could not be cleared for the match"},
    };
    for (const Case& c : cases) {
        // Undoes what an earlier case changed. Assigning to np keeps its address, so g_np still
        // points at it.
        np = FakeNetplay{};
        table.launch_parse = fake_parse;
        game.d.netplay = &table;
        // Written before arrange runs, so that the missing-record case has a file to remove.
        vdz_test::write_file(record, "{}");
        c.arrange(*this);
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(), OSTREL_LAUNCHER_CLOSED) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status(), "{\"ok\":false,\"why\":\"" + c.why + "\"}\n") << c.name;
        // Clearing the pending launch comes last, after the mods' commit, so no refused hand-over
        // gets that far.
        EXPECT_EQ(np.clears, 0) << c.name;
        EXPECT_TRUE(settings_untouched()) << c.name;
        EXPECT_STREQ(boot, "unchanged") << c.name;
        // rfind from position 0 can only match at the start, which makes this a prefix check.
        EXPECT_EQ(err.rfind("netplay handoff: ", 0), 0u) << c.name;
        EXPECT_EQ(std::getenv("OSTREL_NETPLAY_LAUNCH"), nullptr) << c.name;
    }
}

TEST(LauncherRelaunch, LongPathIsRefusedNotCutAndRunsWithoutABuildClearIt) {
    // 600 characters cannot fit the 512-byte buffer below, and the query then reports 0 and an
    // empty string.
    ostrel_launcher_record_relaunch_exe((std::string(600, 'p')).c_str());
    char out[512];
    EXPECT_EQ(ostrel_launcher_relaunch_exe(out, sizeof out), 0) << "a cut path would name another program";
    EXPECT_STREQ(out, "");
    // Any run that does not end in a relaunch leaves none behind: here the hand-over.
    ostrel_launcher_record_relaunch_exe("/opt/game/vavadadiz");
    // Shows that a path is stored first, as otherwise the last check would pass without proving
    // anything.
    ASSERT_EQ(ostrel_launcher_relaunch_exe(out, sizeof out), 1);
    app_test::ScopedEnv env;
    vdz_test::TempDir dir;
    env.set("OSTREL_NETPLAY_LAUNCH", (dir / "rec").string());
    testing::internal::CaptureStderr();
    // No game info is given and the record was never written, so the hand-over is refused and the
    // run ends without a window.
    EXPECT_EQ(ostrel_launcher_run_window("t", nullptr, nullptr, nullptr, nullptr, nullptr, 0), OSTREL_LAUNCHER_CLOSED);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ostrel_launcher_relaunch_exe(out, sizeof out), 0);
}

} // namespace
