// End to end: a guest program streams an encoded 441 Hz tone to the SPU by DMA, plays
// it on voice 0 and counts the sound-RAM interrupts of its loop block; the host drains
// the output ring like the audio pump does.
#include <gtest/gtest.h>

#include <vector>

#include "devices/spu/spu.h"
#include "guest_programs.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

constexpr uint32_t kLoopFrames = 700; // 25 blocks of 28 samples, seven periods of the tone

TEST(SpuGuestTone, ToneAndOneInterruptPerLoop) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/spu_tone.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";
    EXPECT_EQ(psx_read_word(GUEST_OUT_ADDR) & 0x01000000u, 0u) << "the DMA transfer finished";
    const uint32_t irqs = psx_read_word(GUEST_RESULT_ADDR + 4);
    ASSERT_GE(irqs, 6u);

    spu_catch_up();
    std::vector<int16_t> pcm(2 * spu_output_available());
    pcm.resize(2 * spu_output_pop(pcm.data(), (uint32_t)(pcm.size() / 2)));
    size_t first = 0;
    while (first < pcm.size() / 2 && pcm[2 * first] == 0) ++first;
    ASSERT_LT(first + 2 * kLoopFrames, pcm.size() / 2) << "the tone played for at least two loops";
    const size_t played = pcm.size() / 2 - first;

    // Rising zero crossings of the left channel, skipping the attack.
    std::vector<size_t> rising;
    for (size_t i = first + 50; i + 1 < pcm.size() / 2; ++i)
        if (pcm[2 * i] < 0 && pcm[2 * i + 2] >= 0) rising.push_back(i);
    ASSERT_GE(rising.size(), 10u);
    const double hz = 44100.0 * (double)(rising.size() - 1) / (double)(rising.back() - rising.front());
    EXPECT_NEAR(hz, 441.0, 4.41);

    // The first fetch of the loop block fires once, then each return to it.
    const double loops = 1.0 + (double)played / kLoopFrames;
    EXPECT_NEAR((double)irqs, loops, 1.0) << played << " frames";
}

} // namespace
