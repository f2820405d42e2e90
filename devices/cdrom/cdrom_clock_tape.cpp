/*
 * Reads a recorded tape into memory and gives it an identity by which another tape can be
 * recognised. Loading checks the header, the count and the exact length before the caller's tape
 * is replaced. The identity hashes the same bytes a well-formed file holds, so it equals the
 * SHA-256 of that file. Matching can rehash just the first words of a longer tape.
 */
#include "devices/cdrom/cdrom_clock_tape.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/core/checksums.h"
#include "machine/memory/le_bytes.h"

namespace psx::cdrom {
namespace {

constexpr char kMagic[12] = {'P', 'S', 'X', '-', 'C', 'D', '-', 'R', 'N', 'G', '1', '\0'};
constexpr size_t kHeaderBytes = 20;

// The clearing supplies the four zero bytes at offset 12, between the magic and the count.
void header_for(uint32_t n, uint8_t out[kHeaderBytes]) {
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out, kMagic, sizeof kMagic);
    le::put32(out + 16, n);
}

void identity_of(const uint32_t* words, uint32_t n, uint8_t out[32]) {
    uint8_t header[kHeaderBytes];
    header_for(n, header);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, header, sizeof header);
    uint8_t w[4];
    for (uint32_t i = 0; i < n; ++i) {
        // Words are hashed in little-endian form, so the identity does not depend on the host's
        // byte order.
        le::put32(w, words[i]);
        psx_sha256_update(&ctx, w, sizeof w);
    }
    psx_sha256_final(&ctx, out);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool cd_tape_load(CdClockTape* tape, const char* path) {
    if (!tape || !path || !*path) return false;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path, "rb"));
    if (!f) return false;
    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, f.get()) != sizeof header) return false;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || le::get32(header + 12) != 0) return false;
    const uint32_t n = le::get32(header + 16);
    // Bounding the count first keeps the allocation below to at most 4 MiB.
    if (n < 1 || n > kTapeMaxWords) return false;
    std::vector<uint8_t> bytes((size_t)n * 4);
    if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
    uint8_t extra;
    if (std::fread(&extra, 1, 1, f.get()) != 0) return false; // the file must end with the last word
    CdClockTape loaded;
    loaded.words.resize(n);
    for (uint32_t i = 0; i < n; ++i) loaded.words[i] = le::get32(bytes.data() + 4 * (size_t)i);
    identity_of(loaded.words.data(), n, loaded.identity);
    *tape = std::move(loaded);
    return true;
}

bool cd_tape_identity_matches(const CdClockTape& candidate, const uint8_t identity[32], uint32_t n, uint32_t cursor) {
    if (!identity || n == 0 || cursor > n || candidate.words.size() < n) return false;
    // Equal lengths can use the stored hash. For a 1000-word candidate and n of 600, the first 600
    // words are hashed under a header that says 600.
    if (candidate.words.size() == n) return std::memcmp(candidate.identity, identity, 32) == 0;
    uint8_t id[32];
    identity_of(candidate.words.data(), n, id);
    return std::memcmp(id, identity, 32) == 0;
}

} // namespace psx::cdrom
