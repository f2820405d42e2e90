/*
 * Saves the back buffer as PNG files just before a swap, either one picture per request or a burst
 * of successive calls. present_shots_at_swap reads the switches on its first call and then picks
 * the burst or the single path. Both take a request from the host with present_shot_take and
 * report its outcome with present_shot_done. A burst keeps its pictures in memory and writes them
 * at the end, so file writing does not slow the captures. The state sits in one unlocked object,
 * so calls must not overlap.
 */
#include "render_gl/present/present_shots.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/seams/host_frontend.h"

namespace psx::gl {

namespace {

// The request's path buffer; a burst file name must fit the same size.
constexpr int kShotPathBytes = 512;

struct BurstFrame {
    std::vector<uint8_t> rgb;
    char tag = 'r';
    uint64_t frame = 0;
};

struct ShotState {
    bool settings_read = false;
    bool generated_only = false;
    int burst_length = 0;
    std::vector<BurstFrame> frames; // burst_length slots
    int captured = 0;               // 0: no burst running
    std::string base;
    int width = 0, height = 0;
};
ShotState s_shots;

void read_settings() {
    s_shots.settings_read = true;
    s_shots.generated_only = switches::kPresentShotGenerated.get();
    s_shots.burst_length = switches::kPresentShotBurst.get();
    if (s_shots.burst_length > 0) {
        try {
            s_shots.frames.assign(static_cast<size_t>(s_shots.burst_length), BurstFrame{});
        } catch (const std::bad_alloc&) {
            // Without memory for the slots the burst is turned off, and requests are served as
            // single shots.
            s_shots.frames.clear();
            s_shots.burst_length = 0;
        }
    }
}

// The back buffer as RGB rows, top row first. False without area or memory.
bool read_window_rgb(int w, int h, std::vector<uint8_t>* out) {
    if (w < 1 || h < 1) return false;
    const size_t row = static_cast<size_t>(w) * 3;
    std::vector<uint8_t> bottom_up;
    try {
        bottom_up.resize(row * static_cast<size_t>(h));
        out->resize(bottom_up.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows are packed without padding, as the buffer is sized. At the default alignment of 4, a
    // 5-pixel row of 15 bytes would take 16 and overrun it.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL delivers the bottom row first, so rows are copied in reverse: with h = 3, output row 0
    // comes from row 2.
    for (int y = 0; y < h; ++y)
        std::copy_n(bottom_up.data() + static_cast<size_t>(h - 1 - y) * row, row, out->data() + y * row);
    return true;
}

bool write_png(const char* path, const std::vector<uint8_t>& rgb, int w, int h) {
    return platform::png_write_rgb(path, rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), nullptr);
}

void single_shot(int w, int h, bool generated) {
    if (s_shots.generated_only && !generated) return; // the request waits for a generated frame
    char path[kShotPathBytes];
    // Taken only after the test above, so a request is not used up while it waits.
    if (!psx::gl_host_seams.present_shot_take(path, sizeof path)) return;
    std::vector<uint8_t> rgb;
    const bool ok = read_window_rgb(w, h, &rgb) && write_png(path, rgb, w, h);
    psx::gl_host_seams.present_shot_done(ok ? 1 : 0);
}

bool capture(int w, int h, bool generated, uint64_t frame) {
    BurstFrame& slot = s_shots.frames[static_cast<size_t>(s_shots.captured)];
    if (!read_window_rgb(w, h, &slot.rgb)) return false;
    slot.tag = generated ? 'g' : 'r';
    slot.frame = frame;
    // Advances only after a successful read, so slots below captured are complete.
    ++s_shots.captured;
    return true;
}

// Every captured frame to its file; success needs all slots filled and written. A name
// that does not fit the path size fails the burst rather than being cut.
void finish_burst() {
    bool ok = s_shots.captured == s_shots.burst_length;
    for (int i = 0; i < s_shots.captured; ++i) {
        BurstFrame& f = s_shots.frames[static_cast<size_t>(i)];
        char name[kShotPathBytes];
        // With base "shot", the third picture, generated, at frame 120 becomes shot_02_g_f120.png.
        const int n = std::snprintf(name, sizeof name, "%s_%02d_%c_f%llu.png", s_shots.base.c_str(), i, f.tag,
                                    static_cast<unsigned long long>(f.frame));
        if (n < 0 || n >= static_cast<int>(sizeof name) || !write_png(name, f.rgb, s_shots.width, s_shots.height))
            ok = false;
        // Swapping with an empty vector frees the pixels; clear() would keep the memory between
        // bursts.
        std::vector<uint8_t>().swap(f.rgb);
    }
    s_shots.captured = 0;
    s_shots.base.clear();
    psx::gl_host_seams.present_shot_done(ok ? 1 : 0);
}

// One call captures at most one picture. The first takes the request and fixes the size for the
// burst; the generated-only setting is not consulted here.
void burst_step(int w, int h, bool generated, uint64_t frame) {
    if (s_shots.captured == 0) {
        char path[kShotPathBytes];
        if (!psx::gl_host_seams.present_shot_take(path, sizeof path)) return;
        s_shots.base = path;
        s_shots.width = w;
        s_shots.height = h;
        if (!capture(w, h, generated, frame)) {
            s_shots.base.clear();
            psx::gl_host_seams.present_shot_done(0);
            return;
        }
    } else if (w != s_shots.width || h != s_shots.height || !capture(w, h, generated, frame)) {
        // A resized window or a failed read ends the burst early: the pictures so far are still
        // written, but the request is reported as failed.
        finish_burst();
        return;
    }
    if (s_shots.captured == s_shots.burst_length) finish_burst();
}

} // namespace

void present_shots_at_swap(int window_w, int window_h, bool generated, uint64_t frame) {
    if (!s_shots.settings_read) read_settings();
    if (s_shots.burst_length > 0)
        burst_step(window_w, window_h, generated, frame);
    else
        single_shot(window_w, window_h, generated);
}

// Drops a running burst without reporting it, and makes the next swap read the switches again.
void present_shots_reset() { s_shots = ShotState{}; }

} // namespace psx::gl
