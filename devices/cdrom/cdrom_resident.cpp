// Reads the mod runtime completes from resident copies of disc files. It takes a read
// over only when the drive sits exactly where that read would leave it and the disc
// holds the same bytes, so the guest cannot tell the difference.
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"
#include "machine/dma/dma.h"

namespace psx::cdrom {
namespace {

Drive& d = g_drive;

constexpr uint32_t kLbaLimit = 0x7FFFFF00u;

bool plain_readn_stream() {
    return d.read.reading && d.read.command == kReadN && (d.mode & ~kModeWholeSector) == 0x80 && !d.xa.active &&
           !d.cdda.playing;
}

bool drive_idle() {
    return !d.flag && !d.second.pending && !d.queue.busy && !d.data_ready.pending && !d.data_ready.delivery_cycle &&
           d.params.count == 0 && d.response.pos >= d.response.len && !dma_cdrom_transfer_active();
}

// A Form 1 data sector at lba with these 2048 bytes.
bool disc_sector_matches(uint32_t lba, const uint8_t* data, uint8_t* raw, bool check_header) {
    if (!iso_read_raw_sector(d.disc, lba, raw, kRawSectorBytes)) return false;
    if (raw[15] != 2 || std::memcmp(raw + 16, raw + 20, 4) != 0) return false;
    if ((raw[18] & 0x6E) != 0x08) return false;
    if (std::memcmp(raw + 24, data, 2048) != 0) return false;
    if (check_header) {
        const Msf m = lba_to_msf((int32_t)lba);
        if (raw[12] != to_bcd(m.minute) || raw[13] != to_bcd(m.second) || raw[14] != to_bcd(m.frame)) return false;
    }
    return true;
}

} // namespace
} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

int cdrom_resident_feed_sector(uint32_t lba, const uint8_t* data) {
    psx_devices_note_change(); // fed from mod code, outside any register access
    if (!data || !has_disc() || lba >= iso_sector_count(d.disc) || lba > kLbaLimit) return 0;
    if (!plain_readn_stream() || d.xa_data_end || d.cdda.data_end || d.setloc_pending) return 0;
    if (msf_to_lba(d.position) != (int32_t)lba || !drive_idle()) return 0;
    if (d.fifo.pos < d.fifo.count) {
        // Only a whole raw sector read in mode 0xA0 up to its data's end may stay unread.
        const bool tail_only = d.fifo.count == kSectorBytes && d.header.state == 1 && d.fifo.pos == 2060 &&
                               d.mode == 0xA0 && (int64_t)lba == (int64_t)d.delivered_lba + 1;
        if (!tail_only) return 0;
    }
    uint8_t raw[kRawSectorBytes];
    if (!disc_sector_matches(lba, data, raw, true)) return 0;
    deliver_read_sector_with_raw(raw, timing_open(now(), (int32_t)lba));
    d.read.hold = 0;
    d.read.delay = sector_delay_cycles();
    d.read.deadline = now() + (uint64_t)d.read.delay;
    trace('H', lba, 1);
    return 1;
}

int cdrom_resident_complete_read(uint32_t lba, uint32_t count, const uint8_t* last_data, CdromResidentCallback callback,
                                 void* arg) {
    psx_devices_note_change();
    if (count == 0 || !last_data || !callback || !has_disc()) return 0;
    const uint64_t end = (uint64_t)lba + count;
    if (end > iso_sector_count(d.disc) || end > kLbaLimit) return 0;
    if (!plain_readn_stream() || d.setloc_pending || d.setloc_lba != (int32_t)lba) return 0;
    if (msf_to_lba(d.position) != (int32_t)lba || !drive_idle() || d.fifo.pos < d.fifo.count) return 0;
    uint8_t raw[kRawSectorBytes];
    const uint32_t last = lba + count - 1;
    if (!disc_sector_matches(last, last_data, raw, false)) return 0;
    if (!callback(arg)) return 0;

    // As if the guest had read every sector.
    halt_read_stream();
    d.status &= 0x1F;
    clear_sector_buffer();
    const int slot = (int)(count % kRingSlots);
    d.ring.read = d.ring.write = slot;
    RingSlot& s = d.ring.slots[slot];
    const bool whole = d.mode & kModeWholeSector;
    s.count = whole ? kSectorBytes : 2048;
    std::memcpy(s.data, whole ? raw + 12 : raw + 24, (size_t)s.count);
    s.loaded = s.count;
    std::memcpy(d.fifo.data, s.data, (size_t)s.count);
    d.fifo.count = s.count;
    d.fifo.pos = whole ? 2060 : 2048;
    d.request |= 0x80;
    d.delivered_lba = (int32_t)last;
    d.header.state = 1;
    d.header.mode = raw[15];
    std::memcpy(d.header.subheader, raw + 16, 4);
    d.paused = false;
    d.position = lba_to_msf((int32_t)end);
    d.setloc_pending = false;
    record_resident_sector((int32_t)last, s.count, raw + 15, s.data, s.count);
    trace('H', lba, count);
    return 1;
}

} // extern "C"
