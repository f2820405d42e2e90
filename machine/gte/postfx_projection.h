// The projection published for post effects: written by RTPS on the emulator thread under
// a sequence counter, read wait-free by the renderer's thread (gte_precision.h).
#ifndef VDZ_MACHINE_GTE_POSTFX_PROJECTION_H
#define VDZ_MACHINE_GTE_POSTFX_PROJECTION_H

#include <cstdint>

namespace psx::gte {
// Publishes {H, OFX, OFY} when enabled and different from the last published record.
void postfx_publish(uint32_t h, int32_t ofx, int32_t ofy);
} // namespace psx::gte

#endif
