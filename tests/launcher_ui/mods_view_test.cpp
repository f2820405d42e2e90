// The mods view over a fake provider in a headless ImGui context: option widgets driven by
// clicks and typed text, feature switches with their file prompts, the lists' rules, the
// author links and the ROM patch block.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fake_mod_provider.h"
#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/mods/mod_feature_changes.h"
#include "launcher_ui/mods/mod_option_widgets.h"
#include "launcher_ui/mods/mods_view.h"
#include "launcher_ui/settings/settings_view.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using layout_test::Headless;
using layout_test::Swept;
using mods_test::FakeFeature;
using mods_test::FakeMods;
using mods_test::option;
using mods_test::resource;

namespace {

// The model keeps a pointer into the fake, so the fake has to outlive it. Later changes to the
// fake's lists show up without a new model; null stands for a launcher with no mod provider.
std::unique_ptr<LauncherModel> model(FakeMods* mods) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    m->mod_provider = mods ? &mods->table : nullptr;
    return m;
}

// The window that the tests draw into. ImGui knows it after its first frame, so this gives null
// before anything was drawn.
ImGuiWindow* frame_window() { return ImGui::FindWindowByName("t"); }

// Draws one option of feature 0 each frame.
struct OptionBench {
    Headless h;
    FakeMods mods;
    std::unique_ptr<LauncherModel> m;
    bool focus = false;
    // The option is put in place before the model is made and the first frame drawn, so id() and
    // opt() find it from the start.
    OptionBench(const OstrelLauncherCModOption& o) {
        mods.add_feature("pkg", "f").options.push_back(o);
        m = model(&mods);
    }
    // Looks the option up on each call instead of keeping a pointer, so it shows what the provider
    // holds now, including a value it has refused to change.
    OstrelLauncherCModOption& opt() { return mods.features[0].options[0]; }
    void draw() {
        h.frame([&] {
            // Asks ImGui to focus the next widget submitted, so it stands directly before the
            // option. The flag is dropped at once: repeating the request in each frame would take
            // the focus back after a click elsewhere.
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            draw_mod_feature_option(m.get(), &mods.features[0].record, &opt());
        });
    }
    // The id of a widget under the option's id scope and then the given scopes.
    ImGuiID id(std::initializer_list<const char*> path) {
        // Rebuilds ImGui's id chain by hand: each scope hashes its name with the id above it as
        // the seed, starting at the window. {"##integer", "+"} is thus the plus button inside the
        // integer field of this option.
        ImGuiID seed = ImHashStr(opt().id, 0, frame_window()->ID);
        for (const char* part : path) seed = ImHashStr(part, 0, seed);
        return seed;
    }
    // Focuses the field, types text, then clicks outside it.
    void type(const char* text) {
        // The request takes effect one frame later, hence two draws before any text is sent. The
        // typed text replaces the old value: in the integer test "60" over "35" arrives as 60.
        focus = true;
        draw();
        draw();
        // The characters wait in ImGui's queue until the next frame reads them.
        ImGui::GetIO().AddInputCharactersUTF8(text);
        draw();
        ImGuiIO& io = ImGui::GetIO();
        // A press away from the field takes the focus from it, which is when an edited value is
        // sent.
        io.MousePos = ImVec2(1000.0f, 850.0f);
        io.MouseDown[0] = true;
        draw();
        io.MouseDown[0] = false;
        draw();
        draw();
        io.MousePos = ImVec2(-1, -1);
    }
    Swept click(std::initializer_list<const char*> path) {
        // A new bench has not drawn yet, and id() reads the window, so one frame has to come
        // first.
        draw();
        const ImGuiID target = id(path);
        return layout_test::sweep_click(
            frame_window(), target, [&] { draw(); }, ImVec2(2, 2), ImVec2(4, 4));
    }
};

// Builds an integer option with the id "n". The bounds are taken as given, even when the minimum
// is the larger one, and the value stays text so that tests can store something unreadable.
OstrelLauncherCModOption integer(const char* value, int64_t lo, int64_t hi, int64_t step) {
    OstrelLauncherCModOption o = option("n", OSTREL_LAUNCHER_OPTION_INTEGER, value);
    o.minimum = lo;
    o.maximum = hi;
    o.step = step;
    return o;
}

TEST(ModIntegerOption, TypedValuesAreClampedAndSnappedOntoTheStepGridFromTheMinimum) {
    struct Case {
        const char* typed;
        const char* sent;
    } cases[] = {{"99", "85"}, {"5", "10"}, {"100", "85"}, {"60", "60"}, {"-7", "10"}};
    for (const Case& c : cases) {
        // Counted from the minimum the valid values are 10, 35, 60 and 85. The maximum of 100 is
        // not on that grid and the next step, 110, lies beyond it, so both 99 and 100 end at 85.
        OptionBench b(integer("35", 10, 100, 25));
        b.type(c.typed);
        // One edit gives one message, although the field is drawn in several frames before and
        // after it.
        ASSERT_EQ(b.mods.log.size(), 1u) << c.typed;
        EXPECT_EQ(b.mods.log[0], std::string("set pkg/f/n=") + c.sent) << c.typed;
    }
}

TEST(ModIntegerOption, StepButtonStartsFromTheShownValue) {
    struct Case {
        const char* value;
        int64_t step;
        const char* sent;
    } cases[] = {
        {"abc", 25, "set pkg/f/n=35"}, // an unreadable value shows the minimum
        {"", 25, "set pkg/f/n=35"},
        {"12x", 25, "set pkg/f/n=35"},
        {"10", 0, "set pkg/f/n=11"}, // steps 0 and 1 both act as 1
        {"10", 1, "set pkg/f/n=11"},
        {"500", 25, "set pkg/f/n=85"}, // shown clamped to 100; 125 comes back to the grid below 100
    };
    for (const Case& c : cases) {
        OptionBench b(integer(c.value, 10, 100, c.step));
        // ImGui places the step buttons inside the id scope of the field, so the path names the
        // field first. The first row then goes from the minimum 10 to 10 + 25 = 35.
        ASSERT_EQ(b.click({"##integer", "+"}), Swept::Clicked) << c.value;
        ASSERT_EQ(b.mods.log.size(), 1u) << c.value;
        EXPECT_EQ(b.mods.log[0], c.sent) << c.value << " step " << c.step;
    }
}

TEST(ModIntegerOption, MinimumWinsOverASmallerMaximum) {
    // The bounds contradict each other here. 30 is above the maximum and below the minimum, and
    // the 50 that arrives shows that the lower bound has the last word.
    OptionBench b(integer("3", 50, 20, 1));
    b.type("30");
    ASSERT_EQ(b.mods.log.size(), 1u);
    EXPECT_EQ(b.mods.log[0], "set pkg/f/n=50");
}

TEST(ModBooleanOption, OnlyExactTrueIsCheckedAndADisabledOptionNeverSends) {
    // The log shows how the value was read, since a click sends the opposite: "True" and "1" count
    // as unchecked and send true, "true" is checked and sends false.
    struct Case {
        const char* value;
        bool disabled;
        std::vector<std::string> log;
    } cases[] = {
        {"True", false, {"set pkg/f/b=true"}},
        {"true", false, {"set pkg/f/b=false"}},
        {"1", false, {"set pkg/f/b=true"}},
        {"false", true, {}},
    };
    for (const Case& c : cases) {
        OstrelLauncherCModOption o = option("b", OSTREL_LAUNCHER_OPTION_BOOLEAN, c.value);
        o.disabled = c.disabled ? 1 : 0;
        OptionBench b(o);
        // A disabled checkbox is found but takes no click, so the test asks that it is there and
        // leaves the rest to the log.
        ASSERT_NE(b.click({"b"}), Swept::Missing) << c.value;
        EXPECT_EQ(b.mods.log, c.log) << c.value;
    }
}

TEST(ModTextOption, TypingReachesTheProviderOnlyWhenTheFieldLosesFocus) {
    OptionBench b(option("name", OSTREL_LAUNCHER_OPTION_TEXT, ""));
    // The steps of type() written out, because the log has to be looked at between the typing and
    // the click outside.
    b.focus = true;
    b.draw();
    b.draw();
    ImGui::GetIO().AddInputCharactersUTF8("abc");
    b.draw();
    b.draw();
    EXPECT_TRUE(b.mods.log.empty()) << "still editing";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(1000.0f, 850.0f);
    io.MouseDown[0] = true;
    b.draw();
    io.MouseDown[0] = false;
    b.draw();
    b.draw();
    EXPECT_EQ(b.mods.log, std::vector<std::string>{"set pkg/f/name=abc"});
}

TEST(ModTextOption, ARefusedValueLeavesTheProvidersTextAndTheReason) {
    OptionBench b(option("name", OSTREL_LAUNCHER_OPTION_TEXT, ""));
    // The text equals the log entry of the call that is to be refused. The attempt is still
    // logged, which is why the log holds one entry below.
    b.mods.fail = "set pkg/f/name=x";
    b.mods.error = "names are short";
    b.type("x");
    ASSERT_EQ(b.mods.log.size(), 1u);
    EXPECT_STREQ(b.opt().value, "");
    EXPECT_STREQ(b.m->mod_status, "names are short");
}

TEST(ModDisableAll, AFailureSwitchesTheEarlierOnesBackInReverseOrder) {
    FakeMods mods;
    // Four features that are on, in the order in which they are going to be switched off.
    for (const char* id : {"1", "2", "3", "4"}) mods.add_feature("a", id).record.enabled = 1;
    // The built-in settings package is on as well, but it appears in neither of the two logs
    // below.
    mods.add_feature("psx.runtime.settings", "general").record.enabled = 1;
    FakeFeature& hidden = mods.add_feature("a", "hidden");
    hidden.record.enabled = 1;
    hidden.record.hidden = 1;
    // With this set the hidden feature is left alone too, although it is enabled.
    mods.table.hide_hidden_features = 1;
    mods.fail = "off a/3";
    mods.error = "feature 3 is locked";
    auto m = model(&mods);
    EXPECT_FALSE(mod_disable_all_features(m.get()));
    // The third switch fails, so the two before it are turned on again, last one first. Feature 3
    // needs no such step because it did not go off, and feature 4 was not reached.
    EXPECT_EQ(mods.log, (std::vector<std::string>{"off a/1", "off a/2", "off a/3", "on a/2", "on a/1"}));
    // The reason for the failure is still shown after the calls that switch the others back.
    EXPECT_STREQ(m->mod_status, "feature 3 is locked");

    mods.log.clear();
    mods.fail.clear();
    // Finds all four on again, which is the proof that the rollback reached the provider: a
    // feature left off would be missing from this log.
    EXPECT_TRUE(mod_disable_all_features(m.get()));
    EXPECT_EQ(mods.log, (std::vector<std::string>{"off a/1", "off a/2", "off a/3", "off a/4"}));
    EXPECT_STREQ(m->mod_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST(ModDisableAll, AFailureWithoutAnErrorTextSaysTheOperationFailed) {
    FakeMods mods;
    mods.add_feature("a", "1").record.enabled = 1;
    // No error text is set along with the refusal, so the general sentence has to stand in for it.
    mods.fail = "off a/1";
    auto m = model(&mods);
    EXPECT_FALSE(mod_disable_all_features(m.get()));
    EXPECT_STREQ(m->mod_status, "The mod operation failed.");
}

// A feature with two required files; the pickers are the built-in browser (no desktop one).
struct ResourceChain : ::testing::Test {
    FakeMods mods;
    std::unique_ptr<LauncherModel> m;
    void SetUp() override {
        // The picker state is global. Resetting it before and after each test keeps a picker left
        // open by one from being answered in the next.
        g_picker = BuiltinPickerState{};
        FakeFeature& f = mods.add_feature("p", "f");
        // Both files are required and have no path yet, so switching the feature on has two
        // questions to ask.
        f.resources = {resource("r1", "First disc", ""), resource("r2", "Second disc", "")};
        m = model(&mods);
    }
    void TearDown() override { g_picker = BuiltinPickerState{}; }
    const OstrelLauncherCModFeature* feature() { return &mods.features[0].record; }
};

TEST_F(ResourceChain, EnablingAsksOnlyForTheRequiredFileWithoutAPath) {
    // The first file already has a path, so the chain starts at the second.
    mods.features[0].resources[0] = resource("r1", "First disc", "/games/one.bin");
    change_mod_feature(m.get(), feature(), true);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Second disc");
    // Stands in for the user's choice: it closes the picker and hands over the path, or null for a
    // cancel.
    builtin_picker_finish("/games/two.bin");
    EXPECT_FALSE(g_picker.open) << "no further picker";
    // The feature is switched on before the file is asked for, and the path follows as a call of
    // its own.
    EXPECT_EQ(mods.log, (std::vector<std::string>{"on p/f", "path p/f/r2=/games/two.bin"}));
    EXPECT_STREQ(m->mod_status, "Second disc verified. Changes apply on PLAY.");
}

TEST_F(ResourceChain, EachPickOpensTheNextAndACancelStopsTheChain) {
    change_mod_feature(m.get(), feature(), true);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "First disc");
    // The next picker is opened from within this call, so it is already there when the call
    // returns; no frame is drawn in between.
    builtin_picker_finish("/games/one.bin");
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Second disc");
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(m->mod_status, "Second disc not selected. Select it under Files before PLAY.");
}

TEST_F(ResourceChain, CancellingTheFirstStopsWithItsName) {
    change_mod_feature(m.get(), feature(), true);
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(m->mod_status, "First disc not selected. Select it under Files before PLAY.");
    // Nothing is sent after the cancel: the switch is not taken back, and the status tells the
    // user where to add the file later.
    EXPECT_EQ(mods.log, std::vector<std::string>{"on p/f"});
    EXPECT_EQ(mods.features[0].record.enabled, 1) << "the feature stays on";
}

TEST_F(ResourceChain, SwitchingOffNeverOpensAPicker) {
    // Both files still lack a path, so the quiet picker below comes from the direction of the
    // switch and not from complete files.
    mods.features[0].record.enabled = 1;
    change_mod_feature(m.get(), feature(), false);
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(mods.log, std::vector<std::string>{"off p/f"});
    EXPECT_STREQ(m->mod_status, "");
}

TEST_F(ResourceChain, ARefusedSwitchShowsTheReasonAndAsksForNothing) {
    mods.fail = "on p/f";
    mods.error = "needs another package";
    change_mod_feature(m.get(), feature(), true);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(m->mod_status, "needs another package");
    // Without a provider there is nobody to give a reason, so the general sentence appears. The
    // feature pointer stays valid because the fake itself is still alive.
    m->mod_provider = nullptr;
    change_mod_feature(m.get(), feature(), true);
    EXPECT_STREQ(m->mod_status, "The mod operation failed.");
}

TEST(ModResourcePatterns, EmptyPiecesAreDropped) {
    // Split at the commas this gives five pieces, three of them empty: before the first comma,
    // between the two in the middle and after the last.
    EXPECT_EQ(mod_resource_patterns(",*.bin,,*.cue,"), (std::vector<std::string>{"*.bin", "*.cue"}));
    EXPECT_TRUE(mod_resource_patterns("").empty());
    EXPECT_TRUE(mod_resource_patterns(",,").empty());
}

TEST(ModFolderUrl, PathsBecomePercentEncodedFileUrls) {
    // The path is tidied first and encoded afterwards. A colon stays as it is after a drive letter
    // but becomes %3A elsewhere, letters outside ASCII are encoded byte by byte, and a path
    // without a leading slash is given one.
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/srv/a b#c", "file:///srv/a%20b%23c"},
        {"/a/./b/../c", "file:///a/c"},
        {"C:/x", "file:///C:/x"},
        {"/x:y", "file:///x%3Ay"},
        {"rel/dir", "file:///rel/dir"},
        {"/caf\xc3\xa9", "file:///caf%C3%A9"},
        {"", "file:///"},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
}

TEST(ModFolderUrl, OnlyAnExistingFolderGivesAUrl) {
    vdz_test::TempDir dir;
    const fs::path folder = dir.path() / "a b#c";
    fs::create_directories(folder);
    vdz_test::write_file(dir.path() / "file.txt", "x");
    std::string url, error;
    ASSERT_TRUE(launcher_directory_url(folder.c_str(), &url, &error)) << error;
    // Just the last part is written in its encoded form, so the temporary directory's own path
    // must not contain characters that need encoding.
    EXPECT_EQ(url, "file://" + (dir.path() / "a%20b%23c").string());
    EXPECT_EQ(error, "");
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {
        {(dir.path() / "file.txt").string(), "The selected folder does not exist."},
        {(dir.path() / "missing").string(), "The selected folder does not exist."},
        {"", "No folder selected."},
    };
    for (const Case& c : cases) {
        // A leftover value, to show that a failure clears the URL and does not leave the previous
        // folder's in place.
        url = "stale";
        EXPECT_FALSE(launcher_directory_url(c.path.c_str(), &url, &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(url, "") << c.path;
    }
    EXPECT_FALSE(launcher_directory_url(nullptr, &url, &error));
    EXPECT_EQ(error, "No folder selected.");
}

TEST(ModFeatureRows, SearchSortAndSelection) {
    FakeMods mods;
    mods.add_feature("zz", "b", "Beta", "Look");
    mods.add_feature("aa", "a", "Alpha", "Look");
    mods.add_feature("psx.runtime.settings", "general", "Experimental settings", "");
    // The reference is used at once, before the next add_feature can move the list's elements.
    FakeFeature& exp = mods.add_feature("mm", "x", "Shadows", "Light");
    exp.record.channel = 1;
    mods.add_feature("mm", "y", "Plain", "Light");
    auto m = model(&mods);
    int listed = 0;
    // Selections and the returned rows are positions in the provider's list, not rows on the
    // screen.
    m->mod_feature_selected = 2; // the built-in one: moves to the first row
    // Sorted by category and then by name: Light with Plain (4) and Shadows (3), then Look with
    // Alpha (1) and Beta (0). The built-in entry at 2 is left out and is not counted in listed
    // either.
    EXPECT_EQ(mod_feature_rows(m.get(), &listed), (std::vector<int>{4, 3, 1, 0}));
    EXPECT_EQ(listed, 4);
    EXPECT_EQ(m->mod_feature_selected, 4);

    std::snprintf(m->mod_search, sizeof m->mod_search, "experimental");
    // The built-in entry has "Experimental" in its name and would match as well, but it is dropped
    // whatever the search says.
    EXPECT_EQ(mod_feature_rows(m.get(), &listed), std::vector<int>{3}) << "the channel word is searched";
    std::snprintf(m->mod_search, sizeof m->mod_search, "nothing like it");
    EXPECT_TRUE(mod_feature_rows(m.get(), &listed).empty());
    EXPECT_EQ(m->mod_feature_selected, 4) << "hidden only by the search: kept";

    m->mod_search[0] = '\0';
    // Past the end of the list once it is cut to Beta (0) and Alpha (1). Such a selection is not
    // kept, unlike one that the search merely hides.
    m->mod_feature_selected = 9;
    mods.features.resize(2);
    mod_feature_rows(m.get(), &listed);
    EXPECT_EQ(m->mod_feature_selected, 1) << "the catalogue shrank";
    mods.features.clear();
    EXPECT_TRUE(mod_feature_rows(m.get(), &listed).empty());
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(m->mod_feature_selected, 0);
}

TEST(ModFeatureRows, OnlyTheBuiltInPackageIsNeverListed) {
    FakeMods mods;
    mods.add_feature("psx.runtime.settings", "general");
    auto m = model(&mods);
    // Starts at a value no count can have, so the 0 below must have been written by the call.
    int listed = -1;
    EXPECT_TRUE(mod_feature_rows(m.get(), &listed).empty());
    EXPECT_EQ(listed, 0);
}

TEST(ModPackageRows, BuiltInHiddenRemovalAndSearch) {
    FakeMods mods;
    // Takes position 0, so the packages that are listed start at 1.
    mods.add_package("psx.runtime.settings", "Settings");
    auto m = model(&mods);
    EXPECT_TRUE(mod_package_rows(m.get()).empty()) << "never listed, even alone";

    mods.add_package("one", "One");
    mods.add_package("two", "Two");
    mods.add_package("three", "Three");
    // The provider's order is kept; sorted by name, "Three" would come before "Two".
    EXPECT_EQ(mod_package_rows(m.get()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m->mod_selected, 1) << "the built-in one at 0 gives way to the first listed";

    m->mod_selected = 3;
    std::snprintf(m->mod_search, sizeof m->mod_search, "no such mod");
    EXPECT_TRUE(mod_package_rows(m.get()).empty());
    EXPECT_EQ(m->mod_selected, 3) << "hidden only by the search: the detail pane keeps it";
    m->mod_search[0] = '\0';

    // A copy, because a successful removal takes the record out of the list that a reference would
    // point into.
    OstrelLauncherCModPackage three = mods.packages[3];
    mod_remove_package(m.get(), &three);
    // The selection stood on the removed entry at 3, the last of the list, and follows to 2, which
    // still exists.
    EXPECT_EQ(m->mod_selected, 2) << "a later removal moves the selection up";
    EXPECT_EQ(mods.log, std::vector<std::string>{"remove three@1.0.0"});

    m->mod_selected = 0;
    OstrelLauncherCModPackage builtin = mods.packages[0];
    // The call does not treat the built-in package differently: it is removed, and "one" moves to
    // position 0, where the next lines pick it up.
    mod_remove_package(m.get(), &builtin);
    EXPECT_EQ(m->mod_selected, 0) << "removing package 0 keeps 0";

    mods.fail = "remove one@1.0.0";
    mods.error = "in use";
    OstrelLauncherCModPackage one = mods.packages[0];
    m->mod_selected = 1;
    mod_remove_package(m.get(), &one);
    // A refused removal changes nothing in the list, so the selection stays where it was.
    EXPECT_EQ(m->mod_selected, 1);
    EXPECT_STREQ(m->mod_status, "in use");
}

TEST(ModTextMatches, CaseFoldedOverNameIdAuthorAndDescription) {
    OstrelLauncherCModPackage p{};
    std::snprintf(p.name, sizeof p.name, "Crisp Text");
    std::snprintf(p.id, sizeof p.id, "fonts.crisp");
    std::snprintf(p.author, sizeof p.author, "Ada");
    std::snprintf(p.description, sizeof p.description, "Sharper GLYPHS");
    // Case is ignored on both sides. "text fonts" is found because the fields are searched as one
    // text with a space between them: the name ends in "Text" and the id begins with "fonts".
    for (const char* hit : {"", "crisp text", "FONTS.", "ada", "glyphs", "text fonts"})
        EXPECT_TRUE(mod_text_matches(hit, &p)) << hit;
    // Spaces count: leaving out the one in "Crisp Text" finds nothing.
    for (const char* miss : {"license", "crisptext"}) EXPECT_FALSE(mod_text_matches(miss, &p)) << miss;
    EXPECT_TRUE(mod_text_matches(nullptr, &p));
}

TEST(ModAuthorLinks, EveryOccurrenceBecomesALinkInTextOrder) {
    OstrelLauncherCModAuthorLink links[3] = {};
    std::snprintf(links[0].name, sizeof links[0].name, "Bo");
    std::snprintf(links[0].url, sizeof links[0].url, "https://b.example");
    std::snprintf(links[1].name, sizeof links[1].name, "Ann");
    std::snprintf(links[1].url, sizeof links[1].url, "https://a.example");
    std::snprintf(links[2].name, sizeof links[2].name, "Cy"); // no URL: plain text
    const char* author = "Ann, Bo and Ann with Cy";
    std::vector<std::string> shown;
    // Each piece is a range of the author text plus the number of its link, or -1 for plain text.
    // Brackets mark the links, so one comparison covers the order, the ranges and the kind of each
    // piece.
    for (const ModAuthorPiece& p : mod_author_pieces(author, links, 3))
        shown.push_back((p.link >= 0 ? "[" : "") + std::string(author + p.begin, author + p.end) +
                        (p.link >= 0 ? "]" : ""));
    // The text decides the order, not the link table: "Ann" is the second link but comes first,
    // and comes twice. The name without a URL is not cut out, so " with Cy" stays one piece.
    EXPECT_EQ(shown, (std::vector<std::string>{"[Ann]", ", ", "[Bo]", " and ", "[Ann]", " with Cy"}));
}

TEST(ModAuthorLinks, OnEqualPlacesTheEarlierLinkWins) {
    OstrelLauncherCModAuthorLink links[2] = {};
    std::snprintf(links[0].name, sizeof links[0].name, "Team");
    std::snprintf(links[0].url, sizeof links[0].url, "https://team.example");
    std::snprintf(links[1].name, sizeof links[1].name, "Team Blue");
    std::snprintf(links[1].url, sizeof links[1].url, "https://blue.example");
    const auto pieces = mod_author_pieces("Team Blue", links, 2);
    // "Team" takes the first four characters although the longer name matches at the same place; "
    // Blue" is left over as plain text.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].link, 0);
    EXPECT_EQ(pieces[1].link, -1);
}

// Global because the opener is a plain function pointer and cannot carry an object with it.
std::vector<std::string> g_opened;
bool spy_open(const char* url) {
    g_opened.emplace_back(url);
    return true;
}

TEST(ModLink, OnlyWebUrlsAreHandedToTheOpener) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/mod", true},
        {"HTTP://example.org", true},
        {"file:///home/x", false},
        {"game://x", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
    };
    // The opener is shared by the whole program, so it is put back at the end of the test;
    // otherwise later tests would still call the spy.
    mod_link_set_opener(spy_open);
    for (const Case& c : cases) {
        g_opened.clear();
        Headless h;
        const auto body = [&] { draw_mod_link("Project page", c.url, &h.theme); };
        h.frame(body);
        h.click(ImVec2(6.0f, 6.0f), body);
        EXPECT_EQ(g_opened.size(), c.opened ? 1u : 0u) << c.url;
        // EXPECT does not stop the test, so the list is checked again before its first entry is
        // read.
        if (c.opened && !g_opened.empty()) {
            EXPECT_EQ(g_opened[0], c.url);
        }
    }
    mod_link_set_opener(nullptr);
}

TEST(ModsViewRomPatch, BrowseEnablesThePatchAndClearDisablesIt) {
    g_picker = BuiltinPickerState{};
    Headless h;
    // No mod provider at all: the patch block depends on rom_patch_offered alone.
    auto m = model(nullptr);
    m->rom_patch_offered = true;
    const auto body = [&] { mods_view_draw(m.get(), &h.theme, 1100.0f); };
    h.frame(body);
    // The buttons live in a child window, and their ids are derived from it and not from the
    // window around it.
    ImGuiWindow* block = layout_test::child("##rom_patch");
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(layout_test::sweep_click(
                  block, block->GetID("Browse..."), [&] { h.frame(body); }, ImVec2(2, 2), ImVec2(6, 4)),
              Swept::Clicked);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select ROM patch");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.ips", "*.ips32", "*.bps"}));
    // Choosing a file does two things at once: it stores the path and switches the patch on.
    builtin_picker_finish("/patches/fix.ips");
    EXPECT_STREQ(m->settings.rom_patch_path, "/patches/fix.ips");
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);
    // Draws the block with the path that was just set before "Clear" is looked for.
    h.frame(body);
    block = layout_test::child("##rom_patch");
    ASSERT_EQ(layout_test::sweep_click(
                  block, block->GetID("Clear"), [&] { h.frame(body); }, ImVec2(2, 2), ImVec2(6, 4)),
              Swept::Clicked);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    g_picker = BuiltinPickerState{};
}

// Fills a zeroed record; a text that is too long for its field is cut off and still terminated.
OstrelLauncherCModLoadFailure load_failure(const char* title, const char* detail) {
    OstrelLauncherCModLoadFailure f{};
    std::snprintf(f.title, sizeof f.title, "%s", title);
    std::snprintf(f.detail, sizeof f.detail, "%s", detail);
    return f;
}

TEST(ModsViewLoadFailures, TheHeaderCountsThePackagesAndNamesEach) {
    constexpr const char* kHint = "These are not installed. Fix the manifest and restart, or run: dozize validate <path>";
    struct Case {
        bool offered;
        std::vector<OstrelLauncherCModLoadFailure> failures;
        const char* header; // null: no header at all
    };
    // The first row has a failure but a provider that does not offer the list, the second offers
    // an empty one; neither may show a header. The last two check the singular and the plural.
    const Case cases[] = {
        {false, {load_failure("/mods/installed/a/1.0.0", "bad")}, nullptr},
        {true, {}, nullptr},
        {true, {load_failure("/mods/installed/a/1.0.0", "expected a value")}, "1 mod package could not be loaded"},
        {true,
         {load_failure("/mods/installed/a/1.0.0", "expected a value"), load_failure("/mods/bundled/b/2.0.0", "")},
         "2 mod packages could not be loaded"},
    };
    for (const Case& c : cases) {
        Headless h;
        FakeMods mods;
        mods.add_feature("pkg", "f", "Feature", "Look");
        mods.failures = c.failures;
        if (c.offered) mods.offer_load_failures();
        auto m = model(&mods);
        const auto body = [&] { mods_view_draw(m.get(), &h.theme, 1100.0f); };
        h.frame(body);
        const std::string text = layout_test::drawn_text(h, body);
        SCOPED_TRACE(c.header ? c.header : "none");
        // The phrase is common to both titles, so its absence proves that neither form was drawn.
        EXPECT_EQ(layout_test::has(text, "could not be loaded"), c.header != nullptr) << text;
        EXPECT_EQ(layout_test::has(text, kHint), c.header != nullptr) << text;
        if (!c.header) continue;
        EXPECT_TRUE(layout_test::has(text, c.header)) << text;
        for (const auto& f : c.failures) {
            EXPECT_TRUE(layout_test::has(text, f.title)) << text;
            // The second failure of the last row has no detail, so there is nothing to look for.
            if (f.detail[0]) {
                EXPECT_TRUE(layout_test::has(text, f.detail)) << text;
            }
        }
        EXPECT_NE(layout_test::child("##mod_feature_list"), nullptr) << "the Features page follows the header";
        // Closed, the header keeps its title and hides the list.
        const ImGuiID header = frame_window()->GetID("###mod_load_failures");
        // The header starts open, as the texts above show, so one click closes it.
        ASSERT_EQ(layout_test::sweep_click(frame_window(), header, [&] { h.frame(body); }, ImVec2(2, 2),
                                           ImVec2(40, 4)),
                  Swept::Clicked);
        const std::string closed = layout_test::drawn_text(h, body);
        EXPECT_TRUE(layout_test::has(closed, c.header)) << closed;
        EXPECT_FALSE(layout_test::has(closed, kHint)) << closed;
        EXPECT_FALSE(layout_test::has(closed, c.failures[0].title)) << closed;
    }
}

TEST(ModsView, FeaturesPageStandsAProviderOfFeaturesOptionsAndFiles) {
    Headless h;
    FakeMods mods;
    FakeFeature& f = mods.add_feature("pkg", "f", "Feature", "Look");
    f.record.option_count = 2;
    f.record.channel = 2;
    f.record.camera_controls = 1;
    // Not a web address; the page has to cope with it while drawing.
    std::snprintf(f.record.source_url, sizeof f.record.source_url, "game://x");
    f.options = {option("b", OSTREL_LAUNCHER_OPTION_BOOLEAN, "true"),
                 option("c", OSTREL_LAUNCHER_OPTION_CHOICE, "raw")};
    f.options[1].choice_count = 3; // no choice_get: the raw value, no items
    f.resources = {resource("dir", "Pack", "/nowhere", false)};
    std::snprintf(f.resources[0].format, sizeof f.resources[0].format, "folder");
    auto m = model(&mods);
    // Several frames, because parts of the layout use sizes measured in the frame before.
    for (int i = 0; i < 3; ++i) h.frame([&] { mods_view_draw(m.get(), &h.theme, 1100.0f); });
    EXPECT_NE(layout_test::child("##mod_feature_list"), nullptr);
    EXPECT_NE(layout_test::child("##mod_feature_detail"), nullptr);
    // Drawing must not change anything: no call that the fake logs may come from merely showing
    // the page.
    EXPECT_TRUE(mods.log.empty());
    // Page 1 is the list of packages, which has a child window of its own.
    m->mods_page = 1;
    h.frame([&] { mods_view_draw(m.get(), &h.theme, 1100.0f); });
    EXPECT_NE(layout_test::child("##mod_list"), nullptr);
}

TEST(ModsView, TheFeatureCheckboxAndDisableAllGoThroughTheProvider) {
    Headless h;
    FakeMods mods;
    mods.add_feature("pkg", "f", "Feature", "Look");
    mods.add_feature("pkg", "g", "Gamma", "Look").record.enabled = 1;
    mods.add_feature("psx.runtime.settings", "general", "General", "").record.enabled = 1;
    auto m = model(&mods);
    const auto body = [&] { mods_view_draw(m.get(), &h.theme, 1100.0f); };
    const auto draw = [&] { h.frame(body); };
    draw();
    ImGuiWindow* list = layout_test::child("##mod_feature_list");
    ASSERT_NE(list, nullptr);
    // Read from the inside out: the list window, then the scopes for the category, the package and
    // the feature, and last the checkbox. A scope added or removed in the view changes this id,
    // and the sweep would no longer find the box.
    ImGuiID box = ImHashStr("##enabled", 0, ImHashStr("f", 0, ImHashStr("pkg", 0, ImHashStr("Look", 0, list->ID))));
    ASSERT_EQ(layout_test::sweep_click(list, box, draw, ImVec2(2, 2), ImVec2(4, 4)), Swept::Clicked);
    EXPECT_EQ(mods.log, std::vector<std::string>{"on pkg/f"});
    draw();
    // This button sits directly in the main window, so its id comes from there and not from the
    // list.
    ASSERT_EQ(layout_test::sweep_click(frame_window(), frame_window()->GetID("Disable all"), draw, ImVec2(2, 2),
                                       ImVec2(6, 4)),
              Swept::Clicked);
    // The feature switched on by the first click is switched off again together with the one that
    // was on from the start, in the provider's order.
    EXPECT_EQ(mods.log, (std::vector<std::string>{"on pkg/f", "off pkg/f", "off pkg/g"}));
    EXPECT_STREQ(m->mod_status, "All mod features disabled. Changes apply on PLAY.");
    EXPECT_EQ(mods.features[2].record.enabled, 1) << "the built-in package is left alone";
}

} // namespace
