// The disc tray's insert hook as the session installs it: the session follows the new disc,
// settings.toml remembers it (a file that does not parse is left alone), the player is told.
#include <gtest/gtest.h>

#include <string>
#include <toml.hpp>

#include "app/stages/machine_start.h"
#include "app_disc_fixtures.h"
#include "frontend/session/disc_tray.h"
#include "frontend/osd/host_osd.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the insert hook against a context of its own. Disc 1 is the starting state, so a change to
// disc 2 shows in each field the hook updates.
class DiscTrayHook : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx.remembered_disc = 1;
        ctx.disc_path = ctx.session_disc = (dir / "disc1.iso").string();
        ctx.settings_path = (dir / "settings.toml").string();
        psx::frontend::psx_disc_tray_set_host_hook(psx::app::disc_tray_insert_hook, &ctx);
        disc2 = app_disc_test::make_serial_iso(scratch / "disc2.iso", "ABCD_000.02");
    }
    // The tray keeps a pointer to ctx, so the hook has to be dropped before the fixture and its
    // context are destroyed.
    void TearDown() override { psx::frontend::psx_disc_tray_reset_session(); }

    // Two folders, so that disc2 lies outside the one holding settings.toml; its path is then
    // stored whole.
    vdz_test::TempDir dir, scratch;
    psx::app::DiscTrayContext ctx;
    fs::path disc2;
};

TEST_F(DiscTrayHook, TheInsertedDiscIsRememberedInSettings) {
    // The [video] table is there to show that saving the disc keeps values it does not own.
    vdz_test::write_file(dir / "settings.toml", "[video]\nrenderer = \"software\"\n\n[disc]\nselected = 1\n");
    ASSERT_TRUE(psx::frontend::disc_tray_run_host_hook(2, disc2.c_str()));

    EXPECT_EQ(ctx.remembered_disc, 2);
    EXPECT_EQ(ctx.disc_path, disc2.string());
    EXPECT_EQ(ctx.session_disc, disc2.string());
    const toml::value file = toml::parse(dir / "settings.toml");
    EXPECT_EQ(toml::find<int>(file, "disc", "selected"), 2);
    EXPECT_EQ(toml::find<std::string>(file, "disc", "path"), disc2.string()) << "a disc outside the folder stays whole";
    EXPECT_EQ(toml::find<std::string>(file, "video", "renderer"), "software") << "the player's other values stay";
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Disc 2 inserted");
    EXPECT_EQ(psx::frontend::host_osd_last_duration_ms(), 2500u);
}

TEST_F(DiscTrayHook, ABrokenSettingsFileIsLeftAlone) {
    // The table header is never closed, so this is not valid TOML. Writing to it could lose what
    // the player typed, hence the byte-for-byte comparison.
    const std::string broken = "[video\nrenderer = \"software\"\n";
    vdz_test::write_file(dir / "settings.toml", broken);
    ASSERT_TRUE(psx::frontend::disc_tray_run_host_hook(2, disc2.c_str()));
    EXPECT_EQ(vdz_test::read_file(dir / "settings.toml"), broken);
    EXPECT_EQ(ctx.remembered_disc, 2) << "the session follows the disc all the same";
}

TEST(DiscTrayHookSession, ANewSessionForgetsTheHook) {
    psx::app::DiscTrayContext ctx;
    psx::frontend::psx_disc_tray_set_host_hook(psx::app::disc_tray_insert_hook, &ctx);
    psx::frontend::psx_disc_tray_reset_session();
    // With no hook installed the call reports false, and the context keeps its initial 0.
    EXPECT_FALSE(psx::frontend::disc_tray_run_host_hook(1, "/no/such.iso"));
    EXPECT_EQ(ctx.remembered_disc, 0);
}

} // namespace
