#include "frontend/audio/host_volume.h"

#include <algorithm>

namespace psx::frontend {

namespace {
struct HostVolume {
    int32_t percent = 100;
};
HostVolume s_volume;
} // namespace

int32_t host_volume_get() { return s_volume.percent; }

void host_volume_adjust(int32_t delta_percent) {
    const int64_t next = int64_t{s_volume.percent} + delta_percent;
    s_volume.percent = static_cast<int32_t>(std::clamp<int64_t>(next, 0, 100));
}

void host_volume_reset() { s_volume = HostVolume{}; }

} // namespace psx::frontend
