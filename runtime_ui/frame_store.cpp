/*
 * Checks frame arguments and keeps a caller-owned pixel buffer large enough for the current frame
 * size, telling the caller when its contents no longer count.
 */
#include "runtime_ui/frame_store.h"

#include "runtime_ui/ui_alloc.h"

namespace psx::runtime_ui {

// The row size is computed in 64 bits, as 4 x width can pass the int range.
bool frame_args_ok(const uint32_t* pixels, int width, int height, int pitch) {
    return pixels && width >= 1 && height >= 1 && (int64_t)pitch >= 4 * (int64_t)width && pitch % 4 == 0;
}

bool frame_store_prepare(uint32_t** buffer, size_t* capacity, uint32_t* stored_width, uint32_t* stored_height,
                         int width, int height, bool* changed) {
    *changed = false;
    if (*buffer && *stored_width == (uint32_t)width && *stored_height == (uint32_t)height) return true;
    const size_t needed = (size_t)width * (size_t)height;
    if (!*buffer || *capacity < needed) {
        // The old contents are of no use at another size, so there is nothing to carry over.
        auto* grown = static_cast<uint32_t*>(alloc_zeroed(needed, sizeof(uint32_t)));
        // Returning before the release leaves the old buffer, capacity and size intact.
        if (!grown) return false;
        release(*buffer);
        *buffer = grown;
        *capacity = needed;
    }
    *stored_width = (uint32_t)width;
    *stored_height = (uint32_t)height;
    *changed = true;
    // A smaller frame reuses the buffer, so `changed` can be true while old pixels remain in it.
    return true;
}

} // namespace psx::runtime_ui
