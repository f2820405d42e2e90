#include "render_gl/openxr_stats.h"

#include <atomic>

namespace {
// Whether an enable or disable has run: the stage then reads "not_compiled".
std::atomic<int> s_touched{0};
std::atomic<uint64_t> s_hands_sequence{0};
} // namespace

extern "C" {

void psx_openxr_stats(PsxOpenxrStats* out) {
    if (out) *out = PsxOpenxrStats{};
}

const char* psx_openxr_stage(void) { return s_touched.load() ? "not_compiled" : "off"; }

int psx_mod_openxr_enable(int on) {
    s_touched.store(1);
    s_hands_sequence.fetch_add(1);
    return on ? 0 : 1; // no OpenXR runtime is compiled in, so only disabling succeeds
}

void psx_mod_openxr_recenter(void) { s_hands_sequence.fetch_add(1); }

uint64_t psx_openxr_hands_sequence(void) { return s_hands_sequence.load(); }

} // extern "C"
