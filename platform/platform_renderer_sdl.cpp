/*
 * Draws textures into a window, or into an image in memory, behind handles that hide SDL's types.
 * A frame runs from texture_update, or a lock and unlock, through renderer_clear and renderer_copy
 * to renderer_present. A read-back belongs before the present, while the finished picture is still
 * in the render target. Textures and their renderer point at each other, so the two may be
 * destroyed in either order, but a texture handle still needs its own texture_destroy. Null
 * handles are ignored or answered with a failure.
 */
#include "platform/platform_renderer.h"

#include "platform/sdl_window.h"

#include <algorithm>

namespace psx::platform {

// SDL frees a renderer's textures with it; the renderer keeps its textures' handles so
// they can be told, and a later texture_destroy does not free them a second time.
struct Texture;
struct Renderer {
    SDL_Renderer* sdl = nullptr;
    SDL_Surface* surface = nullptr; // the target of a software renderer
    // Not owned: texture_create adds a handle, texture_destroy takes it out.
    std::vector<Texture*> textures;
};

struct Texture {
    SDL_Texture* sdl = nullptr;
    Renderer* owner = nullptr; // null once the renderer is gone
};

namespace {
SDL_Rect to_sdl(const Rect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }
} // namespace

Renderer* renderer_create(Window* window, bool vsync) {
    if (!window) {
        SDL_SetError("no window");
        return nullptr;
    }
    // Index -1 takes the first driver that fits the flags, and 0 asks for nothing special, so a
    // software driver may be chosen too.
    SDL_Renderer* sdl = SDL_CreateRenderer(window->sdl, -1, 0);
    if (!sdl) return nullptr;
    // A refusal here does not fail the creation; renderer_set_vsync is the call that reports one.
    if (vsync) SDL_RenderSetVSync(sdl, 1);
    // Letterbox bars are black; the texture's scale mode decides the filtering.
    SDL_RenderSetIntegerScale(sdl, SDL_FALSE);
    return new Renderer{sdl};
}

void renderer_destroy(Renderer* renderer) {
    if (!renderer) return;
    // The handles stay allocated for their holders. With both pointers cleared, later calls on
    // them fail early instead of reaching a freed SDL texture.
    for (Texture* t : renderer->textures) {
        t->sdl = nullptr;
        t->owner = nullptr;
    }
    // The software renderer draws into the surface, so it has to go before the surface does.
    SDL_DestroyRenderer(renderer->sdl);
    if (renderer->surface) SDL_FreeSurface(renderer->surface);
    delete renderer;
}

bool renderer_set_vsync(Renderer* renderer, bool on) {
    return renderer && SDL_RenderSetVSync(renderer->sdl, on ? 1 : 0) == 0;
}

bool renderer_set_logical_size(Renderer* renderer, int width, int height) {
    if (!renderer) return false;
    if (SDL_RenderSetLogicalSize(renderer->sdl, width, height) != 0) return false;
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
    // On failure the caller's variables keep their values, unlike renderer_logical_size, which
    // writes 0 x 0 without a renderer.
    if (!renderer || SDL_GetRendererOutputSize(renderer->sdl, &w, &h) != 0) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool renderer_clear(Renderer* renderer, uint8_t r, uint8_t g, uint8_t b) {
    if (!renderer) return false;
    SDL_SetRenderDrawColor(renderer->sdl, r, g, b, 255);
    return SDL_RenderClear(renderer->sdl) == 0;
}

bool renderer_copy(Renderer* renderer, Texture* texture, const Rect* source, const Rect* destination) {
    if (!renderer || !texture || !texture->sdl) return false;
    SDL_Rect src{}, dst{};
    if (source) src = to_sdl(*source);
    if (destination) dst = to_sdl(*destination);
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
        // Rows are packed without padding: an output of 640 x 480 gives 307200 words, with a pitch
        // of 2560 bytes. The vector is already resized and zeroed if the read then fails.
        argb->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        ok = SDL_RenderReadPixels(renderer->sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(), w * 4) == 0;
    }
    // Runs after a failed read as well; otherwise the following frames would be drawn unscaled.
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
    // The owner link and the list entry are made together; renderer_destroy and texture_destroy
    // rely on both being there.
    auto* texture = new Texture{sdl, renderer};
    renderer->textures.push_back(texture);
    return texture;
}

void texture_destroy(Texture* texture) {
    if (!texture) return;
    // No owner means SDL freed the texture along with its renderer, and only the handle is left to
    // delete.
    if (Renderer* owner = texture->owner) {
        std::erase(owner->textures, texture);
        SDL_DestroyTexture(texture->sdl);
    }
    delete texture;
}

bool texture_update(Texture* texture, const Rect* area, const void* pixels, int pitch) {
    if (!texture || !texture->sdl || !pixels) return false;
    SDL_Rect r{};
    if (area) r = to_sdl(*area);
    return SDL_UpdateTexture(texture->sdl, area ? &r : nullptr, pixels, pitch) == 0;
}

bool texture_set_scale_mode(Texture* texture, ScaleMode mode) {
    return texture && texture->sdl && SDL_SetTextureScaleMode(
                          texture->sdl, mode == ScaleMode::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear) == 0;
}

Renderer* renderer_create_software(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    if (!sdl) {
        // No Renderer exists yet to own the surface, so it is released here.
        SDL_FreeSurface(surface);
        return nullptr;
    }
    auto* renderer = new Renderer{};
    renderer->sdl = sdl;
    renderer->surface = surface;
    return renderer;
}

bool renderer_copy_f(Renderer* renderer, Texture* texture, const RectF& destination) {
    // Stricter than renderer_copy: the texture must belong to this very renderer. That covers a
    // destroyed one too, since the owner is then null and cannot equal a valid renderer.
    if (!renderer || !texture || texture->owner != renderer) return false;
    const SDL_FRect dst{destination.x, destination.y, destination.width, destination.height};
    return SDL_RenderCopyF(renderer->sdl, texture->sdl, nullptr, &dst) == 0;
}

Renderer* texture_renderer(const Texture* texture) { return texture ? texture->owner : nullptr; }

bool texture_set_blend(Texture* texture, bool blend) {
    return texture && texture->sdl &&
           SDL_SetTextureBlendMode(texture->sdl, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE) == 0;
}

bool texture_lock(Texture* texture, void** pixels, int* pitch) {
    // SDL's lock is for writing only: the memory need not hold the previous picture, so the caller
    // has to fill all of it before texture_unlock.
    if (!texture || !texture->sdl || !pixels || !pitch) return false;
    return SDL_LockTexture(texture->sdl, nullptr, pixels, pitch) == 0;
}

void texture_unlock(Texture* texture) {
    if (texture && texture->sdl) SDL_UnlockTexture(texture->sdl);
}

} // namespace psx::platform
