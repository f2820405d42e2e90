/* The present image ring: 120-row RGB565 thumbnails of the last 600 presented images with
 * their frame and push sequence numbers, so a client can fetch what was on screen at a
 * frame after the fact. PSX_PRESENT_IMAGE_RING=0 turns it off; its 103,680,000 bytes of
 * pixels are allocated (zero-filled) at the first push or acceptance query. */
#ifndef VDZ_DEBUG_PRESENT_IMAGE_RING_H
#define VDZ_DEBUG_PRESENT_IMAGE_RING_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_PRESENT_IMAGE_SLOTS 600
#define PSX_PRESENT_IMAGE_ROWS 120
#define PSX_PRESENT_IMAGE_MAX_W 720

/* 1 when a push would be stored now (allocating the pixels if needed); a failed
 * allocation turns the ring off. */
PSX_EXPORT int present_image_ring_accepting(void);
/* The thumbnail width for 120 rows of a width x height picture: 0 for a size not
 * positive, else rounded, at least 1 and at most 720. */
PSX_EXPORT int present_image_ring_thumb_w(int width, int height);
/* 120 rows of `width` (1..720) pixels in R, G, B, X byte order, rows stride bytes apart
 * (at least width * 4); bottom_up takes row 119 first. */
PSX_EXPORT void present_image_ring_push(uint32_t frame, const uint8_t* rgbx, int width, int stride, int bottom_up);
/* A 0xAARRGGBB picture of any positive size (rows stride pixels apart, at least width),
 * box-filtered to 120 rows. */
PSX_EXPORT void present_image_ring_push_argb(uint32_t frame, const uint32_t* argb, int width, int height, int stride);
PSX_EXPORT void present_image_ring_set_frozen(int frozen);
PSX_EXPORT int present_image_ring_frozen(void);
/* Over the valid slots: the lowest and highest frame (lowest 0 when none) and how many. */
PSX_EXPORT void present_image_ring_span(uint32_t* lowest, uint32_t* highest, int* count);
/* Over the valid slots: the lowest and highest sequence (lowest 0 when the highest is). */
PSX_EXPORT void present_image_ring_sequence_span(uint32_t* lowest, uint32_t* highest);
/* 1 and a malloc'd width x 120 RGB image (the caller frees it) of the lowest slot holding
 * that frame; 0, writing nothing, when none does. */
PSX_EXPORT int present_image_ring_get_rgb(uint32_t frame, uint8_t** rgb, int* width, int* height);
/* The same by push sequence, also giving the slot's frame. */
PSX_EXPORT int present_image_ring_get_sequence_rgb(uint32_t seq, uint8_t** rgb, int* width, int* height,
                                                   uint32_t* frame);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
// Whether the pixel storage has been allocated.
bool present_image_ring_has_storage();
} // namespace psx::debug
#endif

#endif
