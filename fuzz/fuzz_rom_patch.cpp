// ROM patching over any patch and a small source: one flags byte, the source length (two
// bytes, little-endian), the source, then the patch. With flag bit 0 a BPS patch gets its
// source and patch CRC-32s made right, so that mutations reach the actions instead of
// stopping at the footer. An accepted patch must hand back a buffer of the length it says.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/media/rom_patch.h"

namespace {

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    size_t source_length = (size_t)data[1] | (size_t)data[2] << 8;
    if (source_length > size - 3) source_length = size - 3;
    // Buffers of their exact sizes, so that a read one byte past either is caught.
    const std::vector<uint8_t> source(data + 3, data + 3 + source_length);
    std::vector<uint8_t> patch(data + 3 + source_length, data + size);
    if ((flags & 1) && patch.size() >= 19 && std::memcmp(patch.data(), "BPS1", 4) == 0) {
        const size_t n = patch.size();
        put_le32(&patch[n - 12], (uint32_t)crc32_z(0, source.data(), source.size()));
        put_le32(&patch[n - 4], (uint32_t)crc32_z(0, patch.data(), n - 4));
    }
    uint8_t* out = nullptr;
    size_t out_length = 0;
    const uint8_t* source_ptr = source.empty() ? nullptr : source.data();
    const uint8_t* patch_ptr = patch.empty() ? nullptr : patch.data();
    if (rom_patch_apply(source_ptr, source.size(), patch_ptr, patch.size(), &out, &out_length)) {
        if (!out || out_length > ROM_PATCH_MAX_OUTPUT) std::abort();
        if (out_length) {
            volatile uint8_t last = out[out_length - 1];
            (void)last;
        }
        std::free(out);
    } else if (out || out_length) {
        std::abort(); // a failure hands back nothing
    }
    return 0;
}
