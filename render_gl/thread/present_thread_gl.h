// The GL side of the present thread: its shared context, the slot framebuffers the frame is
// drawn into while it runs, and the present that copies a slot onto the window.
#pragma once

#include <cstddef>
#include <cstdint>

#include <GL/glcorearb.h>

#include "machine/exported.h"

namespace psx::gl {

// Starts the present thread when it is wanted and not active, with a window and the main
// context current on the calling thread; otherwise, or when it cannot (no sync objects, no
// shared context, no thread: each says so), swaps stay where they are. The render thread's
// start calls it while the emulator thread still holds the context.
void pt_gl_start();
// Stops the present thread and frees its slots and context; the main context stays current
// on the caller. Nothing unless active.
void pt_end();
// The current slot's framebuffer at window size (made or remade when the size changed),
// 0 when no present thread runs.
GLuint pt_target_fbo();
// A slot's framebuffer, 0 when it has none.
GLuint pt_slot_fbo(int slot);

// The callbacks handed to pt_start.
int pt_cb_ctx(void* user, int current);
uint64_t pt_cb_present(void* user, int32_t slot, uint64_t fence);
void pt_cb_dispose(void* user, uint64_t fence);

} // namespace psx::gl

PSX_BEGIN_DECLS
PSX_EXPORT int gl_renderer_present_thread_active(void);
/* "present_thread":{...} without enclosing braces; returns the snprintf length. */
PSX_EXPORT int gl_renderer_present_thread_json(char* buffer, size_t size);
PSX_END_DECLS
