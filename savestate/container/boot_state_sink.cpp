/*
 * Appends sections to a file or to a heap buffer that grows as needed. write_section frames a
 * payload, compressing it where allowed, and sends it through bs_write; bs_raw_payload instead
 * hands out room inside a raw buffer for the caller to fill. In a buffer, used marks the end of
 * the written bytes and never exceeds capacity.
 */
#include "savestate/container/boot_state_sink.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "savestate/container/boot_state_format.h"

namespace psx::boot_state {

namespace {

size_t round_up(size_t n, size_t grain) { return (n + grain - 1) / grain * grain; }

bool grow_to(BootStateSink* sink, size_t capacity) {
    // Kept apart until it is known to be non-null: on failure the old block stays valid and owned
    // by the sink.
    auto* p = static_cast<uint8_t*>(std::realloc(sink->data, capacity));
    if (!p) return false;
    sink->data = p;
    sink->capacity = capacity;
    return true;
}

bool make_room(BootStateSink* sink, size_t n) {
    if (n > SIZE_MAX - sink->used) return false;
    const size_t need = sink->used + n;
    if (need <= sink->capacity) return true;
    if (sink->raw) return grow_to(sink, round_up(need, kRawGrain));
    // Doubling keeps reallocations few: from 256 KiB, a need of 600 KiB gives 1 MiB. Raw buffers
    // above grow only to the next 64 KiB step.
    size_t cap = sink->capacity ? sink->capacity : kCompressedFirstGrowth;
    while (cap < need) cap *= 2;
    return grow_to(sink, cap);
}

} // namespace

bool bs_write(BootStateSink* sink, const void* bytes, size_t n) {
    if (!sink) return false;
    if (n == 0) return true;
    if (sink->file) return std::fwrite(bytes, 1, n, sink->file) == n;
    if (!make_room(sink, n)) return false;
    std::memcpy(sink->data + sink->used, bytes, n);
    sink->used += n;
    return true;
}

bool bs_reserve(BootStateSink* sink, size_t need) {
    // Nothing to reserve counts as success, including for a file or a null sink.
    if (!sink || sink->file || need <= sink->capacity) return true;
    return grow_to(sink, round_up(need, kRawGrain));
}

// The section already counts as written on return, so the caller must fill all n bytes. It must do
// so before the next write, since growth may move the buffer and leave the pointer dangling.
uint8_t* bs_raw_payload(BootStateSink* sink, uint32_t id, size_t n) {
    if (!sink || sink->file || !sink->raw) return nullptr;
    if (n > SIZE_MAX - kSectionHeaderBytes || !make_room(sink, kSectionHeaderBytes + n)) return nullptr;
    write_section_header(sink->data + sink->used, id, kRaw, n);
    uint8_t* payload = sink->data + sink->used + kSectionHeaderBytes;
    sink->used += kSectionHeaderBytes + n;
    return payload;
}

bool write_section(BootStateSink* sink, uint32_t id, const uint8_t* data, size_t length) {
    uint8_t head[kSectionHeaderBytes];
    // The upper bound exists because the unpacked length is stored in 32 bits ahead of the stream.
    if (!sink->raw && length >= kCompressFrom && length <= 0xFFFFFFFFu) {
        const uLong bound = compressBound((uLong)length);
        auto* packed = static_cast<uint8_t*>(std::malloc(bound + 4));
        if (packed) {
            uLongf got = bound;
            if (compress2(packed + 4, &got, data, (uLong)length, 1) == Z_OK) {
                put32(packed, (uint32_t)length);
                write_section_header(head, id, kZlib, (uint64_t)got + 4);
                const bool ok = bs_write(sink, head, sizeof head) && bs_write(sink, packed, got + 4);
                std::free(packed);
                return ok;
            }
            // Failing to allocate or compress is not an error: the section falls through and is
            // stored raw.
            std::free(packed);
        }
    }
    write_section_header(head, id, kRaw, length);
    return bs_write(sink, head, sizeof head) && bs_write(sink, data, length);
}

} // namespace psx::boot_state
