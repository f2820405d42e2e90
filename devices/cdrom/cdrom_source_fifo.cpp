// The reference core's data path: one 4096-byte FIFO refilled from the last stored
// sector when the guest raises the request bit, instead of the ring and its copy.
#include <algorithm>
#include <cstring>

#include "devices/cdrom/cdrom_drive.h"

namespace psx::cdrom {
namespace {
SourceFifo& f = g_drive.sfifo;
} // namespace

void source_fifo_request(uint8_t request) {
    if (request & 0x80) {
        if (f.pos < f.size) return;
        f.pos = 0;
        if (f.pending_len > 0) {
            std::memcpy(f.data, f.pending, (size_t)f.pending_len);
            f.size = f.pending_len;
            f.pending_len = 0;
        } else {
            // Nothing new: the core hands out the last sector again, padded to the FIFO.
            std::memcpy(f.data, g_drive.last_sector.data, kSectorBytes);
            std::memset(f.data + kSectorBytes, 0, kSourceFifoBytes - kSectorBytes);
            f.size = kSourceFifoBytes;
        }
    } else if (request & 0x40) {
        f.pos = std::min(f.pos + 4, f.size);
    } else {
        f.pos = f.size = 0;
    }
}

bool source_fifo_readable() { return f.pos < f.size; }

uint8_t source_fifo_byte() { return f.pos < f.size ? f.data[f.pos++] : 0; }

uint32_t source_fifo_word() {
    uint32_t w = 0;
    for (int i = 0; i < 4 && f.pos < f.size; ++i) w |= (uint32_t)f.data[f.pos++] << (8 * i);
    return w;
}

void source_fifo_note_sector(const uint8_t* bytes, int32_t count) {
    f.pending_len = std::clamp(count, 0, kSectorBytes);
    std::memcpy(f.pending, bytes, (size_t)f.pending_len);
}

void source_fifo_clear() { f = SourceFifo{}; }

} // namespace psx::cdrom
