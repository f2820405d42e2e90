// The writer's byte sinks: a file, a compressed buffer (grows by doubling) and a raw buffer
// (grows to 64 KiB multiples, devices write in place), and one section's framing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "savestate/container/boot_state.h"

namespace psx::boot_state {

// Appends n bytes; false when the file write is short or the buffer cannot grow.
bool bs_write(BootStateSink* sink, const void* bytes, size_t n);
// Makes room for `need` bytes in all (raw buffers only), to a 64 KiB multiple.
bool bs_reserve(BootStateSink* sink, size_t need);
// Reserves a raw section {id, 0, n} and its n payload bytes; the payload's address or null.
uint8_t* bs_raw_payload(BootStateSink* sink, uint32_t id, size_t n);
// One section: compressed (zlib level 1, u32 length first) from 256 bytes on unless the
// sink is raw, raw otherwise or when compression cannot be had.
bool write_section(BootStateSink* sink, uint32_t id, const uint8_t* data, size_t length);

} // namespace psx::boot_state
