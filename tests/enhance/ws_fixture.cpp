#include "ws_fixture.h"

#include "enhance/widescreen.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace ws_test {

void WsMachine::SetUp() {
    vdz_test::reset_machine(&ctx);
    psx::ws::reset_for_tests();
    psx_write_word(0x1F801814u, 0x08000001u); // GP1(08): 320 pixels wide
    gpu_ws_set_full_2d(1);                    // in gameplay: the picture is not held at 4:3
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    ASSERT_EQ(psx_ws_x_margin(), kMargin);
}

void WsMachine::TearDown() { psx::ws::reset_for_tests(); }

void WsMachine::narrow() {
    gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_OFF);
    ASSERT_EQ(psx_ws_x_margin(), 0);
}

} // namespace ws_test
