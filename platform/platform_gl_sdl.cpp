/*
 * Context calls go through one table of function pointers, s_driver, which starts as the SDL table
 * and is exchanged by gl_set_driver. A context keeps a pointer to the table that made it, so
 * making it current and destroying it go back to that driver even after an exchange. Swaps,
 * intervals, sizes and function lookup use whichever table is installed at the time of the call.
 * Windows are made by SDL directly, whatever the driver.
 */
#include "platform/platform_gl.h"

#include "platform/sdl_window.h"

namespace psx::platform {

namespace {

void* sdl_create_context(Window* window, bool share) {
    if (!window) {
        SDL_SetError("no window for the OpenGL context");
        return nullptr;
    }
    // SDL keeps this attribute for the whole program and reads it when a context is created. It is
    // cleared again afterwards, failure included, or a later context made elsewhere would share
    // objects unasked.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(window->sdl);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return context;
}

void sdl_destroy_context(void* handle) {
    // Released first, so this thread is not left with a deleted context current.
    if (SDL_GL_GetCurrentContext() == handle) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(handle);
}

bool sdl_make_current(Window* window, void* handle) {
    return SDL_GL_MakeCurrent(window ? window->sdl : nullptr, handle) == 0;
}

void* sdl_current_context() { return SDL_GL_GetCurrentContext(); }

void sdl_swap(Window* window) {
    if (window) SDL_GL_SwapWindow(window->sdl);
}

bool sdl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool sdl_get_swap_interval(int* interval) {
    // SDL reports interval 0 both for "no vsync" and for "no context"; this check tells the two
    // apart.
    if (!SDL_GL_GetCurrentContext()) return false;
    *interval = SDL_GL_GetSwapInterval();
    return true;
}

void sdl_drawable_size(Window* window, int* width, int* height) {
    int w = 0, h = 0;
    if (window) SDL_GL_GetDrawableSize(window->sdl, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void* sdl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

const char* sdl_error() { return SDL_GetError(); }

// Filled by position, so the order must follow the fields of GlDriver.
const GlDriver kSdlDriver{sdl_create_context, sdl_destroy_context,   sdl_make_current,
                          sdl_current_context, sdl_swap,              sdl_set_swap_interval,
                          sdl_get_swap_interval, sdl_drawable_size,   sdl_proc_address,
                          sdl_error};

const GlDriver* s_driver = &kSdlDriver;

GlContext* create(Window* window, bool share) {
    void* handle = s_driver->create_context(window, share);
    if (!handle) return nullptr;
    // The caller owns the result and frees it with gl_context_destroy. The table is kept by
    // address and must outlive its contexts.
    return new GlContext{handle, s_driver};
}

} // namespace

void gl_set_driver(const GlDriver* driver) { s_driver = driver ? driver : &kSdlDriver; }

const GlDriver& gl_driver() { return *s_driver; }

Window* window_create_gl(const char* title, int width, int height, bool hidden) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdl =
        SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!sdl) return nullptr;
    return new Window{sdl};
}

GlContext* gl_context_create(Window* window) { return create(window, false); }

GlContext* gl_context_create_shared(Window* window) { return create(window, true); }

void gl_context_destroy(GlContext* context) {
    if (!context) return;
    context->driver->destroy_context(context->handle);
    delete context;
}

bool gl_make_current(Window* window, GlContext* context) {
    // Releasing the current context names no context, so the installed driver does it.
    const GlDriver* driver = context ? context->driver : s_driver;
    return driver->make_current(window, context ? context->handle : nullptr);
}

bool gl_has_current_context() { return s_driver->current_context() != nullptr; }

void* gl_context_handle(GlContext* context) { return context ? context->handle : nullptr; }

void gl_swap_window(Window* window) { s_driver->swap(window); }

bool gl_set_swap_interval(int interval) { return s_driver->set_swap_interval(interval); }

bool gl_get_swap_interval(int* interval) {
    // The driver gets a valid pointer even when the caller passes null, and the caller's value
    // stays untouched on failure.
    int value = 0;
    if (!s_driver->get_swap_interval(&value)) return false;
    if (interval) *interval = value;
    return true;
}

void gl_drawable_size(Window* window, int* width, int* height) { s_driver->drawable_size(window, width, height); }

void* gl_proc_address(const char* name) { return name ? s_driver->proc_address(name) : nullptr; }

bool gl_context_version(int* major, int* minor) {
    if (!s_driver->current_context()) return false;
    using GetIntegerv = void (*)(unsigned, int*);
    auto get = reinterpret_cast<GetIntegerv>(s_driver->proc_address("glGetIntegerv"));
    if (!get) return false;
    constexpr unsigned kMajorVersion = 0x821B; // GL_MAJOR_VERSION
    constexpr unsigned kMinorVersion = 0x821C;
    // A context older than OpenGL 3.0 does not know these queries and leaves the zeros in place,
    // so the result is false with 0 and 0 written out.
    int a = 0, b = 0;
    get(kMajorVersion, &a);
    get(kMinorVersion, &b);
    if (major) *major = a;
    if (minor) *minor = b;
    return a > 0;
}

const char* gl_last_error() { return s_driver->error(); }

} // namespace psx::platform
