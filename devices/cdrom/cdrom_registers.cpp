// The four byte ports, the parameter and response FIFOs, the data FIFO fed from the
// sector ring, and DMA channel 3's end of it.
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_switches.h"
#include "devices/cdrom/cdrom_timing.h"
#include "machine/clock/guest_clock.h"
#include "machine/dma/dma.h"

namespace psx::cdrom {

// Guest port accesses arrive at cdrom_read and cdrom_write, which pick a small handler from the
// low two address bits and, for writes, the bank index too. Sector bytes take a second hop:
// load_data_fifo copies the slot at ring.read into the data FIFO, and the data port and the DMA
// calls drain it through the shared fifo.pos. With models.dma set, the source_fifo calls serve the
// data port and DMA instead. The handlers share g_drive, and an acknowledge write also lets a
// waiting interrupt, second response or queued command move on.
Drive g_drive;

namespace {

bool data_fifo_readable() {
    if (g_drive.models.dma) return source_fifo_readable();
    return (g_drive.request & 0x80) && g_drive.fifo.pos < g_drive.fifo.count;
}

// An empty slot has count 0, and load_data_fifo sets loaded to count, so only a sector that never
// reached the data FIFO matches.
bool ring_holds_unloaded_sector() {
    for (const RingSlot& s : g_drive.ring.slots)
        if (s.count > 0 && s.loaded < s.count) return true;
    return false;
}

// Counts a miss only while a sector is waiting in the ring, so polling with nothing to read leaves
// the counter alone.
void note_fifo_miss() {
    if (ring_holds_unloaded_sector()) ++g_drive.counters.fifo_misses;
}

// The index fills the low bits and the FIFO states go above it: at index 1 with no parameters,
// response, data or queued command the result is 0x01 | 0x08 | 0x10 = 0x19. A status read can also
// bump the miss counter.
uint8_t status_register() {
    const Drive& d = g_drive;
    uint8_t v = d.index;
    if (d.params.count == 0) v |= 0x08;
    if (d.params.count < kFifoBytes) v |= 0x10;
    if (d.response.pos < d.response.len) v |= 0x20;
    if (data_fifo_readable())
        v |= 0x40;
    else
        note_fifo_miss();
    if (d.queue.busy) v |= 0x80;
    return v;
}

// Past the end it returns 0 and leaves pos at len, so status bit 0x20 stays clear until a new
// response is filed.
uint8_t next_response_byte() {
    ResponseFifo& r = g_drive.response;
    return r.pos < r.len ? r.bytes[r.pos++] : 0;
}

uint8_t next_data_byte() {
    if (!data_fifo_readable()) {
        note_fifo_miss();
        return 0;
    }
    if (g_drive.models.dma) return source_fifo_byte();
    return g_drive.fifo.data[g_drive.fifo.pos++];
}

void push_parameter(uint8_t v) {
    if (g_drive.models.clock && g_drive.queue.busy)
        refuse_unqualified("[CDROM] Source argument after command write is unqualified\n");
    ParamFifo& p = g_drive.params;
    if (p.count < kFifoBytes) p.bytes[p.count++] = v; // a full FIFO drops it
}

void write_request(uint8_t v) {
    g_drive.request = v;
    if (g_drive.models.dma) return source_fifo_request(v);
    if (v & 0x80) {
        // Forced, so a sector that was already loaded is copied again: clearing bit 7 empties the
        // FIFO, and setting it again restarts the same slot from byte 0. Unread bytes still block
        // the load.
        load_data_fifo(true);
    } else {
        g_drive.fifo.count = 0;
        g_drive.fifo.pos = 0;
    }
}

void acknowledge(uint8_t v) {
    Drive& d = g_drive;
    const uint8_t had = d.flag;
    d.flag &= (uint8_t) ~(v & 0x1F);
    // Only the change from some flag to none counts. With flag 3, writing 0x01 leaves 2 and skips
    // this block, while writing 0x07 clears it.
    if (had && !d.flag) {
        d.irq.presented = false;
        // The reference tray model offers the lid interrupt only after the hold is set.
        if (!d.models.tray) present_lid_open_irq_if_ready();
        if (d.models.clock) d.ref.ack_hold = now() + kAckHold;
        if (d.models.tray) present_lid_open_irq_if_ready();
    }
    if (v & 0x40) d.params.count = 0;
    // Pending data-ready without a delivery time gets one here; a time already set is kept.
    if (d.data_ready.pending && !d.data_ready.delivery_cycle)
        d.data_ready.delivery_cycle = now() + (d.models.clock ? kAckHold : 500);
    // These steps run on every acknowledge write, even one that cleared no flag, and the second
    // response goes ahead of the queued command.
    second_response_step();
    if (d.models.clock)
        reference_queue_step();
    else
        release_queued_command();
}

} // namespace

// Returns true only when bytes were copied. It never overwrites unread FIFO bytes, needs request
// bit 7, and unless forced hands out each stored sector once.
bool load_data_fifo(bool forced) {
    Drive& d = g_drive;
    if (d.fifo.count > 0 && d.fifo.pos < d.fifo.count) return false;
    if (!(d.request & 0x80)) return false;
    RingSlot& slot = d.ring.slots[d.ring.read];
    if (slot.count <= 0) return false;
    if (!forced && slot.loaded >= slot.count) return false;
    std::memcpy(d.fifo.data, slot.data, (size_t)slot.count);
    d.fifo.count = slot.count;
    d.fifo.pos = 0;
    slot.loaded = slot.count;
    return true;
}

// Zero counts are enough to empty the slots; their bytes stay. Dropping request bit 7 keeps
// load_data_fifo from filling the FIFO until the bit is set again.
void clear_sector_buffer() {
    Drive& d = g_drive;
    d.fifo.count = 0;
    d.fifo.pos = 0;
    for (RingSlot& s : d.ring.slots) {
        s.count = 0;
        s.loaded = 0;
    }
    d.ring.write = 0;
    d.ring.read = 0;
    d.request &= 0x7F;
}

} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

uint32_t cdrom_read(uint32_t addr) {
    Drive& d = g_drive;
    // A waiting lid notice is processed first, so the value returned below already reflects it.
    if (d.tray.notice) process_source_lid_notice();
    uint8_t v = 0;
    switch (addr & 3) {
        case 0: v = status_register(); break;
        case 1: v = next_response_byte(); break;
        case 2: v = next_data_byte(); break;
        case 3: v = (d.index & 1) ? (uint8_t)(d.flag | 0xE0) : d.enable; break;
    }
    trace('R', addr, v);
    return v;
}

// Ports 1 and 2 consume FIFO bytes, so they never qualify; a waiting lid notice rules out the
// other two as well, because the read would process it.
int cdrom_read_keeps_events(uint32_t addr) {
    const uint32_t port = addr & 3;
    return !g_drive.tray.notice && (port == 0 || port == 3);
}

// Selecting a register bank moves no event: a polling loop writes the index before
// every flag read.
int cdrom_write_keeps_events(uint32_t addr) { return !g_drive.tray.notice && (addr & 3) == 0; }

void cdrom_write(uint32_t addr, uint32_t value) {
    // Any other write may start an event nearer than the service deadline set before it
    // (a first response is due 5000 cycles after its command): the next charge services.
    if (!cdrom_write_keeps_events(addr)) {
        psx_next_service_cycle = 0;
        g_psx_cycle_fast_limit = 0;
    }
    Drive& d = g_drive;
    if (d.tray.notice) process_source_lid_notice();
    const uint8_t v = (uint8_t)value;
    trace('W', addr, v);
    // The key is port * 4 + index: port 3 at index 1 gives 0xD, the acknowledge. The index is
    // masked to 0..3 where it is written, so it cannot spill into the port bits.
    switch (((addr & 3) << 2) | d.index) {
        case 0x0:
        case 0x1:
        case 0x2:
        case 0x3: d.index = v & 3; break;
        case 0x4: write_command(v); break;
        case 0x7: d.pending_volume.rr = v; break;
        case 0x8: push_parameter(v); break;
        case 0x9: d.enable = v & 0x1F; break;
        case 0xA: d.pending_volume.ll = v; break;
        case 0xB: d.pending_volume.rl = v; break;
        case 0xC: write_request(v); break;
        case 0xD: acknowledge(v); break;
        case 0xE: d.pending_volume.lr = v; break;
        case 0xF:
            // The four volume bytes are staged one at a time and take effect together, on bit 5.
            if (v & 0x20) d.applied_volume = d.pending_volume;
            break;
        default: break; // 0x1F801801 at index 1 and 2
    }
}

int cdrom_dma_ready(void) {
    Drive& d = g_drive;
    if (d.models.dma) return source_fifo_readable();
    if (!(d.request & 0x80)) return 0;
    // Refills only during an active transfer and a drained FIFO. Unforced, so a sector that has
    // been loaded is not served twice.
    if (dma_cdrom_transfer_active() && (d.fifo.count == 0 || d.fifo.pos >= d.fifo.count)) load_data_fifo(false);
    if (d.fifo.count - d.fifo.pos >= 4) return 1;
    if (d.fifo.count == 0) note_fifo_miss();
    return 0;
}

uint32_t cdrom_dma_read(void) {
    if (g_drive.models.dma) {
        const uint32_t w = source_fifo_word();
        if (psx::switches::kCdDmaTrace.get()) trace('D', (uint32_t)g_drive.sfifo.pos, w, 4);
        return w;
    }
    DataFifo& f = g_drive.fifo;
    if (f.count - f.pos < 4) return 0; // a partial word stays for the padded read
    uint32_t w = 0;
    std::memcpy(&w, f.data + f.pos, 4);
    f.pos += 4;
    if (psx::switches::kCdDmaTrace.get()) trace('D', (uint32_t)f.pos, w, 4);
    return w;
}

uint32_t cdrom_dma_read_padded(void) {
    if (g_drive.models.dma) return cdrom_dma_read();
    DataFifo& f = g_drive.fifo;
    // Takes the last one to three bytes that cdrom_dma_read refuses; the rest of the word stays
    // zero.
    const int32_t left = f.count - f.pos;
    if (left <= 0) return 0;
    const int32_t n = left < 4 ? left : 4;
    uint32_t w = 0;
    std::memcpy(&w, f.data + f.pos, (size_t)n);
    f.pos += n;
    if (psx::switches::kCdDmaTrace.get()) trace('D', (uint32_t)f.pos, w, 4);
    return w;
}

uint32_t cdrom_dma_sector_word_count(void) {
    const Drive& d = g_drive;
    const int32_t bytes = d.fifo.count > 0 ? d.fifo.count : ((d.mode & kModeWholeSector) ? kSectorBytes : 2048);
    // Rounds up to whole words: 2060 bytes give 515.
    return (uint32_t)(bytes + 3) / 4;
}

} // extern "C"
