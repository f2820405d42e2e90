// The exported side of VRAM coherence: syncs, restaging, dual mode, peeks and diagnostics.
#include "render_gl/vram/vram_coherence_api.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "gpu/depth24.h"
#include "hdassets/hd_textures.h"
#include "render_gl/vram/coherence_neighbours.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/vram/vram_coherence.h"
#include "savestate/seams/renderers.h"
#include "debug/seams/renderers.h"

namespace psx::gl {
namespace {

// Exported entry points that bring the CPU copy of VRAM, the high-resolution surface and the
// 16-bit image into step on request, or report how far apart they are. Both the peeks and the diff
// go through one read path, which drains drawing batches, then queued uploads, then packs the
// surface into the image before reading pixels. The rest act on the shared coherence state: the
// upload queue, the stale CPU rectangle, the pending pack and the 24-bit display flags.
constexpr int kVramW = 1024, kVramH = 512;
constexpr int kDiffSamples = 8;
// Spreads the samples over a large difference: mismatches 1, 978, 1955 and so on are recorded, so
// the eighth and last is mismatch 6840.
constexpr uint64_t kDiffSampleEvery = 977;

// Rejects rather than wraps: x = 1000 with width 24 ends exactly at 1024 and passes, width 25 does
// not.
bool inside_vram(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= kVramW && y + height <= kVramH;
}

// The flag and the rectangle are cleared together, because a set flag without a valid rectangle
// means all of VRAM is stale.
void forget_stale() {
    s_cpu_stale = false;
    s_cpu_stale_rect = VramRect{};
}

// Packs the rectangle and reads it from the 16-bit image into out (row length row_words).
void read_vram_image(int x, int y, int width, int height, uint16_t* out, int row_words) {
    // Drawing still in a batch belongs in the picture being read.
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    // Uploads go to the surface, so they must land before the pack below derives the image from
    // it.
    flush_cpu_upload();
    // Unites with any pack already pending, so more than the requested area may be packed.
    pack_add(x, y, x + width - 1, y + height - 1);
    pack_flush();
    // With a pack buffer bound, GL would treat out as an offset into that buffer instead of a CPU
    // address.
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_vram_fbo);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, row_words == width ? 0 : row_words);
    // Rows are 16-bit words. Under the default alignment of 4, a row of width 3 (6 bytes) would be
    // padded to 8 and skew the rows after it.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
    gl.ReadPixels(x, y, width, height, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

int peek_now(int x, int y, int width, int height, uint16_t* out) {
    read_vram_image(x, y, width, height, out, width);
    coh_log(kCohPeek, x, y, x + width - 1, y + height - 1);
    return 1;
}

} // namespace
} // namespace psx::gl

using namespace psx::gl;

extern "C" {

void gl_renderer_sync_cpu(void) {
    gl_entry("sync_cpu");
    ensure_cpu();
}

void gl_renderer_flush_cpu_uploads(void) {
    gl_entry("flush_cpu_uploads");
    if (!s_gl_ready) return;
    // Batched drawing was issued before this call, so it goes out ahead of the uploads to keep the
    // order.
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
}

void gl_renderer_restage_vram_after_savestate(void) {
    gl_entry("restage_vram_after_savestate");
    gpu_hd_textures_restage();
    if (s_gl_ready && s_vram_bound) {
        // Older queued rectangles are dropped since the whole of VRAM is queued next, and the
        // 24-bit state is reset before that upload runs.
        upload_list_forget();
        s_scanout_band = VramRect{};
        s_depth24_active = false;
        up_add(0, 0, kVramW - 1, kVramH - 1);
        flush_cpu_upload();
    }
    // Skipped when called on the running render thread; otherwise the 24-bit state cleared above
    // is set up again if the display is in that mode.
    if (!(rt_running() && rt_is_render_thread()) && gpu_display_is_depth24()) {
        s_depth24_active = true;
        depth24_mark_scanout_band();
    }
    if (s_hd_mode || s_cpu_auth_dual) forget_stale();
}

void gl_renderer_invalidate_present(void) {
    gl_entry("invalidate_present");
    present_dirty_mark_all();
    present_state_invalidate();
}

int gl_renderer_fbo_peek(int x, int y, int width, int height, uint16_t* out) {
    gl_entry("fbo_peek");
    if (!s_gl_ready || !gl.ReadPixels || !out || !inside_vram(x, y, width, height)) return 0;
    return peek_now(x, y, width, height, out);
}

// Outside record mode this is an immediate peek. While recording, arguments are checked before the
// request is queued, and 1 then means it was accepted, not that out is already filled.
int gl_renderer_fbo_peek_deferred(int x, int y, int width, int height, uint16_t* out) {
    if (!rt_record_mode()) return gl_renderer_fbo_peek(x, y, width, height, out);
    if (!s_gl_ready || !out || !inside_vram(x, y, width, height)) return 0;
    if (rt_record_fbo_peek(x, y, width, height, out)) return 1;
    // A refused record would never be carried out: peek here and now instead.
    gl_entry("fbo_peek_deferred");
    return gl_renderer_fbo_peek(x, y, width, height, out);
}

// Returns 0 on failure, otherwise 1 plus the number of samples, so 1 to 9. The CPU copy is not
// synced first, so pixels only the GPU has drawn count as mismatches.
int gl_renderer_vram_diff(uint64_t* mismatches, int32_t rect[4], int32_t positions[16], uint16_t values[16]) {
    gl_entry("vram_diff");
    if (!s_gl_ready || !gl.ReadPixels || !s_vram_bound) return 0;
    std::unique_ptr<uint16_t[]> gpu(new (std::nothrow) uint16_t[kVramW * kVramH]);
    if (!gpu) return 0;
    read_vram_image(0, 0, kVramW, kVramH, gpu.get(), kVramW);
    coh_log(kCohDiff, 0, 0, kVramW - 1, kVramH - 1);

    uint64_t count = 0;
    // Starts inverted, so with no mismatch the caller receives 1024, 512, -1, -1 as an empty
    // rectangle.
    int x0 = kVramW, y0 = kVramH, x1 = -1, y1 = -1, samples = 0;
    for (int y = 0; y < kVramH; ++y) {
        const uint16_t* g = gpu.get() + y * kVramW;
        const uint16_t* c = s_vram_bound + y * kVramW;
        for (int x = 0; x < kVramW; ++x) {
            if (g[x] == c[x]) continue;
            ++count;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
            if (count % kDiffSampleEvery == 1 && samples < kDiffSamples) {
                if (positions) {
                    positions[samples * 2] = x;
                    positions[samples * 2 + 1] = y;
                }
                if (values) {
                    // Each pair holds the GPU word first, then the CPU word.
                    values[samples * 2] = g[x];
                    values[samples * 2 + 1] = c[x];
                }
                ++samples;
            }
        }
    }
    if (mismatches) *mismatches = count;
    if (rect) {
        rect[0] = x0;
        rect[1] = y0;
        rect[2] = x1;
        rect[3] = y1;
    }
    return 1 + samples;
}

void gl_renderer_diag(int* cpu_stale, GlUploadSummary* uploads, GlPackSummary* pack) {
    gl_entry("diag");
    if (cpu_stale) *cpu_stale = s_cpu_stale ? 1 : 0;
    if (uploads) {
        UploadRect list[kUploadListSize];
        const int n = upload_list(list);
        *uploads = GlUploadSummary{};
        uploads->count = n;
        for (int i = 0; i < n; ++i) {
            // The first entry seeds the bounding box, keeping the summary's default coordinates
            // out of the min and max. Columns 0 to 15 and 100 to 131 give 0 to 131, gap included.
            if (i == 0) {
                uploads->x0 = list[0].x0;
                uploads->y0 = list[0].y0;
                uploads->x1 = list[0].x1;
                uploads->y1 = list[0].y1;
                continue;
            }
            uploads->x0 = std::min(uploads->x0, list[i].x0);
            uploads->y0 = std::min(uploads->y0, list[i].y0);
            uploads->x1 = std::max(uploads->x1, list[i].x1);
            uploads->y1 = std::max(uploads->y1, list[i].y1);
        }
    }
    if (pack) {
        *pack = GlPackSummary{};
        pack->pending = s_pack_rect.valid ? 1 : 0;
        if (s_pack_rect.valid) {
            pack->x0 = s_pack_rect.x0;
            pack->y0 = s_pack_rect.y0;
            pack->x1 = s_pack_rect.x1;
            pack->y1 = s_pack_rect.y1;
        }
    }
}

void gl_renderer_runtime_diag(GlRuntimeDiag* out) {
    if (!out) return;
    gl_entry("runtime_diag");
    const UploadStats st = upload_stats();
    *out = GlRuntimeDiag{st.flushes, st.rects, st.pixels, st.convert_ticks, st.upload_ticks, st.copy_ticks};
}

} // extern "C"
