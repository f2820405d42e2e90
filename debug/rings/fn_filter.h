// The function filter: the guest address range whose function entries and exits the
// function rings keep. Commands set and report it; nothing else reads it.
#pragma once

#include <cstdint>

namespace psx::debug {

struct FnFilter {
    bool armed = false;
    uint32_t lo = 0, hi = 0xFFFFFFFFu;
};
const FnFilter& fn_filter();
void fn_filter_arm(uint32_t lo, uint32_t hi); // armed only when hi > lo
// A given bound replaces the stored one, as read; the filter is armed either way.
void fn_filter_set(const uint32_t* lo, const uint32_t* hi);
void fn_filter_disable(); // the range stays
void fn_filter_reset();   // server start: the whole space, not armed

} // namespace psx::debug
