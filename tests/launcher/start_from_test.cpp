// The START FROM list: how many rows it keeps, which disc a save state takes, and what
// the launcher hands to start-up for the chosen row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher_fixtures.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Starts from a zeroed entry, so the fields not named here are 0 or empty. A path too long for the
// field is cut and still terminated.
LauncherStartEntry entry(int32_t kind, int32_t slot, int32_t disc, const char* path = "") {
    LauncherStartEntry e{};
    e.kind = kind;
    e.slot = slot;
    e.disc = disc;
    std::snprintf(e.path, sizeof e.path, "%s", path);
    return e;
}

// Two discs with the model starting on the first. disc_number in the settings counts from 1, while
// disc_selected in the model is an index from 0, so disc 1 is index 0.
class StartFrom : public ::testing::Test {
  protected:
    void SetUp() override {
        g_.d.system_name = "PLAYSTATION";
        g_.info.discs = discs_;
        g_.info.disc_count = 2;
        OstrelLauncherCSettings s{};
        s.disc_number = 1;
        launcher_model_init(m_.get(), &s, g_.get(), "/discs/one.cue");
    }
    // Declared before g_ and m_, so the array that g_.info points to outlives both.
    const OstrelLauncherCDisc discs_[2] = {{1, "Disc 1", "/discs/one.cue"}, {2, "Disc 2", "/discs/two.cue"}};
    GameInfo g_;
    std::unique_ptr<LauncherModel> m_ = new_model();
};

TEST_F(StartFrom, KeepsAtMostFortyEight) {
    std::vector<LauncherStartEntry> rows(60, entry(kStartSaveState, 1, 0));
    // Each slot is the row's own index, so the row found at 47 can be recognised as the 48th one
    // given.
    for (int i = 0; i < 60; ++i) rows[(size_t)i].slot = i;
    const int32_t summary[4] = {7, 8, 9, 10};
    const std::pair<int, int> cases[] = {{60, 48}, {48, 48}, {3, 3}, {0, 0}, {-2, 0}};
    for (const auto& [given, kept] : cases) {
        // Each call replaces the list and the summary and clears the selection; a negative count
        // is treated as 0.
        launcher_model_set_start_entries(m_.get(), rows.data(), given, summary);
        EXPECT_EQ(launcher_model_start_count(m_.get()), kept) << given;
        EXPECT_EQ(launcher_model_start_selected(m_.get()), -1);
        EXPECT_EQ(m_->start_scan_summary[3], 10);
    }
    launcher_model_set_start_entries(m_.get(), rows.data(), 60, summary);
    ASSERT_NE(launcher_model_start_entry(m_.get(), 47), nullptr);
    EXPECT_EQ(launcher_model_start_entry(m_.get(), 47)->slot, 47);
    EXPECT_EQ(launcher_model_start_entry(m_.get(), 48), nullptr);
    // With null rows the count of 5 is ignored, and a null summary resets the stored one to zeros.
    launcher_model_set_start_entries(m_.get(), nullptr, 5, nullptr);
    EXPECT_EQ(launcher_model_start_count(m_.get()), 0);
    EXPECT_EQ(m_->start_scan_summary[0], 0);
}

TEST_F(StartFrom, ASaveStateOfAnotherDiscSwitchesTheDiscAReplayDoesNot) {
    ASSERT_EQ(m_->disc_selected, 0);
    // All but the third row name disc 2. Kind 5 is neither a state nor a replay, so that row can
    // be shown but not selected, and its disc has no effect.
    const LauncherStartEntry rows[] = {entry(kStartReplay, -1, 2, "/replays/a.rpl"), entry(kStartSaveState, 3, 2),
                                       entry(kStartSaveState, 4, 1), entry(5, 0, 2)};
    launcher_model_set_start_entries(m_.get(), rows, 4, nullptr);

    launcher_model_select_start(m_.get(), 0);
    EXPECT_EQ(m_->disc_selected, 0) << "a replay keeps the disc";
    EXPECT_STREQ(m_->rom_path, "/discs/one.cue");
    EXPECT_EQ(launcher_model_start_selected(m_.get()), 0);

    launcher_model_select_start(m_.get(), 1);
    EXPECT_EQ(m_->disc_selected, 1);
    EXPECT_STREQ(m_->rom_path, "/discs/two.cue");
    EXPECT_EQ(launcher_model_start_selected(m_.get()), 1);

    launcher_model_select_start(m_.get(), 2);
    EXPECT_EQ(m_->disc_selected, 0);
    EXPECT_STREQ(m_->rom_path, "/discs/one.cue");

    launcher_model_select_start(m_.get(), 3);
    EXPECT_EQ(launcher_model_start_selected(m_.get()), -1) << "a row that is only shown";
    EXPECT_EQ(m_->disc_selected, 0);
    // Selects a valid row first, so that the -1 after index 9 shows the selection being cleared.
    launcher_model_select_start(m_.get(), 1);
    launcher_model_select_start(m_.get(), 9);
    EXPECT_EQ(launcher_model_start_selected(m_.get()), -1);
}

TEST_F(StartFrom, HandOver) {
    struct Case {
        LauncherStartEntry row;
        // The result is 0 for nothing, 1 for a state and 2 for a replay. Slot -1 and a null path
        // mean that no such value is handed over.
        int result, slot;
        const char* path; // null: none
    } cases[] = {
        {entry(kStartSaveState, -1, 0), 0, -1, nullptr},
        {entry(kStartSaveState, 3, 0), 1, 3, nullptr},
        {entry(kStartSaveState, 0, 1), 1, 0, nullptr},
        {entry(kStartReplay, -1, 0, "/replays/run.rpl"), 2, -1, "/replays/run.rpl"},
        {entry(kStartReplay, 2, 0, ""), 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        launcher_model_set_start_entries(m_.get(), &c.row, 1, nullptr);
        launcher_model_select_start(m_.get(), 0);
        // Values that no case expects, so both outputs have to be written even when the result is
        // 0.
        int slot = 99;
        const char* path = "unset";
        EXPECT_EQ(launcher_model_start_handover(m_.get(), &slot, &path), c.result);
        EXPECT_EQ(slot, c.slot);
        if (c.path)
            EXPECT_STREQ(path, c.path);
        else
            EXPECT_EQ(path, nullptr);
    }
    // This row gave result 1 in the loop. Setting the list again clears the selection, so now the
    // result is 0; the path pointer may be null.
    launcher_model_set_start_entries(m_.get(), &cases[1].row, 1, nullptr);
    int slot = 99;
    EXPECT_EQ(launcher_model_start_handover(m_.get(), &slot, nullptr), 0) << "nothing selected";
    EXPECT_EQ(slot, -1);
}

TEST(StartFromOffer, OnlyThePlayStationProfileShowsTheList) {
    GameInfo g;
    g.d.system_name = "SUPER NINTENDO";
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g.get(), nullptr);
    // The row would be accepted on the PlayStation profile. Here the model drops it, so selecting
    // index 0 finds nothing and the selection stays -1.
    const LauncherStartEntry row = entry(kStartSaveState, 2, 0);
    launcher_model_set_start_entries(m.get(), &row, 1, nullptr);
    EXPECT_FALSE(launcher_model_start_from_available(m.get()));
    EXPECT_EQ(launcher_model_start_count(m.get()), 0);
    launcher_model_select_start(m.get(), 0);
    EXPECT_EQ(launcher_model_start_selected(m.get()), -1);
}

} // namespace
