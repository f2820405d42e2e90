/*
 * Keeps what each on-screen layer shows, turns it into an ARGB image on demand and draws the
 * images with the 2D renderer. The setters store content and clear valid flags; the image getters
 * redraw a picture only when its flag is down, then hand out the buffer kept in the shared state.
 * There is no timer: the getters and host_osd_needs_present compare the clock with the expiry
 * times. When a layer goes away the leftover flag asks for one more present, and
 * host_osd_present_done or host_osd_draw_sdl lowers it once nothing is shown.
 */
#include "frontend/osd/host_osd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frontend/osd/osd_images.h"
#include "platform/platform.h"
#include "platform/platform_renderer.h"
#include "savestate/rewind/rewind.h"
#include "debug/seams/frontend.h"

namespace psx::frontend {

namespace {

constexpr int kDefaultMs = 2000;
constexpr size_t kTextBytes = 256;
constexpr size_t kDiagnosticChars = 37;
constexpr int kLayerCount = 5;
enum Layer { kLayerText, kLayerVolume, kLayerRec, kLayerRewind, kLayerMenu };

// A texture kept between draws with the size it was made for, so that a later image of another
// size is noticed.
struct LayerTexture {
    platform::Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

// The pixel buffers live here, so a pointer given out by an image getter stays usable, but its
// contents change with the next redraw.
struct OsdState {
    char message[kTextBytes] = {};
    uint64_t message_expiry = 0;
    uint32_t message_ms = 0;
    bool message_active = false;

    char status[kTextBytes] = {};
    bool status_on = false;

    char diagnostics[2][kDiagnosticChars + 1] = {};
    bool diagnostics_active = false;

    int displayed_volume = 0;
    uint64_t volume_expiry = 0;
    bool volume_active = false;

    bool rec_on = false;
    // Set when a layer disappears: its last picture is still on the screen until one more present.
    bool leftover = false;

    // The message, status and diagnostics share one text box, so its picture is current only while
    // all three of their flags are true.
    bool message_valid = false;
    bool status_valid = false;
    bool diagnostics_valid = false;
    bool volume_valid = false;
    bool rec_valid = false;

    uint32_t text_pixels[kOsdTextMaxWidth * kOsdTextMaxHeight] = {};
    OsdTextImage text_image;
    uint32_t volume_pixels[kOsdVolumeWidth * kOsdVolumeHeight] = {};
    uint32_t rec_pixels[kOsdRecWidth * kOsdRecHeight] = {};

    LayerTexture layers[kLayerCount];
};
OsdState s_osd;
OsdOverlaySources rewind_sources() {
    OsdOverlaySources s;
    s.rewind_needs_present = psx_rewind_needs_present;
    s.rewind_image = psx_rewind_overlay_image;
    s.rewind_slide = psx_rewind_slide;
    return s;
}
// Only the rewind entries are filled at the start; the menu entries stay null until someone sets
// them through osd_overlay_sources().
OsdOverlaySources s_sources = rewind_sources();
uint64_t (*s_clock)() = nullptr;

uint64_t now_ms() { return s_clock ? s_clock() : platform::ticks_ms(); }

// Copies at most size - 1 bytes and always ends the copy with a zero; null gives an empty string.
// The size must be at least 1, or the subtraction wraps round.
void copy_cut(char* dest, size_t size, const char* text) {
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(dest, text, n);
    dest[n] = '\0';
}

int answer(const uint32_t* image, int w, int h, const uint32_t** pixels, int* width, int* height) {
    if (pixels) *pixels = image;
    if (width) *width = w;
    if (height) *height = h;
    return image ? 1 : 0;
}

// Lowering the valid flag makes the text box be drawn again without the message, which matters
// when the status line or the diagnostics remain.
void end_message() {
    s_osd.message_active = false;
    s_osd.message[0] = '\0';
    s_osd.leftover = true;
    s_osd.message_valid = false;
}

// The expiry moment itself counts as over: a message pushed at 1000 for 2000 ms is gone at 3000.
void expire_message(uint64_t now) {
    if (s_osd.message_active && now >= s_osd.message_expiry) end_message();
}

void expire_volume(uint64_t now) {
    if (s_osd.volume_active && now >= s_osd.volume_expiry) {
        s_osd.volume_active = false;
        s_osd.volume_valid = false;
        s_osd.leftover = true;
    }
}

bool any_layer_shown() {
    return s_osd.message_active || s_osd.status_on || s_osd.diagnostics_active || s_osd.volume_active ||
           s_osd.rec_on;
}

// Uploads one layer's image into its texture (made again only when the size or the
// renderer changed) and draws it scaled to the rectangle. 0 when nothing could be drawn.
int sdl_blit_argb(platform::Renderer* renderer, LayerTexture& slot, int width, int height, const uint32_t* pixels,
                  float x, float y, float draw_width, float draw_height) {
    if (!renderer || !pixels || width <= 0 || height <= 0) return 0;
    // A texture belongs to the renderer that made it, so a new renderer needs a new texture even
    // at the same size.
    if (!slot.texture || slot.width != width || slot.height != height ||
        platform::texture_renderer(slot.texture) != renderer) {
        platform::texture_destroy(slot.texture);
        // Cleared before the new texture is made, so a failed creation leaves an empty slot and
        // not a pointer to the destroyed texture.
        slot = LayerTexture{};
        platform::Texture* texture = platform::texture_create(renderer, width, height);
        if (!texture) return 0;
        platform::texture_set_blend(texture, true);
        slot = LayerTexture{texture, width, height};
    }
    void* locked = nullptr;
    int pitch = 0;
    if (!platform::texture_lock(slot.texture, &locked, &pitch)) return 0;
    // The pitch of a locked texture may be larger than a row of pixels, so the rows are copied one
    // by one. This happens on each draw, whether or not the picture changed.
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    for (int row = 0; row < height; ++row)
        std::memcpy(static_cast<uint8_t*>(locked) + static_cast<size_t>(row) * pitch, pixels + row * width,
                    row_bytes);
    platform::texture_unlock(slot.texture);
    // A draw size of zero or less falls back to the image's own size.
    const platform::RectF dst{x, y, draw_width > 0 ? draw_width : static_cast<float>(width),
                              draw_height > 0 ? draw_height : static_cast<float>(height)};
    return platform::renderer_copy_f(renderer, slot.texture, dst) ? 1 : 0;
}

} // namespace

OsdOverlaySources& osd_overlay_sources() { return s_sources; }

// Goes by the active flag alone and does not look at the clock; the flag falls when a getter or
// host_osd_needs_present next checks the expiry.
std::string host_osd_last_text() { return s_osd.message_active ? s_osd.message : ""; }
uint32_t host_osd_last_duration_ms() { return s_osd.message_active ? s_osd.message_ms : 0; }
std::string host_osd_status() { return s_osd.status_on ? s_osd.status : ""; }

void host_osd_set_clock(uint64_t (*clock)()) { s_clock = clock; }

void host_osd_reset() {
    // The textures have to go first, because the assignment below overwrites the only pointers to
    // them.
    for (LayerTexture& layer : s_osd.layers) platform::texture_destroy(layer.texture);
    s_osd = OsdState{};
    s_sources = rewind_sources();
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

void host_osd_push(const char* text, int ms) {
    if (!text || !*text) return;
    copy_cut(s_osd.message, kTextBytes, text);
    s_osd.message_ms = static_cast<uint32_t>(ms > 0 ? ms : kDefaultMs);
    s_osd.message_expiry = now_ms() + s_osd.message_ms;
    s_osd.message_active = true;
    s_osd.message_valid = false;
    // The new message asks for presents by itself, and its end raises the flag again.
    s_osd.leftover = false;
}

int host_osd_set_status(const char* text) {
    if (text && *text) {
        copy_cut(s_osd.status, kTextBytes, text);
        s_osd.status_on = true;
        s_osd.status_valid = false;
        s_osd.leftover = false;
        return 1;
    }
    if (s_osd.status_on) {
        s_osd.status_on = false;
        s_osd.status[0] = '\0';
        s_osd.leftover = true;
        // The diagnostics box shows the status line as its head: it must not keep it.
        s_osd.status_valid = false;
    }
    return 0;
}

int host_osd_set_diagnostics(const char* line1, const char* line2) {
    // Zero-filled so that the bytes after each text are equal too; the whole-array comparison
    // below then depends on the texts alone. It compares the cut texts, so a difference beyond the
    // 37th character counts as no change.
    char next[2][kDiagnosticChars + 1] = {};
    copy_cut(next[0], sizeof next[0], line1);
    copy_cut(next[1], sizeof next[1], line2);
    if (std::memcmp(next, s_osd.diagnostics, sizeof next) == 0) return 0;
    std::memcpy(s_osd.diagnostics, next, sizeof next);
    s_osd.diagnostics_valid = false;
    const bool active = next[0][0] || next[1][0];
    // Only the step from shown to hidden leaves something to clear.
    if (s_osd.diagnostics_active && !active) s_osd.leftover = true;
    s_osd.diagnostics_active = active;
    return 1;
}

void host_osd_show_volume(int value, int ms) {
    s_osd.displayed_volume = std::clamp(value, 0, 100);
    s_osd.volume_expiry = now_ms() + static_cast<uint64_t>(ms > 0 ? ms : kDefaultMs);
    s_osd.volume_active = true;
    s_osd.volume_valid = false;
    s_osd.leftover = false;
}

// rec_valid is left alone here: the recording mark has a fixed picture, drawn once and used again
// each time it is turned on.
void host_osd_set_rec(int on) {
    if (s_osd.rec_on && !on) s_osd.leftover = true;
    s_osd.rec_on = on != 0;
}

// A rewind or menu request answers first, before the expiry checks; the image getters make those
// checks as well, so a message still ends while an overlay keeps presenting.
int host_osd_needs_present(void) {
    if (s_sources.rewind_needs_present && s_sources.rewind_needs_present()) return 1;
    if (s_sources.menu_needs_present && s_sources.menu_needs_present()) return 1;
    const uint64_t now = now_ms();
    expire_message(now);
    if (s_osd.message_active) return 1;
    if (s_osd.status_on || s_osd.diagnostics_active) return 1;
    expire_volume(now);
    if (s_osd.volume_active) return 1;
    if (s_osd.rec_on) return 1;
    // Read last, because the expiry checks above may just have raised it.
    return s_osd.leftover ? 1 : 0;
}

int host_osd_present_done(int x) {
    // While another layer is shown the flag may stay up: that layer forces presents anyway, and
    // the first present with nothing shown lowers it.
    if (!any_layer_shown()) s_osd.leftover = false;
    return x;
}

int host_osd_image(const uint32_t** pixels, int* width, int* height) {
    expire_message(now_ms());
    if (!s_osd.message_active && !s_osd.status_on && !s_osd.diagnostics_active)
        return answer(nullptr, 0, 0, pixels, width, height);
    if (!(s_osd.message_valid && s_osd.status_valid && s_osd.diagnostics_valid)) {
        // A message takes the place of the status line while it lasts; with neither, the box holds
        // the diagnostic lines alone.
        const char* primary = s_osd.message_active ? s_osd.message : s_osd.status_on ? s_osd.status : "";
        if (s_osd.diagnostics_active)
            s_osd.text_image = osd_draw_text_box(
                osd_diagnostic_lines(primary, s_osd.diagnostics[0], s_osd.diagnostics[1]), 16, false,
                s_osd.text_pixels);
        else
            s_osd.text_image = osd_draw_text_box(osd_message_lines(primary), 20, true, s_osd.text_pixels);
        s_osd.message_valid = s_osd.status_valid = s_osd.diagnostics_valid = true;
    }
    return answer(s_osd.text_pixels, s_osd.text_image.width, s_osd.text_image.height, pixels, width, height);
}

int host_osd_volume_image(const uint32_t** pixels, int* width, int* height) {
    expire_volume(now_ms());
    if (!s_osd.volume_active) return answer(nullptr, 0, 0, pixels, width, height);
    if (!s_osd.volume_valid) {
        osd_draw_volume_image(s_osd.displayed_volume, s_osd.volume_pixels);
        s_osd.volume_valid = true;
    }
    return answer(s_osd.volume_pixels, kOsdVolumeWidth, kOsdVolumeHeight, pixels, width, height);
}

int host_osd_rec_image(const uint32_t** pixels, int* width, int* height) {
    if (!s_osd.rec_on) return answer(nullptr, 0, 0, pixels, width, height);
    if (!s_osd.rec_valid) {
        osd_draw_rec_image(s_osd.rec_pixels);
        s_osd.rec_valid = true;
    }
    return answer(s_osd.rec_pixels, kOsdRecWidth, kOsdRecHeight, pixels, width, height);
}

int host_osd_draw_sdl(psx::platform::Renderer* renderer) {
    namespace platform = psx::platform;
    if (!renderer) return 0;
    int W = 0, H = 0;
    platform::renderer_logical_size(renderer, &W, &H);
    // Without a logical size the layout uses the real output size.
    if (W <= 0 || H <= 0) {
        W = H = 0;
        platform::renderer_output_size(renderer, &W, &H);
    }
    // Whole-number scale, one step for each 480 lines of height, held within 1..8. A height of
    // 1080 gives 2 and a margin of 16; an unknown height gives 1.
    const int f = std::clamp((H > 0 ? H : 480) / 480, 1, 8);
    const int m = 8 * f;
    const auto fl = [](int v) { return static_cast<float>(v); };
    // Right-aligned when it fits beside the margin, else at the margin.
    const auto right_x = [&](int w) { return m + f * w < W ? W - m - f * w : m; };

    bool shown = false;
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    if (host_osd_image(&px, &w, &h)) {
        shown = true;
        sdl_blit_argb(renderer, s_osd.layers[kLayerText], w, h, px, fl(m), fl(m), fl(f * w), fl(f * h));
    }
    if (host_osd_volume_image(&px, &w, &h)) {
        shown = true;
        // Centred vertically when the bar fits, else at the margin. The bar is 240 rows high, so
        // at height 1080 it covers 480 and starts at (1080 - 480) / 2 = 300.
        const int y = f * h < H ? (H - f * h) / 2 : m;
        sdl_blit_argb(renderer, s_osd.layers[kLayerVolume], w, h, px, fl(right_x(w)), fl(y), fl(f * w), fl(f * h));
    }
    if (host_osd_rec_image(&px, &w, &h)) {
        shown = true;
        sdl_blit_argb(renderer, s_osd.layers[kLayerRec], w, h, px, fl(right_x(w)), fl(m), fl(f * w), fl(f * h));
    }
    // Nothing was drawn from the layers above, so the picture being made no longer holds the one
    // that went away.
    if (!shown) s_osd.leftover = false;

    if (s_sources.rewind_image && s_sources.rewind_image(&px, &w, &h) && px && w > 0 && h > 0) {
        // The strip's height grows with the output, relative to 480 lines: 100 rows become 225 at
        // height 1080. A result below 8 pixels (3840 is 8 * 480) is not used; the strip then keeps
        // its own height.
        const int u = H * h < 3840 ? h : H * h / 480;
        const float slide = s_sources.rewind_slide ? std::clamp(s_sources.rewind_slide(), 0.0f, 1.0f) : 1.0f;
        // The strip rises from the bottom edge: at slide 0 its top lies at H, just out of sight,
        // and at 1 it is wholly in view. With H 1080, u 225 and slide 0.5 the top is at 1080 - 113
        // = 967.
        const float y = fl(H) - std::round(slide * fl(u));
        sdl_blit_argb(renderer, s_osd.layers[kLayerRewind], w, h, px, 0, y, fl(W), fl(u));
    }
    int menu = 0;
    if (s_sources.menu_image && s_sources.menu_image(&px, &w, &h) && px && w > 0 && h > 0) {
        // The panel is stretched over the whole output, or drawn at 640 x 480 when the size is
        // unknown.
        const bool known = W > 0 && H > 0;
        menu = sdl_blit_argb(renderer, s_osd.layers[kLayerMenu], w, h, px, 0, 0, fl(known ? W : 640),
                             fl(known ? H : 480));
    }
    return menu;
}

} // extern "C"
