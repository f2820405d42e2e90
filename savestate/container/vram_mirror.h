// Section 8 and the VRAM mirror: a copy of VRAM kept between raw captures so that a
// capture copies only the rows the GPU marked dirty since the last one.
#pragma once

#include <cstdint>

#include "savestate/container/boot_state.h"

namespace psx::boot_state {

// Writes section 8 (for raw sinks with dirty tracking, through the refreshed mirror).
bool write_vram_section(BootStateSink* sink);
// Puts a loaded section 8 into VRAM and brings the mirror in line with it.
void apply_vram_section(const uint8_t* payload);

} // namespace psx::boot_state
