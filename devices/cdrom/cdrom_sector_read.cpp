// Reading one sector and filing it: the ring for data, the XA decoder for audio sectors,
// the last-sector buffer for everything; then the data-ready interrupt that hands it over.
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/xa_adpcm.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"

namespace psx::cdrom {
namespace {

// deliver_read_sector_with_raw is the top of the path: it reads the sector at d.position, steps
// the position and raises the interrupt that fits the outcome. The fetching and sorting happen in
// read_sector_at_with_raw, which sends XA audio to play_xa_sector and files other sectors through
// store in the slot after ring.write. ring.read moves up to ring.write only at delivery, just
// before the data FIFO is loaded. An unreadable sector stops the stream and raises its own error
// interrupt, and d.xa_data_end carries the end of an audio file from the reading step to the
// delivering one.
Drive& d = g_drive;

// These three are tested against the third subheader byte, sub[2].
constexpr uint8_t kSubAudio = 0x04;
constexpr uint8_t kSubRealTime = 0x40;
constexpr uint8_t kSubEndOfFile = 0x80;
constexpr uint64_t kDataEndDelay = 5000;

bool matches_filter(const uint8_t* sub) { return sub[0] == d.filter_file && sub[1] == d.filter_channel; }

void store(const uint8_t* raw, const uint8_t* data, const Msf& m) {
    const int slot = (d.ring.write + 1) % kRingSlots;
    RingSlot& s = d.ring.slots[slot];
    // A slot that never reached the data FIFO is about to be lost; it is counted and then
    // overwritten.
    if (s.count > 0 && s.loaded < s.count) ++d.counters.overwritten_unread;
    s.count = 0;
    if (d.mode & kModeWholeSector) {
        if (raw) {
            // Starts after the 12 sync bytes, so the slot begins with the sector header.
            std::memcpy(s.data, raw + 12, kSectorBytes);
            s.count = kSectorBytes;
        } else {
            // With no raw sector, a header is built from the address: three BCD bytes, mode 2 and
            // eight zero subheader bytes, then the data, 12 + 2048 = 2060 bytes.
            s.data[0] = to_bcd(m.minute);
            s.data[1] = to_bcd(m.second);
            s.data[2] = to_bcd(m.frame);
            s.data[3] = 2;
            std::memset(s.data + 4, 0, 8);
            std::memcpy(s.data + 12, data, 2048);
            s.count = 2060;
        }
    } else {
        std::memcpy(s.data, data, 2048);
        s.count = 2048;
    }
    s.loaded = 0;
    d.ring.write = slot;
    std::memcpy(d.last_sector.data, s.data, (size_t)s.count);
    d.last_sector.count = s.count;
    if (d.models.dma) source_fifo_note_sector(s.data, s.count);
}

// What was logged, per disc image and hunk (or sector, with bit 31, outside a CHD).
std::set<std::pair<const void*, uint32_t>> s_logged;

// A sector inside the image that cannot be read (a CHD hunk that does not decode, a track
// file cut short) is what a scratched disc gives: the drive stops reading and answers with
// its error status, a seek error (status bit 2, error code 0x04). Logged once per hunk.
void report_unreadable_sector(int32_t lba) {
    uint32_t hunk = 0;
    char why[96] = "";
    if (iso_read_failed_hunk(d.disc, &hunk, why, sizeof why)) {
        if (s_logged.insert({d.disc, hunk}).second)
            std::fprintf(stderr,
                         "cdrom: sector %d cannot be read: CHD hunk %u of the disc image does not decode (%s); the "
                         "drive reports a read error\n",
                         lba, hunk, why);
    } else if (s_logged.insert({d.disc, 0x80000000u | (uint32_t)lba}).second) {
        std::fprintf(stderr, "cdrom: sector %d cannot be read from the disc image; the drive reports a read error\n",
                     lba);
    }
    ++d.counters.unreadable_sectors;
    ++g_psx_disc_unreadable_sectors;
    trace('E', (uint32_t)lba, hunk);
    // The stream is halted before the error is presented, so no further read is due. The response
    // must be filled before the interrupt announces it.
    halt_read_stream();
    d.status = (uint8_t)(d.status & ~(kStatReading | kStatSeeking | kStatPlaying));
    clear_response();
    // The error bit goes into the response byte only; d.status does not keep it.
    push_response(d.status | kStatSeekError);
    push_response(kErrorSeekFailed);
    set_interrupt(kError);
    present_interrupt();
}

} // namespace

// Carries frames into seconds and seconds into minutes: 00:59:74 becomes 01:00:00. Minutes have no
// upper limit here.
void advance_msf(Msf& m) {
    if (++m.frame < 75) return;
    m.frame = 0;
    if (++m.second < 60) return;
    m.second = 0;
    ++m.minute;
}

void halt_read_stream() {
    stop_read_stream();
    d.read.reading = false;
    d.read.delay = 0;
    d.read.deadline = 0;
    d.read.sectors_delivered = false;
}

// Returns true only if the sector went into the ring; both an unreadable sector and a skipped
// audio sector give false. A null raw_buf makes it use a local buffer.
bool read_sector_at_with_raw(const Msf& m, uint8_t* raw_buf) {
    const int32_t lba = msf_to_lba(m);
    uint8_t local[kRawSectorBytes];
    uint8_t* raw = raw_buf ? raw_buf : local;
    uint8_t cooked[2048];
    const uint8_t* data = cooked;
    bool have_raw = false;
    if (d.disc && lba >= 0) {
        have_raw = iso_read_raw_sector(d.disc, (uint32_t)lba, raw, kRawSectorBytes) == 1;
        if (have_raw)
            data = raw + 24;
        else if (!iso_read_sector(d.disc, (uint32_t)lba, cooked, 2048)) {
            if ((uint32_t)lba < iso_sector_count(d.disc)) {
                report_unreadable_sector(lba);
                return false;
            }
            std::memset(cooked, 0, sizeof cooked); // past the image's end: zeros
        }
    } else {
        std::memset(cooked, 0, sizeof cooked);
    }
    const uint8_t mode_byte = have_raw ? raw[15] : 0;
    uint8_t sub[4] = {};
    if (have_raw && mode_byte == 2) std::memcpy(sub, raw + 16, 4);
    // Both bits are required: a submode of 0x64 counts as XA audio, 0x04 alone does not.
    const bool xa_audio = mode_byte == 2 && (sub[2] & kSubAudio) && (sub[2] & kSubRealTime);

    bool decoded = false;
    if (xa_audio && (d.mode & kModeXaAdpcm) && !d.muted) {
        const bool wanted = !(d.mode & kModeXaFilter) || matches_filter(sub);
        if (!wanted) {
            trace('a', (uint32_t)lba, (uint32_t)sub[0] << 24 | sub[1] << 16 | sub[2] << 8 | sub[3]);
        } else if (!xa::coding_rate(sub[3])) {
            trace('X', (uint32_t)lba, (uint32_t)sub[0] << 24 | sub[1] << 16 | sub[2] << 8 | sub[3]);
        } else {
            play_xa_sector(raw, lba);
            decoded = true;
        }
    }
    // With the filter on, real-time audio never reaches the ring, even when it is muted or belongs
    // to another channel. With the filter off, audio that was not decoded is stored like data.
    const bool skipped = decoded || (xa_audio && (d.mode & kModeXaFilter));

    if (!d.models.drive && !d.models.xa_eof && mode_byte == 2 && (sub[2] & kSubEndOfFile) && (sub[2] & kSubAudio) &&
        (!(d.mode & kModeXaFilter) || matches_filter(sub))) {
        // Only noted here; the delivering step turns it into the data-end interrupt.
        d.xa_data_end = true;
        if (d.mode & kModeAutoPause) halt_read_stream();
    }

    if (skipped) {
        std::memcpy(d.last_sector.data, data, 2048);
        d.last_sector.count = 2048;
    } else {
        store(have_raw ? raw : nullptr, data, m);
    }

    d.delivered_lba = lba;
    // A halt for auto-pause or an error has already cleared reading, so the flag is not raised
    // again on a stopped stream.
    if (d.read.reading) d.read.sectors_delivered = true;
    d.header.state = have_raw ? 1 : 0;
    d.header.mode = mode_byte;
    std::memcpy(d.header.subheader, sub, 4);
    d.delivered.mode_at_read = d.mode;
    // A skipped sector reports length 0, since ring.write still points at an older one.
    d.delivered.length = skipped ? 0 : d.ring.slots[d.ring.write].count;
    d.delivered.lba = lba;
    d.delivered.frame = (uint32_t)s_frame_count;
    note_read_burst(lba);
    const RingSlot& newest = d.ring.slots[d.ring.write];
    record_sector(SectorNote{lba, d.delivered.length, d.header.state, mode_byte, sub, !skipped, decoded, skipped,
                             skipped ? data : newest.data, skipped ? 2048 : newest.count});
    trace('S', (uint32_t)lba, skipped ? 0u : 1u);
    if (skipped) trace('s', (uint32_t)lba, (uint32_t)sub[0] << 24 | sub[1] << 16 | sub[2] << 8 | sub[3]);
    return !skipped;
}

void deliver_read_sector_with_raw(uint8_t* raw, uint64_t timing_seq) {
    const bool stored = read_sector_at_with_raw(d.position, raw);
    // Moves on whatever the outcome, so a skipped or unreadable sector is not read again.
    advance_msf(d.position);
    if (d.xa_data_end) {
        // Cleared before presenting, so one end mark gives one interrupt. It replaces data-ready
        // for this sector, and ring.read stays where it was.
        d.xa_data_end = false;
        clear_response();
        push_response(d.status);
        set_interrupt(kDataEnd);
        d.irq.cycle = d.models.clock ? now() : now() + kDataEndDelay;
        present_interrupt();
        return;
    }
    // Skipped audio ends silently, and an unreadable sector has already presented its error.
    if (!stored) return;
    timing_mark(timing_seq, kTimingDelivered);
    clear_response();
    push_response(d.status);
    // Jumps straight to the newest sector, passing over any undelivered ones. The unforced load
    // does nothing while the FIFO holds unread bytes or request bit 7 is clear, so a half-read
    // older sector survives.
    d.ring.read = d.ring.write;
    load_data_fifo(false);
    set_interrupt(kDataReady);
    timing_mark_armed(timing_seq, now());
    present_interrupt();
    ++d.counters.data_ready;
}

} // namespace psx::cdrom
