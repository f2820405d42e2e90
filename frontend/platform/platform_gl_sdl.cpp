/*
 * Implements OpenGL windows and contexts on SDL2, with small heap wrappers that hide the SDL
 * handles from callers. A context is created on an existing window, made current, used for swaps
 * and function lookup, and then destroyed, which also deletes its wrapper.
 */
#include "frontend/platform/platform_gl.h"

#include "frontend/platform/sdl_window.h"

namespace psx::platform {

struct GlContext {
    SDL_GLContext sdl = nullptr;
};

Window* window_create_gl(const char* title, int width, int height, bool hidden) {
    // With high DPI allowed, the drawable can have more pixels than the width and height asked
    // for, which are in window units.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdl =
        SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!sdl) return nullptr;
    return new Window{sdl};
}

GlContext* gl_context_create(Window* window) {
    if (!window) {
        // SDL has not been called yet, so the reason is set by hand for callers that read the last
        // error.
        SDL_SetError("no window for the OpenGL context");
        return nullptr;
    }
    SDL_GLContext sdl = SDL_GL_CreateContext(window->sdl);
    if (!sdl) return nullptr;
    return new GlContext{sdl};
}

void gl_context_destroy(GlContext* context) {
    if (!context) return;
    // Detached first when it is current on this thread, so that the thread is not left with a
    // deleted context.
    if (SDL_GL_GetCurrentContext() == context->sdl) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context->sdl);
    delete context;
}

bool gl_make_current(Window* window, GlContext* context) {
    return SDL_GL_MakeCurrent(window ? window->sdl : nullptr, context ? context->sdl : nullptr) == 0;
}

bool gl_has_current_context() { return SDL_GL_GetCurrentContext() != nullptr; }

void* gl_context_handle(GlContext* context) { return context ? context->sdl : nullptr; }

void gl_swap_window(Window* window) {
    if (window) SDL_GL_SwapWindow(window->sdl);
}

void* gl_proc_address(const char* name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

bool gl_context_version(int* major, int* minor) {
    if (!SDL_GL_GetCurrentContext()) return false;
    using GetIntegerv = void (*)(unsigned, int*);
    auto get = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    if (!get) return false;
    constexpr unsigned kMajorVersion = 0x821B; // GL_MAJOR_VERSION
    constexpr unsigned kMinorVersion = 0x821C;
    // A context older than 3.0 does not know these two queries and leaves the zeros in place, so
    // the function returns false although a context is current.
    int a = 0, b = 0;
    get(kMajorVersion, &a);
    get(kMinorVersion, &b);
    if (major) *major = a;
    if (minor) *minor = b;
    return a > 0;
}

} // namespace psx::platform
