// Card files on their own, outside the two slots: the blank format, formatting a file,
// the launcher's inspection and folder creation.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/memcard/card_file_publish.h"
#include "devices/memcard/memcard.h"

namespace {

constexpr uint32_t kBlockBytes = 8192;

uint8_t xor_of(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

// The last byte of every directory frame checks the 127 before it.
void seal_frame(uint8_t* frame) { frame[MEMCARD_FRAME_BYTES - 1] = xor_of(frame, MEMCARD_FRAME_BYTES - 1); }

} // namespace

extern "C" {

void memcard_format(uint8_t* image) {
    if (!image) return;
    // Only the first block is cleared to zero; the frames written below all lie in it. The data
    // blocks are filled with 0xFF.
    std::memset(image, 0, kBlockBytes);
    std::memset(image + kBlockBytes, 0xFF, MEMCARD_IMAGE_BYTES - kBlockBytes);
    image[0] = 'M';
    image[1] = 'C';
    // Sealing comes after the contents, since the check byte covers them: 0x4D ^ 0x43 = 0x0E here.
    seal_frame(image);
    for (uint32_t f = 1; f <= 15; ++f) { // free directory entries
        uint8_t* e = image + f * MEMCARD_FRAME_BYTES;
        e[0] = 0xA0;
        e[8] = e[9] = 0xFF;
        // The two 0xFF bytes cancel out, so the check byte is 0xA0.
        seal_frame(e);
    }
    for (uint32_t f = 16; f <= 35; ++f) { // unused broken-sector list
        uint8_t* e = image + f * MEMCARD_FRAME_BYTES;
        std::memset(e, 0xFF, 4);
        e[8] = e[9] = 0xFF;
        seal_frame(e);
    }
    // Frame 63, the last of the first block, repeats the header. The copy is made after sealing so
    // that it carries the check byte too.
    std::memcpy(image + 63 * MEMCARD_FRAME_BYTES, image, MEMCARD_FRAME_BYTES);
}

int memcard_format_file(const char* path) {
    if (!path || !*path) return -1;
    if (std::strlen(path) > MEMCARD_PATH_MAX) {
        std::fprintf(stderr, "[memcard] card path longer than %u characters, not formatted: %s\n", MEMCARD_PATH_MAX,
                     path);
        return -1;
    }
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    memcard_format(image.data());
    // Replace means an existing card at this path loses its contents.
    const psx::memcard::PublishResult r =
        psx::memcard::publish_card_file(path, image.data(), nullptr, 0, psx::memcard::IfExists::Replace);
    if (r.outcome != psx::memcard::PublishOutcome::Published) {
        std::fprintf(stderr, "[memcard] %s: not formatted: %s (%s)\n", path, r.step, std::strerror(r.error));
        return -1;
    }
    return 0;
}

// A missing or unreadable file is not an error: the result is 0 with file_opened left at 0. Only a
// null out gives -1.
int memcard_summary_path(const char* path, MemcardSummary* out) {
    if (!out) return -1;
    *out = MemcardSummary{};
    out->total_blocks = 15;
    if (!path || !*path) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    out->file_opened = 1;
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    const size_t got = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    out->size = (int64_t)got;
    if (got == MEMCARD_IMAGE_BYTES && image[0] == 'M' && image[1] == 'C') {
        out->formatted = 1;
        for (uint32_t e = 1; e <= 15; ++e) {
            // Only the high half of the first byte decides: 0x51 counts as used, 0xA0 as free.
            if ((image[e * MEMCARD_FRAME_BYTES] & 0xF0) != 0x50) continue;
            out->block_used[e - 1] = 1;
            ++out->used_blocks;
        }
    }
    struct stat st {};
    // The read stops at one image, so the size on disk replaces the count for longer files.
    if (stat(path, &st) == 0) {
        out->mtime = (int64_t)st.st_mtime;
        out->size = (int64_t)st.st_size;
    }
    return 0;
}

// Only '/' separates folders here: a backslash is an ordinary character in a Linux name.
void memcard_ensure_dir(const char* path) {
    if (!path || !*path) return;
    if (std::strlen(path) > MEMCARD_PATH_MAX) {
        std::fprintf(stderr, "[memcard] folder path longer than %u characters, not created: %s\n", MEMCARD_PATH_MAX,
                     path);
        return;
    }
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the root.
    // Results of mkdir are ignored, so folders that already exist do no harm and a failure is not
    // reported.
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
    mkdir(p.c_str(), 0755);
}

void ensure_dir(const char* path) { memcard_ensure_dir(path); }

} // extern "C"
