/*
 * Wraps SDL2's 2D renderer and its streaming ARGB textures for presenting software pictures. A
 * frame goes from texture_update through renderer_clear and renderer_copy to renderer_present,
 * while the logical size makes SDL scale and letterbox it. Most calls accept null wrappers and
 * report failure or do nothing, so callers can run without a renderer.
 */
#include "frontend/platform/platform_renderer.h"

#include "frontend/platform/sdl_window.h"

namespace psx::platform {

struct Renderer {
    SDL_Renderer* sdl = nullptr;
};

struct Texture {
    SDL_Texture* sdl = nullptr;
};

namespace {
SDL_Rect to_sdl(const Rect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }
} // namespace

Renderer* renderer_create(Window* window, bool vsync) {
    if (!window) {
        SDL_SetError("no window");
        return nullptr;
    }
    // Index -1 lets SDL choose the driver. Vsync is asked for separately below and its result
    // ignored, so a driver that refuses it still yields a renderer.
    SDL_Renderer* sdl = SDL_CreateRenderer(window->sdl, -1, 0);
    if (!sdl) return nullptr;
    if (vsync) SDL_RenderSetVSync(sdl, 1);
    // Letterbox bars are black; the texture's scale mode decides the filtering.
    SDL_RenderSetIntegerScale(sdl, SDL_FALSE);
    return new Renderer{sdl};
}

void renderer_destroy(Renderer* renderer) {
    if (!renderer) return;
    // SDL frees the textures that belong to the renderer along with it, but not their Texture
    // wrappers. Call texture_destroy on them first, or it would later hand SDL a dead handle.
    SDL_DestroyRenderer(renderer->sdl);
    delete renderer;
}

bool renderer_set_vsync(Renderer* renderer, bool on) {
    return renderer && SDL_RenderSetVSync(renderer->sdl, on ? 1 : 0) == 0;
}

bool renderer_set_logical_size(Renderer* renderer, int width, int height) {
    if (!renderer) return false;
    if (SDL_RenderSetLogicalSize(renderer->sdl, width, height) != 0) return false;
    // Fractional scaling lets the picture fill the window as far as its shape allows: 320x240 in a
    // 1000x800 window becomes 1000x750, where whole steps would stop at 960x720.
    SDL_RenderSetIntegerScale(renderer->sdl, SDL_FALSE);
    return true;
}

void renderer_logical_size(const Renderer* renderer, int* width, int* height) {
    int w = 0, h = 0;
    if (renderer) SDL_RenderGetLogicalSize(renderer->sdl, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

bool renderer_output_size(const Renderer* renderer, int* width, int* height) {
    int w = 0, h = 0;
    // On failure the caller's values stay untouched, whereas renderer_logical_size writes zeros
    // when it has no renderer.
    if (!renderer || SDL_GetRendererOutputSize(renderer->sdl, &w, &h) != 0) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool renderer_clear(Renderer* renderer, uint8_t r, uint8_t g, uint8_t b) {
    if (!renderer) return false;
    SDL_SetRenderDrawColor(renderer->sdl, r, g, b, 255);
    // SDL clears the whole target and ignores the viewport, so the letterbox bars take this colour
    // too.
    return SDL_RenderClear(renderer->sdl) == 0;
}

bool renderer_copy(Renderer* renderer, Texture* texture, const Rect* source, const Rect* destination) {
    if (!renderer || !texture) return false;
    SDL_Rect src{}, dst{};
    if (source) src = to_sdl(*source);
    if (destination) dst = to_sdl(*destination);
    // A null source means the whole texture and a null destination the whole target, so the zeroed
    // rectangles must not be passed in their place.
    return SDL_RenderCopy(renderer->sdl, texture->sdl, source ? &src : nullptr, destination ? &dst : nullptr) == 0;
}

void renderer_present(Renderer* renderer) {
    if (renderer) SDL_RenderPresent(renderer->sdl);
}

bool renderer_read_pixels(Renderer* renderer, int* width, int* height, std::vector<uint32_t>* argb) {
    if (!renderer || !argb) return false;
    // With a logical size the viewport is only the letterboxed area: read the whole output
    // with the logical size lifted, then put it back.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer->sdl, &lw, &lh);
    if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(renderer->sdl, 0, 0);
    int w = 0, h = 0;
    bool ok = SDL_GetRendererOutputSize(renderer->sdl, &w, &h) == 0 && w > 0 && h > 0;
    if (ok) {
        // Rows are packed without padding, hence the pitch of w * 4 bytes: a 1920x1080 output
        // needs 2,073,600 pixels and 7,680 bytes per row.
        argb->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        ok = SDL_RenderReadPixels(renderer->sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(), w * 4) == 0;
    }
    // Put back before the failure return, so that a failed read does not leave the renderer
    // without its logical size. The vector may already have been resized by then; width and height
    // are written only on success.
    if (lw > 0 && lh > 0) renderer_set_logical_size(renderer, lw, lh);
    if (!ok) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

Texture* texture_create(Renderer* renderer, int width, int height) {
    if (!renderer) {
        SDL_SetError("no renderer");
        return nullptr;
    }
    SDL_Texture* sdl =
        SDL_CreateTexture(renderer->sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!sdl) return nullptr;
    return new Texture{sdl};
}

void texture_destroy(Texture* texture) {
    if (!texture) return;
    SDL_DestroyTexture(texture->sdl);
    delete texture;
}

bool texture_update(Texture* texture, const Rect* area, const void* pixels, int pitch) {
    if (!texture || !pixels) return false;
    SDL_Rect r{};
    if (area) r = to_sdl(*area);
    // The pitch is in bytes per source row, not pixels, and pixels points at the first pixel of
    // the area rather than of the whole picture.
    return SDL_UpdateTexture(texture->sdl, area ? &r : nullptr, pixels, pitch) == 0;
}

bool texture_set_scale_mode(Texture* texture, ScaleMode mode) {
    return texture && SDL_SetTextureScaleMode(
                          texture->sdl, mode == ScaleMode::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear) == 0;
}

} // namespace psx::platform
