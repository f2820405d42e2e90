// The generic settings arrangement, the controller configuration page and the display,
// audio and system rows, found in a headless ImGui context by moving the mouse over them:
// an item counts as shown when the mouse can hover it (disabled items never are).
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/model/display_settings.h"
#include "launcher/launcher_c_api.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/settings/settings_view.h"

using layout_test::child;
using layout_test::Headless;

namespace {

// A hoverable item: a point on it and whether it is disabled (ImGui hovers those too).
struct Item {
    // The point is kept so that a test can click the item later without knowing the layout.
    ImVec2 at;
    bool disabled;
};

// The child named exactly id (ImGui appends "_" and eight hex digits).
ImGuiWindow* exact_child(const char* id) {
    // Looking for "set_r" also meets "set_r_system". After the key "/set_r_" that name still has
    // "system_" and eight digits, 15 characters, so the length test rejects it. The search for a
    // further slash rejects windows nested inside the match.
    const std::string key = std::string("/") + id + "_";
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active) continue;
        const char* at = std::strstr(w->Name, key.c_str());
        if (at && std::strlen(at + key.size()) == 8 && !std::strchr(at + 1, '/')) found = w;
    }
    return found;
}

int children_of_root() {
    // Nested children carry the root's name as a prefix too, so this counts descendants at every
    // depth. It serves to tell an empty page from a filled one.
    int n = 0;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && !std::strncmp(w->Name, "t/", 2)) ++n;
    return n;
}

struct View {
    Headless h;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    // This is a copy that the tests may edit without changing the shared profile. The model points
    // at this member, so a View must not be copied or moved.
    LauncherSystemProfile profile;
    ImVec2 size{1100.0f, 880.0f};
    explicit View(const LauncherSystemProfile& p) : profile(p) {
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        m->profile = &profile;
        m->system_name = profile.name;
    }
    // Children that size themselves to their content settle over a few frames, hence four by
    // default. The size is read on each call, so a test can change it and draw again.
    void draw(const std::function<void()>& body, int frames = 4) {
        for (int i = 0; i < frames; ++i) h.frame(body, size);
    }
    // Every hoverable item of the window (by id) and a point on it, on a grid of 5 points.
    std::map<ImGuiID, Item> items(const std::function<void()>& body, ImGuiWindow* w) {
        // Each grid point costs a whole frame: a window of 600 x 600 takes 120 x 120 = 14400. An
        // item narrower or lower than 5 points can fall between the points and be missed.
        std::map<ImGuiID, Item> out;
        if (!w) return out;
        const ImVec2 from = w->Pos, to(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
        ImGuiIO& io = ImGui::GetIO();
        for (float y = from.y + 2.0f; y < to.y; y += 5.0f)
            for (float x = from.x + 2.0f; x < to.x; x += 5.0f) {
                io.MousePos = ImVec2(x, y);
                h.frame(body, size);
                // The first point that hits an item is the one stored. Disabled items are kept as
                // well, with their flag, so that callers can tell them from absent ones.
                if (GImGui->HoveredId && !out.count(GImGui->HoveredId))
                    out[GImGui->HoveredId] = Item{io.MousePos, GImGui->HoveredIdDisabled};
            }
        // The mouse is parked outside the window, so later frames do not draw with the last item
        // hovered.
        io.MousePos = ImVec2(-1, -1);
        return out;
    }
};

ImGuiID id_path(ImGuiWindow* w, std::initializer_list<const char*> path) {
    // The first entry of the id stack is the seed that the window's top-level items use. Each
    // label is then hashed with the previous result, so the path must list the scopes from the
    // outside in.
    ImGuiID id = w->IDStack.Size ? w->IDStack[0] : w->ID;
    for (const char* part : path) id = ImHashStr(part, 0, id);
    return id;
}

TEST(SettingsArrangement, BasicPanelsSitSideBySideInBoxesOf240) {
    View v(kSystemProfileNes); // video, audio and system; a fixed sample rate
    v.m->bios_applies = true;
    auto body = [&] { settings_view_draw(v.m.get(), &v.h.theme, v.size.x); };
    v.draw(body);
    // The two columns share what is left after one gap, so the right one starts at half + gap.
    const float gap = v.h.theme.space_m, half = (1100.0f - gap) / 2.0f;
    ImGuiWindow* l = child("set_l");
    // The plain child lookup could return "set_r_system" here, because its name begins the same
    // way.
    ImGuiWindow* r = exact_child("set_r");
    ASSERT_TRUE(l && r);
    EXPECT_FLOAT_EQ(l->Size.x, half);
    EXPECT_FLOAT_EQ(l->Size.y, 240.0f);
    EXPECT_FLOAT_EQ(r->Size.y, 240.0f);
    EXPECT_FLOAT_EQ(r->Pos.x, half + gap);
    EXPECT_FLOAT_EQ(r->Pos.y, l->Pos.y);
    ImGuiWindow* sys = child("set_r_system");
    ASSERT_NE(sys, nullptr) << "a column-1 panel stacks under audio";
    EXPECT_FLOAT_EQ(sys->Pos.x, r->Pos.x);
    EXPECT_FLOAT_EQ(sys->Pos.y, r->Pos.y + 240.0f + gap);
    EXPECT_EQ(child("hotkeys"), nullptr) << "the NES lists no hotkeys panel";

    // At this width the two columns no longer fit side by side, so both panels take the full width
    // and the right one moves below the left.
    v.size.x = 420.0f;
    v.draw(body);
    // The windows are looked up again after the redraw, so that both are known to be active in the
    // new arrangement.
    l = child("set_l");
    r = exact_child("set_r");
    ASSERT_TRUE(l && r);
    EXPECT_FLOAT_EQ(l->Size.x, 420.0f);
    EXPECT_FLOAT_EQ(r->Pos.x, l->Pos.x);
    EXPECT_NE(l->Size.y, 240.0f) << "stacked panels follow their content";
    EXPECT_LT(r->Pos.y + r->Size.y, 880.0f) << "and do not fill the window";
    EXPECT_FLOAT_EQ(r->Pos.y, l->Pos.y + l->Size.y + gap);
}

TEST(SettingsArrangement, ATallVideoPanelAndTheHotkeysAcrossTheWidth) {
    View v(kSystemProfileSnes); // sample rates make audio tall
    auto body = [&] { settings_view_draw(v.m.get(), &v.h.theme, v.size.x); };
    v.draw(body);
    ASSERT_NE(exact_child("set_r"), nullptr);
    // The fixed height is dropped for the panel that needs more room, while the video panel beside
    // it keeps its 240. The height is thus decided panel by panel.
    EXPECT_NE(exact_child("set_r")->Size.y, 240.0f);
    EXPECT_FLOAT_EQ(child("set_l")->Size.y, 240.0f);
    ImGuiWindow* hk = child("hotkeys");
    ASSERT_NE(hk, nullptr);
    EXPECT_FLOAT_EQ(hk->Size.x, 1100.0f);
}

TEST(ControllerConfigView, TabsFollowTheVisiblePlayersAndAProfileWithoutThePageIsEmpty) {
    View v(kSystemProfileN64);
    v.m->player_count_max = 3;
    auto body = [&] { controller_config_view_draw(v.m.get(), &v.h.theme, v.size.x); };
    v.draw(body);
    EXPECT_GT(children_of_root(), 0) << "the cards";
    int enabled = 0;
    // The tab row: hover each of the eight tab centres.
    const float w = (1100.0f - 28.0f) / 8.0f;
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 8; ++i) {
        io.MousePos = ImVec2(i * (w + 4.0f) + w * 0.5f, 15.0f);
        v.draw(body, 1);
        // ImGui reports a disabled tab as hovered too, so the second test is what leaves just the
        // three tabs of the visible players.
        if (GImGui->HoveredId && !GImGui->HoveredIdDisabled) ++enabled;
    }
    io.MousePos = ImVec2(-1, -1);
    EXPECT_EQ(enabled, 3);

    // Windowed: the cards stack; full screen and wide: two columns.
    EXPECT_EQ(child("cfg_left"), nullptr);
    // Full screen alone is changed here. The width is 1100 before and after, so the two columns
    // come from the mode.
    v.m->settings.Fullscreen = 1;
    v.draw(body);
    EXPECT_NE(child("cfg_left"), nullptr);
    EXPECT_NE(child("cfg_right"), nullptr);

    // The View's own copy is edited, and the model already points at it. The frames that follow
    // let the old cards go inactive, and the count skips inactive windows.
    v.profile.config_panels = nullptr;
    v.draw(body);
    EXPECT_EQ(children_of_root(), 0);
}

struct Rows : View {
    explicit Rows(const LauncherSystemProfile& p) : View(p) {}
    // These callables capture this, which is a second reason not to copy or move the object.
    std::function<void()> display = [this] { draw_display_controls(m.get(), &h.theme); };
    std::function<void()> audio = [this] { draw_audio_controls(m.get(), &h.theme); };
    std::function<void()> system = [this] { draw_system_controls(m.get(), &h.theme); };
    ImGuiWindow* root() { return ImGui::FindWindowByName("t"); }
    std::map<ImGuiID, Item> scan(const std::function<void()>& body) {
        // The layout must settle before the scan, because items() reads the window's position and
        // size once at the start.
        draw(body, 4);
        return items(body, root());
    }
    // 1 enabled, 0 disabled, -1 absent.
    int state(const std::map<ImGuiID, Item>& items, std::initializer_list<const char*> path) {
        const auto it = items.find(id_path(root(), path));
        return it == items.end() ? -1 : it->second.disabled ? 0 : 1;
    }
    // False covers both a disabled row and a missing one. A test that has to tell them apart asks
    // state() for 0 or -1.
    bool shown(const std::map<ImGuiID, Item>& items, std::initializer_list<const char*> path) {
        return state(items, path) == 1;
    }
};

TEST(DisplayRows, CompactLayoutOnAGenericProfile) {
    Rows r(kSystemProfileGenesis);
    r.size = ImVec2(600.0f, 600.0f);
    // VSync and the HD pack by themselves keep the compact layout. The extended one appears in the
    // next test, where video filtering, antialiasing and interpolation are offered as well.
    r.m->vsync_offered = true;
    r.m->hd_pack_offered = true;
    r.m->settings.WindowScale = 3;
    auto items = r.scan(r.display);
    EXPECT_TRUE(r.shown(items, {"##vsync"})) << "the compact layout's VSync checkbox";
    EXPECT_FALSE(r.shown(items, {"##vsync_mode"}));
    EXPECT_TRUE(r.shown(items, {"##window_scale"}));
    EXPECT_TRUE(r.shown(items, {"Browse"})) << "the HD pack folder button";

    // The same row is read again after the switch. State 0 means that it is still drawn but cannot
    // be used, which is different from a row that is removed.
    r.m->settings.Fullscreen = 1;
    items = r.scan(r.display);
    EXPECT_EQ(r.state(items, {"##window_scale"}), 0) << "disabled while full screen";
    EXPECT_EQ(r.m->settings.WindowScale, 3) << "the stored scale is kept";
}

TEST(DisplayRows, ExtendedLayoutRows) {
    Rows r(kSystemProfileGenesis);
    r.size = ImVec2(600.0f, 800.0f);
    r.m->fmv_filter_offered = true;
    r.m->antialiasing_offered = true;
    r.m->interpolation_offered = true;
    r.m->vsync_offered = true;
    // Two rows depend on other settings: the video filter on antialiasing, and interpolation on
    // the renderer. Both start at 0 here, and then the renderer alone is changed.
    r.m->settings.aa_mode = 0;
    r.m->settings.renderer_index = 0;
    auto items = r.scan(r.display);
    EXPECT_TRUE(r.shown(items, {"##vsync_mode"}));
    EXPECT_FALSE(r.shown(items, {"##fi"})) << "no frame interpolation at renderer 0";
    EXPECT_EQ(r.state(items, {"fmv_filter", "Nearest"}), 0) << "disabled while antialiasing is off";
    r.m->settings.renderer_index = 1;
    items = r.scan(r.display);
    EXPECT_TRUE(r.shown(items, {"##fi"}));
}

int one_feature(void*) { return 1; }
// The same feature is returned whatever index is asked for, which is enough with a count of 1.
// Just three fields are written, and the rest stay as the caller passed them.
int vsync_off_feature(void*, int, OstrelLauncherCModFeature* out) {
    out->enabled = 1;
    out->vsync_off = 1;
    std::snprintf(out->name, sizeof out->name, "Tear Free Off");
    return 1;
}

TEST(DisplayRows, AModForcingVsyncOffReplacesTheControlInBothLayouts) {
    // The callbacks not set here are null. The provider is declared outside the loop so that it
    // outlives the models that point to it.
    OstrelLauncherCModProvider provider{};
    provider.feature_count = one_feature;
    provider.feature_get = vsync_off_feature;
    for (bool extended : {false, true}) {
        Rows r(kSystemProfileGenesis);
        r.size = ImVec2(600.0f, 600.0f);
        r.m->vsync_offered = true;
        // Offering rewind is enough to move the page to its extended layout, so one flag switches
        // between the two cases.
        r.m->rewind_offered = extended;
        auto items = r.scan(r.display);
        EXPECT_TRUE(r.shown(items, {extended ? "##vsync_mode" : "##vsync"})) << extended;
        r.m->mod_provider = &provider;
        items = r.scan(r.display);
        // The replacement row is present but disabled, and neither of the usual controls may
        // remain beside it.
        EXPECT_EQ(r.state(items, {"##vsync_overridden"}), 0) << extended;
        EXPECT_EQ(r.state(items, {"##vsync_mode"}), -1);
        EXPECT_EQ(r.state(items, {"##vsync"}), -1);
    }
}

TEST(DisplayRows, PackFolderName) {
    EXPECT_STREQ(settings_pack_name("/packs/mypack"), "mypack");
    // A separator at the very end does not start a new name, so the last folder is returned with
    // its slash and not as an empty string.
    EXPECT_STREQ(settings_pack_name("/packs/mypack/"), "mypack/");
    EXPECT_STREQ(settings_pack_name("C:\\packs\\mine"), "mine");
    EXPECT_STREQ(settings_pack_name("solo"), "solo");
}

TEST(AudioRows, VolumeStepsByFiveWithinRangeAndFixedRateProfilesHaveNoSampleRate) {
    Rows r(kSystemProfilePsx);
    r.size = ImVec2(500.0f, 300.0f);
    // Starting at 93 shows both the step and the limit: 98, then 103 held at 100, then 100 again,
    // and one step down gives 95 and not a return to 98.
    r.m->settings.Volume = 93;
    const auto items = r.scan(r.audio);
    // at() throws when the id is missing, so a renamed button fails here. The points are found
    // once and reused, which relies on the buttons staying in place while the value changes.
    const ImVec2 plus = items.at(id_path(r.root(), {"vol", "plus", "##glyph", "##centered"})).at;
    const ImVec2 minus = items.at(id_path(r.root(), {"vol", "minus", "##glyph", "##centered"})).at;
    r.h.click(plus, r.audio, r.size);
    EXPECT_EQ(r.m->settings.Volume, 98);
    r.h.click(plus, r.audio, r.size);
    r.h.click(plus, r.audio, r.size);
    EXPECT_EQ(r.m->settings.Volume, 100);
    r.h.click(minus, r.audio, r.size);
    EXPECT_EQ(r.m->settings.Volume, 95);

    for (const LauncherSystemProfile* p :
         {&kSystemProfilePsx, &kSystemProfileNes, &kSystemProfileNds, &kSystemProfileSnes}) {
        Rows s(*p);
        s.size = ImVec2(500.0f, 300.0f);
        const auto found = s.scan(s.audio);
        // The sample rate control uses its current text as its label, so the id to look for comes
        // from the model and not from a fixed string.
        const bool rate = s.shown(found, {launcher_model_freq_label(s.m.get())});
        EXPECT_EQ(rate, p == &kSystemProfileSnes) << p->id;
    }
}

// It has the signature the model expects and does nothing. A pointer that is not null is enough
// for the button to be offered.
int pgo_job(const char*, char*, int, char*, int, OstrelLauncherProgressFn, void*) { return 0; }

TEST(SystemRows, OpenBiosAndTheFmvRequest) {
    Rows r(kSystemProfilePsx);
    r.size = ImVec2(600.0f, 400.0f);
    r.m->bios_default_usable = true;
    r.m->pgo_optimize = pgo_job;
    // The FMV button waits for a real size text. The disc is already loaded and has a path here,
    // so the size is the one thing still missing.
    std::snprintf(r.m->rom_size_text, sizeof r.m->rom_size_text, "--");
    r.m->rom_loaded = true;
    std::snprintf(r.m->rom_path, sizeof r.m->rom_path, "/games/disc.cue");
    auto items = r.scan(r.system);
    EXPECT_EQ(r.state(items, {"Use OpenBIOS"}), 0) << "OpenBIOS is already selected";
    EXPECT_TRUE(r.shown(items, {"Browse"}));
    EXPECT_EQ(r.state(items, {"Optimize FMV Playback"}), 0) << "no disc image size yet";

    // A BIOS path of the user's own means that OpenBIOS is no longer the selection, so the button
    // to go back to it becomes usable.
    std::snprintf(r.m->settings.bios_path, sizeof r.m->settings.bios_path, "/bios/scph1001.bin");
    std::snprintf(r.m->rom_size_text, sizeof r.m->rom_size_text, "512 MB");
    items = r.scan(r.system);
    EXPECT_TRUE(r.shown(items, {"Use OpenBIOS"}));
    EXPECT_TRUE(r.shown(items, {"Optimize FMV Playback"}));
    // The other conditions for the FMV button still hold from the scan before, so the running job
    // alone accounts for the change from 1 to 0.
    r.m->job_running = true;
    items = r.scan(r.system);
    EXPECT_EQ(r.state(items, {"Optimize FMV Playback"}), 0);
}

} // namespace
