// The disc value start-up resolves: asked again for the same image with the same check, the
// launcher's check and admission get the one opening; a changed file, another check or a
// reader the drive took give a new one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/disc/disc_choice.h"
#include "app_disc_fixtures.h"

namespace fs = std::filesystem;
using psx::app::DiscChoice;
using psx::app::resolve_disc_choice;

namespace {

struct Images {
    fs::path dir = disc_test::scratch_dir() / "kept";
    fs::path disc;
    Images() {
        fs::create_directories(dir);
        disc = app_disc_test::make_serial_iso(dir / "disc.iso", "ABCD_000.01");
    }
};

TEST(DiscChoiceKept, TheSameImageAndCheckShareOneOpening) {
    Images im;
    const auto first = resolve_disc_choice(im.disc, {"ABCD-00001"});
    ASSERT_TRUE(first->reader) << "opened";
    EXPECT_TRUE(first->identity.serial_matches);
    EXPECT_EQ(resolve_disc_choice(im.disc, {"ABCD-00001"}), first);
    // The same file by a relative name is the same image.
    const fs::path here = fs::current_path();
    fs::current_path(im.dir);
    const auto relative = resolve_disc_choice("disc.iso", {"ABCD-00001"});
    fs::current_path(here);
    EXPECT_EQ(relative, first);
    // Another check judges anew.
    const auto other = resolve_disc_choice(im.disc, {"ABCD-00003"});
    EXPECT_NE(other, first);
    EXPECT_FALSE(other->identity.serial_matches);
}

TEST(DiscChoiceKept, AChangedFileOrATakenReaderIsOpenedAgain) {
    Images im;
    const auto first = resolve_disc_choice(im.disc, {"ABCD-00001"});
    ASSERT_TRUE(first->reader);
    // Another disc written under the same name: its own serial is seen, not the kept one.
    app_disc_test::make_serial_iso(im.disc, "ABCD_000.03");
    fs::last_write_time(im.disc, fs::last_write_time(im.disc) + std::chrono::seconds(2));
    const auto rewritten = resolve_disc_choice(im.disc, {"ABCD-00001"});
    EXPECT_NE(rewritten, first);
    EXPECT_FALSE(rewritten->identity.serial_matches);
    EXPECT_EQ(rewritten->identity.boot_serial, "ABCD-00003");
    // The drive took the reader: the next start opens the image for itself.
    std::unique_ptr<PS1::ISOReader> taken(rewritten->reader.release());
    const auto after = resolve_disc_choice(im.disc, {"ABCD-00001"});
    EXPECT_NE(after, rewritten);
    EXPECT_TRUE(after->reader);
}

} // namespace
