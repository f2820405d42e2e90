// The player settings as features of the launcher's mod catalogue, over a stand-in mod
// table, with real settings.toml files written through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/settings/game_config_apply.h"
#include "app/stages/menu_host_install.h"
#include "app/handover/player_settings_provider.h"
#include "config/player_settings_baseline.h"
#include "config/user_settings.h"
#include "frontend/menus/menu_host.h"
#include "frontend/menus/menu_host_neighbours.h"
#include "support/temp_dir.h"

namespace {

using namespace VAVAdadizV4;

// A mod runtime with three features of its own; records what reaches it.
struct FakeMods {
    // Only the address of this variable matters: it serves as the table's context pointer, so a
    // call can be checked for having been given the right one.
    static inline int context_tag = 0;
    static inline std::string last_call;
    static inline int enabled_arg = -1;

    static const char* error(void*) { return "mod error"; }
    static int count(void*) { return 3; }
    static int feature(void* ctx, int index, OstrelLauncherCModFeature* out) {
        // The " ctx" ending appears only when the context pointer arrived unchanged.
        last_call = "feature " + std::to_string(index) + (ctx == &context_tag ? " ctx" : "");
        if (out) std::snprintf(out->id, sizeof out->id, "mod%d", index);
        return 1;
    }
    static int option(void*, const char* package, const char* feature, int index, OstrelLauncherCModOption*) {
        // A null package is spelled out because one test forwards it; adding a null pointer to a
        // std::string would be undefined.
        last_call =
            std::string("option ") + (package ? package : "(null)") + " " + feature + " " + std::to_string(index);
        return 1;
    }
    static int choice(void*, const char* package, const char*, const char* option, int, OstrelLauncherCModChoice*) {
        last_call = std::string("choice ") + package + " " + option;
        return 1;
    }
    static int enable(void*, const char* package, const char*, int enabled) {
        last_call = std::string("enable ") + package;
        enabled_arg = enabled;
        // The settings' own operations answer 0 or 1, so the 9 here and the 7 of set can only come
        // from this table, which proves a call was passed on with its result.
        return 9;
    }
    static int set(void*, const char* package, const char*, const char* option, const char* value) {
        last_call = std::string("set ") + (package ? package : "(null)") + " " + option + " " + value;
        return 7;
    }

    static OstrelLauncherCModProvider table() {
        // Slots not filled below stay zero.
        OstrelLauncherCModProvider t{};
        t.context = &context_tag;
        t.error = error;
        t.feature_count = count;
        t.feature_get = feature;
        t.feature_option_get = option;
        t.feature_choice_get = choice;
        t.feature_enable = enable;
        t.feature_set_option = set;
        t.package_extension = ".dozize";
        t.hide_hidden_features = 1;
        return t;
    }
};

// Each test gets a fresh temporary folder, a fake mod table and the settings table installed over
// it. The settings' values, path and error text live in a state shared by the whole program,
// reached through player_settings_provider_state(), so SetUp configures it again with the baseline
// values and a path inside the new folder.
class PlayerSettingsProvider : public testing::Test {
  protected:
    void SetUp() override {
        mods_ = FakeMods::table();
        provider_ = player_settings_provider_install(&mods_);
        // A null table ends the setup here, since the helpers below call through this pointer
        // without checking it.
        ASSERT_NE(provider_, nullptr);
        player_settings_configure(settings_path(),
                                  player_settings_baseline(HostOptions{}, false, false, false, 100, ""));
    }
    // The fixture only names this file and does not create it. Tests that need contents write them
    // first, and others check that the file is still absent.
    std::filesystem::path settings_path() const { return dir_ / "settings.toml"; }

    OstrelLauncherCModOption option(const char* feature, int index, int* ok = nullptr) {
        OstrelLauncherCModOption o;
        // The record is filled with 0x5a before the call, so an empty text or a zero number in the
        // result was written by the provider. On a refused call the record may still hold that
        // filler, so look at ok before reading it.
        std::memset(&o, 0x5a, sizeof o);
        const int r = provider_->feature_option_get(provider_->context, kPlayerSettingsPackage, feature, index, &o);
        if (ok) *ok = r;
        return o;
    }
    int set(const char* feature, const char* id, const char* value) {
        return provider_->feature_set_option(provider_->context, kPlayerSettingsPackage, feature, id, value);
    }
    std::string error() { return provider_->error(provider_->context); }

    vdz_test::TempDir dir_;
    OstrelLauncherCModProvider mods_{};
    OstrelLauncherCModProvider* provider_ = nullptr;
};

// A table lacking a feature operation comes back as the same pointer, with no settings added, and
// null stays null. Not every slot counts as one: later tests clear feature_choice_get and error
// and still get a working table.
TEST_F(PlayerSettingsProvider, ATableWithoutTheFeatureOperationsIsHandedOnUnchanged) {
    EXPECT_EQ(player_settings_provider_install(nullptr), nullptr);
    OstrelLauncherCModProvider partial = FakeMods::table();
    partial.feature_enable = nullptr;
    EXPECT_EQ(player_settings_provider_install(&partial), &partial);
}

// The new table keeps the mod runtime's context, so forwarded calls reach it with the pointer it
// expects.
TEST_F(PlayerSettingsProvider, OtherSlotsAreCopied) {
    EXPECT_NE(provider_, &mods_);
    EXPECT_EQ(provider_->context, &FakeMods::context_tag);
    EXPECT_STREQ(provider_->package_extension, ".dozize");
    EXPECT_EQ(provider_->hide_hidden_features, 1);
}

TEST_F(PlayerSettingsProvider, TwoFeaturesFollowTheModRuntimesOwn) {
    // The mod runtime reports 3 features and the settings add 2, so indexes 0 to 2 are forwarded
    // while 3 is "general" and 4 is "display".
    EXPECT_EQ(provider_->feature_count(provider_->context), 5);

    OstrelLauncherCModFeature f{};
    EXPECT_EQ(provider_->feature_get(provider_->context, 2, &f), 1);
    EXPECT_EQ(FakeMods::last_call, "feature 2 ctx");
    EXPECT_STREQ(f.id, "mod2");

    const struct {
        int index;
        const char* id;
        const char* name;
        const char* group;
        int options;
    } ours[] = {{3, "general", "Startup and input preferences", "General", 11},
                {4, "display", "Advanced graphics", "Display", 25}};
    for (const auto& c : ours) {
        // Refilled for each feature, so the empty version and the zero flag checked below must
        // come from this call and not from the one before.
        std::memset(&f, 0x5a, sizeof f);
        ASSERT_EQ(provider_->feature_get(provider_->context, c.index, &f), 1);
        EXPECT_STREQ(f.id, c.id);
        EXPECT_STREQ(f.package_id, "psx.runtime.settings");
        EXPECT_STREQ(f.name, c.name);
        EXPECT_STREQ(f.group, c.group);
        EXPECT_STREQ(f.diagnostic,
                     "Saved immediately. Applies on the next game launch; command-line and "
                     "environment overrides still win.");
        EXPECT_EQ(f.enabled, 1);
        EXPECT_EQ(f.option_count, c.options);
        EXPECT_EQ(f.package_version[0], '\0');
        // The diagnostic text is filled in, yet the flag stays 0, so the text is present without
        // being marked as a diagnostic.
        EXPECT_EQ(f.has_diagnostic, 0);
    }
    // Index 5 is one past the last feature; a null record is refused even for a valid index.
    EXPECT_EQ(provider_->feature_get(provider_->context, 5, &f), 0);
    EXPECT_EQ(provider_->feature_get(provider_->context, 3, nullptr), 0);
}

TEST_F(PlayerSettingsProvider, OptionsOfEachPage) {
    // The rows take in the first and last option of each page: 0 and 24 of the 25 on "display", 0
    // and 10 of the 11 on "general". Moving or adding a setting shifts these indexes and the
    // option counts checked in the feature test.
    const struct {
        const char* feature;
        int index;
        const char* id;
    } rows[] = {
        {"display", 0, "video.fov_scale"},
        {"display", 1, "video.antialiasing_mode"},
        {"display", 24, "video.perspective_texturing"},
        {"general", 0, "video.fast_boot"},
        {"general", 3, "memcard.dir"},
        {"general", 5, "controller.mouse_capture"},
        {"general", 6, "runtime.bios_hle_keep_intro"},
        {"general", 10, "controller.select_shortcuts"},
    };
    for (const auto& r : rows) {
        int ok = 0;
        const OstrelLauncherCModOption o = option(r.feature, r.index, &ok);
        EXPECT_EQ(ok, 1) << r.feature << " " << r.index;
        EXPECT_STREQ(o.id, r.id) << r.feature << " " << r.index;
    }
    // One past the end of each page, a negative index, a feature that is not ours and a null
    // feature are each answered with 0.
    const struct {
        const char* feature;
        int index;
    } none[] = {{"display", 25}, {"general", 11}, {"general", -1}, {"mods", 0}, {nullptr, 0}};
    for (const auto& n : none) {
        int ok = 1;
        option(n.feature, n.index, &ok);
        EXPECT_EQ(ok, 0) << (n.feature ? n.feature : "(null)") << " " << n.index;
    }
    EXPECT_EQ(provider_->feature_option_get(provider_->context, kPlayerSettingsPackage, "general", 0, nullptr), 0);

    // Another package's options are the mod runtime's.
    EXPECT_EQ(provider_->feature_option_get(provider_->context, "some.mod", "f", 4, nullptr), 1);
    EXPECT_EQ(FakeMods::last_call, "option some.mod f 4");
    // The package alone decides who answers: with a null package even the feature name "general"
    // goes to the mod runtime.
    EXPECT_EQ(provider_->feature_option_get(provider_->context, nullptr, "general", 0, nullptr), 1);
    EXPECT_EQ(FakeMods::last_call, "option (null) general 0");
}

// The kinds seen here are 0 for a true/false value, 1 for a list of choices, 2 for a whole number
// with limits and a step, and 3 for a value typed as text.
TEST_F(PlayerSettingsProvider, OptionRecordsByKind) {
    const OstrelLauncherCModOption aniso = option("display", 12);
    EXPECT_STREQ(aniso.id, "video.anisotropic_filtering");
    EXPECT_STREQ(aniso.label, "Anisotropic filtering (1-16)");
    EXPECT_STREQ(aniso.group, "Display");
    EXPECT_STREQ(aniso.value, "1");
    EXPECT_EQ(aniso.kind, 2);
    EXPECT_EQ(aniso.minimum, 1);
    EXPECT_EQ(aniso.maximum, 16);
    EXPECT_EQ(aniso.step, 1);
    EXPECT_STREQ(aniso.description,
                 "Saved to [video] anisotropic_filtering. Applies next launch. Explicit command-line/environment "
                 "overrides win.");
    EXPECT_EQ(aniso.default_value[0], '\0');
    EXPECT_EQ(aniso.disabled, 0);

    const OstrelLauncherCModOption bloom = option("display", 2);
    EXPECT_STREQ(bloom.id, "video.bloom");
    EXPECT_EQ(bloom.kind, 3);
    // A typed value carries no limits in its record, although the setting has them: 2.5 is refused
    // for bloom in a later test.
    EXPECT_EQ(bloom.minimum, 0);
    EXPECT_EQ(bloom.maximum, 0);

    const OstrelLauncherCModOption dithering = option("display", 14);
    EXPECT_STREQ(dithering.id, "video.dithering");
    EXPECT_EQ(dithering.kind, 1);
    EXPECT_EQ(dithering.choice_count, 3);
    EXPECT_STREQ(dithering.value, "on");

    const OstrelLauncherCModOption fast_boot = option("general", 0);
    EXPECT_EQ(fast_boot.kind, 0);
    EXPECT_STREQ(fast_boot.value, "false");
    EXPECT_STREQ(fast_boot.description,
                 "Saved to [video] fast_boot. Applies next launch. Explicit command-line/environment overrides win. "
                 "Skips the boot animation only; kernel initialization and executable loading still run.");

    const OstrelLauncherCModOption floor = option("display", 20);
    EXPECT_STREQ(floor.id, "video.dynamic_resolution_min");
    EXPECT_STREQ(floor.value, "720p");
    EXPECT_EQ(floor.kind, 3);
    const std::string text = floor.description;
    // The sentence is 59 characters long, so this compares the end of the description. A
    // description shorter than that would make substr throw instead of failing the comparison.
    EXPECT_EQ(text.substr(text.size() - 59), " Use native,720p,1080p,4k,display,1x-32x or a fixed height.");

    const OstrelLauncherCModOption dir = option("general", 3);
    // The sentence is 47 characters long; finding it that far from the end shows that it closes
    // the description.
    EXPECT_EQ(std::string(dir.description).find(" Explicit per-card paths still take precedence."),
              std::string(dir.description).size() - 47);
}

TEST_F(PlayerSettingsProvider, LongTextsAreCutToTheField) {
    // A reference to the live values, so a change made here shows in the next option call without
    // going through a set or the file.
    auto& values = player_settings_provider_state().values;
    values["video.post_shader"] = std::string(300, 'p');
    const OstrelLauncherCModOption o = option("display", 3);
    EXPECT_STREQ(o.id, "video.post_shader");
    // 300 characters are cut to 127, which leaves room for the terminating zero in the field.
    EXPECT_EQ(std::string(o.value), std::string(127, 'p'));
    // A setting without a shown value gets an empty one.
    values.erase("video.bloom");
    EXPECT_STREQ(option("display", 2).value, "");
    // Asking for the erased setting put its key back with an empty text, so reading an option can
    // add to the stored values.
    EXPECT_EQ(values.count("video.bloom"), 1u);
}

TEST_F(PlayerSettingsProvider, Choices) {
    OstrelLauncherCModChoice c;
    std::memset(&c, 0x5a, sizeof c);
    // The feature name is deliberately one that does not exist: choices are found by the option's
    // id alone.
    auto choice = [&](const char* option, int index) {
        return provider_->feature_choice_get(provider_->context, kPlayerSettingsPackage, "whatever", option, index, &c);
    };
    ASSERT_EQ(choice("video.antialiasing_mode", 2), 1);
    EXPECT_STREQ(c.value, "fxaa_hq");
    EXPECT_STREQ(c.label, "fxaa_hq");
    ASSERT_EQ(choice("video.antialiasing_mode", 0), 1);
    EXPECT_STREQ(c.value, "off");
    // Index 2 is the last of the three choices, so 3 and -1 are both outside the list.
    EXPECT_EQ(choice("video.antialiasing_mode", 3), 0);
    EXPECT_EQ(choice("video.antialiasing_mode", -1), 0);
    // Bloom is a typed value and has no choices, so it is answered like an unknown id.
    EXPECT_EQ(choice("video.bloom", 0), 0);
    EXPECT_EQ(choice("video.unknown", 0), 0);
    EXPECT_EQ(choice(nullptr, 0), 0);
    ASSERT_EQ(choice("video.frame_generation_method", 1), 1);
    EXPECT_STREQ(c.value, "reprojection");

    EXPECT_EQ(provider_->feature_choice_get(provider_->context, "some.mod", "f", "o", 0, &c), 1);
    EXPECT_EQ(FakeMods::last_call, "choice some.mod o");
    // The slot is cleared and the table installed again. A choice of another package then gives 0
    // instead of a call through a null pointer.
    mods_.feature_choice_get = nullptr;
    provider_ = player_settings_provider_install(&mods_);
    EXPECT_EQ(provider_->feature_choice_get(provider_->context, "some.mod", "f", "o", 0, &c), 0);
}

// The settings features cannot be switched off: 0 is answered with 0 and 1 with 1, and neither
// creates a settings file. For another package both the argument 0 and the result 9 pass through
// untouched.
TEST_F(PlayerSettingsProvider, FeaturesSwitchOnButNeverOff) {
    EXPECT_EQ(provider_->feature_enable(provider_->context, kPlayerSettingsPackage, "display", 0), 0);
    EXPECT_EQ(provider_->feature_enable(provider_->context, kPlayerSettingsPackage, "display", 1), 1);
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    EXPECT_EQ(provider_->feature_enable(provider_->context, "some.mod", "f", 0), 9);
    EXPECT_EQ(FakeMods::last_call, "enable some.mod");
    EXPECT_EQ(FakeMods::enabled_arg, 0);
}

// With no error of the settings' own, the text comes from the mod runtime, and where that has no
// error function it is empty rather than null.
TEST_F(PlayerSettingsProvider, ErrorTextFallsBackToTheModRuntime) {
    EXPECT_EQ(error(), "mod error");
    mods_.error = nullptr;
    provider_ = player_settings_provider_install(&mods_);
    EXPECT_EQ(error(), "");
}

TEST_F(PlayerSettingsProvider, ASetLandsInSettingsTomlAndTheShownValue) {
    // The file already holds two video settings, so the test can tell a merge from a rewrite that
    // keeps only the changed key.
    vdz_test::write_file(settings_path(), "settings_format = 2\n[video]\nbloom = 0.5\nrenderer = \"vulkan\"\n");
    // 600 is a number but outside what this setting accepts, so it is refused; 250 passes below.
    EXPECT_EQ(set("general", "audio.buffer_ms", "600"), 0);
    EXPECT_EQ(error(), "That setting value is not valid.");

    ASSERT_EQ(set("general", "audio.buffer_ms", "250"), 1);
    EXPECT_EQ(error(), "mod error"); // our text cleared
    // A successful set updates the shown value as well as the file, so the page need not be loaded
    // again.
    EXPECT_EQ(player_settings_provider_state().values.at("audio.buffer_ms"), "250");
    const UserSettings saved = load_user_settings(settings_path());
    EXPECT_FALSE(saved.parse_failed);
    // Settings without a field of their own in UserSettings are kept as text under "section.key";
    // fast_boot and fov_scale below arrive in typed fields instead.
    EXPECT_EQ(saved.extra_settings.at("audio.buffer_ms"), "250");
    // What the file held stays.
    EXPECT_EQ(saved.extra_settings.at("video.bloom"), "0.5");
    EXPECT_TRUE(saved.has_renderer);
    EXPECT_EQ(saved.renderer, 2);

    // Two more sets, one from each page. The audio value checked at the end shows that a later
    // save keeps what an earlier one wrote.
    ASSERT_EQ(set("general", "video.fast_boot", "true"), 1);
    ASSERT_EQ(set("display", "video.fov_scale", "2.5"), 1);
    const UserSettings again = load_user_settings(settings_path());
    EXPECT_TRUE(again.has_fast_boot && again.fast_boot);
    EXPECT_DOUBLE_EQ(again.fov_scale, 2.5);
    EXPECT_EQ(again.extra_settings.at("audio.buffer_ms"), "250");
}

TEST_F(PlayerSettingsProvider, ASetCreatesAMissingFile) {
    // The value is stored as typed: "4K" keeps its capital in the file and on the page, although
    // the help text writes it "4k".
    ASSERT_EQ(set("display", "video.dynamic_resolution_min", "4K"), 1);
    EXPECT_EQ(load_user_settings(settings_path()).extra_settings.at("video.dynamic_resolution_min"), "4K");
    EXPECT_STREQ(option("display", 20).value, "4K");
}

TEST_F(PlayerSettingsProvider, RefusedSetsChangeNothing) {
    // The comment line and the spacing are part of the comparison, so even a rewrite with the same
    // settings would fail the test.
    const std::string before = "settings_format = 2\n# mine\n[audio]\nbuffer_ms = 120\n";
    vdz_test::write_file(settings_path(), before);
    // Each row breaks one condition: the wrong page, a value out of range, a null value or id, an
    // unknown id or feature, bytes that are not UTF-8, and "True" where only the lower-case
    // spelling is accepted.
    const struct {
        const char* feature;
        const char* id;
        const char* value;
    } refused[] = {
        {"general", "video.bloom", "0.5"}, // a Display setting under General
        {"display", "video.bloom", "2.5"},
        {"display", "video.bloom", nullptr},
        {"display", nullptr, "1"},
        {"display", "video.nothing", "1"},
        {"mods", "video.bloom", "1"},
        {"general", "memcard.dir", "/cards/\xff"}, // not UTF-8: TOML cannot hold it
        {"general", "controller.mouse_capture", "True"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(set(r.feature, r.id, r.value), 0) << (r.id ? r.id : "(null)");
        EXPECT_EQ(error(), "That setting value is not valid.");
    }
    EXPECT_EQ(vdz_test::read_file(settings_path()), before);
    // "0" is the baseline value, so none of the refused values reached the page.
    EXPECT_EQ(player_settings_provider_state().values.at("video.bloom"), "0");
}

// The value "1" is valid for bloom, so the refusal comes from the file alone: an unclosed table
// header, a doubled equals sign and two stray bytes. Saving over it would lose whatever the player
// had in it.
TEST_F(PlayerSettingsProvider, AnUnparsableFileIsLeftByteForByte) {
    const std::string broken = "settings_format = 2\n[video\nbloom = = 1\n\x01\xfe";
    vdz_test::write_file(settings_path(), broken);
    EXPECT_EQ(set("display", "video.bloom", "1"), 0);
    EXPECT_EQ(error(), "Settings file changed and is invalid. Fix it before saving.");
    EXPECT_EQ(vdz_test::read_file(settings_path()), broken);
    EXPECT_EQ(player_settings_provider_state().values.at("video.bloom"), "0");
}

TEST_F(PlayerSettingsProvider, AFailedWriteIsReported) {
    // A file where the settings folder should be: nothing can be written beneath it.
    vdz_test::write_file(dir_ / "blocker", "x");
    const std::filesystem::path unwritable = dir_ / "blocker" / "settings.toml";
    // Configuring again moves the provider to the new path, and the set below goes there instead
    // of the fixture's file. A regular file in place of a folder fails for any user, whereas
    // removed write permission would not stop root.
    player_settings_configure(unwritable, player_settings_baseline(HostOptions{}, false, false, false, 100, ""));
    EXPECT_EQ(set("display", "video.bloom", "1"), 0);
    EXPECT_EQ(error(), "Could not save settings.toml.");
    EXPECT_EQ(vdz_test::read_file(dir_ / "blocker"), "x");
    // The shown value changes only after the write has succeeded, so the page does not show
    // something the file lacks.
    EXPECT_EQ(player_settings_provider_state().values.at("video.bloom"), "0");
}

TEST_F(PlayerSettingsProvider, OtherPackagesSetThroughTheModRuntime) {
    // An old error text is planted to show that a forwarded set clears it; otherwise it would hide
    // the mod runtime's own error below.
    player_settings_provider_state().error_text = "stale";
    EXPECT_EQ(provider_->feature_set_option(provider_->context, "some.mod", "f", "o", "v"), 7);
    EXPECT_EQ(FakeMods::last_call, "set some.mod o v");
    EXPECT_EQ(error(), "mod error");
    // The feature and id are valid settings, but without our package name the call goes to the mod
    // runtime and no file is created.
    EXPECT_EQ(provider_->feature_set_option(provider_->context, nullptr, "general", "video.fast_boot", "true"), 7);
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

// Called without a table, the install builds on the mod runtime's own one. With no mods loaded the
// two settings features are the whole list, so "general" is at index 0 and not at 3 as over the
// fake table.
TEST(PlayerSettingsOverTheModRuntime, TheSettingsAppearWithoutMods) {
    OstrelLauncherCModProvider* p = player_settings_provider_install();
    ASSERT_NE(p, nullptr);
    // A different pointer shows that the settings were added; the unchanged mod table would mean
    // they were left out.
    ASSERT_NE(p, mod_runtime_launcher_provider());
    EXPECT_EQ(p->feature_count(p->context), 2);
    OstrelLauncherCModFeature f{};
    ASSERT_EQ(p->feature_get(p->context, 0, &f), 1);
    EXPECT_STREQ(f.id, "general");
    EXPECT_STREQ(p->error(p->context), "");
}

// Once start-up installs its neighbours, the in-game menu's launcher pages edit the player
// settings through the same table as the launcher.
TEST(PlayerSettingsInTheGameMenu, InstalledByStartUp) {
    // The neighbours are global to the program, so they are cleared first, to see only what
    // start-up installs, and again at the end, so that later tests do not inherit them.
    psx::frontend::menu_host_neighbours_reset();
    psx::app::install_menu_host_neighbours();
    OstrelLauncherCGameInfo info{};
    psx::frontend::mh_launcher_game_info(&info);
    // These pointers are asserted, not merely expected, because the following lines read through
    // them.
    ASSERT_NE(info.description, nullptr);
    OstrelLauncherCModProvider* p = info.description->mod_provider;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p, mod_runtime_launcher_provider());
    OstrelLauncherCModFeature f{};
    ASSERT_EQ(p->feature_get(p->context, 0, &f), 1);
    EXPECT_STREQ(f.id, "general");
    // The menu's game name has to agree with the title state that start-up works from.
    EXPECT_STREQ(psx::frontend::menu_host_neighbours().game_name(), psx::app::game_title_state().title_name.c_str());
    psx::frontend::menu_host_neighbours_reset();
}

} // namespace
