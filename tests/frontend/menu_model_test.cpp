/*
 * Drives the runtime menu through its interface against an Owner that supplies values, texts and
 * disabled names and records what the menu sends back. A test usually builds an item array, has
 * the owner make a descriptor, creates the menu, then opens or enters a section and feeds it
 * inputs or direct calls. Results are read from the rows the view reports, from the menu's own
 * fields and from what reached the owner. The menu hands back pointers into the item array, so
 * items and owner have to outlive it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime_ui/runtime_ui.h"
#include "runtime_ui/ui_alloc.h"
#include "menu_owner.h"

using namespace menu_test;
using Rows = std::vector<std::string>;

namespace {

constexpr uint32_t kToggle = OSTREL_RUNTIME_UI_ITEM_TOGGLE;
constexpr uint32_t kRange = OSTREL_RUNTIME_UI_ITEM_RANGE;
constexpr uint32_t kChoice = OSTREL_RUNTIME_UI_ITEM_CHOICE;
constexpr uint32_t kAction = OSTREL_RUNTIME_UI_ITEM_ACTION;
constexpr uint32_t kText = OSTREL_RUNTIME_UI_ITEM_TEXT;

// ---------------------------------------------------------------- pages and folders

TEST(MenuPages, FoldersBecomeRowsAtTheirFirstItem) {
    Owner owner;
    // The page path decides the place: the part before the first slash is the section, each
    // further part a folder. Items b and c both lie under Advanced, which still gets one row, at
    // the position of b.
    const OstrelRuntimeUiItem items[] = {
        item("a", "Video", "Resolution"),
        item("b", "Video/Advanced", "Shader"),
        item("c", "Video/Advanced/Deep", "Dither"),
        item("d", "Video/Other", "Gamma"),
    };
    auto d = owner.desc(items, 4);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ASSERT_TRUE(ui);
    ASSERT_EQ(ui->section_count, 1u);
    EXPECT_STREQ(ui->sections[0], "Video");

    ostrel_runtime_ui_enter_section(ui.get(), 0);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:Resolution", "folder:Advanced", "folder:Other"}));

    // The argument is a row of the current page, counted from 0 with item rows included: row 1 is
    // Advanced, after Resolution.
    ASSERT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 1), 1);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:Shader", "folder:Deep"}));
    char title[64];
    ostrel_runtime_ui_page_title(ui.get(), title, sizeof title);
    EXPECT_STREQ(title, "Video > Advanced");

    ASSERT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 1), 1);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:Dither"}));
    EXPECT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 0), 0) << "an item row is not a folder";
}

// A path with a leading, trailing or doubled slash is invalid and its item appears nowhere. A null
// or empty path is valid and means the section Settings.
TEST(MenuPages, InvalidPathsNeverShowAndEmptyPathsLandInSettings) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {
        item("lead", "/Video", "Lead"),    item("double", "Video//X", "Double"), item("tail", "Video/", "Tail"),
        item("null", nullptr, "NullPath"), item("empty", "", "EmptyPath"),       item("v", "Video", "V"),
        item("v2", "Video2", "V2"),        item("deep", "Video/Sub//Z", "Deep"),
    };
    auto d = owner.desc(items, 8);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ASSERT_TRUE(ui);
    ostrel_runtime_ui_open(ui.get());
    // The sections stand in the order of the first valid item of each: null at index 3, v at 5, v2
    // at 6. The invalid items before them do not bring Video forward.
    EXPECT_EQ(view_rows(ui.get()), (Rows{"section:Settings", "section:Video", "section:Video2"}));

    ostrel_runtime_ui_enter_section(ui.get(), 0);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:NullPath", "item:EmptyPath"}));
    // Entering works directly from inside another section, without leaving it first.
    ostrel_runtime_ui_enter_section(ui.get(), 1);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:V"})) << "Video2 is not inside Video; bad paths make no folder";
    ostrel_runtime_ui_enter_section(ui.get(), 2);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:V2"}));
}

// These two calls compare the whole page path with the section name, so Audio/Mix does not count
// for Audio. The page view, by contrast, would show it as a folder.
TEST(MenuPages, SectionItemsMatchThePathExactly) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("n", nullptr, "N"), item("a", "Audio", "A"), item("b", "Audio/Mix", "B"),
                                         item("c", "Audio", "C")};
    auto d = owner.desc(items, 4);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ASSERT_TRUE(ui);
    ASSERT_EQ(ui->section_count, 2u);
    EXPECT_EQ(ostrel_runtime_ui_section_item_count(ui.get(), 0), 0u) << "a null path is not \"Settings\" here";
    EXPECT_EQ(ostrel_runtime_ui_section_item_count(ui.get(), 1), 2u);
    // The result is the address of the caller's own item, not of a copy, so the array must stay in
    // place while the menu lives.
    EXPECT_EQ(ostrel_runtime_ui_section_item(ui.get(), 1, 1), &items[3]);
    // An index past the last match gives null, and a section index past the end gives a count of
    // 0.
    EXPECT_EQ(ostrel_runtime_ui_section_item(ui.get(), 1, 2), nullptr);
    EXPECT_EQ(ostrel_runtime_ui_section_item_count(ui.get(), 2), 0u);
}

// The path holds nine folders below S. Eight can be entered; the ninth is refused without changing
// the path or the depth.
TEST(MenuPages, NinthFolderIsRefused) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("x", "S/f1/f2/f3/f4/f5/f6/f7/f8/f9", "X")};
    auto d = owner.desc(items, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_enter_section(ui.get(), 0);
    for (int depth = 1; depth <= 8; ++depth) ASSERT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 0), 1) << depth;
    EXPECT_STREQ(ui->folder_path, "f1/f2/f3/f4/f5/f6/f7/f8");
    EXPECT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 0), 0);
    EXPECT_EQ(ui->folder_depth, 8u);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"folder:f9"})) << "the refused folder stays a row";
}

// The limit counts both names and the slash between them: 95 + 1 + 95 = 191 still enters, 96 + 1 +
// 95 = 192 does not. The cases with a first name of 1 show that the total decides and not the
// length of one name.
TEST(MenuPages, FolderPathStopsAt191Characters) {
    struct Case {
        size_t first, second;
        bool second_enters;
    };
    for (const Case& c : {Case{95, 95, true}, Case{96, 95, false}, Case{1, 189, true}, Case{1, 190, false}}) {
        const std::string a(c.first, 'a'), b(c.second, 'b');
        // Named and declared before the menu, because the item keeps only the pointer that c_str()
        // gives.
        const std::string page = "S/" + a + "/" + b;
        Owner owner;
        const OstrelRuntimeUiItem items[] = {item("x", page.c_str(), "X")};
        auto d = owner.desc(items, 1);
        UiPtr ui(ostrel_runtime_ui_create(&d));
        ostrel_runtime_ui_enter_section(ui.get(), 0);
        // The first folder fits in every case, so only the second step is under test.
        ASSERT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 0), 1);
        EXPECT_EQ(ostrel_runtime_ui_enter_folder(ui.get(), 0), c.second_enters ? 1 : 0) << c.first << "+" << c.second;
        EXPECT_LE(std::string(ui->folder_path).size(), 191u);
    }
}

// Leaving a folder puts the selection on the row of the folder just left, not on row 0. Row 1 is
// More on the page of Inner, after C; row 2 is Inner on the page of S, after A and B.
TEST(MenuPages, BackFromAFolderReselectsItsRow) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "S", "A"), item("b", "S", "B"), item("c", "S/Inner", "C"),
                                         item("d", "S/Inner/More", "D")};
    auto d = owner.desc(items, 4);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_MENU);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM); // enter "S"
    // The page opens on row 0, so two steps down reach Inner behind the items A and B.
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN, 2);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM); // open "Inner"
    ASSERT_STREQ(ui->folder_path, "Inner");
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM); // open "More"
    ASSERT_STREQ(ui->folder_path, "Inner/More");

    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_BACK);
    EXPECT_STREQ(ui->folder_path, "Inner");
    EXPECT_EQ(ui->selected_row, 1u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_BACK);
    EXPECT_STREQ(ui->folder_path, "");
    EXPECT_EQ(ui->selected_row, 2u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_BACK);
    EXPECT_EQ(ui->in_section, 0u);
    // Leaving the section resets the row, while the section itself stays current in the list.
    EXPECT_EQ(ui->selected_row, 0u);
    EXPECT_EQ(ui->current_section, 0u);
    // Back in the section list has no page left to go up to, so it closes the menu.
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_BACK);
    EXPECT_EQ(ostrel_runtime_ui_is_open(ui.get()), 0);
}

TEST(MenuPages, PageTitleCapacity) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("x", "Video/Advanced/Deep", "X")};
    auto d = owner.desc(items, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_enter_section(ui.get(), 0);
    ostrel_runtime_ui_enter_folder(ui.get(), 0);
    struct Case {
        size_t cap;
        const char* title;
    };
    // Copying stops once the written length plus 4 reaches the capacity.
    for (const Case& c : {Case{1, ""}, Case{4, ""}, Case{5, "V"}, Case{9, "Video"}, Case{10, "Video > "},
                          Case{64, "Video > Advanced"}}) {
        char buf[64];
        // Filled with a visible character, so that a missing terminator would show in the
        // comparison.
        std::memset(buf, 'z', sizeof buf);
        // With capacity 9 the copy ends after Video, as 5 + 4 = 9. With 10 it goes on and the
        // separator is added as one piece, giving 8 characters; the folder name then finds 8 + 4
        // past the limit.
        ostrel_runtime_ui_page_title(ui.get(), buf, c.cap);
        EXPECT_STREQ(buf, c.title) << "cap " << c.cap;
    }
}

// ---------------------------------------------------------------- navigation

struct NavFixture : ::testing::Test {
    Owner owner;
    OstrelRuntimeUiItem items[4] = {item("a", "P", "A"), item("b", "P", "B"), item("c", "P", "C"), item("z", "Q", "Z")};
    UiPtr make(uint32_t nav_flags) {
        // The descriptor dies when make returns, so the menu may not look at it after creation.
        // The items and the owner are members and stay.
        auto d = owner.desc(items, 4);
        d.nav_flags = nav_flags;
        UiPtr ui(ostrel_runtime_ui_create(&d));
        ostrel_runtime_ui_open_section(ui.get(), "P");
        return ui;
    }
};

// Page P has three rows, as Z belongs to Q. Up from row 0 therefore lands on 2, and Down from 2 on
// 0.
TEST_F(NavFixture, UpAndDownWrapAround) {
    auto ui = make(0);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_UP);
    EXPECT_EQ(ui->selected_row, 2u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(ui->selected_row, 0u);
    ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN, 1, 1); // key repeat moves too
    EXPECT_EQ(ui->selected_row, 1u);
}

// With the flag set, a step goes on past disabled items until it finds an enabled one: from row 0
// over b to 2 and back. If a full round finds none, the selection stays where it was.
TEST_F(NavFixture, SkippingPassesDisabledItemsAndStaysWhenAllAre) {
    owner.disabled = {"b"};
    auto ui = make(OSTREL_RUNTIME_UI_NAV_SKIP_DISABLED);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(ui->selected_row, 2u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_UP);
    EXPECT_EQ(ui->selected_row, 0u);

    owner.disabled = {"a", "b", "c"};
    // Written straight into the menu, since no input could move the selection there while
    // everything is disabled.
    ui->selected_row = 1;
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(ui->selected_row, 1u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_UP);
    EXPECT_EQ(ui->selected_row, 1u);
}

TEST_F(NavFixture, FirstRowSkipsDisabledItemsOnlyWhenAsked) {
    // Disabled before make, because the first row is chosen while the section is being opened.
    owner.disabled = {"a"};
    EXPECT_EQ(make(0)->selected_row, 0u);
    EXPECT_EQ(make(OSTREL_RUNTIME_UI_NAV_SKIP_DISABLED)->selected_row, 1u);
    owner.disabled = {"a", "b", "c"};
    // When no item is enabled the choice falls back to row 0, so the selection is still a valid
    // row.
    EXPECT_EQ(make(OSTREL_RUNTIME_UI_NAV_SKIP_DISABLED)->selected_row, 0u);
}

// In the section list the same inputs move current_section instead of selected_row, and the view
// reports the section as its selected row.
TEST_F(NavFixture, SectionListWrapsAndConfirmEnters) {
    auto ui = make(0);
    ostrel_runtime_ui_leave_section(ui.get());
    EXPECT_EQ(ostrel_runtime_ui_view_selected_row(ui.get()), 0u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_UP);
    EXPECT_EQ(ui->current_section, 1u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(ui->current_section, 0u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_LEFT); // nothing in the list
    EXPECT_EQ(ui->current_section, 0u);
    // Moving reacts to key repeat, entering does not; a Confirm held down from elsewhere would
    // otherwise walk into a section.
    ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM, 1, 1); // repeat does not enter
    EXPECT_EQ(ui->in_section, 0u);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_UP);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_EQ(ui->in_section, 1u);
    EXPECT_EQ(view_rows(ui.get()), (Rows{"item:Z"}));
}

// ---------------------------------------------------------------- open, close, input

TEST(MenuInput, OpeningClosingAndVisibility) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "P", "A"), item("b", "Q", "B")};
    auto d = owner.desc(items, 2);
    UiPtr ui(ostrel_runtime_ui_create(&d));

    // The result tells the caller whether the menu used the input. A closed menu uses only a fresh
    // press of Menu and lets everything else pass.
    EXPECT_EQ(ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_UP, 1, 0), 0);
    EXPECT_EQ(ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_MENU, 1, 1), 0) << "repeat";
    EXPECT_EQ(ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_MENU, 0, 0), 0) << "release";
    EXPECT_TRUE(owner.visibility.empty());

    // Set by hand to show that opening keeps the current section instead of going back to the
    // first one.
    ui->current_section = 1;
    EXPECT_EQ(ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_MENU, 1, 0), 1);
    EXPECT_EQ(owner.visibility, (std::vector<int>{1}));
    EXPECT_EQ(ui->current_section, 1u) << "kept across opening";
    EXPECT_EQ(ui->in_section, 0u);

    // An open menu claims all input, releases and unknown codes included, so that none of it
    // reaches whatever lies behind the menu.
    EXPECT_EQ(ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN, 0, 0), 1) << "release is used";
    EXPECT_EQ(ui->current_section, 1u);
    EXPECT_EQ(ostrel_runtime_ui_handle_input(ui.get(), 99, 1, 0), 1) << "unknown input is used";

    ostrel_runtime_ui_open(ui.get()); // already open: no second notice
    EXPECT_EQ(owner.visibility.size(), 1u);
    // An unknown name answers 0. The menu is open already here, so no notice is due for either
    // call.
    EXPECT_EQ(ostrel_runtime_ui_open_section(ui.get(), "Nope"), 0);
    EXPECT_EQ(ostrel_runtime_ui_open_section(ui.get(), "Q"), 1);
    EXPECT_EQ(ui->in_section, 1u);

    ostrel_runtime_ui_handle_input(ui.get(), OSTREL_RUNTIME_UI_INPUT_MENU, 1, 1); // repeated Menu: nothing
    EXPECT_EQ(ostrel_runtime_ui_is_open(ui.get()), 1);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_MENU);
    EXPECT_EQ(ostrel_runtime_ui_is_open(ui.get()), 0);
    EXPECT_EQ(owner.visibility, (std::vector<int>{1, 0}));
    EXPECT_EQ(ui->current_section, 1u);

    ostrel_runtime_ui_close(ui.get()); // closed already: no notice
    EXPECT_EQ(owner.visibility.size(), 2u);

    // On a closed menu this call also opens it, which brings the third notice.
    EXPECT_EQ(ostrel_runtime_ui_open_section(ui.get(), "P"), 1);
    EXPECT_EQ(owner.visibility, (std::vector<int>{1, 0, 1}));
}

// Destroying an open menu sends the same hide notice as closing it, so the owner must still exist
// at that point. A menu that was not opened sends none.
TEST(MenuInput, DestroyingAnOpenMenuHidesItOnce) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "P", "A")};
    auto d = owner.desc(items, 1);
    OstrelRuntimeUi* ui = ostrel_runtime_ui_create(&d);
    ostrel_runtime_ui_open(ui);
    ostrel_runtime_ui_destroy(ui);
    EXPECT_EQ(owner.visibility, (std::vector<int>{1, 0}));

    Owner closed;
    auto d2 = closed.desc(items, 1);
    ostrel_runtime_ui_destroy(ostrel_runtime_ui_create(&d2));
    EXPECT_TRUE(closed.visibility.empty());
}

// Without a descriptor, an item array or at least one item there is no menu: creation returns
// null.
TEST(MenuInput, CreateRefusesMissingInput) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "P", "A")};
    EXPECT_EQ(ostrel_runtime_ui_create(nullptr), nullptr);
    auto d = owner.desc(nullptr, 1);
    EXPECT_EQ(ostrel_runtime_ui_create(&d), nullptr);
    d = owner.desc(items, 0);
    EXPECT_EQ(ostrel_runtime_ui_create(&d), nullptr);
    d = owner.desc(items, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ASSERT_TRUE(ui);
    // The backdrop values a menu has before ostrel_runtime_ui_set_backdrop is called.
    EXPECT_FLOAT_EQ(ui->backdrop_dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(ui->backdrop_opacity, 1.0f);
}

// A null menu is accepted by these calls: actions do nothing and queries answer 0 or null.
TEST(MenuInput, NullMenuDoesNothing) {
    char buf[8] = "x";
    OstrelRuntimeUiRow row{};
    ostrel_runtime_ui_open(nullptr);
    ostrel_runtime_ui_close(nullptr);
    ostrel_runtime_ui_destroy(nullptr);
    ostrel_runtime_ui_enter_section(nullptr, 0);
    ostrel_runtime_ui_leave_section(nullptr);
    ostrel_runtime_ui_set_status(nullptr, "x");
    ostrel_runtime_ui_set_backdrop(nullptr, 1, 1);
    ostrel_runtime_ui_set_toast(nullptr, "t", "b");
    ostrel_runtime_ui_adjust_current(nullptr, 1, 1, 0);
    EXPECT_EQ(ostrel_runtime_ui_is_open(nullptr), 0);
    EXPECT_EQ(ostrel_runtime_ui_open_section(nullptr, "P"), 0);
    EXPECT_EQ(ostrel_runtime_ui_enter_folder(nullptr, 0), 0);
    EXPECT_EQ(ostrel_runtime_ui_leave_folder(nullptr), 0);
    EXPECT_EQ(ostrel_runtime_ui_page_entry_count(nullptr), 0u);
    EXPECT_EQ(ostrel_runtime_ui_page_entry(nullptr, 0, buf, sizeof buf), nullptr);
    // The name buffer is cleared even without a menu, so a caller cannot show old text.
    EXPECT_STREQ(buf, "");
    ostrel_runtime_ui_page_title(nullptr, buf, sizeof buf);
    EXPECT_EQ(ostrel_runtime_ui_section_item_count(nullptr, 0), 0u);
    EXPECT_EQ(ostrel_runtime_ui_section_item(nullptr, 0, 0), nullptr);
    EXPECT_EQ(ostrel_runtime_ui_view_row_count(nullptr), 0u);
    EXPECT_EQ(ostrel_runtime_ui_view_selected_row(nullptr), 0u);
    EXPECT_EQ(ostrel_runtime_ui_view_row(nullptr, 0, &row), 0);
    EXPECT_EQ(ostrel_runtime_ui_confirm(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ostrel_runtime_ui_commit_text(nullptr, nullptr, "x"), 0);
    EXPECT_EQ(ostrel_runtime_ui_wants_text_input(nullptr), 0);
    EXPECT_EQ(ostrel_runtime_ui_toast_visible(nullptr), 0);
    EXPECT_EQ(ostrel_runtime_ui_handle_input(nullptr, OSTREL_RUNTIME_UI_INPUT_MENU, 1, 0), 0);
    // Unlike the name buffer, the value target is left alone when nothing can be read; 7 must
    // survive.
    int v = 7;
    EXPECT_EQ(ostrel_runtime_ui_current_value(nullptr, nullptr, &v), 0);
    EXPECT_EQ(v, 7);
}

// ---------------------------------------------------------------- adjusting values

struct AdjustCase {
    // Also used as the test's name suffix, so it must be unique in the list and consist of
    // letters, digits or underscores.
    const char* name;
    uint32_t kind;
    // For a choice with neither labels nor values the bounds give the number of entries, max - min
    // + 1. For a range they are the limits of the value.
    int min, max, step;
    size_t labels;           // number of choice labels, 0 for none
    std::vector<int> values; // choice values, empty for none
    int start;
    OstrelRuntimeUiInput input; // Left, Right or Confirm
    int repeat;
    int expected;
};

// Runs one input on one item per case and checks the stored value, the number of set calls, the
// change notices and the status text together.
class Adjust : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(Adjust, MovesTheValue) {
    const AdjustCase& c = GetParam();
    // Five entries, so a case may ask for at most five labels.
    static const char* const kLabels[] = {"L0", "L1", "L2", "L3", "L4"};
    OstrelRuntimeUiItem it = item("x", "P", "X", c.kind, c.min, c.max, c.step);
    if (c.labels) {
        it.choices = kLabels;
        it.choice_count = c.labels;
    }
    if (!c.values.empty()) {
        // Points into the vector of the test parameter, which outlives the menu.
        it.choice_values = c.values.data();
        // When a case has labels too, their count stands; the values give the count only on their
        // own.
        if (!c.labels) it.choice_count = c.values.size();
    }
    Owner owner;
    owner.values["x"] = c.start;
    auto d = owner.desc(&it, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_open_section(ui.get(), "P");
    ostrel_runtime_ui_handle_input(ui.get(), c.input, 1, c.repeat);

    EXPECT_EQ(owner.values["x"], c.expected);
    // An equal start and expected value means that the input had no effect, and then the owner
    // must not be called at all.
    const bool moved = c.expected != c.start;
    EXPECT_EQ(owner.set_calls, moved ? 1 : 0) << "set only for a new value";
    EXPECT_EQ(owner.changed, moved ? 1 : 0);
    EXPECT_STREQ(ui->status_text, moved ? "Saved" : "");
    // The menu's own messages last 90 frames, half of the 180 that ostrel_runtime_ui_set_status
    // gives.
    EXPECT_EQ(ui->status_frames, moved ? 90u : 0u);
}

constexpr OstrelRuntimeUiInput kLeft = OSTREL_RUNTIME_UI_INPUT_LEFT;
constexpr OstrelRuntimeUiInput kRight = OSTREL_RUNTIME_UI_INPUT_RIGHT;
constexpr OstrelRuntimeUiInput kConfirm = OSTREL_RUNTIME_UI_INPUT_CONFIRM;

// Choices wrap, ranges stop at their bounds. A listed choice moves by position: 3 is not in {0, 2,
// 5}, counts as the first entry, and Right gives 2. A range clamps after the step: 95 + 10 becomes
// 100, and -50 + 10 becomes 0. Step 0 counts as 1. INT32_MAX - 1 plus 5 does not fit in an int, so
// the sum has to be formed without overflowing. An unknown kind behaves as a range: 4 - 3 = 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, Adjust,
    ::testing::Values(AdjustCase{"ValueMissingFromListStartsAtFirst", kChoice, 0, 5, 1, 3, {0, 2, 5}, 3, kRight, 0, 2},
                      AdjustCase{"ValuesWrapForward", kChoice, 0, 5, 1, 3, {0, 2, 5}, 5, kRight, 0, 0},
                      AdjustCase{"ValuesWrapBackward", kChoice, 0, 5, 1, 3, {0, 2, 5}, 0, kLeft, 0, 5},
                      AdjustCase{"ValuesStepInListOrder", kChoice, 0, 5, 1, 3, {0, 2, 5}, 2, kConfirm, 0, 5},
                      AdjustCase{"LabelsWrapForward", kChoice, 0, 2, 1, 3, {}, 2, kRight, 0, 0},
                      AdjustCase{"LabelsWrapBackward", kChoice, 0, 2, 1, 3, {}, 0, kLeft, 0, 2},
                      AdjustCase{"CountFromBounds", kChoice, 1, 4, 1, 0, {}, 4, kRight, 0, 1},
                      AdjustCase{"CountFromBoundsBackward", kChoice, -2, 1, 1, 0, {}, -2, kLeft, 0, 1},
                      AdjustCase{"ChoiceRepeats", kChoice, 0, 2, 1, 3, {}, 0, kRight, 1, 1},
                      AdjustCase{"EmptyChoiceDoesNothing", kChoice, 3, 1, 1, 0, {}, 2, kRight, 0, 2},
                      AdjustCase{"RangeStepZeroMovesByOne", kRange, 1, 8, 0, 0, {}, 7, kRight, 0, 8},
                      AdjustCase{"RangeStopsAtMax", kRange, 1, 8, 0, 0, {}, 8, kRight, 0, 8},
                      AdjustCase{"RangeStopsAtMin", kRange, 1, 8, 0, 0, {}, 1, kLeft, 0, 1},
                      AdjustCase{"RangeClampsAStepPastMax", kRange, 0, 100, 10, 0, {}, 95, kRight, 0, 100},
                      AdjustCase{"RangeOutOfBoundsIsPulledIn", kRange, 0, 100, 10, 0, {}, -50, kRight, 0, 0},
                      AdjustCase{"RangeRepeats", kRange, 1, 8, 1, 0, {}, 3, kRight, 1, 4},
                      AdjustCase{"RangeConfirmSteps", kRange, 1, 8, 2, 0, {}, 3, kConfirm, 0, 5},
                      AdjustCase{
                          "RangeNoOverflow", kRange, 0, INT32_MAX, 5, 0, {}, INT32_MAX - 1, kRight, 0, INT32_MAX},
                      AdjustCase{"UnknownKindAsRange", 42, 0, 10, 3, 0, {}, 4, kLeft, 0, 1},
                      AdjustCase{"ToggleOn", kToggle, 0, 1, 1, 0, {}, 0, kRight, 0, 1},
                      AdjustCase{"ToggleOffFromAnyNonZero", kToggle, 0, 1, 1, 0, {}, 7, kLeft, 0, 0},
                      AdjustCase{"ToggleByConfirm", kToggle, 0, 1, 1, 0, {}, 1, kConfirm, 0, 0},
                      AdjustCase{"ToggleIgnoresRepeat", kToggle, 0, 1, 1, 0, {}, 0, kRight, 1, 0}),
    [](const ::testing::TestParamInfo<AdjustCase>& info) { return std::string(info.param.name); });

// One open page with a toggle, a range, an action and a text item, in this order; the tests select
// them by row number 0 to 3.
struct ValueFixture : ::testing::Test {
    Owner owner;
    OstrelRuntimeUiItem items[4] = {item("t", "P", "T"), item("r", "P", "R", kRange, 0, 9, 1),
                                    item("go", "P", "Go", kAction, 0, 0, 0), item("name", "P", "Name", kText)};
    // Declared last so that it is destroyed first: a menu that is still open notifies its owner on
    // destruction.
    UiPtr ui;
    void SetUp() override {
        auto d = owner.desc(items, 4);
        ui.reset(ostrel_runtime_ui_create(&d));
        ostrel_runtime_ui_open_section(ui.get(), "P");
    }
    // Sets the row directly and so skips the navigation, including the passing over of disabled
    // items.
    void select(size_t row) { ui->selected_row = row; }
};

TEST_F(ValueFixture, DisabledItemIgnoresEveryAdjustment) {
    // Disabled only after the page was opened, so the menu has to ask about an item at the time of
    // the input and not rely on an earlier answer.
    owner.disabled = {"t", "r", "go", "name"};
    for (size_t row = 0; row < 4; ++row) {
        select(row);
        for (auto input : {kLeft, kRight, kConfirm}) press(ui.get(), input);
    }
    EXPECT_EQ(owner.set_calls, 0);
    EXPECT_TRUE(owner.actions.empty());
    EXPECT_EQ(ui->text_editing, 0u);
}

TEST_F(ValueFixture, RefusedOrUnreadableValuesChangeNothing) {
    owner.refuse_set = true;
    press(ui.get(), kRight);
    // The owner was asked and said no: the call counts, but no change notice and no Saved message
    // may follow.
    EXPECT_EQ(owner.set_calls, 1);
    EXPECT_EQ(owner.changed, 0);
    EXPECT_EQ(ui->status_frames, 0u);

    owner.refuse_set = false;
    // A new value is worked out from the old one, so without a readable value there is nothing to
    // set.
    owner.unreadable = {"t"};
    press(ui.get(), kRight);
    EXPECT_EQ(owner.set_calls, 1) << "no set without a readable value";
}

TEST_F(ValueFixture, ActionsRunOnConfirmOnly) {
    select(2);
    press(ui.get(), kRight);
    // The last argument marks a key repeat; holding Confirm must not run an action again and
    // again.
    ostrel_runtime_ui_handle_input(ui.get(), kConfirm, 1, 1);
    EXPECT_TRUE(owner.actions.empty());
    press(ui.get(), kConfirm);
    EXPECT_EQ(owner.actions, (std::vector<std::string>{"go"}));
    EXPECT_STREQ(ui->status_text, "Done");
    EXPECT_EQ(ui->status_frames, 90u);

    // Clears the message of the first run, whose remaining frames would hide the check on the
    // failed one.
    ostrel_runtime_ui_set_status(ui.get(), "");
    owner.action_succeeds = false;
    press(ui.get(), kConfirm);
    EXPECT_EQ(owner.actions.size(), 2u);
    EXPECT_EQ(ui->status_frames, 0u) << "a failed action says nothing";
}

TEST_F(ValueFixture, TextItemsEditThroughTheBuffer) {
    owner.texts["name"] = "Player";
    select(3);
    EXPECT_EQ(ostrel_runtime_ui_wants_text_input(ui.get()), 0);
    press(ui.get(), kRight);
    EXPECT_EQ(ui->text_editing, 0u) << "only Confirm starts editing";
    press(ui.get(), kConfirm);
    EXPECT_EQ(ui->text_editing, 1u);
    EXPECT_STREQ(ui->text_buffer, "Player");
    EXPECT_EQ(ostrel_runtime_ui_wants_text_input(ui.get()), 1);

    // The new text is passed in and not taken from text_buffer, so the caller decides what is
    // stored.
    EXPECT_EQ(ostrel_runtime_ui_commit_text(ui.get(), &items[3], "Other"), 1);
    EXPECT_EQ(owner.texts["name"], "Other");
    EXPECT_STREQ(ui->status_text, "Saved");
    EXPECT_EQ(owner.changed, 1);
    EXPECT_EQ(ui->text_editing, 1u) << "the renderer ends editing";

    // Closing ends the editing that the commit left running.
    ostrel_runtime_ui_close(ui.get());
    EXPECT_EQ(ui->text_editing, 0u);
}

TEST_F(ValueFixture, TextThatCannotBeReadIsEmpty) {
    // Longer than the buffer below, so the copy fills it and the terminator has to be forced: 16
    // bytes hold 15 characters.
    owner.texts["name"] = std::string(200, 'q');
    char buf[16];
    ostrel_runtime_ui_current_text(ui.get(), &items[3], buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(15, 'q')) << "last byte always cleared";
    owner.texts.clear();
    ostrel_runtime_ui_current_text(ui.get(), &items[3], buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    select(3);
    // Leftover bytes without a terminator; starting to edit an unreadable text must clear them,
    // not show them.
    std::memset(ui->text_buffer, 'x', sizeof ui->text_buffer);
    press(ui.get(), kConfirm);
    EXPECT_STREQ(ui->text_buffer, "");
    EXPECT_EQ(ui->text_editing, 1u);
}

TEST_F(ValueFixture, RowValueTexts) {
    // Values outside the normal ones are shown as they are: 3 counts as On for a toggle, and -4
    // appears unclamped although the range is 0 to 9.
    owner.values = {{"t", 3}, {"r", -4}};
    owner.texts["name"] = "Ann";
    OstrelRuntimeUiRow row;
    const char* expected[] = {"On", "-4", ">", "Ann"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(ostrel_runtime_ui_view_row(ui.get(), i, &row), 1);
        EXPECT_STREQ(row.value, expected[i]) << i;
        EXPECT_EQ(row.item, &items[i]);
        EXPECT_EQ(row.enabled, 1);
    }
    owner.unreadable = {"t", "r"};
    owner.disabled = {"r"};
    ostrel_runtime_ui_view_row(ui.get(), 0, &row);
    EXPECT_STREQ(row.value, "?");
    ostrel_runtime_ui_view_row(ui.get(), 1, &row);
    EXPECT_STREQ(row.value, "?");
    EXPECT_EQ(row.enabled, 0);
    owner.texts.clear();
    ostrel_runtime_ui_view_row(ui.get(), 3, &row);
    // An unreadable text shows as empty, unlike an unreadable toggle or range, which shows a
    // question mark.
    EXPECT_STREQ(row.value, "");
    // Row 4 is one past the last, so nothing is filled in and the answer is 0.
    EXPECT_EQ(ostrel_runtime_ui_view_row(ui.get(), 4, &row), 0);
}

// Without a value list the label index is the value minus the minimum: 7 - 5 = 2 is High, while 4
// and 8 give -1 and 3 and show a question mark. With a list the value is searched for: 30 is the
// third entry, 25 is missing.
TEST(MenuValues, ChoiceLabels) {
    static const char* const kLabels[] = {"Low", "Mid", "High"};
    static const int kValues[] = {10, 20, 30};
    struct Case {
        int min;
        bool with_values;
        int value;
        const char* text;
    };
    for (const Case& c : {Case{0, false, 1, "Mid"}, Case{5, false, 7, "High"}, Case{5, false, 4, "?"},
                          Case{5, false, 8, "?"}, Case{0, true, 30, "High"}, Case{0, true, 25, "?"}}) {
        OstrelRuntimeUiItem it = item("c", "P", "C", kChoice, c.min, c.min + 2, 1);
        it.choices = kLabels;
        it.choice_count = 3;
        if (c.with_values) it.choice_values = kValues;
        Owner owner;
        owner.values["c"] = c.value;
        auto d = owner.desc(&it, 1);
        UiPtr ui(ostrel_runtime_ui_create(&d));
        ostrel_runtime_ui_enter_section(ui.get(), 0);
        OstrelRuntimeUiRow row;
        ASSERT_EQ(ostrel_runtime_ui_view_row(ui.get(), 0, &row), 1);
        EXPECT_STREQ(row.value, c.text) << c.min << " " << c.value;
    }
    // A choice without labels has no name to show, so the number itself appears.
    OstrelRuntimeUiItem bare = item("c", "P", "C", kChoice, 0, 9, 1);
    Owner owner;
    owner.values["c"] = 6;
    auto d = owner.desc(&bare, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_enter_section(ui.get(), 0);
    OstrelRuntimeUiRow row;
    ostrel_runtime_ui_view_row(ui.get(), 0, &row);
    EXPECT_STREQ(row.value, "6");
}

TEST(MenuValues, NoCallbacksMeansNothingHappens) {
    OstrelRuntimeUiItem items[] = {item("t", "P", "T"), item("go", "P", "Go", kAction, 0, 0, 0)};
    // Value-initialised, so every callback is null. Creation still works; adjusting, running an
    // action and reading a value then have no effect.
    OstrelRuntimeUiDesc d{};
    d.items = items;
    d.item_count = 2;
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_open_section(ui.get(), "P");
    press(ui.get(), kConfirm);
    ui->selected_row = 1;
    press(ui.get(), kConfirm);
    EXPECT_EQ(ui->status_frames, 0u);
    OstrelRuntimeUiRow row;
    ostrel_runtime_ui_view_row(ui.get(), 0, &row);
    EXPECT_STREQ(row.value, "?");
    // With no callback to ask, an item counts as enabled.
    EXPECT_EQ(ostrel_runtime_ui_item_enabled(ui.get(), &items[0]), 1);
    int v = 3;
    EXPECT_EQ(ostrel_runtime_ui_current_value(ui.get(), &items[0], &v), 0);
}

// ---------------------------------------------------------------- confirmation and status

TEST(MenuConfirm, SecondPressWhilePromptShows) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("wipe", "P", "Wipe", kAction), item("other", "P", "Other", kAction)};
    auto d = owner.desc(items, 2);
    UiPtr ui(ostrel_runtime_ui_create(&d));

    // The first call only shows the prompt and remembers the item; the action should run when a
    // later call answers 1. A null prompt brings the standard text.
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], nullptr), 0);
    EXPECT_STREQ(ui->status_text, "Press again to confirm");
    EXPECT_EQ(ui->status_frames, 180u);
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], nullptr), 1);
    // Success forgets the item, so a third press would have to ask anew.
    EXPECT_EQ(ui->pending_confirm, nullptr);

    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], "Sure?"), 0);
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[1], "Sure?"), 0) << "another item starts over";
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[1], "Sure?"), 1);

    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], "Sure?"), 0);
    // The second press counts only while its prompt is visible, so with no frames left the next
    // call is a first press again.
    ui->status_frames = 0; // the prompt ran out
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], "Sure?"), 0);

    ostrel_runtime_ui_set_status(ui.get(), "Hello");
    EXPECT_EQ(ui->pending_confirm, nullptr) << "a new status drops the pending press";
    // The remembered press depends on a prompt being shown. An empty one sets no frames, so the
    // item can be asked about any number of times and still answers 0.
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], ""), 0);
    EXPECT_EQ(ui->status_frames, 0u) << "an empty prompt shows nothing";
    EXPECT_EQ(ostrel_runtime_ui_confirm(ui.get(), &items[0], ""), 0) << "and cannot be confirmed";
}

TEST(MenuConfirm, ClosingDropsThePendingPressAndItsPrompt) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("wipe", "P", "Wipe", kAction)};
    auto d = owner.desc(items, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_open(ui.get());
    ostrel_runtime_ui_confirm(ui.get(), &items[0], "Sure?");
    ostrel_runtime_ui_close(ui.get());
    EXPECT_EQ(ui->pending_confirm, nullptr);
    // The prompt goes with the pending press; left standing, it would invite a second press that
    // no longer counts.
    EXPECT_STREQ(ui->status_text, "");
    EXPECT_EQ(ui->status_frames, 0u);

    ostrel_runtime_ui_set_status(ui.get(), "Kept");
    ostrel_runtime_ui_close(ui.get());
    EXPECT_STREQ(ui->status_text, "Kept") << "a plain status survives closing";
}

TEST(MenuStatus, TextsAreCutToTheirBuffers) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "P", "A")};
    auto d = owner.desc(items, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    // Longer than each of the three buffers, which keep 47, 95 and 319 characters and a
    // terminator.
    const std::string long_text(400, 'w');
    ostrel_runtime_ui_set_status(ui.get(), long_text.c_str());
    EXPECT_EQ(std::string(ui->status_text).size(), 47u);
    EXPECT_EQ(ui->status_frames, 180u);
    // A leftover fraction of a frame; a new status must reset it, or the next message would begin
    // with part of its time used up.
    ui->status_carry = 0.5f;
    ostrel_runtime_ui_set_status(ui.get(), nullptr);
    EXPECT_EQ(ui->status_frames, 0u);
    EXPECT_EQ(ui->status_carry, 0.0f);

    EXPECT_EQ(ostrel_runtime_ui_toast_visible(ui.get()), 0);
    ostrel_runtime_ui_set_toast(ui.get(), long_text.c_str(), long_text.c_str());
    EXPECT_EQ(std::string(ui->toast_title).size(), 95u);
    EXPECT_EQ(std::string(ui->toast_body).size(), 319u);
    EXPECT_EQ(ostrel_runtime_ui_toast_visible(ui.get()), 1);
    // One non-empty text is enough to make the toast visible; it is hidden only when both are null
    // or empty.
    ostrel_runtime_ui_set_toast(ui.get(), nullptr, "b");
    EXPECT_EQ(ostrel_runtime_ui_toast_visible(ui.get()), 1);
    ostrel_runtime_ui_set_toast(ui.get(), "", nullptr);
    EXPECT_EQ(ostrel_runtime_ui_toast_visible(ui.get()), 0);
}

TEST(MenuStatus, BackdropIsClamped) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "P", "A")};
    auto d = owner.desc(items, 1);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    struct Case {
        float dim, opacity, want_dim, want_opacity;
    };
    // Both values end up between 0 and 1. NaN has to become 0 by a separate test, because
    // comparisons with it are false and a plain clamp would let it through.
    for (const Case& c : {Case{0.25f, 0.75f, 0.25f, 0.75f}, Case{-1.0f, 3.0f, 0.0f, 1.0f}, Case{NAN, NAN, 0.0f, 0.0f},
                          Case{INFINITY, -INFINITY, 1.0f, 0.0f}}) {
        ostrel_runtime_ui_set_backdrop(ui.get(), c.dim, c.opacity);
        EXPECT_EQ(ui->backdrop_dim, c.want_dim);
        EXPECT_EQ(ui->backdrop_opacity, c.want_opacity);
    }
}

TEST(MenuPages, PageEntryNamesFoldersCutToTheBuffer) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "S", "A"), item("b", "S/Graphics", "B")};
    auto d = owner.desc(items, 2);
    UiPtr ui(ostrel_runtime_ui_create(&d));
    ostrel_runtime_ui_enter_section(ui.get(), 0);
    EXPECT_EQ(ostrel_runtime_ui_page_entry_count(ui.get()), 2u);
    // Five bytes take four characters of the folder name and the terminator. The old content shows
    // whether the buffer is cleared for an item.
    char name[5] = "zzzz";
    EXPECT_EQ(ostrel_runtime_ui_page_entry(ui.get(), 0, name, sizeof name), &items[0]);
    EXPECT_STREQ(name, "");
    // Null is returned both for a folder and for an index past the end; only the name tells them
    // apart, as it is empty in the second case.
    EXPECT_EQ(ostrel_runtime_ui_page_entry(ui.get(), 1, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "Grap");
    EXPECT_EQ(ostrel_runtime_ui_page_entry(ui.get(), 2, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "");
}

// ---------------------------------------------------------------- memory

TEST(MenuMemory, FailedAllocationLeavesNothingBehind) {
    Owner owner;
    const OstrelRuntimeUiItem items[] = {item("a", "One", "A"), item("b", "Two", "B"), item("c", "Three/X", "C")};
    auto d = owner.desc(items, 3);
    // The count is compared with this base and not with 0, so memory held elsewhere does not
    // matter.
    const long before = psx::runtime_ui::live_allocations();
    bool created = false;
    // Each round lets one more allocation succeed before the failure, so every allocation in the
    // creation fails once. The limit of 20 keeps the loop finite if creation should not succeed.
    for (long successes = 0; successes < 20 && !created; ++successes) {
        psx::runtime_ui::fail_allocations_after(successes);
        OstrelRuntimeUi* ui = ostrel_runtime_ui_create(&d);
        // Failing is switched off at once, as the setting would otherwise act on later allocations
        // too.
        psx::runtime_ui::fail_allocations_after(-1);
        if (ui) {
            created = true;
            EXPECT_EQ(ui->section_count, 3u) << "no section is silently left out";
            ostrel_runtime_ui_destroy(ui);
        }
        // Checked after a failed creation and after a destroyed menu alike: both must give back
        // everything they took.
        EXPECT_EQ(psx::runtime_ui::live_allocations(), before) << successes;
    }
    // Without this check, 20 failures in a row would pass unnoticed.
    EXPECT_TRUE(created);
}

} // namespace
