/*
 * Keeps the output volume percentage in one process-wide integer that both setters hold within 0
 * to 100.
 */
#include "frontend/audio/host_volume.h"

#include <algorithm>

#include "frontend/osd/host_osd.h"

namespace {
constexpr int kShownMs = 2000;
int s_percent = 100;
} // namespace

extern "C" {

int host_volume_get(void) { return s_percent; }

void host_volume_set(int percent) { s_percent = std::clamp(percent, 0, 100); }

int host_volume_adjust(int delta_percent) {
    // The sum is formed in 64 bits, so an extreme delta cannot overflow before the clamp.
    s_percent = static_cast<int>(std::clamp<int64_t>(int64_t{s_percent} + delta_percent, 0, 100));
    host_osd_show_volume(s_percent, kShownMs);
    return s_percent;
}

} // extern "C"

namespace psx::frontend {
void host_volume_reset() { s_percent = 100; }
} // namespace psx::frontend
