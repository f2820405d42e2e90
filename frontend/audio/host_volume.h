// The host's output volume in percent, applied by the audio pump.
#pragma once

#include <cstdint>

namespace psx::frontend {

// 0 to 100; 100 until changed.
int32_t host_volume_get();
// Moves the volume by a signed number of percent, held within 0 to 100.
void host_volume_adjust(int32_t delta_percent);
void host_volume_reset(); // tests

} // namespace psx::frontend
