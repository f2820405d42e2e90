/* Every picture the debug tools write: 8-bit RGB PNG through the platform's stored-block
 * writer, into the debug output folder, published whole through a temporary name so that
 * a failure keeps the file that was there. png_write_rgb onto a stream is the exported
 * form plugins call (its chunks are the platform writer's); the wide writer composes the
 * native-wide picture of the displayed frame. */
#ifndef VDZ_DEBUG_PNG_PICTURES_H
#define VDZ_DEBUG_PNG_PICTURES_H

#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* An RGB PNG (3 bytes a pixel, rows top first) onto an open stream: 1, or 0 when it cannot
 * be encoded or the stream fails. */
PSX_EXPORT int png_write_rgb(FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height);
/* The wide picture of the displayed frame to path (inside the debug output folder): null on
 * success with its size, else why. */
PSX_EXPORT const char* write_wide_png(const char* path, int* width, int* height);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

namespace psx::debug {

// rgb to the client's path: false with the reply's error text ("path outside the debug
// output folder", "png encode failed", "cannot open file").
bool write_picture(const char* client_path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string* error);
// 32-bit pixels (red in bits 16-23) to packed RGB; false when memory is short.
bool argb_to_rgb(const uint32_t* pixels, size_t count, std::vector<uint8_t>* rgb);

} // namespace psx::debug
#endif

#endif
