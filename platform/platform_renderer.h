// The window's 2D renderer as the software present path uses it: one streaming ARGB
// texture, a letterboxed logical size, copies, read-back for shots, vsync and the title.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_window.h"

namespace psx::platform {

struct Renderer;
struct Texture;

// A renderer for the window with the platform's first suitable driver; null (with
// last_error) on failure.
Renderer* renderer_create(Window* window, bool vsync);
void renderer_destroy(Renderer* renderer);
// False when the driver refused the change.
bool renderer_set_vsync(Renderer* renderer, bool on);
// Presentation at width x height logical pixels, scaled to fit the output and centred
// with black bars (letterbox), without integer scaling. 0 x 0 turns it off.
bool renderer_set_logical_size(Renderer* renderer, int width, int height);
void renderer_logical_size(const Renderer* renderer, int* width, int* height);
// Size of the whole output in pixels.
bool renderer_output_size(const Renderer* renderer, int* width, int* height);
bool renderer_clear(Renderer* renderer, uint8_t r, uint8_t g, uint8_t b);
// Null source: the whole texture; null destination: the whole logical area.
bool renderer_copy(Renderer* renderer, Texture* texture, const Rect* source, const Rect* destination);
void renderer_present(Renderer* renderer);
// The whole output as ARGB8888 rows (what the next present shows), bars included.
bool renderer_read_pixels(Renderer* renderer, int* width, int* height, std::vector<uint32_t>* argb);

enum class ScaleMode { Linear, Nearest };

// A streaming ARGB8888 texture; null (with last_error) on failure.
Texture* texture_create(Renderer* renderer, int width, int height);
void texture_destroy(Texture* texture);
// Rows of `pitch` bytes into the area (null: the whole texture).
bool texture_update(Texture* texture, const Rect* area, const void* pixels, int pitch);
bool texture_set_scale_mode(Texture* texture, ScaleMode mode);

// A renderer without a window that draws into an ARGB8888 image of its own, of the given
// size (tests and tools read it back with renderer_read_pixels); null on failure.
Renderer* renderer_create_software(int width, int height);

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Draws the whole texture scaled into the rectangle, blended as the texture says.
bool renderer_copy_f(Renderer* renderer, Texture* texture, const RectF& destination);
// The renderer the texture was made for; null once that renderer was destroyed (which
// takes its textures with it: only texture_destroy is left to do).
Renderer* texture_renderer(const Texture* texture);
// On: the texture's alpha blends it over what is below; off: it replaces it.
bool texture_set_blend(Texture* texture, bool blend);
// Write access to the whole texture in rows of `pitch` bytes until texture_unlock.
bool texture_lock(Texture* texture, void** pixels, int* pitch);
void texture_unlock(Texture* texture);

} // namespace psx::platform
