/* The stored frame kept by the frame blend and the flash guard, and their shared argument check. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_FRAME_STORE_H
#define VDZ_FRONTEND_RUNTIME_UI_FRAME_STORE_H

#include <stddef.h>
#include <stdint.h>

#include "runtime_ui/pixel_loop.h"

namespace psx::runtime_ui {

/* Pixels given, width and height at least 1, pitch at least 4 x width and whole pixels. */
bool frame_args_ok(const uint32_t* pixels, int width, int height, int pitch);

/* Readies `*buffer` for a width x height frame. Returns false when growing failed (the old
 * buffer and size stay); sets `*changed` when the size differs from the stored one or there
 * was no buffer, in which case the new size is recorded. */
bool frame_store_prepare(uint32_t** buffer, size_t* capacity, uint32_t* stored_width, uint32_t* stored_height,
                         int width, int height, bool* changed);

inline uint32_t* frame_row(uint32_t* pixels, int pitch, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (ptrdiff_t)y * pitch);
}

/* The stored row y of a width-wide packed frame. */
inline uint32_t* stored_row(uint32_t* buffer, int width, int y) { return buffer + (size_t)y * (size_t)width; }

/* Do the two pixel spans share memory? */
inline bool spans_overlap(const uint32_t* a, const uint32_t* b, size_t n) {
    return (uintptr_t)a < (uintptr_t)(b + n) && (uintptr_t)b < (uintptr_t)(a + n);
}

} // namespace psx::runtime_ui

#endif
