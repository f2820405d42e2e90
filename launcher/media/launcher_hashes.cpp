// Thin over libdeflate's CRC-32 and OpenSSL's digests, both already in the program.
// libdeflate rather than zlib for the CRC: it folds with carry-less multiplies, about three
// times zlib's rate here, and a BPS patch takes the CRC of the whole source and target.
#include "launcher/media/launcher_hashes.h"

#include <libdeflate.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

void digest(const EVP_MD* md, const void* data, size_t length, uint8_t* out, size_t out_size) {
    static const uint8_t kNothing = 0;
    if (!data) length = 0;
    unsigned int written = 0;
    // A digest that cannot be made must not look like one: the caller compares it.
    if (EVP_Digest(length ? data : &kNothing, length, out, &written, md, nullptr) != 1 || written != out_size)
        std::memset(out, 0, out_size);
}

} // namespace

extern "C" {

uint32_t ostrelui_crc32_compute(const void* data, size_t length) {
    if (!data || length == 0) return 0;
    return libdeflate_crc32(0, data, length);
}

void ostrelui_sha256_compute(const void* data, size_t length, uint8_t out[32]) {
    if (out) digest(EVP_sha256(), data, length, out, 32);
}

void ostrelui_sha1_compute(const void* data, size_t length, uint8_t out[20]) {
    if (out) digest(EVP_sha1(), data, length, out, 20);
}

void ostrelui_sha1_hex(const uint8_t digest_bytes[20], char out[41]) {
    static const char kDigits[] = "0123456789abcdef";
    if (!out) return;
    if (!digest_bytes) {
        std::memset(out, '0', 40);
        out[40] = '\0';
        return;
    }
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = kDigits[digest_bytes[i] >> 4];
        out[2 * i + 1] = kDigits[digest_bytes[i] & 0x0F];
    }
    out[40] = '\0';
}

} // extern "C"
