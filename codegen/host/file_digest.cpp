/*
 * Computes a file's SHA-256 for start-up. The hex digest from the checksum module is tried first
 * and decoded into 32 bytes; if there is none, or it is malformed, the stream opened earlier is
 * rewound and hashed piece by piece. Both routes fill a local array, so psx_sha256_file writes the
 * caller's buffer only on success.
 */
#include "codegen/host/file_digest.h"

#include <cstring>
#include <memory>
#include <vector>

#include "codegen/host/codegen_host.h"
#include "machine/core/checksums.h"

namespace codegen_host {
namespace {

constexpr size_t kPiece = 1u << 20;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly 64 digits of either case: "1f" becomes 1 << 4 | 15 = 31. A bad digit can leave out
// partly filled, so the caller passes a scratch array.
bool digest_from_hex(const std::string& hex, uint8_t out[32]) {
    if (hex.size() != 64) return false;
    for (size_t i = 0; i < 32; ++i) {
        int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = (uint8_t)(hi << 4 | lo);
    }
    return true;
}

} // namespace

bool sha256_stream_own(FILE* f, uint8_t out[32]) {
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    std::vector<unsigned char> piece(kPiece);
    size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), f)) > 0) psx_sha256_update(&ctx, piece.data(), n);
    // fread gives 0 at the end and on an error alike; the flags tell them apart.
    if (std::ferror(f) || !std::feof(f)) return false;
    psx_sha256_final(&ctx, out);
    return true;
}

} // namespace codegen_host

extern "C" int psx_sha256_file(const char* path, uint8_t out[32]) {
    if (!path || !out) return 1;
    std::vector<char> stream_buffer(1u << 20); // outlives the stream that uses it
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), &std::fclose);
    if (!f) return 1;
    // Must come before the first read on the stream.
    std::setvbuf(f.get(), stream_buffer.data(), _IOFBF, stream_buffer.size());
    if (auto hex = psx::sha256_file_hex(path)) {
        uint8_t digest[32];
        if (codegen_host::digest_from_hex(*hex, digest)) {
            std::memcpy(out, digest, sizeof digest);
            return 0;
        }
    }
    // The crypto library could not hash it: start over with our own SHA-256.
    std::clearerr(f.get());
    if (std::fseek(f.get(), 0, SEEK_SET) != 0) return 2;
    uint8_t digest[32];
    if (!codegen_host::sha256_stream_own(f.get(), digest)) return 2;
    std::memcpy(out, digest, sizeof digest);
    return 0;
}
