/*
 * Reads the mouse from the state SDL keeps as events are pumped, and switches the pointer between
 * two system cursors.
 */
#include "platform/platform_pointer.h"

#include "platform/sdl_window.h"

namespace psx::platform {

uint32_t relative_mouse_motion(float* dx, float* dy) {
    int x = 0, y = 0;
    // SDL restarts its motion count on this call, so two readers would each get only part of the
    // movement.
    const uint32_t buttons = SDL_GetRelativeMouseState(&x, &y);
    if (dx) *dx = static_cast<float>(x);
    if (dy) *dy = static_cast<float>(y);
    return buttons;
}

uint32_t mouse_position(float* x, float* y) {
    int ix = 0, iy = 0;
    const uint32_t buttons = SDL_GetMouseState(&ix, &iy);
    if (x) *x = static_cast<float>(ix);
    if (y) *y = static_cast<float>(iy);
    return buttons;
}

void cursor_set_crosshair(bool crosshair) {
    static SDL_Cursor* cross = nullptr;
    if (crosshair && !cross) cross = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    // When no crosshair could be made the arrow stands in, and the next request tries again.
    SDL_Cursor* wanted = crosshair && cross ? cross : SDL_GetDefaultCursor();
    if (wanted) SDL_SetCursor(wanted);
}

} // namespace psx::platform
