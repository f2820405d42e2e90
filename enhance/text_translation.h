/* Text translation's hooks into the running game. The translator itself is still to come:
 * until then its hooks only keep a count of what they were given. */
#ifndef VDZ_ENHANCE_TEXT_TRANSLATION_H
#define VDZ_ENHANCE_TEXT_TRANSLATION_H

#include <cstdint>

namespace psx::text_xlate {
// Function entries the hook saw, and the last one's PC.
uint64_t dispatch_count();
uint32_t last_dispatch_pc();
} // namespace psx::text_xlate

#endif
