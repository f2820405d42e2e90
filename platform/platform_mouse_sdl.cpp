#include "platform/platform_mouse.h"

#include "platform/sdl_window.h"

namespace psx::platform {

namespace {
constexpr uint64_t kNsPerMs = 1'000'000;
constexpr uint64_t kStampSpan = uint64_t{1} << 32;

// The window whose focus holds relative mode on; 0 while it is off.
uint32_t s_relative_owner = 0;
} // namespace

uint64_t ticks_ns() { return SDL_GetTicks64() * kNsPerMs; }

uint64_t widen_stamp_ms(uint32_t stamp_ms, uint64_t now_ms) {
    uint64_t t = (now_ms & ~(kStampSpan - 1)) | stamp_ms;
    if (t <= now_ms) return t;
    // The low word wrapped since the stamp was taken; without an earlier span to put it in
    // the stamp cannot be older than now.
    return now_ms >= kStampSpan ? t - kStampSpan : now_ms;
}

bool relative_mouse_set(Window* window, bool on) {
    if (!on) {
        s_relative_owner = 0;
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
        return SDL_SetRelativeMouseMode(SDL_FALSE) == 0;
    }
    if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) == 0) {
        SDL_SetError("relative mouse mode needs the window's focus");
        return false;
    }
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) return false;
    s_relative_owner = SDL_GetWindowID(window->sdl);
    return true;
}

bool relative_mouse_active() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetRelativeMouseMode() == SDL_TRUE; }

bool window_shown(const Window* window) {
    if (!window) return false;
    const Uint32 flags = SDL_GetWindowFlags(window->sdl);
    return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0 && (flags & SDL_WINDOW_SHOWN) != 0;
}

bool window_request_focus(Window* window) {
    if (!window) return false;
    SDL_RaiseWindow(window->sdl);
    return SDL_SetWindowInputFocus(window->sdl) == 0;
}

void relative_mouse_focus_lost(uint32_t window_id) {
    if (s_relative_owner == 0 || s_relative_owner != window_id) return;
    s_relative_owner = 0;
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

} // namespace psx::platform
