// The pause service and the menu's sink and draw hook, with a menu provider double
// attached through the real set-up and requests posted through the real callback record.
// Quitting and relaunching run in child processes of this binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "drain_test_support.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/host_hooks.h"
#include "frontend/menus/host_menus.h"
#include "frontend/menus/menu_host.h"
#include "frontend/menus/menu_host_neighbours.h"
#include "frontend/menus/menu_registration.h"
#include "frontend/pause/pause_service.h"
#include "machine/kernel/scheduler.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
using drain_test::kKeys;
using drain_test::world;
namespace pf = psx::platform;

// The provider callbacks are lambdas without captures, so they keep no state of their own: what
// they record and what they answer goes through the one global instance, which SetUp replaces with
// a fresh value before each fixture test.
struct Provider {
    int open = 0;
    int events = 0;
    // Arguments in call order, so a test can tell opening and then closing from one call, and an
    // empty list from a call that changed nothing.
    std::vector<int> set_open_calls;
    int draws = 0;
    int last_width = 0;
};
Provider prov;
// Only its address is used: it gives the set-up a window pointer that is not null.
int window_token;
// The disc_count hook reads this at each call. With 2, disc_insert(1) and disc_insert(2) are both
// accepted with 0.
int discs = 2;

PsxMenuProvider make_provider() {
    PsxMenuProvider p{};
    p.version = PSX_MENU_PROVIDER_VERSION;
    p.name = "ostrel-ui";
    // Answers 1 without keeping the host record; the tests reach the same callbacks through
    // menu_host().
    p.attach = [](void*, void*, void*, const PsxMenuHost*) { return 1; };
    // Consumes events only while the menu is open, as a menu over the game does.
    p.event = [](void*, const void*) { return ++prov.events, prov.open; };
    p.is_open = [](void*) { return prov.open; };
    // Besides recording the call it moves prov.open, so is_open answers truthfully afterwards. The
    // second menu key in the sink test closes the menu only because of this.
    p.set_open = [](void*, int open) {
        prov.set_open_calls.push_back(open);
        prov.open = open;
    };
    p.draw = [](void*, int width, int) {
        ++prov.draws;
        prov.last_width = width;
    };
    return p;
}
// Static storage keeps the pointer handed out by builtin_provider valid through each attach and
// detach.
PsxMenuProvider provider_table = make_provider();

// The menu attached as start-up attaches it, on an OpenGL run with a window.
void attach_menu(const char* argv0 = "/nonexistent/vdz/vavadadiz") {
    // The hooks have to be in place before ostrel_overlay_setup runs, since set-up finds its
    // provider through them.
    MenuHostNeighbours& n = menu_host_neighbours();
    n.backend = [] { return 1; };
    n.window = []() -> void* { return &window_token; };
    n.gl_context = []() -> void* { return nullptr; };
    n.builtin_provider = []() -> const PsxMenuProvider* { return &provider_table; };
    n.set_fallback_enabled = [](int) {};
    // Looks at world() when called, so a test can switch netplay on after the menu is attached.
    n.netplay_active = [] { return world().netplay ? 1 : 0; };
    n.video_current = [](PsxHostVideoSettings* out) { *out = PsxHostVideoSettings{}; };
    n.disc_count = [] { return discs; };
    n.mod_option_live_host_only = [](const char*, const char*, const char*) { return 1; };
    n.exe_dir = [](const char*) { return std::filesystem::path("/opt/vdz"); };
    // The variable is removed before the switch is reset, so that a PSX_OVERLAY set in the shell
    // that started the tests does not decide whether the menu attaches.
    unsetenv("PSX_OVERLAY");
    psx::switches::kOverlay.reset();
    testing::internal::CaptureStdout();
    ostrel_overlay_setup(argv0, nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    // The provider's own name in the line shows that set-up took this double. A failed ASSERT in a
    // helper returns from the helper only, so the calling test would carry on without a menu.
    ASSERT_EQ(log, "vavadadiz: in-game menu ready (ostrel-ui)\n");
}

// Undoes the process-wide state a test may leave behind. Some tests call it midway and TearDown
// calls it again, so it has to bear running twice in a row; that is why the pauses are popped by
// depth and not a fixed number of times.
void detach_menu() {
    menu_host_reset();
    menu_host_neighbours_reset();
    pause_service_reset();
    while (psx_host_pause_depth() > 0) psx_host_pause_pop();
    psx_host_set_ui_capture(0);
    psx_clear_return_to_lobby();
}

// Runs one service step and returns what it printed. An empty string means only that nothing was
// printed: the netplay exits act without a line. Captures of stdout cannot nest, so call this
// outside any other capture.
std::string service_log() {
    testing::internal::CaptureStdout();
    host_pause_service();
    return testing::internal::GetCapturedStdout();
}

class PauseService : public ::testing::Test {
  protected:
    void SetUp() override {
        // If this fails, gtest skips the test body but still runs TearDown, so the clean-up must
        // cope with a half-finished set-up.
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        drain_test::fresh();
        prov = Provider{};
        discs = 2;
        attach_menu();
    }
    void TearDown() override {
        detach_menu();
        // Goes back to no config file, so that bindings loaded by one test do not reach the next.
        host_keymap_load(nullptr);
        pf::video_stop();
    }
};

TEST_F(PauseService, NothingHappensWithoutAnAttachedMenu) {
    const PsxMenuHost& host = menu_host();
    // The request is accepted while the menu is still attached. The silence afterwards therefore
    // comes from the detaching, not from a request that was never queued.
    ASSERT_EQ(host.disc_insert(2), 0);
    detach_menu();
    EXPECT_EQ(service_log(), "");
    EXPECT_TRUE(world().tray_calls.empty());
}

TEST_F(PauseService, ExitRequestTwoOutsideNetplayReturnsToTheLobbyWithoutExiting) {
    // The pause is really taken first: the service holds one only when it is asked for and the
    // menu is open. The later fall from depth 1 to 0 then shows that the exit request let it go.
    menu_host().set_paused(1);
    prov.open = 1;
    host_pause_service();
    ASSERT_EQ(psx_host_pause_depth(), 1);

    menu_host().request_exit(1); // back to the launcher
    EXPECT_EQ(service_log(), "vavadadiz: in-game menu -> frontend loop\n");
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_TRUE(psx::startup::session_values().keep_lobby);
    EXPECT_EQ(psx_host_pause_depth(), 0) << "the menu's pause is let go";
    EXPECT_FALSE(menu_pause_requested());
    EXPECT_EQ(world().shutdowns, 0);
    EXPECT_EQ(service_log(), "") << "a request is served once";
}

TEST_F(PauseService, InNetplayLeavingEndsTheSessionSoftly) {
    world().netplay = true;
    // In netplay the code chooses only the reason, and the process lives on, so one test can go
    // through all three cases. Code 1 gives menu_to_frontend; 0 and the unknown 7 both give
    // menu_quit.
    struct Case {
        int code;
        const char* reason;
    } cases[] = {{1, "menu_to_frontend"}, {0, "menu_quit"}, {7, "menu_quit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Cleared for each case, so that the one-element comparison proves exactly one soft exit
        // per request.
        world().soft_exits.clear();
        menu_host().request_exit(c.code);
        EXPECT_EQ(service_log(), "");
        EXPECT_EQ(world().soft_exits, std::vector<std::string>{c.reason});
        EXPECT_EQ(psx_return_to_lobby_requested(), 0);
    }
    EXPECT_EQ(world().shutdowns, 0);
}

TEST_F(PauseService, QueuedModChangesApplyInOrderAndSaveOnce) {
    const PsxMenuHost& host = menu_host();
    // A null option name addresses the feature itself and becomes an enable call; with an option
    // name the value is set and then applied live. Two requests for the same feature are not
    // merged: pkg.a/hud is switched on and later off, so the last one wins.
    ASSERT_EQ(host.mod_set("pkg.a", "hud", nullptr, "true"), 0);
    host.mod_set("pkg.b", "camera", "distance", "far");
    host.mod_set("pkg.a", "hud", nullptr, "TRUE");
    host_pause_service();
    const std::vector<std::string> want{
        "enable pkg.a/hud on",
        "set pkg.b/camera/distance=far",
        "live pkg.b/camera/distance=far",
        "enable pkg.a/hud off", // only exactly "true" switches on
        "save",
    };
    EXPECT_EQ(world().mod_calls, want);
    // Cleared so that the second service call shows whether the queue was emptied by the first.
    world().mod_calls.clear();
    host_pause_service();
    EXPECT_TRUE(world().mod_calls.empty()) << "nothing queued, nothing saved";
}

TEST_F(PauseService, AFailingDiscRequestShowsTheMessageAndLogsTheAnswer) {
    ASSERT_EQ(menu_host().disc_insert(2), 0);
    // Any tray answer is logged after the arrow, but this nonzero one also puts the message on
    // screen, for 5000 ms.
    world().tray_answer = 1;
    EXPECT_EQ(service_log(), "vavadadiz: in-game menu disc 2 -> 1\n");
    EXPECT_EQ(world().tray_calls, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(host_osd_last_text(), "Disc unavailable. Check files and choose again.");
    EXPECT_EQ(host_osd_last_duration_ms(), 5000u);

    // Without this reset the text of the failed request would still be there, and the empty text
    // expected below could not show that success stays quiet.
    host_osd_reset();
    world().tray_answer = 0;
    ASSERT_EQ(menu_host().disc_insert(1), 0);
    EXPECT_EQ(service_log(), "vavadadiz: in-game menu disc 1 -> 0\n");
    EXPECT_EQ(host_osd_last_text(), "");
}

TEST_F(PauseService, TheMenuHoldsOnePauseWhileItAsksAndIsOpen) {
    // Depth is 1 only while the request stands and the menu is open; capture follows open alone. A
    // request lasts between steps: the second step sends none, yet reaches depth 1 through the 1
    // asked in the first. The fourth withdraws it, so depth drops to 0 while capture stays 1.
    struct Step {
        int paused; // -1: no new request
        int open;
        int depth;
        int capture;
    } steps[] = {
        {1, 0, 0, 0},                 // asked, not open
        {-1, 1, 1, 1},                // open: one pause
        {-1, 1, 1, 1},                // still one
        {0, 1, 0, 1},                 // request withdrawn
        {1, 1, 1, 1},  {-1, 0, 0, 0}, // closed
    };
    for (const Step& s : steps) {
        if (s.paused >= 0) menu_host().set_paused(s.paused);
        prov.open = s.open;
        host_pause_service();
        EXPECT_EQ(psx_host_pause_depth(), s.depth);
        EXPECT_EQ(psx_host_ui_capture_active(), s.capture);
    }
}

TEST_F(PauseService, ABindingsReloadReadsTheHotkeysAgain) {
    drain_test::press(kKeys[kKeymapCaptureMark]);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(host_osd_last_text(), "") << "M is no hotkey by default";

    // The program's folder gets a config.ini while it runs.
    vdz_test::TempDir dir;
    detach_menu();
    // This argv0 places the program in the temporary folder. The config.ini is written only after
    // attaching, so the new binding can come from the reload alone.
    attach_menu((dir / "vavadadiz").c_str());
    vdz_test::write_file(dir / "config.ini", "[KeyMap]\nCaptureMark = M\n");
    menu_host().reload_bindings();
    host_pause_service();
    drain_test::press(kKeys[kKeymapCaptureMark]);
    EXPECT_TRUE(drain_host_events());
    // The refusal is enough: it shows that the key now reaches its action, whereas before the
    // reload the same key left no text.
    EXPECT_EQ(host_osd_last_text(), "Capture mark needs a debug-tools build");
}

// The sink the attached menu sees events through.
class OverlaySink : public PauseService {
  protected:
    void SetUp() override {
        // The base must run first: it starts the video and attaches the menu whose sink is tested.
        // The keymap follows, so the tests can pick keys by action from kKeys.
        PauseService::SetUp();
        vdz_test::write_file(dir_ / "config.ini", "[KeyMap]\n" + drain_test::one_key_per_action());
        host_keymap_load((dir_ / "config.ini").c_str());
    }
    // Hands the event straight to the sink, past the platform's queue and drain_host_events. The
    // result is 1 when the sink consumed the event and 0 when it is left for others.
    static int send(const drain_test::Key& k, bool repeat = false) {
        pf::Event e;
        e.kind = pf::EventKind::KeyDown;
        e.key = k.key;
        e.scancode = k.scancode;
        e.modifiers = k.modifiers;
        e.repeat = repeat;
        return psx_host_input_sink_dispatch(&e);
    }
    vdz_test::TempDir dir_;
};

TEST_F(OverlaySink, MenuKeysOpenAndCloseTheMenuAndAreConsumed) {
    EXPECT_EQ(send(kKeys[kKeymapRuntimeMenu]), 1);
    // A repeat is swallowed without toggling. Three sends therefore give two calls, 1 and then 0;
    // had the repeat toggled, there would be three.
    EXPECT_EQ(send(kKeys[kKeymapRuntimeMenu], true), 1);
    EXPECT_EQ(send(kKeys[kKeymapOpenLauncher]), 1);
    EXPECT_EQ(prov.set_open_calls, (std::vector<int>{1, 0}));
    EXPECT_EQ(prov.events, 0);

    // The key is still consumed here, but the count of calls stays at 2.
    world().savestate_menu_open = true;
    EXPECT_EQ(send(kKeys[kKeymapRuntimeMenu]), 1);
    EXPECT_EQ(prov.set_open_calls.size(), 2u) << "not over the save-state menu";
}

TEST_F(OverlaySink, OtherKeysGoToTheMenuExceptTheHostsOwn) {
    // The menu is closed, so the provider sees the key but answers 0, and the sink passes that on.
    EXPECT_EQ(send(kKeys[kKeymapCaptureMark]), 0);
    EXPECT_EQ(prov.events, 1);
    const drain_test::Key f1{"F1", 58, 0x4000003A, 0}, f10{"F10", 67, 0x40000043, 0}, ctrl_l{"L", 15, 'l', 0x0040};
    // The sink decides these keys by itself: they pass while the menu is closed and are consumed
    // while it is open. The provider is not asked in either case, so its event count stays at 1.
    for (int open : {0, 1}) {
        prov.open = open;
        for (const auto& k : {f1, f10, ctrl_l}) EXPECT_EQ(send(k), open) << k.name;
    }
    EXPECT_EQ(prov.events, 1);
    // prov.open is still 1 from the loop's last round.
    pf::Event motion;
    motion.kind = pf::EventKind::MouseMotion;
    EXPECT_EQ(psx_host_input_sink_dispatch(&motion), 1); // open: the menu takes it
    EXPECT_EQ(prov.events, 2);
}

TEST_F(OverlaySink, AMenuKeyThatIsAlsoAQuickStateKeyOnlyWarns) {
    // The extra line puts RuntimeMenu on the quick-save key, so one key stands for both actions.
    vdz_test::write_file(dir_ / "config.ini", "[KeyMap]\n" + drain_test::one_key_per_action() +
                                                  "RuntimeMenu = " + kKeys[kKeymapQuickSave].name + "\n");
    host_keymap_load((dir_ / "config.ini").c_str());
    EXPECT_EQ(send(kKeys[kKeymapQuickSave]), 1);
    EXPECT_EQ(host_osd_last_text(), "Hotkey conflict: change the menu or quick-state binding in Settings");
    EXPECT_TRUE(prov.set_open_calls.empty());
}

TEST_F(OverlaySink, TheDrawHookForwardsToTheMenu) {
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(prov.draws, 1);
    EXPECT_EQ(prov.last_width, 640);
}

// Children: leaving through the menu ends or replaces the process.
void report_audio_stop() { std::printf("[audio stopped, origin %s]", psx_crash_trace_exit_origin()); }

// The DISABLED_ prefix keeps this out of normal runs; the parent test starts it by name. The
// parent must supply VDZ_EXIT_CODE, as the result of getenv goes straight to atoi.
TEST(MenuExitChild, DISABLED_Quit) {
    ASSERT_TRUE(pf::video_start());
    drain_test::fresh();
    attach_menu();
    // The hook prints the exit origin, which shows that audio is stopped on the way out and that
    // the origin is already set by then.
    host_exit_set_audio_stop(report_audio_stop);
    menu_host().request_exit(std::atoi(std::getenv("VDZ_EXIT_CODE")));
    host_pause_service();
    std::printf("[still running]");
}

TEST(MenuExit, QuitAndUnknownCodesEndTheProcessWithZero) {
    for (const char* code : {"0", "7", "-3"}) {
        SCOPED_TRACE(code);
        const auto child =
            drain_test::run_child_test("MenuExitChild.DISABLED_Quit", {std::string("VDZ_EXIT_CODE=") + code});
        // The status is 0 for 7 and -3 too: the code in the request is not passed on as the exit
        // status.
        EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
        EXPECT_NE(child.out.find("[audio stopped, origin menu_quit]"), std::string::npos) << child.out;
        EXPECT_EQ(child.out.find("[still running]"), std::string::npos);
    }
}

// The relaunched image runs this same test again with the same arguments; the marker in
// its environment tells it apart.
TEST(MenuExitChild, DISABLED_Relaunch) {
    // Has to come first. The environment survives exec, so the new image leaves here; without this
    // check each image would relaunch again.
    if (std::getenv("VDZ_RELAUNCHED")) {
        std::printf("[new image, pid %d]", static_cast<int>(getpid()));
        return;
    }
    setenv("VDZ_RELAUNCHED", "1", 1);
    // Linux keeps a running program alive after its file is removed, so this process goes on and
    // only the later exec finds nothing.
    if (const char* self_delete = std::getenv("VDZ_DELETE_SELF")) std::filesystem::remove(self_delete);
    ASSERT_TRUE(pf::video_start());
    drain_test::fresh();
    attach_menu();
    world().shutdowns = 0;
    host_exit_set_audio_stop(report_audio_stop);
    // exec discards unflushed stdio output, so the parent can find this marker only if stdout is
    // flushed before the image is replaced.
    std::printf("[old image, pid %d]", static_cast<int>(getpid()));
    menu_host().request_exit(2);
    host_pause_service();
    std::printf("[still running]");
}

TEST(MenuExit, ARelaunchReplacesTheProcessWithANewRunOfTheProgram) {
    const auto child = drain_test::run_child_test("MenuExitChild.DISABLED_Relaunch");
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("vavadadiz: in-game menu -> relaunch for restart-only settings\n"), std::string::npos)
        << child.out;
    EXPECT_NE(child.err.find("vavadadiz: relaunching\n"), std::string::npos) << child.err;
    // The same process, a new image: both report one process id.
    const auto old_at = child.out.find("[old image, pid ");
    const auto new_at = child.out.find("[new image, pid ");
    ASSERT_NE(old_at, std::string::npos) << child.out;
    ASSERT_NE(new_at, std::string::npos) << child.out;
    // Both markers are 16 characters long up to the number. For "[old image, pid 412]" the bracket
    // is at 19, and 19 - 0 - 16 leaves the three digits.
    EXPECT_EQ(child.out.substr(old_at + 16, child.out.find(']', old_at) - old_at - 16),
              child.out.substr(new_at + 16, child.out.find(']', new_at) - new_at - 16));
    EXPECT_EQ(child.out.find("[still running]"), std::string::npos);
}

TEST(MenuExit, AFailedRelaunchSaysSoAndExitsWithOne) {
    // A copy of this program that deletes itself first: its exec can only fail.
    vdz_test::TempDir dir;
    // The child removes its own file, so it must be a copy and not the test binary itself.
    const auto copy = dir / "menu_exit_copy";
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    // Started directly and not through run_child_test, because the program to run is the copy; the
    // flags that select a disabled test are therefore given here.
    const auto child = vdz_test::run_child(
        {copy.string(), "--gtest_also_run_disabled_tests", "--gtest_filter=MenuExitChild.DISABLED_Relaunch"},
        {"VDZ_DELETE_SELF=" + copy.string()});
    EXPECT_EQ(child.exit_status, 1) << child.out << child.err;
    EXPECT_NE(child.err.find("vavadadiz: relaunch failed (No such file or directory)\n"), std::string::npos)
        << child.err;
    // Audio is stopped before the relaunch is known to fail, and the process still ends instead of
    // returning to the game.
    EXPECT_NE(child.out.find("[audio stopped, origin menu_relaunch]"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("[new image"), std::string::npos);
    EXPECT_EQ(child.out.find("[still running]"), std::string::npos);
}

} // namespace
