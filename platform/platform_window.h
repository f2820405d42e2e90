// The game window's shape and modes and the displays it can fill: geometry, maximised,
// border, resizing, cursor, desktop and exclusive fullscreen, display bounds, pixel
// density and the OpenGL context attributes.
#pragma once

#include "platform/platform.h"

namespace psx::platform {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Position and size in screen coordinates (points). False without a window.
bool window_position(const Window* window, int* x, int* y);
bool window_size(const Window* window, int* width, int* height);
void window_set_position(Window* window, int x, int y);
void window_set_size(Window* window, int width, int height);

bool window_maximised(const Window* window);
bool window_bordered(const Window* window);
bool window_resizable(const Window* window);
void window_maximise(Window* window);
void window_restore(Window* window);
void window_set_bordered(Window* window, bool bordered);
void window_set_resizable(Window* window, bool resizable);
// Waits until the window system has carried out the requests made so far, as far as the
// platform can tell.
void window_sync(Window* window);

bool cursor_visible();
void cursor_show(bool visible);

enum class Fullscreen { Off, Desktop, Exclusive };
// False (with last_error) when the window system refused.
bool window_set_fullscreen(Window* window, Fullscreen kind);
// The mode exclusive fullscreen uses; null clears it. False when refused.
bool window_set_display_mode(Window* window, const DisplayMode* mode);

// Whole and usable (without panels and docks) bounds of a display; 0 is the primary one.
bool display_bounds(int display_id, Rect* out);
bool display_usable_bounds(int display_id, Rect* out);
// The mode the desktop runs at, which a fullscreen mode change leaves to come back to.
bool display_desktop_mode(int display_id, DisplayMode* out);
// The fullscreen mode nearest the wish (same size or larger, then refresh); false when the
// display offers none.
bool display_closest_mode(int display_id, const DisplayMode& wish, DisplayMode* out);

// Drawable pixels per window point, 1 without a window or when unknown.
double window_pixel_density(const Window* window);
// The content scale of the window's display: the drawable ratio where the window system
// separates points from pixels, else the display's DPI over 96 in quarter steps; 1 when
// unknown.
double window_display_scale(const Window* window);
// The frame the window system draws round the window; false (all 0) when it cannot tell.
bool window_borders(const Window* window, int* top, int* left, int* bottom, int* right);
// Moves the pointer to a spot of the window (window coordinates).
void mouse_warp_in_window(Window* window, float x, float y);

// Context attributes for the next OpenGL context.
void gl_set_context_attributes(int major, int minor, bool core_profile, bool double_buffer, int stencil_bits);
void gl_set_depth_bits(int bits);

// Sets the window's icon from width x height RGBA pixels (bytes R, G, B, A, rows of
// 4 x width bytes); the pixels are copied. False when refused.
bool window_set_icon_rgba(Window* window, const uint8_t* rgba, int width, int height);

} // namespace psx::platform
