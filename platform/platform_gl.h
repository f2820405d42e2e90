// OpenGL windows and contexts: the window the hardware renderers and the in-game menu draw
// into, the contexts made on it (one may share objects with the current one), buffer swaps,
// the swap interval, the drawable size and function lookup. Attributes for the next context
// are set with gl_set_context_attributes (platform_window.h).
//
// Contexts come from a driver. The platform's own makes them on SDL windows; a driver over
// another context source (tests draw over EGL without a display server) can stand in for it.
#pragma once

#include "platform/platform.h"

namespace psx::platform {

struct GlDriver;

// A context and the driver that made it.
struct GlContext {
    void* handle = nullptr;
    const GlDriver* driver = nullptr;
};

struct GlDriver {
    // A context on the window, made current; share: objects are shared with the context
    // current on this thread. Null on failure (error() says why).
    void* (*create_context)(Window* window, bool share);
    void (*destroy_context)(void* handle);
    // Null window and handle: no context current.
    bool (*make_current)(Window* window, void* handle);
    void* (*current_context)();
    void (*swap)(Window* window);
    bool (*set_swap_interval)(int interval);
    bool (*get_swap_interval)(int* interval);
    void (*drawable_size)(Window* window, int* width, int* height);
    void* (*proc_address)(const char* name);
    const char* (*error)();
};

// Null puts the platform's own driver back.
void gl_set_driver(const GlDriver* driver);
const GlDriver& gl_driver();

// A window that can hold an OpenGL context; null (with last_error) on failure.
Window* window_create_gl(const char* title, int width, int height, bool hidden);

// A context on the window, made current on this thread; null (with gl_last_error) when the
// driver cannot give the attributes asked for.
GlContext* gl_context_create(Window* window);
// The same, sharing textures, buffers and programs with the context current on this thread.
GlContext* gl_context_create_shared(Window* window);
void gl_context_destroy(GlContext* context);
// Makes the context current on this thread (null window and context: none current).
bool gl_make_current(Window* window, GlContext* context);
// Whether this thread has an OpenGL context current.
bool gl_has_current_context();
// The driver's handle of the context, as the menu provider table carries it.
void* gl_context_handle(GlContext* context);
void gl_swap_window(Window* window);
// 0 immediate, 1 vsync, -1 adaptive vsync. False when the driver refuses the interval.
bool gl_set_swap_interval(int interval);
// False when there is no context or the driver cannot tell.
bool gl_get_swap_interval(int* interval);
// The window's drawable in pixels (0 x 0 without a window).
void gl_drawable_size(Window* window, int* width, int* height);
// The address of an OpenGL function of the current context; null when unknown.
void* gl_proc_address(const char* name);
// The version of the current context, e.g. 3 and 3; false without one.
bool gl_context_version(int* major, int* minor);
// Why the last context call failed.
const char* gl_last_error();

} // namespace psx::platform
