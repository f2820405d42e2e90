#include "render_gl/openxr_stats.h"

extern "C" void psx_openxr_stats(PsxOpenxrStats* out) {
    if (out) *out = PsxOpenxrStats{};
}
