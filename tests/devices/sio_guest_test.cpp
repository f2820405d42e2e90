// A guest program drives the port the way a game does, with its own interrupt-7 handler:
// it polls pad 1, then writes a card frame and reads it back through the port.
#include <gtest/gtest.h>

#include <vector>

#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

TEST(SioGuest, ProgramPollsThePadAndWritesAndReadsBackACardFrame) {
    vdz_test::TempDir tmp;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    ASSERT_EQ(memcard_init(tmp.path().c_str()), 0);
    sio_init();
    sio_set_pad_connected(0, 1);
    sio_set_pad_state(0xB7E3);
    vdz_test::LoadedExe exe;
    // The loader returns its error as text; an empty string means success.
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/sio_pad_card.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    // This comes first and stops the test, because the output words mean nothing unless the
    // program ran to its end.
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";

    auto out = [](uint32_t i) { return psx_read_word(GUEST_OUT_ADDR + 4 * i); };
    // The four pad bytes are packed with the first one lowest, so the word reads backwards: 41 5A
    // E3 B7.
    EXPECT_EQ(out(0), 0xB7E35A41u) << "41 5A, buttons low, high";
    EXPECT_EQ(out(1), 0x0Fu) << "every pad byte but the last acknowledged";
    // One bit for each of the first four bytes.
    EXPECT_EQ(out(2), 0x08u) << "FLAG of a card not written since power-on";
    EXPECT_EQ(out(3), (uint32_t)'G');
    // 6 bytes of command and address, 128 of data, the checksum and 3 for the answer make 138.
    EXPECT_EQ(out(4), 137u) << "138 bytes, the last unacknowledged";
    EXPECT_EQ(out(5), 0x00u) << "FLAG after a completed write";
    EXPECT_EQ(out(6), 0x45u) << "0x00 ^ 0x45, bytes 0..127 XOR to zero";
    EXPECT_EQ(out(7), (uint32_t)'G');
    EXPECT_EQ(out(8), 1u) << "the frame read back is the one written";
    // The read takes 10 + 128 + 2 = 140 bytes, of which 139 are acknowledged. The sum is 280.
    EXPECT_EQ(out(9), 4u + 137u + 139u) << "one interrupt per acknowledge";

    const std::vector<uint8_t> card = vdz_test::read_bytes(tmp / "card1.mcd");
    ASSERT_EQ(card.size(), 131072u);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(card[0x45 * 128 + i], i) << "byte " << i;

    // There is no fixture to do this, and the slots must let go of their files before tmp is
    // destroyed.
    memcard_rebind_path(0, nullptr);
    memcard_rebind_path(1, nullptr);
}

} // namespace
