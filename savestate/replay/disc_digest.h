/* The disc digest of a disc image path: a cue sheet is hashed with its BINARY tracks (kind
 * 1), any other image as one file (kind 2). */
#ifndef VDZ_SAVESTATE_DISC_DIGEST_H
#define VDZ_SAVESTATE_DISC_DIGEST_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { DISC_DIGEST_CUE_SHEET = 1, DISC_DIGEST_IMAGE_FILE = 2 };

/* Every file's SHA-256 is taken through file_sha256 (disc_digest_full_sha256 or
 * disc_digest_cache_sha256). Null on success, else the reason text. */
PSX_EXPORT const char* input_route_disc_digest(const char* path, int (*file_sha256)(const char*, uint8_t*),
                                               uint8_t* out_kind, uint8_t out_digest[32]);

PSX_END_DECLS

#endif
