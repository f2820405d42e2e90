/* The display registers as presenters see them (`GpuDisplayInfo`), the GPU's side of each
 * VBlank (field flag, per-frame statistics, split-screen detection, the VBlank interrupt
 * and the host frame) and the deferred present. */
#ifndef VDZ_GPU_DISPLAY_STATE_H
#define VDZ_GPU_DISPLAY_STATE_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

typedef struct GpuDisplayInfo {
    uint32_t vram_x;
    uint32_t vram_y;
    uint32_t width;         /* displayed width in pixels, at most 640 */
    uint32_t height;        /* displayed picture height in lines */
    uint32_t screen_height; /* height of the output frame in lines */
    uint32_t screen_top;    /* output line at which the picture starts (24-bit only) */
    uint32_t vram_skip;     /* picture lines above the first visible one (24-bit only) */
    int32_t center_offset;  /* picture centre below the standard centre, in output lines */
    uint32_t depth24;
    uint32_t disabled;
} GpuDisplayInfo;

/* The host frame: takes and returns a value the GPU ignores. */
typedef uint64_t (*GpuVblankCallback)(uint64_t);

/* Drawing-offset y statistics of this frame and of the last frame that set one. */
PSX_EXPORT extern int32_t g_doff_min_this, g_doff_max_this, g_doff_cnt_this;
PSX_EXPORT extern int32_t g_doff_min_last, g_doff_max_last, g_doff_cnt_last;

PSX_EXPORT GpuDisplayInfo* gpu_get_display_info(GpuDisplayInfo* out);
PSX_EXPORT void gpu_set_vblank_callback(GpuVblankCallback callback);
PSX_EXPORT void gpu_vblank_arm_deferred_present(void);
PSX_EXPORT int gpu_vblank_present_pending(void);
PSX_EXPORT void gpu_vblank_release_present_flush_guard(void);
PSX_EXPORT void gpu_ws_set_local_viewport_state_gate(uint32_t address, const uint32_t* values, int count);
PSX_EXPORT int gpu_last_frame_vertical_split_screen(void);
PSX_EXPORT void gpu_vertical_split_debug(int* split, int* left_age, int* right_age);
/* Parity (0 or 1) of the VRAM rows that drawing skips while 480-line interlaced output shows
 * one field and drawing to the displayed area is off; -1 when no rows are skipped. */
PSX_EXPORT int gpu_raster_skipped_row(void);
/* GP1(08) mode bits, v_display_y1, v_display_y2, interlace field, odd/even flag. */
PSX_EXPORT void gpu_observer_video_state(uint32_t out[5]);
PSX_EXPORT void gpu_get_crtc_debug(uint32_t* h_x1, uint32_t* h_x2, uint32_t* v_y1, uint32_t* v_y2, uint32_t* hres1,
                                   uint32_t* hres2);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: while set, gpu_raster_skipped_row answers with the hook's value. The product
 * never installs one. */
void gpu_set_raster_skipped_row_hook(int (*hook)(void));
} // namespace psx

namespace psx::gpu {
// GP0 execution's note of a drawing area on a display of this size that covers the left
// and/or the right half of a vertical split. A size other than the one seen earlier this
// frame drops the halves seen so far.
void split_note(uint32_t width, uint32_t height, bool left, bool right);
// GPU reset: both ages 255, seen flags and sizes cleared.
void split_reset();
// This frame's split-screen sightings, which a render-pass checkpoint keeps.
struct SplitSeen {
    uint8_t left_seen, right_seen;
    uint16_t seen_w, seen_h;
};
SplitSeen split_seen();
void split_seen_restore(const SplitSeen& seen);
// The deferred present and the registered callback, for tests.
void display_reset_present_for_tests();
} // namespace psx::gpu
#endif

#endif
