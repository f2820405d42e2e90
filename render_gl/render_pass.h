/* Render passes (guest code run speculatively for extra views). */
#ifndef VDZ_RENDER_GL_RENDER_PASS_H
#define VDZ_RENDER_GL_RENDER_PASS_H

#include <cstdint>

namespace psx {
/* Until render passes are built: the device-read gate a test wants the machine to meet
 * (null: every read allowed). */
void render_pass_placeholder_read_gate_for_tests(int (*allowed)(uint32_t phys, uint32_t width));
} // namespace psx

#endif
