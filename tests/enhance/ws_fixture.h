// A machine with a 320-pixel display and widescreen at 16:9 by projection, so the margin
// is ((4 - 3) x 160 + 1) / 3 = 53 guest pixels per side.
#pragma once

#include <gtest/gtest.h>

#include "machine/cpu/cpu_state.h"

namespace ws_test {

constexpr int32_t kMargin = 53;

class WsMachine : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Widescreen off again: the margin is 0.
    void narrow();
    CPUState ctx;
};

} // namespace ws_test
