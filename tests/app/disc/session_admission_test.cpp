// The session admission in this process: what a refusal records, the session number, the
// applied-video report a new session starts from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/disc/disc_validation.h"
#include "app/settings/game_config_apply.h"
#include "app/stages/run_settings.h"
#include "app/stages/session_admission.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_options.h"
#include "app_disc_fixtures.h"
#include "codegen/bios/bios_registry.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/frame/load_acceleration.h"
#include "modrt/hooks/audio_pacing.h"
#include "modrt/plan/mod_runtime.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_services.h"
#include "program_tree.h"
#include "startup/session_values.h"

namespace {

namespace fs = std::filesystem;

// Drives session admission directly in the test process and checks what it leaves in shared state.
// The fixture clears the refusal, title and run settings, a test adjusts the options or start
// values, and admit() turns them into a setup and submits it. Refusals are then read back through
// the refusal and warning records, while an admitted session shows in its number and published
// values. Two further tests need no fixture and cover the runtime reset and the counting of
// session numbers.
class SessionAdmission : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_start_refusal_reset();
        psx::app::game_title_state_reset();
        psx::app::run_settings_reset();
        psx::app::startup_options_defaults(opts);
        program = tree.root() / "vavadadiz";
        }
    void TearDown() override {
        psx_start_refusal_reset();
        // One test empties the BIOS registry, which is shared by the process, so it is filled
        // again for whatever runs next.
        psx::bios_registry_reset_for_tests(true);
    }
    // The setup is built from the fixture's fields at the moment of the call, so tests must change
    // opts and start beforehand. A result of -1 means admitted, and 1 is the status of a refusal.
    int admit() {
        psx::app::SessionSetup s =
            psx::app::session_setup_from(opts, start, psx::app::run_settings(), program_text.c_str());
        return psx::app::admit_session(s);
    }

    app_test::ProgramTree tree;
    fs::path program;
    std::string program_text;
    StartupOptions opts;
    psx::app::GameStartValues start;
};

TEST_F(SessionAdmission, AWrongDiscRefusalCarriesTheWarningsText) {
    const fs::path other = app_disc_test::make_serial_iso(tree / "other.iso", "ABCD_000.01");
    start.expected_serial = "VDZD-00042";
    // Both paths are kept in named strings so that the pointers from c_str() stay valid through
    // admit(). This test writes no game.toml; the wanted serial comes from start.
    const std::string config = (tree / "game.toml").string();
    opts.game_config_path = config.c_str();
    const std::string disc = other.string();
    opts.disc_path = disc.c_str();

    EXPECT_EQ(admit(), 1);
    ASSERT_STREQ(psx_start_refusal_kind(), "wrong_disc");
    const StartWarnings& w = start_warnings();
    EXPECT_EQ(w.last_title, "Disc verification failed");
    EXPECT_FALSE(w.last_text.empty());
    EXPECT_STREQ(start_refusal_title(), "Disc verification failed");
    EXPECT_EQ(std::string(start_refusal_message()), w.last_text);
    EXPECT_NE(w.last_text.find("VDZD-00042"), std::string::npos) << "the sentence names the disc it needs";
}

TEST_F(SessionAdmission, NoRegisteredBiosBackendIsASetupProgram) {
    psx::bios_registry_reset_for_tests(false);
    EXPECT_EQ(admit(), 1);
    EXPECT_STREQ(psx_start_refusal_kind(), "setup_program");
    EXPECT_STREQ(start_refusal_title(), start_warnings().last_title.c_str())
        << "the setup host's explanation is the refusal the player saw";
}

TEST_F(SessionAdmission, ANewSessionStartsWithNothingApplied) {
    fs::create_directories(tree / "bios");
    fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
    // Stands for what an earlier session applied; admission must replace it with code 0 and a
    // supersample of 1000.
    psx::frontend::store_applied_resolution(4, 2000);
    psx::app::set_session_number_for_tests(41);

    ASSERT_EQ(admit(), -1) << psx_start_refusal_kind();
    EXPECT_EQ(psx_start_refusal_kind(), nullptr);
    // The starting values differ from the expected ones, so a report that left these variables
    // alone would fail.
    int32_t code = -5;
    uint32_t supersample = 0;
    int live = -1, relaunch = -1;
    psx_video_resolution_applied(&code, &supersample, &live, &relaunch);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(supersample, 1000u);
    EXPECT_EQ(relaunch, 0);
    EXPECT_EQ(psx::app::session_number(), 42u);
    EXPECT_EQ(psx::startup::session_values().session_generation, 42u);
}

TEST(SessionReset, NothingOfThePreviousSessionStays) {
    // What a previous session's title and mods left behind.
    savestate_set_title_blocked(1);
    psx_rewind_set_title_blocked(1);
    // A rejected scope is the leftover being planted here; after the reset the suffix must be
    // non-null and empty.
    ASSERT_FALSE(savestate_set_content_scope("not a scope"));
    psx_audio_sync_set_enabled(1);
    psx_mod_set_load_acceleration(4, 10);
    int32_t f1_is_up[24] = {};
    f1_is_up[0] = 58; // F1's scan code on the first row
    ASSERT_EQ(psx_keybinds_set_session_player(1, f1_is_up), 1);
    uint8_t keys[512] = {};
    keys[58] = 1;
    // Pad words are active low: 0xFFFF means nothing is pressed. This proves that the borrowed
    // binding took effect, so the same key giving 0xFFFF after the reset shows that it is gone.
    ASSERT_NE(psx_keybinds_pad_word(keys, 1), 0xFFFF);
    g_turbo_loads_enabled = 1;
    g_turbo_audio_sink_enabled = 1;
    psx::frontend::set_load_acceleration_settings({4, 10});
    psx::app::GameStartValues start;
    start.audio_buffer_ms = 180;

    ASSERT_TRUE(psx::app::reset_session_runtime(false, psx::app::run_settings(), start));
    EXPECT_EQ(savestate_title_blocked(), 0);
    EXPECT_EQ(psx_rewind_title_blocked(), 0);
    ASSERT_NE(savestate_content_scope_suffix(), nullptr) << "save states have a usable scope again";
    EXPECT_STREQ(savestate_content_scope_suffix(), "") << "no mods, no scope suffix";
    EXPECT_EQ(start.audio_buffer_ms, 180) << "audio sync is off until a plugin asks for it";
    EXPECT_EQ(psx::frontend::mod_presentation().load_multiplier, -1);
    EXPECT_EQ(psx_keybinds_pad_word(keys, 1), 0xFFFF) << "player 1 is back on its own bindings";
    EXPECT_EQ(g_turbo_loads_enabled, 0);
    EXPECT_EQ(g_turbo_audio_sink_enabled, 0) << "the title does not opt in";
    EXPECT_EQ(psx::frontend::load_acceleration_settings().release_frames, 6);
    EXPECT_EQ(psx::frontend::load_acceleration_settings().speed_factor, 0);
}

// Neither 0 nor UINT64_MAX is ever handed out: UINT64_MAX - 2 still advances to UINT64_MAX - 1,
// but the next step goes to 1, as does a start from either reserved value.
TEST(SessionNumber, RestartsAtOneAfterZeroOrAllOnes) {
    struct Case {
        uint64_t before, after;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{UINT64_MAX - 2, UINT64_MAX - 1}, Case{UINT64_MAX - 1, 1},
                         Case{UINT64_MAX, 1}}) {
        psx::app::set_session_number_for_tests(c.before);
        EXPECT_EQ(psx::app::advance_session_number(), c.after) << c.before;
    }
}

} // namespace
