// Keeping the CPU copy of VRAM, the 16-bit image and the high-resolution surface in step:
// queued CPU uploads, pending packs, stale CPU rectangles and the coherence event log.
#pragma once

#include <cstdint>

namespace psx::gl {

// An accumulating inclusive rectangle in native VRAM pixels.
struct VramRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool valid = false;
};

// Where the surface changed since the 16-bit image was derived from it (pending pack), and
// where the GPU holds changes the CPU copy lacks (no rectangle: all of VRAM).
extern VramRect s_pack_rect;
extern bool s_cpu_stale;
extern VramRect s_cpu_stale_rect;

// Coherence event kinds.
enum CoherenceKind : uint8_t {
    kCohUpload = 1,
    kCohFill = 2,
    kCohCopySource = 3,
    kCohCopyDest = 4,
    kCohPrimitive = 5,
    kCohPack = 6,
    kCohReadback = 7,
    kCohPresent = 8,
    kCohTransfer = 9,
    kCohPeek = 10,
    kCohDiff = 11,
};
void coh_log(uint8_t kind, int x0, int y0, int x1, int y1);

// Union into r, clamped to VRAM; empty input is ignored.
void rect_add(VramRect* r, int x0, int y0, int x1, int y1);

void up_add(int x0, int y0, int x1, int y1);
// A CPU-to-VRAM transfer, wrapping at the VRAM edges (up to four rectangles).
void up_add_transfer(int x, int y, int width, int height);
void flush_cpu_upload();
void pack_flush();
// Packs first when a textured draw would sample a pending rectangle (depth 0 4-bit,
// 1 8-bit, 2 15-bit).
void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y);
void ensure_cpu();
// The display-mode-changed slot; also run at the start of every drawing and transfer.
void depth24_upload_policy();
void depth24_mark_scanout_band();

// Write bookkeeping helpers: unite into the pending pack or the stale
// CPU rectangle (sets s_cpu_stale).
void pack_add(int x0, int y0, int x1, int y1);
void cpu_stale_add(int x0, int y0, int x1, int y1);
// Whether a textured draw of that page and CLUT would sample the pending pack rectangle.
bool pack_needed_for_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y);

// A CPU-to-VRAM transfer already written into the CPU copy: queued for upload, unless a
// 24-bit picture being shown owns that area (then only the scan-out band is marked). True
// when queued.
bool cpu_transfer_queue(int x, int y, int width, int height);

// While a 24-bit display is shown: where uploads into the displayed area went.
extern VramRect s_scanout_band;

// The queued uploads, oldest first.
struct UploadRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool used = false;
};
inline constexpr int kUploadListSize = 16;
int upload_list(UploadRect* out); // copies up to kUploadListSize entries, returns the count
void upload_list_forget();
// Puts a list taken by upload_list back (a render pass's restore).
void upload_list_restore(const UploadRect* list, int count);

// Uploaded rectangles the 16-bit image lacks: an upload reaches the surface at once and
// its words are packed from there only when something reads the image over them, since
// drawing into the image between drawing into the surface costs the driver a pass of its
// own. pack_flush packs them too; forgetting is for when the surface's copy was undone.
inline constexpr int kUploadPackListSize = 16;
int upload_pack_list(UploadRect* out); // copies the entries, returns the count
void upload_packs_flush();
void upload_packs_forget();
// Rectangles packed so far by upload_packs_flush.
uint64_t upload_packs_done();

// Dual mode: the software rasteriser's CPU copy is the authority and is never read back.
void cpu_auth_dual_set(bool on);

// Start of a pipeline: nothing pending or stale, the whole VRAM queued for upload.
void coherence_start();

// Upload statistics, kept when PSX_RUNTIME_PERF_DIAG is on (performance-counter ticks).
struct UploadStats {
    uint64_t flushes = 0;
    uint64_t rects = 0;
    uint64_t pixels = 0;
    uint64_t convert_ticks = 0;
    uint64_t upload_ticks = 0;
    uint64_t copy_ticks = 0;
};
UploadStats upload_stats();
void upload_stats_reset();

} // namespace psx::gl
