// The PS1 General and Display settings pages over a fake provider that carries the built-in
// packages: the picture presets, their failures, the General page's columns and rows, and
// the Display page's tabs and image-filtering card.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_mod_provider.h"
#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/settings/psx_settings_page.h"
#include "launcher_ui/widgets/settings_rows.h"
#include "launcher_ui/settings/settings_view.h"

using layout_test::Headless;
using layout_test::Swept;
using mods_test::FakeFeature;
using mods_test::FakeMods;
using mods_test::option;

namespace {

// The first two packages hold one feature each, while kRun holds two, "display" and "general". A
// lookup therefore needs both the package id and the feature id.
constexpr const char* kRes = "psx.enhancement.internal-resolution";
constexpr const char* kImg = "psx.enhancement.image-filtering";
constexpr const char* kRun = "psx.runtime.settings";

// The record is zeroed first, so fields other than value read as zero. A value longer than the
// field is cut to fit, with its terminator kept.
OstrelLauncherCModChoice choice(const char* value) {
    OstrelLauncherCModChoice c{};
    std::snprintf(c.value, sizeof c.value, "%s", value);
    return c;
}

// The built-in packages as the mod runtime offers them, every option at its Faithful value.
struct PresetMods {
    // The model built by model() keeps a raw pointer to this object's table, so a test declares
    // its PresetMods before the model and lets it die after.
    FakeMods mods;
    PresetMods() {
        mods.offer_choices();
        // Six features are added here, so eight slots leave room for two more. Past that the
        // storage could move, and the writes to res and img at the end of the constructor would go
        // through dangling references.
        mods.features.reserve(8); // the references below outlive later additions
        FakeFeature& res = mods.add_feature(kRes, "internal-resolution");
        add_choice(res, "resolution", "1x", {"1x", "2x", "4x"});
        FakeFeature& img = mods.add_feature(kImg, "image-filtering");
        add_choice(img, "smoothing", "sharp", {"sharp", "smooth"});
        add_choice(img, "texture_filtering", "nearest", {"nearest", "bilinear"});
        add_choice(img, "fmv_filtering", "nearest", {"nearest", "bilinear", "bicubic"});
        FakeFeature& disp = mods.add_feature(kRun, "display");
        // Tests reach these options by position: 1 is perspective texturing, 2 antialiasing and 3
        // dithering. A new option belongs at the end, or those indexes must change with it.
        disp.options.push_back(option("video.geometry_correction", OSTREL_LAUNCHER_OPTION_BOOLEAN, "false"));
        disp.options.push_back(option("video.perspective_texturing", OSTREL_LAUNCHER_OPTION_BOOLEAN, "false"));
        add_choice(disp, "video.antialiasing_mode", "off", {"off", "fxaa", "fxaa_hq"});
        add_choice(disp, "video.dithering", "on", {"off", "on", "fine"});
        add_choice(disp, "video.texture_lod", "off", {"off", "mipmap"});
        disp.options.push_back(option("video.anisotropic_filtering", OSTREL_LAUNCHER_OPTION_INTEGER, "1"));
        // back() is the option pushed just before, so the range has to be filled in before the
        // next push_back. The maximum of 16 is also the value that Best sends.
        disp.options.back().minimum = 1;
        disp.options.back().maximum = 16;
        disp.options.back().step = 1;
        disp.options.push_back(option("video.fmv_chroma_smoothing", OSTREL_LAUNCHER_OPTION_BOOLEAN, "false"));
        disp.options.push_back(option("video.accurate_blending", OSTREL_LAUNCHER_OPTION_BOOLEAN, "true"));
        disp.options.push_back(option("video.bloom", OSTREL_LAUNCHER_OPTION_INTEGER, "0"));
        disp.options.push_back(option("video.post_shader", OSTREL_LAUNCHER_OPTION_TEXT, ""));
        disp.options.push_back(option("video.supersample", OSTREL_LAUNCHER_OPTION_INTEGER, "1"));
        // This option has no row in kBestCalls. Because the whole call log is compared, a preset
        // that started to send it would fail the test.
        disp.options.push_back(option("video.pgxp_depth", OSTREL_LAUNCHER_OPTION_BOOLEAN, "false"));
        disp.record.enabled = 1;
        // These two carry no options. They are here because Best ends by switching both off, and
        // those calls need a feature to land on.
        mods.add_feature("psx.enhancement.pgxp", "pgxp");
        mods.add_feature("psx.enhancement.crt-filter", "crt-filter");
        FakeFeature& general = mods.add_feature(kRun, "general");
        general.options.push_back(option("video.fast_boot", OSTREL_LAUNCHER_OPTION_BOOLEAN, "false"));
        general.options.push_back(option("video.bios_hle", OSTREL_LAUNCHER_OPTION_BOOLEAN, "false"));
        general.options.push_back(option("audio.reverb", OSTREL_LAUNCHER_OPTION_BOOLEAN, "true"));
        general.record.enabled = 1;
        res.record.enabled = 1;
        img.record.enabled = 1;
        // The counts are taken after the last push, so they match the vectors: 1 for resolution, 3
        // for image filtering, 12 for display, 3 for general and 0 for the two bare features.
        for (FakeFeature& f : mods.features) f.record.option_count = static_cast<int32_t>(f.options.size());
    }
    // The number of values is kept twice, in the option's choice_count and in the length of
    // choices[id]. A test that removes a value has to change both, as the antialiasing test does.
    static void add_choice(FakeFeature& f, const char* id, const char* value, std::vector<const char*> values) {
        f.options.push_back(option(id, OSTREL_LAUNCHER_OPTION_CHOICE, value));
        f.options.back().choice_count = static_cast<int32_t>(values.size());
        for (const char* v : values) f.choices[id].push_back(choice(v));
    }
};

// The offered flags and renderer_index 1 describe a host with a second renderer. Index 1 is also
// what Best leaves behind, so a test that wants to see the reset must first set another value.
std::unique_ptr<LauncherModel> model(FakeMods* mods) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->mod_provider = &mods->table;
    m->renderer_offered = true;
    m->interpolation_offered = true;
    m->settings.renderer_index = 1;
    return m;
}

// What Best sends, in order: the fifteen options, then the four switches.
const std::vector<std::string> kBestCalls = {
    "set psx.enhancement.internal-resolution/internal-resolution/resolution=4x",
    "set psx.enhancement.image-filtering/image-filtering/smoothing=smooth",
    "set psx.enhancement.image-filtering/image-filtering/texture_filtering=bilinear",
    "set psx.enhancement.image-filtering/image-filtering/fmv_filtering=bicubic",
    "set psx.runtime.settings/display/video.geometry_correction=true",
    "set psx.runtime.settings/display/video.perspective_texturing=true",
    "set psx.runtime.settings/display/video.antialiasing_mode=fxaa_hq",
    "set psx.runtime.settings/display/video.dithering=fine",
    "set psx.runtime.settings/display/video.texture_lod=mipmap",
    "set psx.runtime.settings/display/video.anisotropic_filtering=16",
    "set psx.runtime.settings/display/video.fmv_chroma_smoothing=true",
    "set psx.runtime.settings/display/video.accurate_blending=true",
    "set psx.runtime.settings/display/video.bloom=0",
    "set psx.runtime.settings/display/video.post_shader=",
    "set psx.runtime.settings/display/video.supersample=1",
    "on psx.enhancement.internal-resolution/internal-resolution",
    "on psx.enhancement.image-filtering/image-filtering",
    "off psx.enhancement.pgxp/pgxp",
    "off psx.enhancement.crt-filter/crt-filter",
};

// The Display page's "Picture preset" line.
std::string preset_line(Headless& h, LauncherModel* m) {
    std::string text;
    // The first pass lets the layout settle and its text is overwritten by the second. The last
    // argument picks the page: 1 is Display, 0 is General.
    for (int i = 0; i < 2; ++i) text = layout_test::drawn_text(h, [&] { draw_psx_settings_page(m, &h.theme, 1); });
    const size_t at = text.find("Picture preset");
    // An empty result means the caption was not drawn at all. Otherwise the text runs from the
    // caption to the end of its line, so it includes the name of the preset shown beside it.
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

TEST(PsxPreset, BestSendsItsOptionsAndSwitchesInOrderResetsTheDisplayAndShowsBest) {
    Headless h;
    PresetMods p;
    auto m = model(&p.mods);
    // These five fields are set away from what the preset writes (1, 0, 0, 0, 0). A field the
    // preset forgot would keep its value and fail below.
    m->settings.renderer_index = 0;
    m->settings.widescreen = 1;
    m->settings.DisplayAspect = 1;
    m->settings.frame_interp = 1;
    m->settings.frame_generation = 1;
    ASSERT_TRUE(psx_preset_available(m.get()));
    // The result is -1 when neither preset matches, 0 for Faithful and 1 for Best. The changed
    // picture settings above are in place when this first reading is taken.
    EXPECT_EQ(psx_preset_shown(m.get()), -1);
    psx_apply_preset(m.get(), true);
    // Comparing the complete log catches a missing, extra or reordered call, not just a wrong
    // value.
    EXPECT_EQ(p.mods.log, kBestCalls);
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_EQ(m->settings.widescreen, 0);
    EXPECT_EQ(m->settings.DisplayAspect, 0);
    EXPECT_EQ(m->settings.frame_interp, 0);
    EXPECT_EQ(m->settings.frame_generation, 0);
    EXPECT_EQ(psx_preset_shown(m.get()), 1);
    EXPECT_NE(preset_line(h, m.get()).find("Best"), std::string::npos) << preset_line(h, m.get());

    // One option changed by hand: no preset matches.
    p.mods.table.feature_set_option(p.mods.table.context, kRun, "display", "video.dithering", "on");
    // The change went straight to the provider's table, past the model, so this also shows that
    // the match follows the provider's present values. Dithering "on" is the Faithful value, which
    // leaves a mix that fits neither preset.
    EXPECT_EQ(psx_preset_shown(m.get()), -1);
    EXPECT_NE(preset_line(h, m.get()).find("Custom"), std::string::npos) << preset_line(h, m.get());

    // The flag chooses the preset: true applies Best, false applies Faithful.
    psx_apply_preset(m.get(), false);
    EXPECT_EQ(psx_preset_shown(m.get()), 0);
    EXPECT_NE(preset_line(h, m.get()).find("Faithful"), std::string::npos) << preset_line(h, m.get());
}

TEST(PsxPreset, AFailureLeavesTheEarlierRowsAppliedAndReportsTheProvidersText) {
    PresetMods p;
    auto m = model(&p.mods);
    // Entry 7, counted from 0, is the dithering row. The fake compares calls in the same text form
    // as its log, so one string names exactly which call is refused.
    p.mods.fail = kBestCalls[7];
    p.mods.error = "dithering refused";
    psx_apply_preset(m.get(), true);
    // The end of the range is exclusive, so this is entries 0 to 7: seven accepted calls and the
    // refused one, which is logged too. A ninth entry would mean the preset went on after the
    // failure.
    EXPECT_EQ(p.mods.log, std::vector<std::string>(kBestCalls.begin(), kBestCalls.begin() + 8));
    EXPECT_STREQ(m->mod_status, "dithering refused");
    // Index 1 in the display options is perspective texturing, entry 5 of the call list. Nothing
    // is rolled back when a later row fails.
    EXPECT_STREQ(p.mods.find(kRun, "display")->options[1].value, "true") << "row 5 stays applied";
    EXPECT_STREQ(p.mods.find(kRun, "display")->options[3].value, "on") << "row 7 was refused";
    // With some rows at Best and the rest at their old values, the state must not be reported as
    // either preset.
    EXPECT_EQ(psx_preset_shown(m.get()), -1);
}

TEST(PsxPreset, AChoiceWithoutTheBestValueDisablesBothButtons) {
    Headless h;
    PresetMods p;
    // This is a reference into the fake's own list, so the pop below changes what the provider
    // offers.
    auto& aa = p.mods.find(kRun, "display")->choices["video.antialiasing_mode"];
    aa.pop_back(); // no "fxaa_hq"
    // The count has to drop from 3 to 2 along with the list, since the provider reports the two
    // separately.
    p.mods.find(kRun, "display")->options[2].choice_count = 2;
    auto m = model(&p.mods);
    EXPECT_FALSE(psx_preset_available(m.get()));
    // Sweeping moves the mouse and needs a fresh frame at each step, so the drawing is wrapped as
    // a callable that runs one whole frame.
    const auto draw = [&] { h.frame([&] { draw_psx_settings_page(m.get(), &h.theme, 1); }); };
    draw();
    ImGuiWindow* w = layout_test::child("psx_display");
    ASSERT_NE(w, nullptr);
    // Both ids are hashed from the child window itself, which holds as long as the buttons are
    // drawn there without an id scope around them.
    for (const char* button : {"Faithful", "Best"})
        EXPECT_EQ(layout_test::sweep_click(w, w->GetID(button), draw, ImVec2(2, 2), ImVec2(6, 4), true),
                  Swept::Disabled)
            << button;
    // No call may come from the sweep. The log can stay empty because the fixture has image
    // filtering enabled; drawing its card while it is off would log a call.
    EXPECT_TRUE(p.mods.log.empty());
}

TEST(PsxDisplayPage, ReenteringOpensTheDisplayTabAndImageFilteringIsSwitchedBackOn) {
    Headless h;
    PresetMods p;
    auto m = model(&p.mods);
    const auto display = [&] { draw_psx_settings_page(m.get(), &h.theme, 1); };
    // One frame creates the tab bar, and the next lets ImGui settle its tab layout and selection.
    h.frame(display);
    h.frame(display);
    ImGuiWindow* w = layout_test::child("psx_display");
    ASSERT_NE(w, nullptr);
    ImGuiTabBar* bar = GImGui->TabBars.GetByKey(w->GetID("PSX display tabs"));
    ASSERT_NE(bar, nullptr);
    // ImGui seeds a tab's id with the id of its bar, so the label alone would not find it.
    const ImGuiID display_tab = ImHashStr("Display", 0, bar->ID), pgxp_tab = ImHashStr("PGXP", 0, bar->ID);
    EXPECT_EQ(bar->SelectedTabId, display_tab);
    const ImGuiTabItem* tab = ImGui::TabBarFindTabByID(bar, pgxp_tab);
    ASSERT_NE(tab, nullptr);
    // Offset counts from the bar's left edge. A tab at offset 60 that is 40 wide is clicked 80
    // points in from there.
    h.click(ImVec2(bar->BarRect.Min.x + tab->Offset + tab->Width / 2, bar->BarRect.GetCenter().y), display);
    // ImGui applies a clicked tab when the bar is next laid out, so the selection is read one
    // frame later.
    h.frame(display);
    EXPECT_EQ(bar->SelectedTabId, pgxp_tab);
    // One frame in which the Display page is not drawn is what makes the next draw a re-entry.
    // Without it the PGXP tab would stay selected.
    h.frame([&] { draw_psx_settings_page(m.get(), &h.theme, 0); }); // another tab of the settings view
    h.frame(display);
    h.frame(display);
    EXPECT_EQ(bar->SelectedTabId, display_tab);

    // Image filtering turned off elsewhere comes back on when its card is drawn.
    p.mods.find(kImg, "image-filtering")->record.enabled = 0;
    // The log is emptied so that the next frame's calls stand alone. The record was changed
    // directly, which makes no log entry itself.
    p.mods.log.clear();
    h.frame(display);
    EXPECT_EQ(p.mods.log, std::vector<std::string>{"on psx.enhancement.image-filtering/image-filtering"});
}

TEST(PsxGeneralPage, ColumnsFollowTheWidthAndTheInputCapabilities) {
    // The last two rows share a width of 1200 and differ in the stylus flag alone, so the fourth
    // column can be put down to the stylus.
    struct Case {
        float width;
        bool stylus;
        int columns;
    } cases[] = {{700, false, 1}, {800, false, 2}, {1200, false, 3}, {1200, true, 4}};
    for (const Case& c : cases) {
        // A new context for each case keeps table and window state from carrying over from the
        // previous width.
        Headless h(ImVec2(c.width, 880.0f));
        PresetMods p;
        auto m = model(&p.mods);
        m->stylus_offered = c.stylus;
        h.frame([&] { draw_psx_settings_page(m.get(), &h.theme, 0); });
        ImGuiWindow* w = layout_test::child("psx_general");
        ASSERT_NE(w, nullptr);
        // The table's id is hashed from the child it is drawn in, so looking it up from the root
        // window would find nothing.
        ImGuiTable* table = ImGui::TableFindByID(w->GetID("psx_general_groups"));
        ASSERT_NE(table, nullptr) << c.width;
        EXPECT_EQ(table->ColumnsCount, c.columns) << c.width << (c.stylus ? " with stylus" : "");
    }
}

TEST(PsxGeneralPage, FastBootReadsSkipBiosAndBiosHleWaitsInsideAdvanced) {
    Headless h;
    PresetMods p;
    auto m = model(&p.mods);
    const auto general = [&] { draw_psx_settings_page(m.get(), &h.theme, 0); };
    std::string text;
    // Layout settles over the frames and just the last frame's text is kept.
    for (int i = 0; i < 3; ++i) text = layout_test::drawn_text(h, general);
    EXPECT_NE(text.find("Skip BIOS"), std::string::npos) << text;
    // The raw key must be gone, which shows that the row has the readable label in place of the
    // key and not beside it.
    EXPECT_EQ(text.find("video.fast_boot"), std::string::npos) << text;
    EXPECT_EQ(text.find("video.bios_hle"), std::string::npos) << text;
    EXPECT_NE(text.find("Advanced"), std::string::npos) << text;
    // Open every card's "Advanced" header.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active) w->StateStorage.SetInt(ImHashStr("Advanced", 0, w->ID), 1);
    for (int i = 0; i < 2; ++i) text = layout_test::drawn_text(h, general);
    EXPECT_NE(text.find("video.bios_hle"), std::string::npos) << text;
    // The conversion to std::string makes this compare the text. Two char pointers would be
    // compared by address.
    EXPECT_EQ(psx_option_group("video.bios_hle"), std::string("System"));
    // This global is switched on for the page's own rows. Left on after drawing, it would change
    // how other settings pages lay out theirs.
    EXPECT_FALSE(g_settings_label_column) << "the label column is the page's alone";
}

} // namespace

namespace {

// The BIOS picker offers the host's patterns with its filter text, and its own otherwise.
TEST(BiosPicker, OffersTheHostsPatternsAndFilterText) {
    // The model stores these as plain pointers, so the arrays are static and outlive the models
    // made in the loop.
    static const char* const kTwo[] = {"*.bin", "scph*.rom"};
    // One blank and one null entry, passed with a count of 2: both are skipped, no pattern
    // remains, and the picker falls back to its own list.
    static const char* const kBlank[] = {"", nullptr};
    struct Case {
        const char* const* patterns;
        int count;
        const char* filter;
        std::vector<std::string> want_patterns;
        const char* want_filter;
    };
    // The second row passes two patterns with a count of 1, so the count decides and "scph*.rom"
    // is left out. The last two show that the host's filter text is dropped together with its
    // unusable patterns.
    const Case cases[] = {
        {kTwo, 2, "PlayStation BIOS", {"*.bin", "scph*.rom"}, "PlayStation BIOS"},
        {kTwo, 1, nullptr, {"*.bin"}, "BIOS image"},
        {nullptr, 0, "ignored", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
        {kBlank, 2, "ignored", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want_filter);
        // The picker is a global, so an open state or old patterns from the previous case would
        // otherwise hide a request that did nothing.
        g_picker = BuiltinPickerState{};
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        m->bios_patterns = c.patterns;
        m->bios_pattern_count = c.count;
        m->bios_filter = c.filter;
        request_bios_picker(m.get(), "", false);
        ASSERT_TRUE(g_picker.open);
        EXPECT_STREQ(g_picker.title, "Select BIOS file");
        EXPECT_EQ(g_picker.patterns, c.want_patterns);
        EXPECT_EQ(g_picker.filter, c.want_filter);
    }
    // The last case leaves the picker open, and later tests in the same program share it.
    g_picker = BuiltinPickerState{};
}

} // namespace
