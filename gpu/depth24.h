/* The 24-bit display's bookkeeping: which rows hold movie pictures, how far the uploaded
 * picture reaches, and the present hold after a change of the vertical span. */
#ifndef VDZ_GPU_DEPTH24_H
#define VDZ_GPU_DEPTH24_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int gpu_display_is_depth24(void);
PSX_EXPORT void gpu_set_depth24_crop_to_picture(int on);
PSX_EXPORT int gpu_depth24_crop_to_picture(void);
/* Renderers call it when their VRAM copy is rewritten. */
PSX_EXPORT void gpu_depth24_upload_span_reset(void);
/* 1 during a VBlank in which the present hold was still counting. */
PSX_EXPORT int gpu_depth24_present_hold_tick(void);
PSX_EXPORT void gpu_depth24_on_savestate_loaded(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {
struct Depth24State {
    uint8_t rows[512];    // 1: an upload placed movie picture data in the row
    uint32_t movie;       // the MDEC was recently active at the last check
    uint32_t upload_span; // right end (exclusive) of the uploaded picture, 0 when unknown
    int32_t hold;         // present-hold counter, in VBlanks
    uint32_t hold_flag;   // the counter was still positive at the last VBlank
    uint32_t vspan;       // last non-empty vertical display span
    uint32_t crop;        // crop the output frame to the picture
};
extern Depth24State g_d24;
// GPU reset: everything but the crop switch.
void depth24_reset();
// Start of a movie (MDEC activity): forget which rows held pictures.
void depth24_note_movie(int recently_active);
// VBlank: the hold steps.
void depth24_vblank();
} // namespace psx::gpu
#endif

#endif
