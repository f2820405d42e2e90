// A memory card made in the launcher is the one the game gets: the product's folder, the
// card created through the save panel's "New" and the built-in browser, then PLAY; the
// demo finds it empty and writes its save into that file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/running_child.h"
#include "support/temp_dir.h"
#include "window/product_tree.h"

namespace fs = std::filesystem;

namespace {

// Points of the 1100 x 880 window: the first card's "New", the browser's "Save here" and PLAY.
constexpr const char* kNew = "click:795,479";
constexpr const char* kSaveHere = "click:303,708";
constexpr const char* kPlay = "click:971,818";

TEST(MemcardPlay, TheCardMadeWithNewIsMountedInSlotOne) {
    demo_product::ProductTree t;
    fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", t.tree / "assets", fs::copy_options::recursive);
    const fs::path no_dialogs = t.tree / "no-dialogs";
    fs::create_directories(no_dialogs);
    const fs::path shot = t.tree / "made.png";
    vdz_test::RunningChild child(
        t.argv({"SDL_AUDIODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1", "PATH=" + no_dialogs.string(),
                std::string("VAV_SCRIPT=wait:3;") + kNew + ";wait:3;text:fresh.mcd;wait:2;" + kSaveHere +
                    ";wait:3;shot:" + shot.string() + ";" + kPlay + ";wait:100000"},
               {"--launcher"}));
    ASSERT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << "PLAY did not close the launcher\n"
                                                                             << child.err();
    ASSERT_TRUE(fs::exists(t.tree / "fresh.mcd")) << child.err();
    // The demo looks for its save on card 1 and writes one there.
    const bool saved = child.wait_for_error_output("card 1 save written", 600, 100);
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    ASSERT_TRUE(saved) << end.err;
    EXPECT_NE(end.err.find("no save on card 1 yet"), std::string::npos) << "the new card starts empty\n" << end.err;
    EXPECT_FALSE(fs::exists(t.tree / "card1.mcd")) << "slot 1 took the card made in the launcher";
    const std::string card = vdz_test::read_file(t.tree / "fresh.mcd");
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(card.substr(0, 2), "MC");
    EXPECT_NE(card.find("BAVDZD-00042DEMO"), std::string::npos) << "the demo's save landed in the new card";
}

} // namespace
