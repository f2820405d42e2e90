/* CRC-32 (IEEE, reflected, zlib-compatible) and SHA-256, shared by the whole program. */
#ifndef VDZ_MACHINE_CORE_CHECKSUMS_H
#define VDZ_MACHINE_CORE_CHECKSUMS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Raw register update: no inversion on entry or exit, so calls chain. */
PSX_EXPORT uint32_t crc32_update(uint32_t crc, const void* data, size_t len);
/* Finished CRC-32 of a buffer (same value as zlib's crc32(0, data, len)). */
PSX_EXPORT uint32_t crc32_compute(const void* data, size_t len);

typedef struct PsxSha256Ctx {
    uint32_t state[8];
    uint64_t total_len;
    uint8_t block[64];
    uint64_t block_len;
} PsxSha256Ctx;

PSX_EXPORT void psx_sha256_init(PsxSha256Ctx* ctx);
PSX_EXPORT void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, size_t len);
PSX_EXPORT void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]);
PSX_EXPORT void psx_sha256_compute(const void* data, size_t len, uint8_t out[32]);

PSX_END_DECLS

#ifdef __cplusplus
#include <filesystem>
#include <optional>
#include <string>

namespace psx {
/* Sets the crypto library up now. A thread that may still be hashing while the process
   exits calls this before registering its exit-time join: the library then has no
   exit-time cleanup of its own that could run first and pull its tables from under it. */
void crypto_init();
/* SHA-256 of a whole file through OpenSSL's EVP digest interface; nullopt when unreadable. */
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);
/* Lower-case hex text of a digest. */
std::string sha256_hex(const uint8_t digest[32]);
} // namespace psx
#endif

#endif
