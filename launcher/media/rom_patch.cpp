// IPS, IPS32 and BPS. Every length and offset a patch names is checked against what is
// really there before it is used, and every sum of them is made without overflow: a patch
// is a file from anywhere.
#include "launcher/media/rom_patch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "launcher/media/launcher_hashes.h"

namespace {

// Builds a patched image in a fresh buffer, choosing the method from the patch's first bytes. The
// IPS path copies the source and lets the records overwrite or extend that copy, growing it
// through ips_reach and ips_grow. The BPS path fills a target of stated size from the source, the
// patch and its own earlier output, and checks CRC-32 values before and after. Both set the
// caller's outputs only at the end, and a failure in the middle goes through one label that frees
// the buffer.
constexpr size_t kIpsHeaderBytes = 5;
constexpr size_t kIpsFirstCapacity = 4096;
constexpr size_t kBpsFooterBytes = 12;
constexpr size_t kBpsMinPatch = 19; // "BPS1", three one-byte numbers, the footer
constexpr int kBpsNumberMaxBytes = 10;

uint32_t big_endian(const uint8_t* p, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t little_endian32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool starts_with(const uint8_t* p, size_t length, const char* text) {
    const size_t n = std::strlen(text);
    return length >= n && std::memcmp(p, text, n) == 0;
}

bool arguments_usable(const uint8_t* source, size_t source_length, const uint8_t* patch, uint8_t** out,
                      size_t* out_length) {
    return out && out_length && patch && (source || source_length == 0);
}

// The IPS output as it grows: length is the part that is image.
struct IpsImage {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;
};

// Room for [offset, end), with a never-written gap between the old end and offset zeroed.
bool ips_reach(IpsImage& image, size_t end) {
    if (end > ROM_PATCH_MAX_OUTPUT) return false;
    if (!ips_grow(&image.data, &image.capacity, end)) return false;
    // Clears everything past the old end, since realloc does not. With length 100 and a record at
    // 150 for 10 bytes, 100 to 159 are zeroed and the record then fills 150 to 159. An end inside
    // the image leaves length as it is.
    if (end > image.length) {
        std::memset(image.data + image.length, 0, end - image.length);
        image.length = end;
    }
    return true;
}

// Moves a BPS relative offset by an encoded step (low bit: backwards).
bool bps_move(int64_t& offset, uint64_t encoded) {
    // The shift leaves at most 63 bits, so the cast cannot turn negative. An encoded 6 moves 3
    // forwards and 7 moves 3 backwards; a false result means the sum overflowed.
    const int64_t step = (int64_t)(encoded >> 1);
    return !(encoded & 1 ? __builtin_sub_overflow(offset, step, &offset) : __builtin_add_overflow(offset, step, &offset));
}

} // namespace

extern "C" {

int ips_detect_format(const uint8_t* patch, size_t patch_length) {
    if (!patch || patch_length <= 3) return kRomPatchUnknown;
    if (patch_length >= kIpsHeaderBytes) {
        if (starts_with(patch, patch_length, "PATCH")) return kRomPatchIps;
        if (starts_with(patch, patch_length, "IPS32")) return kRomPatchIps32;
    }
    return starts_with(patch, patch_length, "BPS1") ? kRomPatchBps : kRomPatchUnknown;
}

int rom_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                    uint8_t** out, size_t* out_length) {
    // Whatever does not begin with "BPS1" goes to ips_apply, which turns down unknown headers and
    // null arguments itself.
    if (patch && patch_length >= 4 && !starts_with(patch, patch_length, "PATCH") &&
        !starts_with(patch, patch_length, "IPS32") && starts_with(patch, patch_length, "BPS1"))
        return bps_apply(source, source_length, patch, patch_length, out, out_length);
    return ips_apply(source, source_length, patch, patch_length, out, out_length);
}

int ips_grow(uint8_t** buffer, size_t* capacity, size_t needed) {
    if (!buffer || !capacity) return 0;
    if (*capacity >= needed) return 1;
    if (needed > ROM_PATCH_MAX_OUTPUT) return 0;
    // From empty, a need of 10,000 goes 4096, 8192, 16384. The loop switches to the limit rather
    // than double past it, and it ends because needed is no larger than the limit.
    size_t next = *capacity ? *capacity : kIpsFirstCapacity;
    while (next < needed) next = next > ROM_PATCH_MAX_OUTPUT / 2 ? ROM_PATCH_MAX_OUTPUT : next * 2;
    if (next > ROM_PATCH_MAX_OUTPUT) next = ROM_PATCH_MAX_OUTPUT;
    // Kept apart from *buffer, because a failed realloc leaves the old block allocated and the
    // caller still has to free it.
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(*buffer, next));
    if (!grown) return 0;
    *buffer = grown;
    *capacity = next;
    return 1;
}

int ips_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
              uint8_t** out, size_t* out_length) {
    if (!arguments_usable(source, source_length, patch, out, out_length) || patch_length < kIpsHeaderBytes) return 0;
    const bool wide = starts_with(patch, patch_length, "IPS32");
    if (!wide && !starts_with(patch, patch_length, "PATCH")) return 0;
    const size_t width = wide ? 4 : 3;
    const char* marker = wide ? "EEOF" : "EOF";
    // Makes the first marker comparison fit; the check at the foot of the loop does the same for
    // later rounds.
    if (patch_length < kIpsHeaderBytes + width) return 0;
    if (source_length > ROM_PATCH_MAX_OUTPUT) return 0;

    IpsImage image;
    image.capacity = source_length ? source_length : kIpsFirstCapacity;
    image.data = static_cast<uint8_t*>(std::malloc(image.capacity));
    if (!image.data) return 0;
    if (source_length) std::memcpy(image.data, source, source_length);
    image.length = source_length;

    size_t p = kIpsHeaderBytes;
    for (;;) {
        // The marker is tested before the offset is read, so an offset with the same bytes ends
        // the patch. In the 24-bit form that is 0x454F46. Bytes after the marker are ignored.
        if (std::memcmp(patch + p, marker, width) == 0) break;
        const size_t offset = big_endian(patch + p, width);
        p += width;
        if (patch_length - p < 2) goto fail;
        const size_t size = big_endian(patch + p, 2);
        p += 2;
        if (size > 0) {
            // The destination is worked out after ips_reach, because growing may move image.data.
            if (patch_length - p < size || !ips_reach(image, offset + size)) goto fail;
            std::memcpy(image.data + offset, patch + p, size);
            p += size;
        } else {
            // A size of 0 marks a run: two bytes of length and one fill byte. Offset 0x10, length
            // 8 and fill 0xFF set 0x10 to 0x17. A length of 0 fills nothing but still extends a
            // shorter image to offset.
            if (patch_length - p < 3) goto fail;
            const size_t run = big_endian(patch + p, 2);
            const uint8_t fill = patch[p + 2];
            p += 3;
            if (!ips_reach(image, offset + run)) goto fail;
            std::memset(image.data + offset, fill, run);
        }
        // A patch may stop without its marker when the last record ends near its end.
        if (patch_length - p < width) break;
    }
    *out = image.data;
    *out_length = image.length;
    return 1;
fail:
    std::free(image.data);
    return 0;
}

// Each byte holds 7 bits, lowest first, and a set high bit ends the number. Adding shift after
// each unfinished byte gives longer forms a higher start: 0x80 is 0, 0xFF is 127, and 0x00 0x80 is
// 128, not 0 again. On failure *position may already have moved.
int bps_read_number(const uint8_t* patch, size_t body_end, size_t* position, uint64_t* out) {
    if (!patch || !position || !out) return 0;
    uint64_t value = 0;
    uint64_t shift = 1;
    for (int n = 0; n < kBpsNumberMaxBytes; ++n) {
        if (*position >= body_end) return 0;
        const uint8_t b = patch[(*position)++];
        uint64_t part = 0;
        if (__builtin_mul_overflow((uint64_t)(b & 0x7F), shift, &part) || __builtin_add_overflow(value, part, &value))
            return 0;
        if (b & 0x80) {
            *out = value;
            return 1;
        }
        // The last byte read may end the number, but no further digit fits 64 bits.
        if (__builtin_mul_overflow(shift, (uint64_t)128, &shift) || __builtin_add_overflow(value, shift, &value))
            return 0;
    }
    return 0;
}

int bps_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
              uint8_t** out, size_t* out_length) {
    if (!arguments_usable(source, source_length, patch, out, out_length) || patch_length < kBpsMinPatch ||
        !starts_with(patch, patch_length, "BPS1"))
        return 0;
    const size_t body_end = patch_length - kBpsFooterBytes;
    const uint8_t* footer = patch + body_end;
    // Covers all but the last four bytes, and so the two other checksums too. The footer holds the
    // CRC-32 of source, target and patch in that order.
    if (ostrelui_crc32_compute(patch, patch_length - 4) != little_endian32(footer + 8)) return 0;
    if (ostrelui_crc32_compute(source, source_length) != little_endian32(footer)) return 0;

    size_t pos = 4;
    uint64_t source_size = 0, target_size = 0, metadata_size = 0;
    if (!bps_read_number(patch, body_end, &pos, &source_size) || !bps_read_number(patch, body_end, &pos, &target_size) ||
        !bps_read_number(patch, body_end, &pos, &metadata_size))
        return 0;
    // Compared as 64-bit values before any cast to size_t, so a huge number cannot be cut down to
    // a small one.
    if (source_size != source_length || metadata_size > body_end - pos || target_size > ROM_PATCH_MAX_OUTPUT) return 0;
    pos += (size_t)metadata_size;

    const size_t target_length = (size_t)target_size;
    uint8_t* target = static_cast<uint8_t*>(std::malloc(target_length ? target_length : 1));
    if (!target) return 0;
    size_t i = 0;
    // Both offsets last across actions: a copy starts relative to where the previous copy of its
    // kind ended.
    int64_t source_offset = 0;
    int64_t target_offset = 0;
    while (i < target_length) {
        uint64_t n = 0;
        if (!bps_read_number(patch, body_end, &pos, &n)) goto fail;
        // The low two bits choose the action and the rest is the length less one, so 13 gives
        // action 1 and length 4. The limit is tested by subtraction because i never exceeds
        // target_length.
        const uint64_t length = (n >> 2) + 1;
        if (length > target_length - i) goto fail;
        switch (n & 3) {
            case 0: // source read: the same place in the source
                // The target may be longer than the source, so i is tested first; otherwise the
                // subtraction would wrap.
                if (i > source_length || length > source_length - i) goto fail;
                std::memcpy(target + i, source + i, length);
                break;
            case 1: // target read: bytes carried in the patch
                if (length > body_end - pos) goto fail;
                std::memcpy(target + i, patch + pos, length);
                pos += length;
                break;
            case 2: { // source copy: anywhere in the source
                uint64_t m = 0;
                if (!bps_read_number(patch, body_end, &pos, &m) || !bps_move(source_offset, m)) goto fail;
                if (source_offset < 0 || (uint64_t)source_offset > source_length ||
                    length > source_length - (uint64_t)source_offset)
                    goto fail;
                std::memcpy(target + i, source + source_offset, length);
                source_offset += (int64_t)length;
                break;
            }
            default: { // target copy: earlier output, overlapping runs repeat it
                uint64_t m = 0;
                if (!bps_read_number(patch, body_end, &pos, &m) || !bps_move(target_offset, m)) goto fail;
                if (target_offset < 0 || (uint64_t)target_offset >= i) goto fail;
                const size_t from = (size_t)target_offset;
                if (i - from >= length) {
                    std::memcpy(target + i, target + from, length);
                } else {
                    // Goes forwards byte by byte so that it reads what it has just written. With
                    // from at i - 1 and length 5 the last byte is repeated five times, which
                    // memcpy does not promise for overlapping ranges.
                    for (size_t k = 0; k < length; ++k) target[i + k] = target[from + k];
                }
                target_offset += (int64_t)length;
                break;
            }
        }
        i += length;
    }
    // Unused bytes after the last action fail the patch, just as a wrong target checksum does.
    if (pos != body_end || ostrelui_crc32_compute(target, target_length) != little_endian32(footer + 4)) goto fail;
    *out = target;
    *out_length = target_length;
    return 1;
fail:
    std::free(target);
    return 0;
}

} // extern "C"
