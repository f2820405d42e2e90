#include "render_gl/openxr_stats.h"

extern "C" void psx_openxr_stats(PsxOpenxrStats* out) {
    if (out) *out = PsxOpenxrStats{};
}

extern "C" void psx_projection_reset_session(void) {}
