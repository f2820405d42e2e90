// The in-game menu host: when the menu attaches, and what each callback the menu calls
// answers and leaves for the emulator thread. The OpenGL renderer and the menu provider
// are doubles; the host hooks and the provider registration are the real ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/frontend_switches.h"
#include "frontend/host_hooks.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/menus/menu_host.h"
#include "frontend/menus/menu_host_neighbours.h"
#include "frontend/menus/menu_registration.h"
#include "platform/platform.h"

namespace {

using namespace psx::frontend;

// The renderer and the rest of the host as the doubles report them.
struct World {
    // 1 is the value with which the menu attaches; the attach cases show 0 and 2 being turned
    // down.
    int backend = 1;
    bool window = true;
    bool netplay = false;
    PsxHostVideoSettings video{};
    int discs = 1;
    int mounted = 1;
    int fallback = -1; // the last value the fallback switch got; -1 untouched
    int host_only = 0;
    int live_capable = 0;
    bool builtin = false;
    OstrelLauncherCModProvider* mod = nullptr;
    // Records which table was handed over for wrapping; it stays null as long as no wrapping was
    // asked for.
    OstrelLauncherCModProvider* wrapped_from = nullptr;
};
// The lambdas in install_doubles capture nothing and read this object at call time, so a test can
// change a field after they are installed and the next call sees it.
World w;
// Only the addresses of the two tokens matter: they stand for a window and a GL context and are
// compared, not used.
int window_token;
int context_token;
// Handed out in place of a wrapped mod table, so a test recognises wrapping by this address.
OstrelLauncherCModProvider player_settings_copy{};

// The menu provider double.
struct Provider {
    // What p_attach returns: 1 accepts the attach, 0 refuses it.
    int attach_answer = 1;
    int attach_calls = 0;
    void* window = nullptr;
    void* gl = nullptr;
    // Kept from the attach call, so that a test can call the host table the way a menu would.
    const PsxMenuHost* host = nullptr;
    int events = 0;
    int draws = 0;
    int open = 0;
};
Provider prov;

// Counts and records the call before answering, so a refused attach is visible too.
int p_attach(void*, void* window, void* gl, const PsxMenuHost* host) {
    ++prov.attach_calls;
    prov.window = window;
    prov.gl = gl;
    prov.host = host;
    return prov.attach_answer;
}
// The comma expression counts the event and then answers 1, which the input sink dispatch passes
// on as its own result.
int p_event(void*, const void*) { return ++prov.events, 1; }
int p_is_open(void*) { return prov.open; }
void p_draw(void*, int, int) { ++prov.draws; }

// Stores the name pointer without copying the text, so the text must live as long as the provider;
// the callers pass string literals.
PsxMenuProvider make_provider(const char* name) {
    PsxMenuProvider p{};
    p.version = PSX_MENU_PROVIDER_VERSION;
    p.name = name;
    p.attach = p_attach;
    p.event = p_event;
    p.is_open = p_is_open;
    p.draw = p_draw;
    return p;
}
// At namespace scope because the builtin_provider double gives out its address, which the menu
// host may hold on to after the call.
PsxMenuProvider builtin_table = make_provider("ostrel-ui");

// Points the hooks of the menu host at w. The replacement lasts until menu_host_neighbours_reset
// in TearDown.
void install_doubles() {
    MenuHostNeighbours& n = menu_host_neighbours();
    n.backend = [] { return w.backend; };
    // The return type is spelled out because the conditional yields int*, while the hook deals in
    // void*.
    n.window = []() -> void* { return w.window ? &window_token : nullptr; };
    n.gl_context = []() -> void* { return &context_token; };
    n.builtin_provider = []() -> const PsxMenuProvider* { return w.builtin ? &builtin_table : nullptr; };
    n.set_fallback_enabled = [](int on) { w.fallback = on; };
    n.netplay_active = [] { return w.netplay ? 1 : 0; };
    n.video_current = [](PsxHostVideoSettings* out) { *out = w.video; };
    n.disc_count = [] { return w.discs; };
    n.disc_mounted = [] { return w.mounted; };
    n.mod_option_live_host_only = [](const char*, const char*, const char*) { return w.host_only; };
    n.mod_option_live_capable = [](const char*, const char*) { return w.live_capable; };
    n.mod_table = [] { return w.mod; };
    // Remembers its argument and answers with a fixed address, so both the input and the use of
    // the result can be checked.
    n.player_settings_table = [](OstrelLauncherCModProvider* mod) {
        w.wrapped_from = mod;
        return &player_settings_copy;
    };
    n.game_name = [] { return "Test Game"; };
    // Ignores the path it is given; the fixed directory makes the expected asset and ini paths
    // predictable.
    n.exe_dir = [](const char*) { return std::filesystem::path("/opt/vdz"); };
}

// Runs the set-up with stdout captured and returns what it logged. An empty string is how the
// tests see that no menu was announced.
std::string log_of_setup() {
    testing::internal::CaptureStdout();
    ostrel_overlay_setup("/opt/vdz/vavadadiz", nullptr);
    return testing::internal::GetCapturedStdout();
}

nlohmann::json debug_json() {
    char buf[1024];
    // The result is the full text length even when the buffer is too small, so it has to be
    // checked against the buffer before the text is parsed.
    const int n = psx_debug_menu_host_json(buf, sizeof buf);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(sizeof buf));
    // The function writes only the members, without the enclosing braces, so they are added here.
    return nlohmann::json::parse("{" + std::string(buf) + "}");
}

// A video record as the renderer reports it at start: windowed, OpenGL, automatic
// resolution at scale 2, single-threaded.
PsxHostVideoSettings start_video() {
    PsxHostVideoSettings v{};
    v.fullscreen = 0;
    v.frame_generation = 0;
    v.renderer = 1;
    v.internal_resolution = -2;
    v.scale = 2;
    v.render_thread = 0;
    v.present_thread = 0;
    v.supersample = 1000;
    return v;
}

// Gives each test fresh doubles, the start video record and an unset overlay switch. Nothing is
// attached yet: a test sets up w first and then calls log_of_setup or refresh.
class MenuHost : public ::testing::Test {
  protected:
    void SetUp() override {
        w = World{};
        w.video = start_video();
        prov = Provider{};
        unsetenv("PSX_OVERLAY");
        // Reset after the variable is changed, so that a value read earlier cannot carry over.
        psx::switches::kOverlay.reset();
        install_doubles();
    }
    void TearDown() override {
        // The host is reset while the doubles are still installed, and only then do the hooks and
        // the registered provider go.
        menu_host_reset();
        menu_host_neighbours_reset();
        psx_menu_set_provider(nullptr);
        unsetenv("PSX_OVERLAY");
        psx::switches::kOverlay.reset();
    }
    // The snapshot as the pause service would refresh it, without attaching.
    void refresh(bool netplay) {
        // Set before the refresh, because the menu callbacks look at the snapshot and not at w.
        w.netplay = netplay;
        mh_refresh_snapshot();
    }
};

// Attaching needs backend 1, a window and an overlay variable that does not begin with 0. Unset,
// empty and "1" allow it; "0" and also "0no" forbid it.
TEST_F(MenuHost, SetUpAttachesOnlyOnAWindowedOpenGlRunWithTheOverlayAllowed) {
    struct Case {
        const char* overlay; // null: unset
        int backend;
        bool window;
        bool attached;
    } cases[] = {
        {nullptr, 1, true, true},  {"1", 1, true, true},     {"", 1, true, true},
        {"0", 1, true, false},     {"0no", 1, true, false},  {nullptr, 0, true, false},
        {nullptr, 2, true, false}, {nullptr, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.overlay ? c.overlay : "(unset)") << " backend " << c.backend
                                        << " window " << c.window);
        // Needed in each round: once a menu is attached, a further set-up attaches nothing, so a
        // case after a successful one would fail.
        menu_host_reset();
        prov = Provider{};
        w.fallback = -1;
        if (c.overlay) setenv("PSX_OVERLAY", c.overlay, 1);
        else unsetenv("PSX_OVERLAY");
        psx::switches::kOverlay.reset();
        w.backend = c.backend;
        w.window = c.window;
        w.builtin = true;

        const std::string log = log_of_setup();
        EXPECT_EQ(prov.attach_calls, c.attached ? 1 : 0);
        EXPECT_EQ(menu_attached_provider() != nullptr, c.attached);
        EXPECT_EQ(psx_host_overlay_has_draw(), c.attached ? 1 : 0);
        // A successful attach switches the fallback off, which shows as 0. Without one the switch
        // is not touched and -1 remains.
        EXPECT_EQ(w.fallback, c.attached ? 0 : -1);
        EXPECT_EQ(log, c.attached ? "vavadadiz: in-game menu ready (ostrel-ui)\n" : "");
    }
}

TEST_F(MenuHost, AttachHandsTheProviderTheWindowContextAndHostAndRoutesEventsAndDraws) {
    w.builtin = true;
    // Set before the set-up, so that the value read back through the host below can only come from
    // the snapshot taken on the way to the attach.
    w.video.fullscreen = 2;
    EXPECT_EQ(log_of_setup(), "vavadadiz: in-game menu ready (ostrel-ui)\n");
    EXPECT_EQ(prov.window, &window_token);
    EXPECT_EQ(prov.gl, &context_token);
    ASSERT_EQ(prov.host, &menu_host());
    EXPECT_EQ(prov.host->version, 1u);
    EXPECT_STREQ(prov.host->assets_dir, "/opt/vdz/assets");

    // The snapshot was taken before attach, so the menu reads the window mode at once.
    PsxHostVideoSettings seen{};
    prov.host->video_get(&seen);
    EXPECT_EQ(seen.fullscreen, 2);

    psx::platform::Event key{};
    key.kind = psx::platform::EventKind::KeyDown;
    EXPECT_EQ(psx_host_input_sink_dispatch(&key), 1);
    EXPECT_EQ(prov.events, 1);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(prov.draws, 1);

    // Once attached, a second set-up attaches nothing more and logs nothing.
    EXPECT_EQ(log_of_setup(), "");
    EXPECT_EQ(prov.attach_calls, 1);
    EXPECT_EQ(debug_json()["default_selection"], 1);
}

TEST_F(MenuHost, AModsProviderIsPreferredAndARefusedAttachLeavesTheFallback) {
    // The quotes in the name test the escaping in the debug text, which would not parse with them
    // written raw.
    PsxMenuProvider mod = make_provider("mod \"menu\"");
    ASSERT_EQ(psx_menu_set_provider(&mod), 1);
    // The built-in menu is on offer as well, so the mod's name in the log shows a choice and not a
    // lack of alternatives.
    w.builtin = true;
    prov.attach_answer = 0;
    EXPECT_EQ(log_of_setup(), "");
    // Both providers share p_attach, so a count of 1 also shows that the built-in one is not tried
    // after the mod's refuses.
    EXPECT_EQ(prov.attach_calls, 1);
    EXPECT_EQ(menu_attached_provider(), nullptr);
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    EXPECT_EQ(w.fallback, -1);
    // The registered name shows, escaped, and the members still parse.
    const nlohmann::json j = debug_json();
    EXPECT_EQ(j["provider"], "mod \"menu\"");
    EXPECT_EQ(j["attached"], 0);
    EXPECT_EQ(j["default_selection"], 0);

    // A refusal is not final: the next set-up asks the same provider again and can succeed.
    prov.attach_answer = 1;
    EXPECT_EQ(log_of_setup(), "vavadadiz: in-game menu ready (mod \"menu\")\n");
    EXPECT_EQ(menu_attached_provider(), &mod);
}

TEST_F(MenuHost, WithNoProviderAtAllNothingHappens) {
    EXPECT_EQ(log_of_setup(), "");
    EXPECT_EQ(prov.attach_calls, 0);
    EXPECT_EQ(w.fallback, -1);
}

TEST_F(MenuHost, ExitCodesBecomeQuitLauncherOrRelaunchAndAnythingElseQuits) {
    const struct {
        int code;
        int kind;
    } cases[] = {{0, kMenuExitQuit},  {1, kMenuExitLauncher}, {2, kMenuExitRelaunch},
                 {7, kMenuExitQuit},  {-1, kMenuExitQuit},    {3, kMenuExitQuit}};
    for (const auto& c : cases) {
        mh_request_exit(c.code);
        EXPECT_EQ(menu_take_exit_request(), c.kind) << c.code;
        // Taking a request clears it, so the emulator thread acts on it once.
        EXPECT_EQ(menu_take_exit_request(), kMenuExitNone) << "taken once";
    }
}

// A disc number outside 1 to the disc count answers -1. A valid number answers 3 in a match and
// queues nothing; otherwise it answers 0 and is queued. The range is checked first: disc 3 of 2 in
// a match gives -1, not 3.
TEST_F(MenuHost, DiscInsertChecksTheRosterAndNetplay) {
    const struct {
        int discs;
        bool netplay;
        int disc;
        int answer;
        int queued;
    } cases[] = {
        {1, false, 0, -1, 0}, {1, false, 2, -1, 0}, {1, false, -3, -1, 0}, {1, false, 1, 0, 1},
        {3, false, 3, 0, 3},  {2, true, 1, 3, 0},   {2, true, 2, 3, 0},    {2, true, 3, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.discs << " discs, netplay " << c.netplay << ", disc " << c.disc);
        w.discs = c.discs;
        // Comes after the disc count is set, so the snapshot holds both values of the case.
        refresh(c.netplay);
        EXPECT_EQ(mh_disc_insert(c.disc), c.answer);
        EXPECT_EQ(menu_take_disc_request(), c.queued);
    }
}

TEST_F(MenuHost, NetplayRefusesPausingButNotResuming) {
    // Refusing only the pause keeps a match running while a resume request still goes through.
    refresh(true);
    EXPECT_EQ(mh_netplay_active(), 1);
    EXPECT_EQ(mh_set_paused(1), 0);
    EXPECT_FALSE(menu_pause_requested());
    EXPECT_EQ(mh_set_paused(0), 1);
    EXPECT_FALSE(menu_pause_requested());

    refresh(false);
    // Any non-zero argument means pause, so 5 works like 1.
    EXPECT_EQ(mh_set_paused(5), 1);
    EXPECT_TRUE(menu_pause_requested());
    EXPECT_EQ(mh_set_paused(0), 1);
    EXPECT_FALSE(menu_pause_requested());
}

// The answer and the queue are separate results. 1 means the change can take effect while running;
// 0 with a queued entry means it was accepted but waits for the next start; 0 with an empty queue
// means it was refused.
TEST_F(MenuHost, ModChangesAreQueuedOnlyWhenAllowed) {
    const struct {
        const char* package;
        const char* feature;
        // A null option makes the change a switch of the whole feature, which is refused in a
        // match even with host_only at 1.
        const char* option;
        const char* value;
        bool netplay;
        int host_only;
        int live_capable;
        int answer;
        bool queued;
    } cases[] = {
        {nullptr, "f", "o", "1", false, 0, 1, 0, false},
        {"p", nullptr, "o", "1", false, 0, 1, 0, false},
        {"p", "f", "o", nullptr, false, 0, 1, 0, false},
        {"p", "f", nullptr, "true", true, 1, 1, 0, false}, // a feature switch in a match
        {"p", "f", "o", "2", true, 0, 1, 0, false},        // not a host-only option
        {"p", "f", "o", "2", true, 1, 1, 1, true},
        {"p", "f", "o", "2", false, 0, 1, 1, true},
        {"p", "f", "o", "2", false, 0, 0, 0, true}, // waits for the next start
        {"p", "f", nullptr, "true", false, 0, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.package ? c.package : "-") << "/" << (c.feature ? c.feature : "-")
                                        << "/" << (c.option ? c.option : "-") << "=" << (c.value ? c.value : "-")
                                        << " netplay " << c.netplay);
        refresh(c.netplay);
        // Set after the refresh on purpose: these two answers are asked for during mh_mod_set and
        // are not part of the snapshot.
        w.host_only = c.host_only;
        w.live_capable = c.live_capable;
        EXPECT_EQ(mh_mod_set(c.package, c.feature, c.option, c.value), c.answer);
        // Empties the queue as well, so each case counts only its own change.
        const std::vector<MenuModChange> queue = menu_take_mod_queue();
        // An ASSERT, since the checks below index the first entry.
        ASSERT_EQ(queue.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(queue[0].package, c.package);
            EXPECT_EQ(queue[0].feature, c.feature);
            // A null option arrives in the queue as an empty string.
            EXPECT_EQ(queue[0].option, c.option ? c.option : "");
            EXPECT_EQ(queue[0].value, c.value);
        }
    }
}

// The answer is a bit set: 1 for the renderer, 2 for resolution, scale or supersampling, 4 for the
// two thread settings. The top bit is added when a match is running and the change is not allowed
// to happen live there. Changing present thread and renderer together gives 4 + 1 = 5.
TEST_F(MenuHost, RestartBitsOfVideoRequests) {
    const PsxHostVideoSettings base = start_video();
    struct Case {
        const char* what;
        void (*edit)(PsxHostVideoSettings&);
        bool netplay;
        // An int like the function's result, which is why the expected values with the top bit are
        // cast from unsigned and come out negative.
        int bits;
    } cases[] = {
        {"nothing", [](PsxHostVideoSettings&) {}, false, 0},
        {"fullscreen", [](PsxHostVideoSettings& v) { v.fullscreen = 1; }, false, 0},
        {"frame generation", [](PsxHostVideoSettings& v) { v.frame_generation = 1; }, false, 0},
        {"renderer", [](PsxHostVideoSettings& v) { v.renderer = 0; }, false, 1},
        {"scale", [](PsxHostVideoSettings& v) { v.scale = 4; }, false, 2},
        {"resolution", [](PsxHostVideoSettings& v) { v.internal_resolution = 1080; }, false, 2},
        {"supersample", [](PsxHostVideoSettings& v) { v.supersample = 2000; }, false, 2},
        {"render thread", [](PsxHostVideoSettings& v) { v.render_thread = 1; }, false, 4},
        {"present thread and renderer",
         [](PsxHostVideoSettings& v) {
             v.present_thread = 1;
             v.renderer = 2;
         },
         false, 5},
        {"fullscreen in a match", [](PsxHostVideoSettings& v) { v.fullscreen = 2; }, true, 0},
        {"frame generation in a match", [](PsxHostVideoSettings& v) { v.frame_generation = 1; }, true,
         static_cast<int>(0x80000000u)},
        {"resolution in a match", [](PsxHostVideoSettings& v) { v.internal_resolution = 720; }, true,
         static_cast<int>(0x80000002u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refresh(c.netplay);
        // Starts from the base again each time, so a case differs from the start settings only by
        // its own edit.
        PsxHostVideoSettings request = base;
        c.edit(request);
        EXPECT_EQ(mh_video_apply(&request), c.bits);
        PsxHostVideoSettings pending{};
        ASSERT_TRUE(menu_take_video_request(&pending));
        // The whole request is queued unchanged, also when the answer says that a restart is
        // needed.
        EXPECT_EQ(std::memcmp(&pending, &request, sizeof request), 0);
    }
    // A null request answers 0 and queues nothing, so the take below finds nothing.
    EXPECT_EQ(mh_video_apply(nullptr), 0);
    EXPECT_FALSE(menu_take_video_request(nullptr));
}

// Restart bits compare a request with the first snapshot, not with the current one. After the live
// change to 1080 at scale 4, asking for -2 at scale 2 differs from the present state and still
// yields 0.
TEST_F(MenuHost, ARequestBackToTheStartSettingsNeedsNoRestart) {
    mh_refresh_snapshot(); // start: resolution automatic, scale 2
    w.video.internal_resolution = 1080;
    w.video.scale = 4;
    mh_refresh_snapshot(); // a live change has happened since

    PsxHostVideoSettings request = w.video;
    request.internal_resolution = -2;
    request.scale = 2;
    EXPECT_EQ(mh_video_apply(&request), 0);
    request.renderer = 0;
    // Only the renderer now differs from the start, so bit 1 stands alone.
    EXPECT_EQ(mh_video_apply(&request), 1);
}

TEST_F(MenuHost, LauncherSettingsRoundTripThroughTheSnapshot) {
    w.video.fullscreen = 2;
    w.video.frame_generation = 1;
    w.video.render_thread = 1;
    mh_refresh_snapshot();
    // g_player is shared by the whole program, so the device is put back at the end of the test.
    g_player.device = kDeviceGamepad;

    OstrelLauncherCSettings block{};
    // A value the call has to overwrite; the check for kPadTypeAnalog below would otherwise prove
    // little.
    block.pad_mode[0] = 3;
    block.Volume = 77; // not the menu host's: left alone
    mh_launcher_settings_get(&block);
    EXPECT_EQ(block.Fullscreen, 2);
    EXPECT_EQ(block.frame_generation, 1);
    EXPECT_EQ(block.renderer_index, 1);
    EXPECT_EQ(block.render_thread, 1);
    EXPECT_EQ(block.present_thread, 0);
    EXPECT_EQ(block.input_source[0], kDeviceGamepad);
    EXPECT_EQ(block.pad_mode[0], kPadTypeAnalog);
    EXPECT_EQ(block.Volume, 77);
    mh_launcher_settings_get(nullptr);

    // Fullscreen on keeps the exclusive window; a flag read as 1; no restart for either.
    block.Fullscreen = 1;
    block.frame_generation = 5;
    EXPECT_EQ(mh_launcher_settings_apply(&block), 0);
    const PsxHostVideoSettings derived = mh_video_from_settings(block);
    // The block says only on or off here: 1 with the current mode at 2 resolves to 2.
    EXPECT_EQ(derived.fullscreen, 2);
    EXPECT_EQ(derived.frame_generation, 1);
    OstrelLauncherCSettings pending{};
    ASSERT_TRUE(menu_take_settings_request(&pending));
    // The block is queued as it came, with frame_generation still 5; reading it as 1 happens only
    // when the video record is derived.
    EXPECT_EQ(std::memcmp(&pending, &block, sizeof block), 0);

    block.Fullscreen = 0;
    block.renderer_index = 0;
    // Switching fullscreen off costs no restart, so the 1 comes from the renderer change alone.
    EXPECT_EQ(mh_launcher_settings_apply(&block), 1);
    EXPECT_EQ(mh_video_from_settings(block).fullscreen, 0);

    // From a desktop window, fullscreen on stays desktop.
    w.video.fullscreen = 0;
    mh_refresh_snapshot();
    block.Fullscreen = 2;
    EXPECT_EQ(mh_video_from_settings(block).fullscreen, 1);

    // Drops the request queued by the last valid apply. Otherwise the check after the null apply
    // would find that one. The take accepts a null target and still clears.
    ASSERT_TRUE(menu_take_settings_request(nullptr));
    EXPECT_EQ(mh_launcher_settings_apply(nullptr), 0);
    EXPECT_FALSE(menu_take_settings_request(nullptr));
    g_player.device = kDeviceNone;
}

// These five do nothing; the test needs only that their pointers are set, which marks a mod table
// as having the feature operations.
int feature_count(void*) { return 0; }
int feature_get(void*, int, OstrelLauncherCModFeature*) { return 0; }
int feature_option_get(void*, const char*, const char*, int, OstrelLauncherCModOption*) { return 0; }
int feature_enable(void*, const char*, const char*, int) { return 0; }
int feature_set_option(void*, const char*, const char*, const char*, const char*) { return 0; }

TEST_F(MenuHost, GameInfoDescribesThePs1AndCarriesThePlayerSettingsTable) {
    w.builtin = true;
    // The set-up passes the program path, from which the ini paths in the description are made.
    log_of_setup();

    OstrelLauncherCModProvider plain{};
    w.mod = &plain;
    OstrelLauncherCGameInfo info{};
    // A wrong value on purpose, to show that the call writes the field to 0.
    info.disc_count = 9;
    mh_launcher_game_info(&info);
    EXPECT_EQ(info.disc_count, 0);
    ASSERT_NE(info.description, nullptr);
    const OstrelLauncherCGameDescription& d = *info.description;
    EXPECT_STREQ(d.system_name, "PLAYSTATION");
    EXPECT_STREQ(d.system_id, "psx");
    EXPECT_STREQ(d.media_noun, "Disc");
    EXPECT_STREQ(d.title, "Test Game");
    EXPECT_STREQ(d.keybinds_ini_path, "/opt/vdz/keybinds.ini");
    EXPECT_STREQ(d.config_ini_path, "/opt/vdz/config.ini");
    ASSERT_EQ(d.renderer_count, 2);
    EXPECT_STREQ(d.renderer_labels[0], "Software");
    EXPECT_STREQ(d.renderer_labels[1], "OpenGL");
    // Without the feature operations the mod table goes over as it is.
    EXPECT_EQ(d.mod_provider, &plain);
    EXPECT_EQ(w.wrapped_from, nullptr);

    OstrelLauncherCModProvider features{};
    features.feature_count = feature_count;
    features.feature_get = feature_get;
    features.feature_option_get = feature_option_get;
    features.feature_enable = feature_enable;
    features.feature_set_option = feature_set_option;
    w.mod = &features;
    // The same info block is filled a second time and must now carry the wrapped table instead of
    // the plain one.
    mh_launcher_game_info(&info);
    EXPECT_EQ(info.description->mod_provider, &player_settings_copy);
    EXPECT_EQ(w.wrapped_from, &features);
}

TEST_F(MenuHost, DebugMembersReportTheSnapshotAndTheTray) {
    w.builtin = true;
    w.discs = 3;
    w.mounted = 2;
    w.video.internal_resolution = 1440;
    w.video.fullscreen = 1;
    w.video.render_thread = 1;
    w.video.frame_generation = 1;
    log_of_setup();
    // Set after the set-up, so the debug text must ask the provider for its state at the moment it
    // is written.
    prov.open = 1;
    mh_set_paused(1);
    const nlohmann::json j = debug_json();
    EXPECT_EQ(j["provider"], "ostrel-ui");
    EXPECT_EQ(j["attached"], 1);
    EXPECT_EQ(j["open"], 1);
    EXPECT_EQ(j["paused"], 1);
    EXPECT_EQ(j["netplay"], 0);
    EXPECT_EQ(j["internal_resolution"], 1440);
    EXPECT_EQ(j["fullscreen"], 1);
    EXPECT_EQ(j["render_thread"], 1);
    EXPECT_EQ(j["frame_generation"], 1);
    EXPECT_EQ(j["disc_count"], 3);
    EXPECT_EQ(j["disc_mounted"], 2);
    // A fixed total makes the test fail when a member is added or dropped without a change here.
    EXPECT_EQ(j.size(), 14u);

    // A short buffer gets a cut, terminated text and the full length.
    char small[8];
    const int full = psx_debug_menu_host_json(small, sizeof small);
    EXPECT_GT(full, 8);
    // Eight bytes leave room for seven characters and the terminator.
    EXPECT_EQ(std::strlen(small), 7u);
    // A null buffer is a way to ask for the length: nothing is written even though the size says
    // 100.
    EXPECT_EQ(psx_debug_menu_host_json(nullptr, 100), full);
}

} // namespace
