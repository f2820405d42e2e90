// The host's output volume in percent, applied by the audio pump.
#pragma once

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

// 0 to 100; 100 until changed.
PSX_EXPORT int host_volume_get(void);
// Held within 0 to 100; nothing is shown.
PSX_EXPORT void host_volume_set(int percent);
// Moves the volume by a signed number of percent, held within 0 to 100, and shows the
// volume bar for two seconds. Answers the new volume.
PSX_EXPORT int host_volume_adjust(int delta_percent);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::frontend {
using ::host_volume_adjust;
using ::host_volume_get;
using ::host_volume_set;
void host_volume_reset(); // tests
} // namespace psx::frontend
#endif
