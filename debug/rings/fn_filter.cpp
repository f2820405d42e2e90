#include "debug/rings/fn_filter.h"

namespace psx::debug {
namespace {
FnFilter s_filter;
} // namespace

const FnFilter& fn_filter() { return s_filter; }
void fn_filter_arm(uint32_t lo, uint32_t hi) { s_filter = {hi > lo, lo, hi}; }
void fn_filter_set(const uint32_t* lo, const uint32_t* hi) {
    if (lo) s_filter.lo = *lo;
    if (hi) s_filter.hi = *hi;
    s_filter.armed = true;
}
void fn_filter_disable() { s_filter.armed = false; }
void fn_filter_reset() { s_filter = FnFilter{}; }

} // namespace psx::debug
