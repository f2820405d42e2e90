// With widescreen off the widescreen path must not touch a single VRAM pixel: the
// first-frame guest program draws exactly the picture it drew before that path existed,
// whose VRAM digest was recorded from that build.
#include <gtest/gtest.h>

#include <cstdint>

#include "enhance/widescreen.h"
#include "gpu/gpu.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

uint64_t vram_digest() {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < 1024u * 512u; ++i) {
        h = (h ^ (vram[i] & 0xFFu)) * 0x100000001B3ull;
        h = (h ^ (vram[i] >> 8)) * 0x100000001B3ull;
    }
    return h;
}

TEST(WidescreenOff, FirstFrameVramIsThePictureDrawnWithoutTheWidescreenPath) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    psx::ws::reset_for_tests();
    gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_OFF);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/gpu_frame.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);
    EXPECT_EQ(vram_digest(), 0x140916C71449BFA6ull) << std::hex << vram_digest();
}

} // namespace
