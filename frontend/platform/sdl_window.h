#pragma once
// Private to the platform layer's SDL files: the window handle behind platform::Window.
#include <SDL.h>

namespace psx::platform {

struct Window {
    SDL_Window* sdl = nullptr;
};

} // namespace psx::platform
