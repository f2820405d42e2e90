// Steps on a virtual gamepad that the next read of the pad sees.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/platform_gamepad.h"

namespace vdz_test {

inline void set_axis(int32_t id, int axis, int16_t value) {
    ASSERT_TRUE(psx::platform::virtual_gamepad_set_axis(id, axis, value));
    psx::platform::gamepad_update();
}

inline void set_button(int32_t id, int button, bool down) {
    ASSERT_TRUE(psx::platform::virtual_gamepad_set_button(id, button, down));
    psx::platform::gamepad_update();
}

} // namespace vdz_test
