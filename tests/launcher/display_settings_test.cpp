// The display, audio and enhancement controls: each cycle from the odd values a saved
// block may hold, the labels beside the controls, offers that gate them, the renderer
// list and shader preset, the mod feature that forces VSync off and the drop-down lister.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/display_settings.h"
#include "launcher/model/renderer_choice.h"
#include "launcher_fixtures.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

using Offer = std::function<void(OstrelLauncherCGameDescription&)>;

// A PS1 title (unless the offer names another console) opened on a zero block.
std::unique_ptr<LauncherModel> open_title(GameInfo& g, const Offer& offer = nullptr) {
    g.d.system_name = "PLAYSTATION";
    // Runs after the default console name is set, so an offer can replace it, and before init, so
    // the model is opened with the offers in place.
    if (offer) offer(g.d);
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    return m;
}

// The lister hands over labels one at a time as bare pointers. They are stored here as strings
// because a label function may reuse its buffer, as counting_label does.
std::vector<std::string> g_emitted;
void collect(const char* label, void*) { g_emitted.emplace_back(label); }

// Runs one control's cycle and label functions through the lister and returns the labels in order.
// The shared list is cleared first, so a result holds just this call's labels; count receives the
// lister's own return value for comparison.
std::vector<std::string> list_cycle(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                    int* count = nullptr) {
    g_emitted.clear();
    const int n = launcher_model_each_cycle_label(m, cycle, label, collect, nullptr);
    if (count) *count = n;
    return g_emitted;
}

// One step of one control: the member pointer picks the settings field, which is set to from,
// stepped once and compared with expected. A null offer leaves the title without extra options.
struct CycleCase {
    const char* name;
    Offer offer;
    int32_t OstrelLauncherCSettings::*field;
    int32_t from;
    LauncherCycleFn cycle;
    int32_t expected;
};

void offer_rewind(OstrelLauncherCGameDescription& d) { d.rewind_offered = 1; }
void offer_window_size(OstrelLauncherCGameDescription& d) { d.capability_flags[0] = 1; }
void offer_interpolation(OstrelLauncherCGameDescription& d) { d.interpolation_offered = 1; }
void offer_fmv_filter(OstrelLauncherCGameDescription& d) { d.fmv_filter_offered = 1; }

TEST(DisplaySettingsCycles, StepFromOddValuesAndStayPutWithoutTheOffer) {
    using S = OstrelLauncherCSettings;
    // Unlisted values must land on a listed one. 22050 Hz goes to 32000, and the listed rates then
    // run 32000, 44100, 48000, 32040 and back. A rewind interval of 7 is read as 15, the value its
    // label shows, so one step gives 30. An option that is not offered keeps even an odd value.
    const CycleCase cases[] = {
        {"frequency 22050", nullptr, &S::AudioFreq, 22050, launcher_model_cycle_freq, 32000},
        {"frequency 48000", nullptr, &S::AudioFreq, 48000, launcher_model_cycle_freq, 32040},
        {"frequency 32040", nullptr, &S::AudioFreq, 32040, launcher_model_cycle_freq, 32000},
        {"frequency 32000", nullptr, &S::AudioFreq, 32000, launcher_model_cycle_freq, 44100},
        {"rewind interval 7", offer_rewind, &S::rewind_interval, 7, launcher_model_cycle_rewind_interval, 30},
        {"rewind interval 30", offer_rewind, &S::rewind_interval, 30, launcher_model_cycle_rewind_interval, 1},
        {"rewind interval unoffered", nullptr, &S::rewind_interval, 7, launcher_model_cycle_rewind_interval, 7},
        {"rewind depth 200", offer_rewind, &S::rewind_depth, 200, launcher_model_cycle_rewind_depth, 50},
        {"rewind depth 75", offer_rewind, &S::rewind_depth, 75, launcher_model_cycle_rewind_depth, 100},
        {"window size 1000", offer_window_size, &S::window_width, 1000, launcher_model_cycle_window_size, 1280},
        {"window size 1920", offer_window_size, &S::window_width, 1920, launcher_model_cycle_window_size, 960},
        {"window size unoffered", nullptr, &S::window_width, 1000, launcher_model_cycle_window_size, 1000},
        {"interpolation 100", offer_interpolation, &S::interp_fps, 100, launcher_model_cycle_interp_fps, 90},
        {"interpolation 240", offer_interpolation, &S::interp_fps, 240, launcher_model_cycle_interp_fps, 0},
        {"FMV filter 9", offer_fmv_filter, &S::fmv_filter, 9, launcher_model_cycle_fmv_filter, 1},
        {"FMV filter 3", offer_fmv_filter, &S::fmv_filter, 3, launcher_model_cycle_fmv_filter, 4},
        {"FMV filter unoffered", nullptr, &S::fmv_filter, 9, launcher_model_cycle_fmv_filter, 9},
        {"anti-aliasing 8", nullptr, &S::aa_mode, 8, launcher_model_cycle_aa, 0},
        {"anti-aliasing 5", nullptr, &S::aa_mode, 5, launcher_model_cycle_aa, 8},
        {"scale 6 while windowed", nullptr, &S::WindowScale, 6, launcher_model_cycle_scale, 1},
        {"scale 3 while windowed", nullptr, &S::WindowScale, 3, launcher_model_cycle_scale, 4},
        {"supersampling 4", nullptr, &S::supersampling, 4, launcher_model_cycle_supersampling, 1},
        {"window mode 2", nullptr, &S::Fullscreen, 2, launcher_model_cycle_fullscreen, 0},
    };
    for (const CycleCase& c : cases) {
        GameInfo g;
        auto m = open_title(g, c.offer);
        // Written straight into the settings after init, past the setters and any tidying on
        // opening, so the cycle function itself meets the odd value.
        m->settings.*c.field = c.from;
        c.cycle(m.get());
        EXPECT_EQ(m->settings.*c.field, c.expected) << c.name;
    }
}

// The window scale has no use in full screen, so both the step and the direct setter must leave it
// at 3, ready for the return to a window.
TEST(DisplaySettingsCycles, ScaleStaysWhileFullScreen) {
    GameInfo g;
    auto m = open_title(g);
    m->settings.Fullscreen = 1;
    m->settings.WindowScale = 3;
    launcher_model_cycle_scale(m.get());
    launcher_model_set_scale(m.get(), 1);
    EXPECT_EQ(m->settings.WindowScale, 3);
}

// The console name decides whether the VRR step exists. The lister stops when the cycle comes
// round to its first label, which gives the full set for each console.
TEST(DisplaySettingsCycles, VsyncHasFourStepsOnThePs1AndThreeElsewhere) {
    const auto offer = [](OstrelLauncherCGameDescription& d) { d.vsync_offered = 1; };
    GameInfo ps1;
    auto m = open_title(ps1, offer);
    EXPECT_EQ(list_cycle(m.get(), launcher_model_cycle_vsync, launcher_model_vsync_label),
              (std::vector<std::string>{"On", "Off", "Adaptive", "VRR"}));
    GameInfo snes;
    auto n = open_title(snes, [&](OstrelLauncherCGameDescription& d) {
        offer(d);
        d.system_name = "SUPER NINTENDO";
    });
    EXPECT_EQ(list_cycle(n.get(), launcher_model_cycle_vsync, launcher_model_vsync_label),
              (std::vector<std::string>{"On", "Off", "Adaptive"}));
    // A block saved with the VRR value can still be opened for a console without that step; the
    // cycle then starts over at 1.
    n->settings.VSync = 4;
    launcher_model_cycle_vsync(n.get());
    EXPECT_EQ(n->settings.VSync, 1);
    launcher_model_set_vsync(n.get(), 4); // the setter never picks VRR
    EXPECT_EQ(n->settings.VSync, 1);
}

// The height is worked out from the width and the aspect, dropping any fraction: 1280 gives 960 at
// 4:3, 720 at 16:9, and 548 at 21:9, where 1280 * 9 / 21 is 548.57.
TEST(DisplaySettingsLabels, WindowSizeFollowsTheAspect) {
    GameInfo g;
    auto m = open_title(g);
    m->settings.window_width = 1280;
    const std::pair<int32_t, const char*> cases[] = {
        {2, "1280 \xC3\x97 548"}, {0, "1280 \xC3\x97 960"}, {1, "1280 \xC3\x97 720"}};
    for (const auto& [aspect, text] : cases) {
        m->settings.DisplayAspect = aspect;
        EXPECT_STREQ(launcher_model_window_size_label(m.get()), text) << aspect;
    }
    // A width of 0 means none was chosen, and the label falls back to 960, which is 720 high at
    // 4:3.
    m->settings.window_width = 0;
    m->settings.DisplayAspect = 0;
    EXPECT_STREQ(launcher_model_window_size_label(m.get()), "960 \xC3\x97 720");
}

// Labels have to make sense for stored values outside their lists, since they are drawn before the
// user touches the control. Each falls back to a listed entry without a null or empty text.
TEST(DisplaySettingsLabels, SmallLabels) {
    GameInfo g;
    auto m = open_title(g);
    OstrelLauncherCSettings& s = m->settings;
    s.interp_fps = 0;
    EXPECT_STREQ(launcher_model_interp_fps_label(m.get()), "Display refresh");
    s.interp_fps = 144;
    EXPECT_STREQ(launcher_model_interp_fps_label(m.get()), "144 fps");
    // The valid range is 1 to 100. Both 0, which a fresh block holds, and 101 read as 50, as does
    // a missing model.
    s.scanline_strength = 0;
    EXPECT_EQ(launcher_model_scanline_strength_pct(m.get()), 50);
    s.scanline_strength = 101;
    EXPECT_EQ(launcher_model_scanline_strength_pct(m.get()), 50);
    EXPECT_EQ(launcher_model_scanline_strength_pct(nullptr), 50);
    s.AudioFreq = 44100;
    EXPECT_STREQ(launcher_model_freq_label(m.get()), "44100 Hz");
    s.aa_mode = 3;
    EXPECT_STREQ(launcher_model_aa_label(m.get()), "On");
    s.fmv_filter = 0;
    EXPECT_STREQ(launcher_model_fmv_filter_label(m.get()), "Bicubic");
    // 7 is not a listed interval and is shown as 15, which agrees with the cycle table above,
    // where a step from 7 gives 30. In the same way a depth of 75 is shown as 50 and steps to 100.
    s.rewind_interval = 7;
    EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "15");
    s.rewind_depth = 75;
    EXPECT_STREQ(launcher_model_rewind_depth_label(m.get()), "50");
    s.WindowScale = 0;
    EXPECT_STREQ(launcher_model_scale_label(m.get()), "1x");
    // A window mode past the end is shown as the last one, while a scale of 0 is raised to the
    // smallest, 1x.
    s.Fullscreen = 9;
    EXPECT_STREQ(launcher_model_fullscreen_label(m.get()), "Exclusive");
    EXPECT_STREQ(launcher_model_scaling_filter_label(nullptr), "Nearest");
}

TEST(DisplaySettingsLabels, ScanlinesFirstSwitchOnTakesHalfStrength) {
    GameInfo g;
    auto m = open_title(g, [](auto& d) { d.scanlines_offered = 1; });
    // The strength is still 0 from the zero block, so switching on also stores 50. Without that
    // the effect would be on with no strength set.
    launcher_model_toggle_scanlines(m.get());
    EXPECT_EQ(m->settings.scanlines_enabled, 1);
    EXPECT_EQ(m->settings.scanline_strength, 50);
    // Asking for 0 percent stores 1, because a stored 0 counts as not set and would read back as
    // 50.
    launcher_model_set_scanline_strength_pct(m.get(), 0);
    EXPECT_EQ(m->settings.scanline_strength, 1);
    GameInfo without;
    auto n = open_title(without);
    launcher_model_toggle_scanlines(n.get());
    EXPECT_EQ(n->settings.scanlines_enabled, 0);
}

// Listing has to step through the real cycle function, which changes a model, yet the caller's
// model must come out the same. A drop-down can then be opened without altering the chosen
// setting.
TEST(DisplaySettingsCycleList, AntiAliasingListsFourLabelsAndLeavesTheModel) {
    GameInfo g;
    auto m = open_title(g);
    // A full copy of the block, compared byte by byte afterwards, so a change to any setting would
    // show and not just one to aa_mode.
    const OstrelLauncherCSettings before = m->settings;
    int count = 0;
    EXPECT_EQ(list_cycle(m.get(), launcher_model_cycle_aa, launcher_model_aa_label, &count),
              (std::vector<std::string>{"Off", "2x", "4x", "8x"}));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
    EXPECT_EQ(launcher_model_each_cycle_label(nullptr, launcher_model_cycle_aa, launcher_model_aa_label, collect,
                                              nullptr),
              0);
}

// A label that never repeats stops at the 64-label bound.
const char* counting_label(const LauncherModel* m) {
    // The same buffer is returned on every call. The lister must therefore compare label texts to
    // notice a repeat; comparing pointers would make the second label look like the first and end
    // the list there.
    static char buf[16];
    std::snprintf(buf, sizeof buf, "%d", m->settings.Volume);
    return buf;
}
// Goes up without wrapping or a limit, so the labels do not repeat and the bound has to end the
// listing.
void count_up(LauncherModel* m) { ++m->settings.Volume; }

TEST(DisplaySettingsCycleList, StopsAtSixtyFourLabels) {
    GameInfo g;
    auto m = open_title(g);
    int count = 0;
    list_cycle(m.get(), count_up, counting_label, &count);
    // Volume starts at 0, so the 64 labels run from "0" to "63"; the last one shows that counting
    // began with the current value and not after a first step.
    EXPECT_EQ(count, 64);
    EXPECT_EQ(g_emitted.back(), "63");
}

// Three sources can supply the list: the title's own labels, the aspect mask or the plain
// widescreen flag. Adaptive is added at the end of whichever is used, and with no source at all
// "Native" remains.
TEST(DisplaySettingsViewMode, CyclesByListMaskOrWidescreenFlag) {
    const char* const kLabels[] = {"Standard", "Wide"};
    struct Case {
        const char* name;
        Offer offer;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"mask with adaptive",
         [](auto& d) {
             // 6 is 2 + 4: the 2 allows 16:9 and the 4 allows 21:9. 4:3 has no need of a bit, as
             // the cases with a mask of 2 or 4 alone still list it.
             d.capabilities[4] = 6;
             d.adaptive_view_offered = 1;
         },
         {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)", "Adaptive"}},
        {"16:9 mask only", [](auto& d) { d.capabilities[4] = 2; }, {"4:3 (Native)", "16:9 (Widescreen)"}},
        {"21:9 mask only", [](auto& d) { d.capabilities[4] = 4; }, {"4:3 (Native)", "21:9 (Ultrawide)"}},
        {"widescreen flag with adaptive",
         [](auto& d) {
             d.widescreen_offered = 1;
             d.adaptive_view_offered = 1;
         },
         {"Native", "16:9 fixed", "Adaptive"}},
        {"nothing offered", nullptr, {"Native"}},
        {"title list with adaptive",
         [&](auto& d) {
             d.aspect_labels = kLabels;
             d.aspect_label_count = 2;
             d.adaptive_view_offered = 1;
         },
         {"Standard", "Wide", "Adaptive"}},
    };
    for (const Case& c : cases) {
        GameInfo g;
        auto m = open_title(g, c.offer);
        EXPECT_EQ(list_cycle(m.get(), launcher_model_cycle_view_mode, launcher_model_view_mode_label), c.labels)
            << c.name;
    }
}

// Aspect kind 1 goes with mask value 2 and kind 2 with mask value 4. With a mask of 4 the step
// from 0 must pass over 1 to reach 2, and the next one wraps to 0.
TEST(DisplaySettingsViewMode, AspectCycleSkipsKindsTheMaskRefuses) {
    GameInfo g;
    auto m = open_title(g, [](auto& d) { d.capabilities[4] = 4; });
    EXPECT_TRUE(launcher_model_aspect_offered(m.get(), 0));
    EXPECT_FALSE(launcher_model_aspect_offered(m.get(), 1));
    EXPECT_TRUE(launcher_model_aspect_offered(m.get(), 2));
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.DisplayAspect, 2);
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.DisplayAspect, 0);
}

// The ids and the labels are parallel arrays: the same index names one renderer in both, and the
// id is the text that goes into the settings. Reordering one means reordering the other.
const char* const kRendererIds[] = {"software", "opengl", "vulkan"};
const char* const kRendererLabels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};

// Offers the whole list, with the count matching both arrays. The shader test calls it from inside
// its own offer to add the shader option on top.
void offer_renderers(OstrelLauncherCGameDescription& d) {
    d.capability_flags[1] = 1;
    d.renderer_ids = kRendererIds;
    d.renderer_labels = kRendererLabels;
    d.renderer_count = 3;
}

TEST(DisplaySettingsShader, PresetNeedsTheOfferAndMovesToTheSecondRenderer) {
    GameInfo without;
    // Renderers are offered but shaders are not, so the preset must be refused as a whole: no
    // path, no output method and no change of renderer.
    auto n = open_title(without, offer_renderers);
    const OstrelLauncherCSettings before = n->settings;
    launcher_model_set_shader_path(n.get(), "/presets/crt.pfx");
    EXPECT_EQ(std::memcmp(&before, &n->settings, sizeof before), 0);

    GameInfo g;
    auto m = open_title(g, [](auto& d) {
        offer_renderers(d);
        d.shader_offered = 1;
    });
    EXPECT_EQ(m->settings.renderer_index, 0);
    // Choosing a preset changes several fields together: the path, the output method and the
    // renderer, which moves from index 0 to 1 with its id copied along.
    launcher_model_set_shader_path(m.get(), "/presets/crt.pfx");
    EXPECT_STREQ(m->settings.Shader, "/presets/crt.pfx");
    EXPECT_EQ(m->settings.OutputMethod, 2);
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_STREQ(m->settings.Renderer, "opengl");
    // Clearing removes just the path; the renderer the preset switched to stays chosen.
    launcher_model_clear_shader_path(m.get());
    EXPECT_STREQ(m->settings.Shader, "");
    EXPECT_EQ(m->settings.renderer_index, 1);
}

TEST(DisplaySettingsRenderer, StoredChoiceIsMatchedToTheList) {
    OstrelLauncherCSettings block{};
    // The block's renderer_index is 0 while its id names the third entry. The id wins and the
    // index is set from it, so a choice survives a change in the list's order.
    std::strcpy(block.Renderer, "vulkan");
    GameInfo g;
    offer_renderers(g.d);
    g.d.system_name = "PLAYSTATION";
    auto m = new_model();
    launcher_model_init(m.get(), &block, g.get(), nullptr);
    EXPECT_EQ(m->settings.renderer_index, 2);
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "Vulkan");
    // Steps from the last entry, 2, round to 0. Index and id are updated together here and in the
    // setters below.
    launcher_model_toggle_renderer(m.get());
    EXPECT_EQ(m->settings.renderer_index, 0);
    EXPECT_STREQ(m->settings.Renderer, "software");
    launcher_model_set_renderer_id(m.get(), "opengl");
    EXPECT_EQ(m->settings.renderer_index, 1);
    // An index past the end is brought down to the last entry, so 40 becomes 2.
    launcher_model_set_renderer(m.get(), 40);
    EXPECT_EQ(m->settings.renderer_index, 2);

    // An id field that fills its array matches nothing and falls back to the first entry.
    std::memset(block.Renderer, 'x', sizeof block.Renderer);
    auto u = new_model();
    launcher_model_init(u.get(), &block, g.get(), nullptr);
    EXPECT_EQ(u->settings.renderer_index, 0);
    EXPECT_STREQ(u->settings.Renderer, "software");
}

// Without ids there is no text to match, so the stored index is used and cut to the list: 7
// becomes 1 with two labels.
TEST(DisplaySettingsRenderer, LabelsAloneOrTheBuiltInPair) {
    const char* const kLabelsOnly[] = {"Software", "OpenGL (Recommended)"};
    OstrelLauncherCSettings block{};
    block.renderer_index = 7;
    GameInfo g;
    g.d.system_name = "PLAYSTATION";
    g.d.capability_flags[1] = 1;
    g.d.renderer_labels = kLabelsOnly;
    g.d.renderer_count = 2;
    auto m = new_model();
    launcher_model_init(m.get(), &block, g.get(), nullptr);
    EXPECT_EQ(m->settings.renderer_index, 1);

    // With no list at all the launcher falls back to its own two entries, and a stored 5 is cut to
    // 1.
    GameInfo bare;
    bare.d.system_name = "PLAYSTATION";
    bare.d.capability_flags[1] = 1;
    block.renderer_index = 5;
    auto b = new_model();
    launcher_model_init(b.get(), &block, bare.get(), nullptr);
    EXPECT_EQ(b->settings.renderer_index, 1);
    EXPECT_EQ(launcher_model_renderer_count(b.get()), 2);
    EXPECT_STREQ(launcher_model_renderer_label_at(b.get(), 0), "Software");
    launcher_model_toggle_renderer(b.get());
    EXPECT_EQ(b->settings.renderer_index, 0);

    // The null entry lies inside the count and index 3 lies past it; both must give an empty label
    // and not a null pointer.
    const char* const kGap[] = {"Software", "OpenGL", nullptr};
    GameInfo gap;
    gap.d.system_name = "PLAYSTATION";
    gap.d.renderer_labels = kGap;
    gap.d.renderer_count = 3;
    auto p = new_model();
    launcher_model_init(p.get(), nullptr, gap.get(), nullptr);
    EXPECT_STREQ(launcher_model_renderer_label_at(p.get(), 2), "");
    EXPECT_STREQ(launcher_model_renderer_label_at(p.get(), 3), "");

    GameInfo nes;
    nes.d.system_name = "NINTENDO";
    auto n = new_model();
    launcher_model_init(n.get(), nullptr, nes.get(), nullptr);
    EXPECT_STREQ(launcher_model_renderer_label_at(n.get(), 0), "Accelerated");
}

// The settings hold a value from the first array, while the setter and the index function work
// with positions in it. Here position 2 means the stored value 4.
TEST(DisplaySettingsInternalResolution, UnlistedValuesGoBackToTheFirstEntry) {
    static const int32_t kValues[] = {1, 2, 4};
    static const char* const kLabels[] = {"Native", "2x", "4x"};
    OstrelLauncherCSettings block{};
    block.internal_resolution = 3;
    GameInfo g;
    g.d.system_name = "PLAYSTATION";
    g.d.internal_resolution_values = kValues;
    g.d.internal_resolution_labels = kLabels;
    g.d.internal_resolution_count = 3;
    auto m = new_model();
    launcher_model_init(m.get(), &block, g.get(), nullptr);
    EXPECT_EQ(m->settings.internal_resolution, 1);
    // Put back after init has already replaced it with 1, to show what the readers do with an
    // unlisted value: index -1 and an empty label.
    m->settings.internal_resolution = 3;
    EXPECT_EQ(launcher_model_internal_resolution_index(m.get()), -1);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "");
    launcher_model_set_internal_resolution(m.get(), 2); // not offered: nothing
    EXPECT_EQ(m->settings.internal_resolution, 3);
    // Set on the model directly, so the same call that was ignored before now takes effect.
    m->internal_resolution_offered = true;
    launcher_model_set_internal_resolution(m.get(), 2);
    EXPECT_EQ(m->settings.internal_resolution, 4);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "4x");
    // Position 3 is past the three entries and is ignored, so 4 stays. This differs from
    // set_renderer, which moves to the last entry.
    launcher_model_set_internal_resolution(m.get(), 3);
    EXPECT_EQ(m->settings.internal_resolution, 4);
}

TEST(DisplaySettingsTextureFilter, ListedValuesStepAndUnlistedStartOver) {
    static const int32_t kValues[] = {3, 7};
    static const char* const kNames[] = {"Nearest", "xBR"};
    GameInfo g;
    auto m = open_title(g, [](auto& d) {
        d.texture_filter_offered = 1;
        d.texture_filter_values = kValues;
        d.texture_filter_names = kNames;
        d.texture_filter_count = 2;
    });
    // 5 is not in the list, so the label shows the first name and the first toggle lands on 3, the
    // first value. Toggling from a listed value steps on: 3 to 7, then 7 back to 3.
    m->settings.texture_filter = 5;
    EXPECT_STREQ(launcher_model_texture_filter_label(m.get()), "Nearest");
    launcher_model_toggle_texture_filter(m.get());
    EXPECT_EQ(m->settings.texture_filter, 3);
    launcher_model_toggle_texture_filter(m.get());
    EXPECT_EQ(m->settings.texture_filter, 7);
    EXPECT_STREQ(launcher_model_texture_filter_label(m.get()), "xBR");
    launcher_model_toggle_texture_filter(m.get());
    EXPECT_EQ(m->settings.texture_filter, 3);
    EXPECT_EQ(launcher_model_normalize_texture_filter(m.get(), 9), 3);
    EXPECT_EQ(launcher_model_normalize_texture_filter(m.get(), 7), 7);
}

// A provider whose features the test lists; only the feature slots are filled.
struct Feature {
    const char* id;
    const char* name;
    int enabled, vsync_off;
};
// Shared by the two callbacks, which ignore their context pointer. Replacing it changes what the
// provider reports, so one model can serve all the cases.
std::vector<Feature> g_features;
int feature_count(void*) { return (int)g_features.size(); }
// Returns 0 for an index out of range and for the id "broken", which plays a feature that cannot
// be read. Nothing is written to the record then, so the caller must skip it.
int feature_get(void*, int i, OstrelLauncherCModFeature* out) {
    if (i < 0 || i >= (int)g_features.size() || std::strcmp(g_features[(size_t)i].id, "broken") == 0) return 0;
    std::snprintf(out->id, sizeof out->id, "%s", g_features[(size_t)i].id);
    std::snprintf(out->name, sizeof out->name, "%s", g_features[(size_t)i].name);
    out->enabled = g_features[(size_t)i].enabled;
    out->vsync_off = g_features[(size_t)i].vsync_off;
    return 1;
}

TEST(DisplaySettingsVsync, ForcedOffByTheFirstEnabledFeatureThatSaysSo) {
    // Lives on the stack and is handed over by address, so it is declared before the model that
    // uses it.
    OstrelLauncherCModProvider provider{};
    provider.feature_count = feature_count;
    provider.feature_get = feature_get;
    GameInfo g;
    auto m = open_title(g, [&](auto& d) { d.mod_provider = &provider; });
    struct Case {
        std::vector<Feature> features;
        const char* expected;
    };
    // In the first case "fast" would turn VSync off but is disabled and "hud" is enabled but
    // leaves it alone, so the third is reported. In the second the unreadable entry is passed
    // over, and the empty name makes the id "blur.fast" the answer before "late" is reached.
    const Case cases[] = {
        {{{"fast", "Fast Frames", 0, 1}, {"hud", "HUD", 1, 0}, {"blur.fast", "Motion Blur", 1, 1}}, "Motion Blur"},
        {{{"broken", "Broken", 1, 1}, {"blur.fast", "", 1, 1}, {"late", "Late", 1, 1}}, "blur.fast"},
        {{{"hud", "HUD", 1, 0}}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        g_features = c.features;
        const char* by = launcher_model_vsync_forced_off_by(m.get());
        if (c.expected)
            EXPECT_STREQ(by, c.expected);
        else
            EXPECT_EQ(by, nullptr);
    }
    GameInfo none;
    auto n = open_title(none);
    EXPECT_EQ(launcher_model_vsync_forced_off_by(n.get()), nullptr);
}

// The result is how far to scroll. A row above the view gives 10 - 4 - 50 = -44, one below gives
// 180 + 4 - 150 = 34. A row of 60 to 300 is taller than the view, so its top is aligned: 60 - 4 -
// 50 = 6. A row that touches the bottom edge still moves by the margin, 4.
TEST(DisplaySettingsScroll, BringsARowIntoView) {
    struct Case {
        float top, bottom, expected;
    };
    // View 50..150 with a margin of 4.
    const Case cases[] = {{10, 30, -44}, {160, 180, 34}, {60, 100, 0}, {60, 300, 6}, {146, 150, 4}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(launcher_model_scroll_into_view(c.top, c.bottom, 50, 150, 4), c.expected) << c.top;
}

TEST(DisplaySettingsOffers, SettersClampAndRefuseUnofferedOptions) {
    GameInfo g;
    auto m = open_title(g, [](auto& d) { d.run_ahead_offered = 1; });
    launcher_model_set_run_ahead(m.get(), 9);
    EXPECT_EQ(m->settings.RunAhead, 4);
    // A change past either end stops at that end, here 0.
    launcher_model_volume_delta(m.get(), -500);
    EXPECT_EQ(m->settings.Volume, 0);
    // The two steps add up to 4000000000, more than 32 bits hold with a sign. Limiting the volume
    // to 100 after the first one keeps the second sum within range.
    launcher_model_volume_delta(m.get(), 2000000000);
    launcher_model_volume_delta(m.get(), 2000000000);
    EXPECT_EQ(m->settings.Volume, 100);
    // None of these three options was offered, so the toggles must leave their zeros alone.
    launcher_model_toggle_frame_blend(m.get());
    launcher_model_toggle_affine_filter(m.get());
    launcher_model_toggle_record_replay(m.get());
    EXPECT_EQ(m->settings.FrameBlend, 0);
    EXPECT_EQ(m->settings.affine_filter, 0);
    EXPECT_EQ(m->settings.record_replay, 0);
    launcher_model_set_fullscreen(m.get(), -3);
    EXPECT_EQ(m->settings.Fullscreen, 0);
}

} // namespace

namespace {

// A recording and a chosen starting point do not go together, so switching recording on also
// resets the choice to -1, which means none selected.
TEST(DisplaySettingsOffers, RecordingDropsTheStartFromChoice) {
    GameInfo g;
    auto m = open_title(g, [](auto& d) { d.replays_offered = 1; });
    // Set directly, without filling in any start entries; the toggle has to clear the index
    // whatever it points to.
    m->start_selected = 3;
    launcher_model_toggle_record_replay(m.get());
    EXPECT_EQ(m->settings.record_replay, 1);
    EXPECT_EQ(m->start_selected, -1);
}

// One control covers two settings, the linear filter and the sharp one. The cycle lists three
// labels, and the plain toggle must keep the two from being on together.
TEST(DisplaySettingsOffers, ScalingFilterCyclesThroughSharpWhenOffered) {
    GameInfo g;
    auto m = open_title(g, [](auto& d) { d.sharp_filter_offered = 1; });
    EXPECT_EQ(list_cycle(m.get(), launcher_model_cycle_scaling_filter, launcher_model_scaling_filter_label),
              (std::vector<std::string>{"Nearest", "Linear", "Sharp fractional"}));
    m->settings.sharp_scaling = 1;
    launcher_model_toggle_filter(m.get()); // linear on drops the sharp filter
    EXPECT_EQ(m->settings.LinearFiltering, 1);
    EXPECT_EQ(m->settings.sharp_scaling, 0);
}

} // namespace
