/* File SHA-256 values for disc digests, and the cache file that keeps them between runs:
 * hashing a whole disc image takes seconds, so a digest is reused while the file's size,
 * modification time, quick fingerprint and path stay the same. */
#ifndef VDZ_SAVESTATE_DISC_DIGEST_CACHE_H
#define VDZ_SAVESTATE_DISC_DIGEST_CACHE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The cache file ("disc_digests.tsv" in the memory-card folder); null, empty or longer than
 * 1023 characters turns the cache off. */
PSX_EXPORT void disc_digest_cache_set_path(const char* path);
/* Nonzero stops every running file hash within one read and fails the ones that follow
 * until it is cleared. */
PSX_EXPORT void disc_digest_cache_cancel(int flag);
/* The file's SHA-256 in 1 MiB reads; false when unreadable or cancelled. */
PSX_EXPORT int sha256_file(const char* path, uint8_t out[32]);
/* sha256_file for a nonempty path. */
PSX_EXPORT int disc_digest_full_sha256(const char* path, uint8_t out[32]);
/* The file's SHA-256 through the cache file; with the cache off, sha256_file. A path holding
 * a tab, CR or LF cannot be written as one cache line and is always hashed whole. */
PSX_EXPORT int disc_digest_cache_sha256(const char* path, uint8_t out[32]);
/* The number of 1 MiB reads sha256_file has made in this process. */
PSX_EXPORT uint64_t disc_digest_file_reads(void);

PSX_END_DECLS

#endif
