// The launcher's titled warnings: standard error always, a box only with a visible run,
// and a start warning a following refusal reuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/handover/launcher_warning.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"

namespace {

// The recorder is passed on as a plain static function with no object to write to, so the list is
// static too and must be emptied before each test.
struct Boxes {
    static inline std::vector<std::pair<std::string, std::string>> shown;
    static void record(const char* title, const char* text) { shown.emplace_back(title, text); }
};

// The box function and the flags are global. SetUp keeps the function it replaces and TearDown
// puts it back, so other tests in the program are not left with the recorder.
class LauncherWarning : public testing::Test {
  protected:
    void SetUp() override {
        psx_start_refusal_reset();
        Boxes::shown.clear();
        previous_ = psx::app::set_warning_box(&Boxes::record);
        g_headless = g_hidden_window = 0;
    }
    void TearDown() override {
        psx::app::set_warning_box(previous_);
        g_headless = g_hidden_window = 0;
        g_launcher_runs = 0;
    }
    psx::app::WarningBoxFn previous_ = nullptr;
};

TEST_F(LauncherWarning, HeadlessPrintsAndCountsWithoutABox) {
    g_headless = 1;
    // The count is not reset between tests, so only its growth is checked.
    const int before = start_warnings().count;
    testing::internal::CaptureStderr();
    psx::app::launcher_warning("Already running", "Another copy holds the memory cards.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Already running: Another copy holds the memory cards.\n");
    EXPECT_EQ(start_warnings().count, before + 1);
    EXPECT_EQ(start_warnings().last_title, "Already running");
    EXPECT_EQ(start_warnings().last_text, "Another copy holds the memory cards.");
    EXPECT_TRUE(Boxes::shown.empty());
}

TEST_F(LauncherWarning, AHiddenWindowShowsNoBoxEither) {
    // Only this flag differs from a visible run; capturing standard error just keeps the text out
    // of the test's output.
    g_hidden_window = 1;
    testing::internal::CaptureStderr();
    psx::app::launcher_warning("Disc Could Not Be Mounted", "x");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Boxes::shown.empty());
}

TEST_F(LauncherWarning, AVisibleRunShowsOneBoxThatARefusalReuses) {
    g_launcher_runs = 1;
    // Taken before the warning, this count lets the refusal see that a warning has been given
    // since. It then opens no second box and takes the warning's text as its message instead of
    // its own "The disc could not be mounted."
    const int before = start_warnings().count;
    testing::internal::CaptureStderr();
    psx::app::launcher_warning(nullptr, "No title given.");
    refuse_start("disc_mount", "Disc", "The disc could not be mounted.", before);
    // A null title is treated as empty, which leaves the line starting with the colon.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": No title given.\nvavadadiz: start refused (disc_mount)\n");
    ASSERT_EQ(Boxes::shown.size(), 1u);
    EXPECT_EQ(Boxes::shown[0], std::make_pair(std::string(), std::string("No title given.")));
    EXPECT_STREQ(start_refusal_message(), "No title given.");
}

} // namespace
