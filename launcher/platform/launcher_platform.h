// The launcher's window: one OpenGL 3.3 core window sized to fit the desktop, its metrics,
// icon, presentation and close; and the launcher's images and textures.
#pragma once

#include <cstdint>

namespace psx::platform {
struct Window;
struct GlContext;
} // namespace psx::platform

struct LauncherPlatform {
    psx::platform::Window* window;
    psx::platform::GlContext* gl_context;
    int logical_width, logical_height;
    int pixel_width, pixel_height; // the viewport and screenshots use these
    float display_scale;
    float pixel_ratio; // pixels per logical unit the window reports on its own
    uint8_t quit_requested;
};

// 1 (the default): close, and a failed open, end the platform's subsystems; 0 leaves them
// running for a host that keeps using them after the launcher.
void launcher_platform_set_quit_sdl(int quit);

int launcher_platform_open(LauncherPlatform* platform, const char* title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform* platform);
void launcher_platform_set_icon(LauncherPlatform* platform, const char* path);
int launcher_platform_present(LauncherPlatform* platform);
void launcher_platform_close(LauncherPlatform* platform);

// The sizing rules of open, apart from any window.
struct LauncherBounds {
    int x, y, width, height;
};
struct LauncherSize {
    int width, height;
};
// "WxH" with both at least 1; false otherwise.
bool launcher_parse_usable_bounds(const char* text, LauncherSize* out);
// The size the window is created at for a wanted size, given the usable desktop (null:
// unknown).
LauncherSize launcher_window_creation_size(int width, int height, const LauncherSize* usable);
struct LauncherPlacement {
    int width, height;
    bool centre;   // no bounds: centred on both axes, no position
    bool maximise; // the target did not fit
    int x, y;
};
// Where the open window goes once its pixel ratio is known; false when it stays as it is.
bool launcher_window_final_placement(int width, int height, float pixel_ratio, const LauncherBounds* bounds,
                                     int border_top, int border_left, int border_bottom, int border_right,
                                     LauncherPlacement* out);
// Sets the record's metrics from the window's sizes and its display's scale, with the
// forced scale text (null when unset) over that scale.
void launcher_platform_apply_metrics(LauncherPlatform* platform, int logical_width, int logical_height,
                                     int pixel_width, int pixel_height, float display_scale,
                                     const char* forced_scale);

// Images: RGBA heap buffers, rows top to bottom; null on any failure.
uint8_t* launcher_image_load_rgba(const char* path, int* out_width, int* out_height);
void launcher_image_free(uint8_t* pixels);

struct LauncherTexture {
    uint32_t id; // 0: no texture (the failure value, sizes 0 then)
    int width, height;
};

// A texture from a PNG, JPEG or TGA file; the zero texture for anything else, a picture
// above 4096 x 4096 pixels or the GL limit, or a file that does not decode.
LauncherTexture launcher_texture_load(const char* path);
// The same with pixels close to the top-left one's colour (each of R, G, B within
// tolerance) made transparent; a negative tolerance counts as 0.
LauncherTexture launcher_texture_load_colorkey(const char* path, int tolerance);
LauncherTexture launcher_texture_from_rgba(const uint8_t* pixels, int width, int height);
// Deletes once: the id is 0 afterwards.
void launcher_texture_free(LauncherTexture* texture);
