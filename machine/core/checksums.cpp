/*
 * Computes CRC-32 by table lookup and SHA-256 by two routes: a self-contained one for bytes in
 * memory and OpenSSL for files. The CRC tables are shared state, filled under a once flag by the
 * first update and only read afterwards. The in-memory SHA-256 keeps its progress in the caller's
 * context, which goes through init, then updates, then final. Full blocks are compressed as they
 * arrive, and a remainder shorter than 64 bytes waits in the context for the next call.
 */
#include "machine/core/checksums.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Slicing-by-eight tables, built once on first use.
uint32_t g_crc_tables[8][256];
std::once_flag g_crc_once;

// Table 0 advances the register by one byte. Entry n of table t is the effect of byte n followed
// by t zero bytes, so eight lookups can be XORed together instead of running eight dependent
// steps.
void build_crc_tables() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_crc_tables[0][n] = c;
    }
    for (int t = 1; t < 8; ++t)
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t prev = g_crc_tables[t - 1][n];
            g_crc_tables[t][n] = (prev >> 8) ^ g_crc_tables[0][prev & 0xFF];
        }
}

constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie in 1 to 31: a shift by 32, as n = 0 would cause, is undefined for a 32-bit value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void sha256_compress(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t)block[i * 4] << 24 | (uint32_t)block[i * 4 + 1] << 16 | (uint32_t)block[i * 4 + 2] << 8 |
               block[i * 4 + 3];
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + S1 + ch + kSha256K[i] + w[i];
        uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = S0 + maj;
        // The shift runs from h down to a so that each variable takes its neighbour's old value
        // before that neighbour is overwritten. t1 and t2 are already computed because they need
        // the old values too.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the result to the incoming state, rather than replacing it, is what keeps the block
    // function from being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

} // namespace

extern "C" {

uint32_t crc32_update(uint32_t crc, const void* data, size_t len) {
    std::call_once(g_crc_once, build_crc_tables);
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = g_crc_tables;
    uint32_t c = crc;
    while (len >= 8) {
        // The register overlaps only the first four bytes. p[0] has seven bytes after it and so
        // uses table 7; p[7] has none and uses table 0. Reading byte by byte keeps the result
        // independent of alignment and host byte order.
        c = t[7][p[0] ^ (c & 0xFF)] ^ t[6][p[1] ^ ((c >> 8) & 0xFF)] ^ t[5][p[2] ^ ((c >> 16) & 0xFF)] ^
            t[4][p[3] ^ (c >> 24)] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        len -= 8;
    }
    while (len--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

// The standard form starts from all ones and inverts the end value, so an empty buffer gives
// ~0xFFFFFFFF = 0.
uint32_t crc32_compute(const void* data, size_t len) { return ~crc32_update(0xFFFFFFFFu, data, len); }

void psx_sha256_init(PsxSha256Ctx* ctx) {
    static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(ctx->state, kInit, sizeof kInit);
    ctx->total_len = 0;
    ctx->block_len = 0;
}

void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    ctx->total_len += len;
    // Held bytes come before the new ones, so their block is completed first. With 60 bytes held
    // and 10 arriving, 4 complete the block and the other 6 end up in the tail copy below.
    if (ctx->block_len) {
        size_t take = 64 - ctx->block_len;
        if (take > len) take = len;
        std::memcpy(ctx->block + ctx->block_len, p, take);
        ctx->block_len += take;
        p += take;
        len -= take;
        // The input is used up here; falling through would set block_len to 0 and lose the held
        // bytes.
        if (ctx->block_len < 64) return;
        sha256_compress(ctx->state, ctx->block);
        ctx->block_len = 0;
    }
    while (len >= 64) {
        sha256_compress(ctx->state, p);
        p += 64;
        len -= 64;
    }
    std::memcpy(ctx->block, p, len);
    ctx->block_len = len;
}

void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]) {
    uint64_t bits = ctx->total_len * 8;
    size_t n = ctx->block_len;
    // There is always room for the marker, since update leaves at most 63 bytes in the block.
    ctx->block[n++] = 0x80;
    // The last 8 bytes of the final block carry the message length in bits, leaving 56 for data
    // and marker. With 55 bytes held, n is 56 and one block is enough; with 56 held, n is 57 and
    // the length moves to an extra block.
    if (n > 56) {
        std::memset(ctx->block + n, 0, 64 - n);
        sha256_compress(ctx->state, ctx->block);
        n = 0;
    }
    std::memset(ctx->block + n, 0, 56 - n);
    for (int i = 0; i < 8; ++i) ctx->block[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
    sha256_compress(ctx->state, ctx->block);
    for (int i = 0; i < 8; ++i) {
        out[i * 4] = (uint8_t)(ctx->state[i] >> 24);
        out[i * 4 + 1] = (uint8_t)(ctx->state[i] >> 16);
        out[i * 4 + 2] = (uint8_t)(ctx->state[i] >> 8);
        out[i * 4 + 3] = (uint8_t)ctx->state[i];
    }
    // The state still holds the finished digest, so the context needs a new init before it hashes
    // another message.
    ctx->block_len = 0;
}

void psx_sha256_compute(const void* data, size_t len, uint8_t out[32]) {
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, data, len);
    psx_sha256_final(&ctx, out);
}

} // extern "C"

namespace psx {

std::string sha256_hex(const uint8_t digest[32]) {
    static const char kHex[] = "0123456789abcdef";
    std::string s(64, '0');
    for (int i = 0; i < 32; ++i) {
        s[i * 2] = kHex[digest[i] >> 4];
        s[i * 2 + 1] = kHex[digest[i] & 15];
    }
    return s;
}

void crypto_init() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

std::optional<std::string> sha256_file_hex(const std::filesystem::path& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<unsigned char> buf(1 << 16);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0)
        if (EVP_DigestUpdate(md.get(), buf.data(), n) != 1) return std::nullopt;
    // fread returns 0 both at the end of the file and on an error; without this check a partly
    // read file would yield a digest.
    if (std::ferror(f.get())) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    if (EVP_DigestFinal_ex(md.get(), digest, &dlen) != 1 || dlen != 32) return std::nullopt;
    return sha256_hex(digest);
}

} // namespace psx
