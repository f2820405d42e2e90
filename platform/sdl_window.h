#pragma once
// Private to the platform layer's SDL files: the window handle behind platform::Window.
#include <SDL.h>

namespace psx::platform {

struct Window {
    SDL_Window* sdl = nullptr;
    // Fullscreen done by covering the display with a plain borderless window (no window
    // manager to carry out the request); what the window was before, to put back.
    bool covering = false;
    SDL_Rect covered{};
    bool covered_bordered = true;
};

// Drops relative mode when the window that switched it on loses the focus.
void relative_mouse_focus_lost(uint32_t window_id);

struct Event;
// The platform's record of an SDL event, and the SDL event last taken on this thread.
void translate_event(const SDL_Event& e, Event* out);
const SDL_Event& last_taken_event();

} // namespace psx::platform
