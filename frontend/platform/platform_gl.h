// OpenGL windows and contexts: the window the hardware renderers and the in-game menu draw
// into, the context made current on it, buffer swaps and function lookup. Attributes for
// the next context are set with gl_set_context_attributes (platform_window.h).
#pragma once

#include "frontend/platform/platform.h"

namespace psx::platform {

struct GlContext;

// A window that can hold an OpenGL context; null (with last_error) on failure.
Window* window_create_gl(const char* title, int width, int height, bool hidden);

// A context on the window, made current on this thread; null (with last_error) when the
// driver cannot give the attributes asked for.
GlContext* gl_context_create(Window* window);
void gl_context_destroy(GlContext* context);
// Makes the context current on this thread (null window and context: none current).
bool gl_make_current(Window* window, GlContext* context);
// Whether this thread has an OpenGL context current.
bool gl_has_current_context();
// The driver's handle of the context, as the menu provider table carries it.
void* gl_context_handle(GlContext* context);
void gl_swap_window(Window* window);
// The address of an OpenGL function of the current context; null when unknown.
void* gl_proc_address(const char* name);
// The version of the current context, e.g. 3 and 3; false without one.
bool gl_context_version(int* major, int* minor);

} // namespace psx::platform
