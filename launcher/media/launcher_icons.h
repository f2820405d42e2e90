/* Application icons for a game: a picture fitted into a square and written as a Windows
 * icon (16, 32, 48 and 256 pixels) and as a PNG, and the save icon of a game pulled out of
 * a memory-card image. Pictures are RGBA, 8 bits a channel, rows top to bottom. */
#ifndef VDZ_LAUNCHER_LAUNCHER_ICONS_H
#define VDZ_LAUNCHER_LAUNCHER_ICONS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

#define LAUNCHER_ICON_ICO_BYTES 285478u
#define LAUNCHER_ICON_PNG_MAX_SIZE 1024
/* icon_save refuses paths this long or longer. */
#define LAUNCHER_ICON_PATH_MAX 1100u
#define LAUNCHER_ICON_CODE_MAX 15u

PSX_BEGIN_DECLS

/* Clears out (size x size x 4 bytes) and fits the source into it, centred with its aspect
 * kept: nearest-neighbour when asked, else an alpha-weighted area average when it shrinks
 * and bilinear sampling when it grows. A null or empty source leaves out transparent. */
PSX_EXPORT void launcher_icon_square(const uint8_t* rgba, int width, int height, int size, int nearest, uint8_t* out);
/* 1 when written. */
PSX_EXPORT int launcher_icon_write_ico(const char* path, const uint8_t* rgba, int width, int height, int nearest);
/* size 1 to 1024; 1 when written. */
PSX_EXPORT int launcher_icon_write_png(const char* path, const uint8_t* rgba, int width, int height, int size,
                                       int nearest);
/* Writes data whole under path through "<path>.part" and a rename: 1, or 0 with the file
 * that was at path untouched. */
PSX_EXPORT int icon_save(const char* path, const uint8_t* data, size_t length);

/* Finds the first save of one of the listed game codes on a card image and decodes its
 * first icon frame into out (16 x 16 RGBA); block (when given) gets its block number. */
PSX_EXPORT int launcher_icon_from_memcard(const char* card_path, const char* const* codes, int code_count,
                                          uint8_t out[16 * 16 * 4], int* block);
/* The letters (upper-cased) and digits of the first length bytes of text (up to a NUL),
 * at most 15 of them, NUL-terminated in out. */
PSX_EXPORT void icon_plain_code(const char* text, size_t length, char out[LAUNCHER_ICON_CODE_MAX + 1]);
/* Whether a non-empty plain code is the plain form of one of the listed codes. */
PSX_EXPORT int icon_code_listed(const char* plain, const char* const* codes, int code_count);
/* The first icon frame of a save's first block (8192 bytes) as 16 x 16 RGBA. */
PSX_EXPORT void icon_decode_frame(const uint8_t* block, uint8_t out[16 * 16 * 4]);

PSX_END_DECLS

#endif
