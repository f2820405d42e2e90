// The function filter: the guest address range whose function entries and exits the
// function rings keep (lo included, hi excluded).
#pragma once

#include <cstdint>

namespace psx::debug {

struct FnFilter {
    bool armed = false;
    uint32_t lo = 0, hi = 0;
};
const FnFilter& fn_filter();
void fn_filter_arm(uint32_t lo, uint32_t hi); // armed only when hi > lo
void fn_filter_reset();

} // namespace psx::debug
