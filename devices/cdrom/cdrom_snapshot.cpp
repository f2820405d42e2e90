// The drive's state section. One field list, run by a writer and a reader, covers every
// layout version; values stored in another form than the drive keeps them (relative
// cycles, wider counts, flags checked before they narrow) pass through a wire record.
// Reading goes into a copy of the drive that is checked before it replaces the live one.
#include "devices/cdrom/cdrom_snapshot.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_reference.h"
#include "machine/clock/guest_clock.h"

namespace psx::cdrom {
namespace {

// The index is the layout version and the value its exact length, so the length alone tells which
// layout a section has. Each step is the bytes visit() adds for that version: 23744 - 23739 = 5 is
// a marker and one byte, 23761 - 23749 = 12 a marker and two sets of four volumes, 23770 - 23761 =
// 9 a marker, the flags word and a byte. A field added to visit() must move these lengths too.
constexpr uint32_t kVersionEnds[] = {4935, 23739, 23744, 23749, 23761, 23770};
constexpr int kLatestVersion = 5;
// Entry m stands in front of the fields that version m + 1 added, so a section of version v
// carries the first v of them.
constexpr uint32_t kMarkers[] = {0x32464443u, 0x33464443u, 0x34464443u, 0x35464443u, 0x36464443u}; // "CDF2".."CDF6"
constexpr int64_t kTrayCycle = 67737600;
// The wire value is the distance plus one, so 500 cycles ahead is stored as 501.
constexpr uint32_t kDeliveryLimit = 501; // a data-ready delivery is set 500 cycles ahead
constexpr uint32_t kFarDelivery = 0x80000000u;
constexpr int32_t kMaxRelative = 2147483647;
constexpr int32_t kMaxInstantRate = 4096;

// Also the offset of the reference part, which follows the drive part directly. It has to equal
// the last entry of kVersionEnds.
constexpr uint32_t kDrivePartBytes = 23770;
constexpr uint32_t kReferenceMarker = 0x32444353u; // "SCD2"
constexpr uint32_t kExplicitSeekOnly = 1u << 3;    // the one model without a reference part
// Each of these bits adds one optional block to the reference part in visit_reference().
constexpr uint32_t kClockBit = 1u << 5, kDriveBit = 1u << 6, kCddaBit = 1u << 7, kDmaBit = 1u << 10;
constexpr int32_t kLbaLimit = 450000;

// The drive's reference models: a section must carry the same flags word.
uint32_t reference_flags() { return g_drive.models.flags(); }
// Flags of 0x08 give false and 0x28 gives true. With 0x08 alone the section is still tied to the
// latest layout, because stage() asks for that whenever any flag is set.
bool has_reference_part(uint32_t flags) { return (flags & ~kExplicitSeekOnly) != 0; }

// The reference part as it travels: absolute cycles, the tape position, the reference
// models' own state.
struct RefWire {
    // The marker's default is what the writer emits. The reader overwrites it and then compares it
    // with the constant.
    uint32_t marker = kReferenceMarker, flags = 0;
    uint8_t paused = 0;
    int32_t read_target = 0;
    uint64_t delivery = 0, pending_due = 0, presentation = 0, deadline = 0, tray_deadline = 0;
    uint8_t lid_open = 0, latch = 0;
    int32_t lid_irq = 0;
    uint64_t start_cycle = 0, ack_hold = 0, reset_end = 0;
    uint8_t identity[32] = {};
    int32_t words = 0, cursor = 0, draws = 0, phase = 0, params_left = 0;
    SourceCdda cdda;
    int32_t tracking = 0, head = 0, goal = 0;
    uint64_t step = 0;
    int32_t goal_valid = 0, reset_phase = 0, reported = 0;
    uint8_t notice = 0, notice_byte = 0;
    SourceFifo fifo;
};

// Works in both directions: Emitter takes each value by copy and writes it, Parser takes it by
// reference and fills it in. The order of the calls is the stored format, so moving one breaks
// existing sections.
template <typename V>
bool visit_reference(V& v, RefWire& w) {
    bool ok = v.u32(w.marker) && v.u32(w.flags) && v.u8(w.paused) && v.i32(w.read_target) && v.u64(w.delivery) &&
              v.u64(w.pending_due) && v.u64(w.presentation) && v.u64(w.deadline) && v.u64(w.tray_deadline) &&
              v.u8(w.lid_open) && v.u8(w.latch) && v.i32(w.lid_irq);
    // The marker is tested before the flags are used, since the flags decide how many bytes are
    // read next. A writer passes because the marker holds its default.
    if (!ok || w.marker != kReferenceMarker) return false;
    const uint32_t f = w.flags;
    // The flags come from the section itself here; ref_wire_ok() compares them with the live drive
    // afterwards. A block whose bit is clear takes no bytes, and its fields keep their defaults.
    if (f & kClockBit)
        ok = v.u64(w.start_cycle) && v.u64(w.ack_hold) && v.u64(w.reset_end) && v.bytes(w.identity, 32) &&
             v.i32(w.words) && v.i32(w.cursor) && v.i32(w.draws) && v.i32(w.phase) && v.i32(w.params_left);
    SourceCdda& c = w.cdda;
    if (ok && (f & kCddaBit))
        ok = v.i32(c.seeking) && v.i32(c.valid_q) && v.i32(c.requested_track) && v.i32(c.played) && v.i32(c.startup) &&
             v.i32(c.buffer) && v.i32(c.tens) && v.bytes(c.buffers, sizeof c.buffers) && v.bytes(c.irq_bytes, 8) &&
             v.i32(c.irq) && v.i32(c.irq_len);
    if (ok && (f & kDriveBit))
        ok = v.i32(w.tracking) && v.i32(w.head) && v.i32(w.goal) && v.u64(w.step) && v.i32(w.goal_valid) &&
             v.i32(w.reset_phase) && v.i32(w.reported);
    // These two bytes are present whatever the flags say, and sit between the drive block and the
    // FIFO block.
    ok = ok && v.u8(w.notice) && v.u8(w.notice_byte);
    if (ok && (f & kDmaBit))
        ok = v.bytes(w.fifo.data, kSourceFifoBytes) && v.i32(w.fifo.pos) && v.i32(w.fifo.size) &&
             v.bytes(w.fifo.pending, kSectorBytes) && v.i32(w.fifo.pending_len);
    return ok;
}

// Fills the fields without looking at the flags; visit_reference() then leaves out the blocks that
// are switched off. Cycles are copied as they are, unlike the distances in wire_of().
RefWire ref_wire_of(const Drive& d) {
    RefWire w;
    w.flags = d.models.flags();
    w.paused = d.paused;
    w.read_target = d.ref.read_target;
    w.delivery = d.data_ready.delivery_cycle;
    // A due cycle left over from a finished response is stored as 0. apply_reference() skips the
    // field in that case.
    w.pending_due = d.second.pending ? d.second.due : 0;
    w.presentation = d.irq.cycle;
    w.deadline = d.read.deadline;
    w.tray_deadline = (uint64_t)d.tray.deadline;
    w.lid_open = d.lid_open;
    w.latch = d.shell_open_latch;
    w.lid_irq = d.tray.irq_pending;
    w.start_cycle = d.ref.start_cycle;
    w.ack_hold = d.ref.ack_hold;
    w.reset_end = d.ref.reset_end;
    // The tape is global and not part of the drive. Only its identity, length and position are
    // stored, not its words, so a restore needs a matching tape already in place.
    std::memcpy(w.identity, g_tape.identity, 32);
    w.words = (int32_t)g_tape.words.size();
    w.cursor = (int32_t)g_tape.cursor;
    w.draws = (int32_t)g_tape.draws;
    w.phase = d.ref.phase;
    w.params_left = d.ref.params_left;
    w.cdda = d.scdda;
    w.tracking = d.head.tracking;
    w.head = d.head.pos;
    w.goal = d.head.goal;
    w.step = (uint64_t)d.head.step;
    w.goal_valid = d.head.goal_valid;
    w.reset_phase = d.ref.reset_phase;
    w.reported = d.head.reported;
    w.notice = d.tray.notice;
    w.notice_byte = d.tray.notice_byte;
    w.fifo = d.sfifo;
    return w;
}

// Both ends are included. Taking 64-bit arguments lets signed and byte-sized values be compared
// without wrapping.
bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Every field checked against what the current drive can take, the tape included.
bool ref_wire_ok(const RefWire& w, const Drive& live) {
    const uint32_t f = w.flags;
    // The flags chose which blocks were read, so any difference from the live models means the
    // blocks do not fit this drive.
    if (f != live.models.flags()) return false;
    if (w.paused > 1 || w.lid_open > 1 || w.latch > 1 || !in(w.lid_irq, 0, 1)) return false;
    if (!in(w.read_target, -150, kLbaLimit)) return false;
    if (f & kClockBit) {
        // The stored tape may be shorter than the current one, but not longer. The sign is tested
        // before the cast, which would turn -1 into a huge count.
        if (w.words < 0 || (uint64_t)w.words > g_tape.words.size() || !in(w.cursor, 0, w.words)) return false;
        if (!in(w.phase, -1, 1) || !in(w.params_left, 0, kFifoBytes)) return false;
        if (w.draws < 0 || w.cursor < w.draws) return false;
        // Comes after the range tests, so the casts of the word count and the cursor cannot wrap.
        if (!cd_tape_identity_matches(g_tape, w.identity, (uint32_t)w.words, (uint32_t)w.cursor)) return false;
    }
    if (f & kCddaBit) {
        const SourceCdda& c = w.cdda;
        if (!in(c.seeking, 0, 1) || !in(c.valid_q, 0, 1) || !in(c.requested_track, -1, 255)) return false;
        // tens takes 0 to 15 or exactly 255; the values between are refused.
        if (!in(c.startup, 0, 2) || !in(c.buffer, 0, 1) || !(in(c.tens, 0, 15) || c.tens == 255)) return false;
        if (!in(c.irq, 0, 5) || !in(c.irq_len, 0, 8)) return false;
    }
    if (f & kDriveBit) {
        if (!in(w.tracking, 0, 1) || !in(w.head, -150, kLbaLimit) || !in(w.reported, -150, kLbaLimit)) return false;
        if (!in(w.goal, 0, kLbaLimit) || !in(w.goal_valid, 0, 1) || !in(w.reset_phase, 0, 3)) return false;
        if (w.tracking && w.step == 0) return false;
    }
    // Without the tray model both notice bytes must be zero.
    if (w.notice > 1 || (!live.models.tray && (w.notice || w.notice_byte))) return false;
    if (f & kDmaBit) {
        // Together these give 0 <= pos <= size <= capacity. The FIFO reads data[pos] as long as
        // pos is below size, so a larger size would read past the array.
        if (w.fifo.pos < 0 || w.fifo.pos > w.fifo.size || w.fifo.size > kSourceFifoBytes) return false;
        // The next FIFO request uses pending_len as a copy length, so it must fit the pending
        // buffer.
        if (!in(w.fifo.pending_len, 0, kSectorBytes)) return false;
    }
    return true;
}

// Must run after apply() and cdrom_resync_deadlines_after_restore(): it replaces the cycles they
// worked out from distances with the stored absolute ones, and puts back the lid fields that the
// resync has just cleared.
void apply_reference(Drive& d, const RefWire& w) {
    d.paused = w.paused;
    d.ref.read_target = w.read_target;
    d.data_ready.delivery_cycle = w.delivery;
    // second.pending was set by apply() from the drive part, so the due cycle is taken only when a
    // response is waiting.
    if (d.second.pending) d.second.due = w.pending_due;
    d.irq.cycle = w.presentation;
    d.read.deadline = w.deadline;
    d.tray.deadline = (int64_t)w.tray_deadline;
    d.lid_open = w.lid_open;
    d.shell_open_latch = w.latch;
    d.tray.irq_pending = w.lid_irq;
    const uint32_t f = w.flags;
    if (f & kClockBit) {
        d.ref.start_cycle = w.start_cycle;
        d.ref.ack_hold = w.ack_hold;
        d.ref.reset_end = w.reset_end;
        d.ref.phase = w.phase;
        d.ref.params_left = w.params_left;
    }
    if (f & kCddaBit) d.scdda = w.cdda;
    if (f & kDriveBit) {
        d.head.tracking = w.tracking;
        d.head.pos = w.head;
        d.head.goal = w.goal;
        d.head.step = (int64_t)w.step;
        d.head.goal_valid = w.goal_valid;
        d.ref.reset_phase = w.reset_phase;
        d.head.reported = w.reported;
    }
    d.tray.notice = w.notice;
    d.tray.notice_byte = w.notice_byte;
    if (f & kDmaBit) d.sfifo = w.fifo;
}

// Values the section stores in another form than the drive holds them.
struct Wire {
    // The defaults matter when an older layout is read: fields it lacks stay zero here, and
    // apply() picks their meaning by version.
    uint32_t presented = 0, set_count = 0, presented_count = 0, presentation_delay = 0;
    int32_t param_count = 0, response_pos = 0, response_len = 0;
    uint32_t fifo_unread = 0;
    uint8_t q[12] = {};
    uint32_t q_valid = 0, frame_word = 0;
    uint32_t far_setloc = 0, reading = 0;
    int32_t minute = 0, second = 0, frame = 0;
    uint8_t muted = 0;
    uint32_t cdda_playing = 0, cdda_data_end = 0, xa_data_end = 0;
    int32_t cdda_track = 0;
    uint64_t cdda_pushed = 0;
    uint32_t xa_active = 0;
    uint32_t pending = 0, pending_delay = 0;
    int32_t queued_count = 0;
    uint32_t busy = 0;
    uint8_t data_ready_pending = 0;
    uint32_t markers[5] = {};
    int32_t ring_read = 0, ring_write = 0, data_ready_slot = 0;
    uint32_t delivery = 0;
    uint8_t setloc_pending = 0, sectors_delivered = 0, paused = 0;
    uint32_t flags = 0;
};

template <typename V>
bool volumes(V& v, Volumes& x) {
    return v.u8(x.ll) && v.u8(x.lr) && v.u8(x.rl) && v.u8(x.rr);
}

// The drive part of `version` in its order.
template <typename V>
bool visit(V& v, Drive& d, Wire& w, int version) {
    // Version 0 is this one chain. It stops at the first call that fails, so a short section ends
    // the read at once. Fields named through d go straight into the drive being read, and those
    // named through w wait there for wire_ok() and apply().
    bool ok = v.u8(d.index) && v.u8(d.status) && v.u8(d.request) && v.u8(d.enable) && v.u8(d.flag) &&
              v.u32(w.presented) && v.u32(w.set_count) && v.u32(w.presented_count) && v.u32(w.presentation_delay) &&
              v.bytes(d.params.bytes, kFifoBytes) && v.i32(w.param_count) && v.bytes(d.response.bytes, kFifoBytes) &&
              v.i32(w.response_pos) && v.i32(w.response_len) && v.bytes(d.fifo.data, kSectorBytes) &&
              v.i32(d.fifo.pos) && v.u32(w.fifo_unread) && v.i32(d.fifo.count) &&
              v.bytes(d.last_sector.data, kSectorBytes) && v.i32(d.delivered_lba) && v.i32(d.delivered.length) &&
              v.bytes(w.q, sizeof w.q) && v.u32(w.q_valid) && v.u32(w.frame_word) && v.u8(d.delivered.mode_at_read) &&
              v.u8(d.header.state) && v.u8(d.header.mode) && v.bytes(d.header.subheader, 4) && v.u8(d.setloc.minute) &&
              v.u8(d.setloc.second) && v.u8(d.setloc.frame) && v.i32(d.setloc_lba) && v.u32(w.far_setloc) &&
              v.u32(w.reading) && v.i32(w.minute) && v.i32(w.second) && v.i32(w.frame) && v.u8(d.mode) &&
              v.u8(d.read.command) && v.i32(d.read.delay) && v.u8(d.filter_file) && v.u8(d.filter_channel) &&
              v.u8(w.muted) && v.u32(w.cdda_playing) && v.i32(w.cdda_track) && v.i32(d.cdda.lba) &&
              v.i32(d.cdda.countdown) && v.u32(w.cdda_data_end) && v.u32(w.xa_data_end) && v.u64(w.cdda_pushed) &&
              v.i32(d.xa.history[0][0]) && v.i32(d.xa.history[0][1]) && v.i32(d.xa.history[1][0]) &&
              v.i32(d.xa.history[1][1]) && v.u8(d.xa.file) && v.u8(d.xa.channel) && v.u8(d.xa.coding) &&
              v.u32(w.xa_active) && v.i32(d.speed.divisor) && v.i32(d.speed.game_divisor) &&
              v.i32(d.speed.instant_rate) && v.u8(d.second.command) && v.u32(w.pending) && v.u32(w.pending_delay) &&
              v.u32(d.second_armed) && v.u8(d.queue.command) && v.bytes(d.queue.params, kFifoBytes) &&
              v.i32(w.queued_count) && v.u32(w.busy) && v.u8(w.data_ready_pending) && v.u8(d.data_ready.status);
    if (!ok || version < 1) return ok;
    // Version 1 adds the sector ring: 20 bytes of marker, positions and delivery, then the slots
    // with their data, loaded and count.
    ok = v.u32(w.markers[0]) && v.i32(w.ring_read) && v.i32(w.ring_write) && v.i32(w.data_ready_slot) &&
         v.u32(w.delivery);
    for (int i = 0; ok && i < kRingSlots; ++i) {
        RingSlot& s = d.ring.slots[i];
        ok = v.bytes(s.data, kSectorBytes) && v.i32(s.loaded) && v.i32(s.count);
    }
    if (!ok || version < 2) return ok;
    // From here each version appends its marker and its fields to the end, so an older section is
    // a prefix of a newer one and the read just stops earlier.
    if (!(v.u32(w.markers[1]) && v.u8(w.setloc_pending))) return false;
    if (version < 3) return true;
    if (!(v.u32(w.markers[2]) && v.u8(w.sectors_delivered))) return false;
    if (version < 4) return true;
    if (!(v.u32(w.markers[3]) && volumes(v, d.pending_volume) && volumes(v, d.applied_volume))) return false;
    if (version < 5) return true;
    return v.u32(w.markers[4]) && v.u32(w.flags) && v.u8(w.paused);
}

// Has the same method names as Parser, so either one fits the visit templates. Values are passed
// by copy, which is why a write pass leaves the drive as it was.
struct Emitter {
    PstWriter* w;
    bool u8(uint8_t x) { return pst_w_u8(w, x); }
    bool i32(int32_t x) { return pst_w_i32(w, x); }
    bool u32(uint32_t x) { return pst_w_u32(w, x); }
    bool u64(uint64_t x) { return pst_w_u64(w, x); }
    bool bytes(const void* p, size_t n) { return pst_w_bytes(w, p, n); }
};

struct Parser {
    // The bounds live in the PstReader. stage() compares its cursor with its end afterwards to see
    // that everything was used.
    PstReader* r;
    bool u8(uint8_t& x) { return pst_r_u8(r, &x); }
    bool i32(int32_t& x) { return pst_r_i32(r, &x); }
    bool u32(uint32_t& x) { return pst_r_u32(r, &x); }
    bool u64(uint64_t& x) { return pst_r_u64(r, &x); }
    bool bytes(void* p, size_t n) { return pst_r_bytes(r, p, n); }
};

// A cycle that is now or in the past gives 0, and a distance is capped at 2147483647 so that it
// fits the field. At now = 1000, cycle 1500 gives 500 and cycle 900 gives 0.
uint32_t cycles_ahead(uint64_t cycle, uint64_t now) {
    return cycle > now ? (uint32_t)std::min<uint64_t>(cycle - now, kMaxRelative) : 0;
}

Wire wire_of(const Drive& d) {
    // Read once, so that every distance in the record is measured from the same cycle.
    const uint64_t t = now();
    Wire w;
    w.presented = d.irq.presented;
    w.set_count = (uint32_t)d.irq.set_count;
    w.presented_count = (uint32_t)d.irq.presented_count;
    w.presentation_delay = cycles_ahead(d.irq.cycle, t);
    w.param_count = d.params.count;
    w.response_pos = d.response.pos;
    w.response_len = d.response.len;
    w.fifo_unread = d.fifo.pos < d.fifo.count;
    std::memcpy(w.q, d.last_q, sizeof w.q);
    w.q_valid = d.last_q_valid;
    w.far_setloc = d.far_setloc;
    w.reading = d.read.reading;
    w.minute = d.position.minute;
    w.second = d.position.second;
    w.frame = d.position.frame;
    w.muted = d.muted;
    w.cdda_playing = d.cdda.playing;
    w.cdda_track = d.cdda.track;
    w.cdda_data_end = d.cdda.data_end;
    w.xa_data_end = d.xa_data_end;
    w.cdda_pushed = d.cdda.pushed;
    w.xa_active = d.xa.active;
    w.pending = d.second.pending;
    w.pending_delay = d.second.pending ? cycles_ahead(d.second.due, t) : 0;
    w.queued_count = d.queue.count;
    w.busy = d.queue.busy;
    w.data_ready_pending = d.data_ready.pending;
    std::copy(std::begin(kMarkers), std::end(kMarkers), w.markers);
    w.ring_read = d.ring.read;
    w.ring_write = d.ring.write;
    w.data_ready_slot = d.data_ready.slot;
    const uint64_t at = d.data_ready.delivery_cycle;
    // Zero has to mean that no delivery is set, so distances are shifted up by one. At t = 1000 a
    // delivery at 900 is stored as 1 and one at 1500 as 501; apply() takes the one off again.
    if (!at)
        w.delivery = 0;
    else if (t >= at)
        w.delivery = 1;
    else
        w.delivery = at - t >= (uint64_t)kMaxRelative ? kFarDelivery : (uint32_t)(at - t) + 1;
    w.setloc_pending = d.setloc_pending;
    w.sectors_delivered = d.read.sectors_delivered;
    w.paused = d.paused;
    w.flags = reference_flags();
    return w;
}

// Only an exact length counts. 23744 gives 2, while 23745 gives -1 and the section is refused.
int version_of(uint32_t length) {
    for (int v = 0; v <= kLatestVersion; ++v)
        if (kVersionEnds[v] == length) return v;
    return -1;
}

// Every value restoring uses as an index, count or divisor, the markers and the flags.
bool wire_ok(const Drive& d, const Wire& w, int version) {
    // The tests run on the wide values, before apply() narrows them. A parameter count of 256
    // would otherwise become 0 in the byte-sized field and look valid.
    if (d.index > 3) return false;
    if (w.param_count < 0 || w.param_count > kFifoBytes || w.queued_count < 0 || w.queued_count > kFifoBytes)
        return false;
    // The position may equal the length, which is a response read to its end.
    if (w.response_len < 0 || w.response_len > kFifoBytes || w.response_pos < 0 || w.response_pos > w.response_len)
        return false;
    if (d.delivered.length < 0 || d.delivered.length > kSectorBytes) return false;
    // Limits of a disc position: 75 frames to a second, 60 seconds to a minute, two digits of
    // minutes.
    if (w.minute < 0 || w.minute > 99 || w.second < 0 || w.second > 59 || w.frame < 0 || w.frame > 74) return false;
    if (d.speed.instant_rate < 1 || d.speed.instant_rate > kMaxInstantRate) return false;
    if (version < 1) return true;
    if (w.markers[0] != kMarkers[0]) return false;
    // All three are used as slot numbers of the ring.
    for (int32_t i : {w.ring_read, w.ring_write, w.data_ready_slot})
        if (i < 0 || i >= kRingSlots) return false;
    if (w.delivery > kDeliveryLimit) return false;
    // loaded is how far into the slot reading has come, so it may reach count but not pass it.
    for (const RingSlot& s : d.ring.slots)
        if (s.count < 0 || s.count > kSectorBytes || s.loaded < 0 || s.loaded > s.count) return false;
    // Marker 0 was tested above. A version 3 section has two more to test, m = 1 and m = 2.
    for (int m = 1; m < version; ++m)
        if (w.markers[m] != kMarkers[m]) return false;
    if (version >= 2 && w.setloc_pending > 1) return false;
    if (version >= 3 && w.sectors_delivered > 1) return false;
    // Only version 5 carries the flags word, so older layouts cannot be compared with the current
    // models.
    if (version >= 5 && (w.flags != reference_flags() || w.paused > 1)) return false;
    return true;
}

// The copy a section is read into; checked whole before it replaces the drive.
Drive s_staged;

// Filled by stage() and used by cdrom_snapshot_read() right after it. Like s_staged it is shared
// by every call, so two sections cannot be staged at the same time.
RefWire s_ref_staged;

// Reads and checks without touching g_drive, so a false result leaves the live drive as it was. On
// success the staged copies and w hold what apply() and apply_reference() need.
bool stage(const uint8_t* data, uint32_t length, Wire& w, int& version, bool& with_reference) {
    if (!data) return false;
    const uint32_t flags = reference_flags();
    with_reference = has_reference_part(flags);
    // With reference models only the latest layout will do, followed by their part.
    version = with_reference ? (length > kDrivePartBytes ? kLatestVersion : -1) : version_of(length);
    // With any model active the section must carry the flags word, which only the latest layout
    // has. That covers the seek-only model too, although it has no reference part.
    if (version < 0 || (flags && version != kLatestVersion)) return false;
    // Starting from the live drive keeps what the section does not carry, such as the disc and the
    // models.
    s_staged = g_drive;
    const uint32_t drive_bytes = with_reference ? kDrivePartBytes : length;
    PstReader r{data, data + drive_bytes};
    Parser p{&r};
    // Reading must end exactly at the end of the drive part. Bytes left over are refused just like
    // bytes missing.
    if (!visit(p, s_staged, w, version) || r.cur != r.end) return false;
    if (!wire_ok(s_staged, w, version)) return false;
    if (!with_reference) return true;
    // Blocks switched off by the flags are not read, so without this they would keep values from
    // an earlier call.
    s_ref_staged = RefWire{};
    PstReader rr{data + kDrivePartBytes, data + length};
    Parser rp{&rr};
    if (!visit_reference(rp, s_ref_staged) || rr.cur != rr.end) return false;
    // The paused flag is stored in both parts, and a section where the two disagree is refused.
    return ref_wire_ok(s_ref_staged, g_drive) && s_ref_staged.paused == w.paused;
}

// Turns a stored distance back into a cycle. At t = 9000, 500 gives 9500; 0 stays 0, so an event
// that was already due when saved comes back with no cycle set.
uint64_t relative(uint32_t delay, uint64_t t) { return delay >= 1 ? t + delay : 0; }

// Expects values that passed wire_ok(), since it narrows counts without testing them again.
// Distances become cycles from a single reading of the clock.
void apply(Drive& d, const Wire& w, int version) {
    const uint64_t t = now();
    // The volumes arrived with version 4. For older sections they are reset, or those of the drive
    // running now would stay in the copy.
    if (version <= 3) d.pending_volume = d.applied_volume = Volumes{};
    d.irq.presented = w.presented != 0;
    d.irq.set_count = w.set_count;
    d.irq.presented_count = w.presented_count;
    d.irq.cycle = relative(w.presentation_delay, t);
    d.params.count = (uint8_t)w.param_count;
    d.response.len = (uint8_t)w.response_len;
    d.response.pos = (uint8_t)w.response_pos;
    // These two were read straight into the drive and wire_ok() does not test them. Values out of
    // range empty or rewind the FIFO instead of refusing the section. It must happen before the
    // version 0 branch, which copies both into a ring slot.
    if (d.fifo.count < 0 || d.fifo.count > kSectorBytes) d.fifo.count = 0;
    if (d.fifo.pos < 0 || d.fifo.pos > d.fifo.count) d.fifo.pos = 0;
    std::memcpy(d.last_q, w.q, sizeof w.q);
    d.last_q_valid = w.q_valid != 0;
    d.delivered.frame = w.frame_word;
    d.far_setloc = w.far_setloc != 0;
    d.read.reading = w.reading != 0;
    d.position = Msf{(uint8_t)w.minute, (uint8_t)w.second, (uint8_t)w.frame};
    d.muted = w.muted != 0;
    d.cdda.playing = w.cdda_playing != 0;
    d.cdda.track = w.cdda_track;
    d.cdda.data_end = w.cdda_data_end != 0;
    d.xa_data_end = w.xa_data_end != 0;
    d.cdda.pushed = (uint32_t)w.cdda_pushed;
    d.xa.active = w.xa_active != 0;
    d.second.pending = w.pending != 0;
    // Does not use relative(): a response that is pending with distance 0 is due now, at t, and
    // must not end up with a due cycle of 0.
    d.second.due = d.second.pending ? t + w.pending_delay : 0;
    d.queue.count = (uint8_t)w.queued_count;
    d.queue.busy = w.busy != 0;
    d.data_ready.pending = w.data_ready_pending != 0;
    // The sequence number is not stored, so the one copied from the live drive would belong to
    // another sector.
    d.data_ready.timing_seq = 0;

    // Version 0 has no ring. One is built with the data FIFO's sector in slot 0, its read position
    // as loaded, and the other slots empty.
    if (version == 0) {
        for (RingSlot& s : d.ring.slots) s.count = s.loaded = 0;
        std::memcpy(d.ring.slots[0].data, d.fifo.data, kSectorBytes);
        d.ring.slots[0].count = d.fifo.count;
        d.ring.slots[0].loaded = d.fifo.pos;
        d.ring.read = d.ring.write = 0;
        d.data_ready.slot = 0;
        d.data_ready.delivery_cycle = 0;
    } else {
        d.ring.read = w.ring_read;
        d.ring.write = w.ring_write;
        d.data_ready.slot = w.data_ready_slot;
        // Undoes the shift made in wire_of(): 0 means none, 1 gives t and 501 gives t + 500.
        d.data_ready.delivery_cycle = w.delivery < 1 ? 0 : t + (w.delivery - 1);
    }
    // For layouts without the field the result is false, not the value the live drive had.
    d.setloc_pending = version >= 2 && w.setloc_pending;
    d.read.sectors_delivered = version >= 3 && w.sectors_delivered;
    // Layouts before version 5 did not store the flag, so it is worked out: a drive that is not
    // reading while its motor turns counts as paused.
    d.paused = version >= 5 ? w.paused != 0 : (!d.read.reading && (d.status & kStatMotor));
    d.read.hold = 0; // a fast read's wait for the guest starts over
}

// Clears the pending lid interrupt along with the deadline and both lid flags, so nothing of an
// earlier tray cycle fires after a restore.
void close_lid_state(Drive& d) {
    d.tray.deadline = 0;
    d.lid_open = false;
    d.shell_open_latch = false;
    d.tray.irq_pending = false;
}

} // namespace
} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

// Both passes of the section: sizing with a null cursor, then writing.
void emit_section(PstWriter& w) {
    Emitter e{&w};
    Wire wire = wire_of(g_drive);
    visit(e, g_drive, wire, kLatestVersion);
    // Uses the same test as stage(), so a part is written exactly when a reader with the same
    // models expects one.
    if (!has_reference_part(reference_flags())) return;
    RefWire ref = ref_wire_of(g_drive);
    visit_reference(e, ref);
}

// The size depends on the active models, so it must be asked again after they change. Without a
// reference part it is that of the drive part alone.
uint32_t cdrom_snapshot_bytes(void) {
    PstWriter w{nullptr, nullptr, 0};
    emit_section(w);
    return (uint32_t)w.total;
}

void cdrom_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    // Runs the sizing pass again to find the end of the buffer, so the drive's models must not
    // change between the caller's own size query and this write.
    PstWriter w{buffer, buffer + cdrom_snapshot_bytes(), 0};
    emit_section(w);
}

// Makes the same checks as a restore and stops before applying. It does overwrite the staged
// copies.
int cdrom_snapshot_validate(const uint8_t* data, uint32_t length) {
    Wire w;
    int version = -1;
    bool with_reference = false;
    return stage(data, length, w, version, with_reference) ? 1 : 0;
}

int cdrom_snapshot_read(const uint8_t* data, uint32_t length) {
    Wire w;
    int version = -1;
    bool with_reference = false;
    if (!stage(data, length, w, version, with_reference)) return 0;
    // The staged copy is completed first and then assigned whole, so the live drive is never half
    // restored from the drive part.
    apply(s_staged, w, version);
    g_drive = s_staged;
    // Works on g_drive, so it has to follow the assignment. It also has to come before
    // apply_reference(), because it closes the lid and recomputes the read deadline.
    cdrom_resync_deadlines_after_restore();
    Drive& d = g_drive;
    if (with_reference) {
        apply_reference(d, s_ref_staged);
        // The tape position lives outside the drive and is set separately, only under the flag for
        // which ref_wire_ok() checked it.
        if (s_ref_staged.flags & kClockBit) {
            g_tape.cursor = (uint32_t)s_ref_staged.cursor;
            g_tape.draws = (uint32_t)s_ref_staged.draws;
        }
    }
    // A state saved with the lid open (status 0x11) opens it again for a tray cycle.
    if (!with_reference && d.disc) {
        // Both status bits together reopen the lid for a timed cycle, while shell-open alone sets
        // just the latch. With a reference part the lid fields were stored themselves and this is
        // skipped.
        if ((d.status & (kStatError | kStatShellOpen)) == (kStatError | kStatShellOpen)) {
            d.lid_open = true;
            d.tray.deadline = (int64_t)now() + kTrayCycle;
            d.shell_open_latch = true;
        } else if (d.status & kStatShellOpen) {
            d.shell_open_latch = true;
        }
    }
    // The service deadline was taken before these events existed.
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
    return 1;
}

void cdrom_resync_deadlines_after_restore(void) {
    Drive& d = g_drive;
    // The delay is the distance to the next sector: at now() = 10000 a delay of 300 gives 10300.
    // With no read running, or a delay already used up, the deadline is 0, and read_stream_step()
    // then takes the current cycle in its place.
    d.read.deadline = d.read.reading && d.read.delay > 0 ? now() + (uint64_t)d.read.delay : 0;
    close_lid_state(d);
}

} // extern "C"
