// The whole road on a real window (Xvfb, started by the test's command): player 1 holds a
// virtual gamepad, the host frame samples it into the serial port, and a guest program
// polls the pad through the port the way a game does.
#include <gtest/gtest.h>

#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "frame_test_support.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

constexpr int kSouth = 0;
constexpr int kLeftY = 1;

class RealPath : public ::testing::Test {
  protected:
    vdz_test::TempDir cards_;
    pf::Window* window_ = nullptr;
    int32_t pad_ = 0;

    void SetUp() override {
        frame_test::fresh_session(false);
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        ASSERT_TRUE(pf::gamepad_start()) << pf::last_error();
        window_ = pf::window_create("vavadadiz", 640, 480, false);
        ASSERT_NE(window_, nullptr) << pf::last_error();
        set_host_window(window_);
        load_input_config((cards_ / "vavadadiz").string().c_str());
        player_devices_reset();
        pad_ = pf::virtual_gamepad_attach({"Test Pad", 0x1234, 0x0001});
        ASSERT_GT(pad_, 0) << pf::last_error();
        set_player_device(g_player, "gamepad", kPadTypeAnalog);
    }
    void TearDown() override {
        player_devices_reset();
        pf::virtual_gamepad_detach(pad_);
        set_host_window(nullptr);
        pf::window_destroy(window_);
        pf::gamepad_stop();
        pf::video_stop();
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
        frame_test::fresh_session(true);
    }

    // One host frame, then the guest polls pad 1; the button word it read.
    uint16_t guest_reads_after_a_frame() {
        CPUState ctx{};
        vdz_test::reset_machine(&ctx);
        EXPECT_EQ(memcard_init(cards_.path().c_str()), 0);
        sio_init();
        g_last_profile = LastPadProfile{}; // the port was powered on again: its profile too
        refresh_player_devices();
        EXPECT_EQ(g_player.instance, pad_);
        sdl_vblank_present_body();
        vdz_test::LoadedExe exe;
        EXPECT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/sio_pad_card.exe", &exe), "");
        vdz_test::run_guest(&ctx, exe.entry);
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";
        const uint32_t answer = psx_read_word(GUEST_OUT_ADDR); // ID, 5A, buttons low, high
        EXPECT_EQ(answer & 0xFFFF, 0x5A41u) << "a digital pad answers";
        return static_cast<uint16_t>(answer >> 16);
    }
};

TEST_F(RealPath, TheSouthButtonReachesTheGuestAsCross) {
    EXPECT_EQ(guest_reads_after_a_frame(), 0xFFFF);
    ASSERT_TRUE(pf::virtual_gamepad_set_button(pad_, kSouth, true));
    EXPECT_EQ(guest_reads_after_a_frame(), 0xBFFF) << "bit 14 clear";
    ASSERT_TRUE(pf::virtual_gamepad_set_button(pad_, kSouth, false));
    EXPECT_EQ(guest_reads_after_a_frame(), 0xFFFF);
}

TEST_F(RealPath, InDigitalModeTheLeftStickUpPressesUp) {
    ASSERT_TRUE(pf::virtual_gamepad_set_axis(pad_, kLeftY, -3278));
    EXPECT_EQ(guest_reads_after_a_frame(), 0xFFEF) << "bit 4 clear";
    ASSERT_TRUE(pf::virtual_gamepad_set_axis(pad_, kLeftY, -3277));
    EXPECT_EQ(guest_reads_after_a_frame(), 0xFFFF) << "not past the deadzone";
    ASSERT_TRUE(pf::virtual_gamepad_set_axis(pad_, kLeftY, -20000));
    ASSERT_TRUE(pf::virtual_gamepad_set_button(pad_, kSouth, true));
    EXPECT_EQ(guest_reads_after_a_frame(), 0xBFEF);
}

} // namespace
