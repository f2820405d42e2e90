// The serial port's own records: byte trace, interrupt ring, card transaction log, card
// hand-off ring, acknowledge audit, and the getters the debug server reads them through.
#include "devices/sio/sio_trace.h"

#include <cstring>

#include "devices/seams/debug.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"

// The getters hand out raw ring pointers, so readers depend on these exact layouts. For example, a
// transaction is 30 bytes of fields, two 256-byte logs and 2 bytes of padding, 544 in all.
static_assert(sizeof(SioTraceRecord) == 28);
static_assert(sizeof(SioIrqRecord) == 40);
static_assert(sizeof(SioTxnRecord) == 544);
static_assert(sizeof(SioHandoffRecord) == 32);

namespace psx::sio {
namespace {

// The rings stay in zero-initialised storage: untouched pages are never mapped.
SioTraceRecord sio_trace_buf[SIO_TRACE_RECORDS];
SioIrqRecord sio_irq_buf[SIO_IRQ_RECORDS];
SioTxnRecord sio_txn_buf[SIO_TXN_RECORDS];
SioHandoffRecord s_card_handoff[SIO_HANDOFF_RECORDS];

// The hosted title keeps its card-task state byte here; freezes show in it.
constexpr uint32_t kWatchedGuestByte = 0x7514u;
constexpr uint32_t kSioIrqBit = 1u << 7;

// The values index the audit array and also fix the block order in sio_get_card_arm_audit.
enum AuditBlock { kAuditCard = 0, kAuditPad = 1, kAuditOther = 2 };
struct AckAudit {
    uint32_t total, armed, no_ack, no_irq_enable;
    uint16_t ctrl, stat_before, stat_after;
    int32_t irq_countdown;
};

// All bookkeeping outside the rings. All zeros must stay a valid start state, because trace_reset
// clears it with memset.
struct TraceState {
    uint32_t trace_index;
    uint32_t irq_index;
    uint32_t txn_index, txn_total;
    bool txn_live;
    SioTxnRecord live;
    uint32_t handoff_index, handoff_total;
    // Sticky: once set, only trace_reset clears it, so hand-off events keep being recorded across
    // later transactions.
    bool handoff_armed;
    AckAudit audit[3];
    bool stat_seen;
    uint16_t stat_last_read;
};
TraceState s_trace;

// A plain RAM read: the guest-visible path would feed lockstep and data-shard recording.
uint8_t watched_guest_byte() { return static_cast<uint8_t>(psx_read_byte_raw(kWatchedGuestByte)); }

// State 23 counts as ended just like 0, so a transaction that reaches it closes its record at
// once.
bool card_idle_state(uint32_t state) { return state == 0 || state == 23; }

// Judges the ending by the state the card left, since the new state is idle in every case. Leaving
// 12, 18 or 22 is completion, leaving 1 is a refused command.
uint8_t txn_reason_for(uint32_t state_before) {
    if (state_before == 12 || state_before == 18 || state_before == 22) return SIO_TXN_COMPLETED;
    if (state_before == 1) return SIO_TXN_REFUSED;
    return SIO_TXN_OTHER_END;
}

// The mask is a parameter because the mask-change hook must log the value it was given, whatever
// i_mask holds then. Only its low 11 bits are kept. The index wraps while the total runs on: after
// 300 records the total is 300 and the next slot is 44.
void handoff_record(uint8_t kind, uint8_t byte, uint32_t mask) {
    const SioState& s = g_sio;
    SioHandoffRecord& r = s_card_handoff[s_trace.handoff_index];
    r.kind = kind;
    r.byte = byte;
    r.i_mask = static_cast<uint16_t>(mask & 0x7FFu);
    r.store_pc = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    r.ctrl = s.ctrl;
    r.stat = s.stat;
    r.card_state = s.card.state;
    r.cycle = psx_get_cycle_count();
    s_trace.handoff_index = (s_trace.handoff_index + 1) % SIO_HANDOFF_RECORDS;
    ++s_trace.handoff_total;
}

template <typename T>
void put(T* out, T value) {
    if (out) *out = value;
}

} // namespace

// Stale records therefore survive a reset, and only the indexes and totals tell a reader which
// entries are current. An open transaction is dropped without being logged.
void trace_reset() {
    // The rings keep their bytes: clearing them would touch every page.
    std::memset(&s_trace, 0, sizeof s_trace);
}

// The number is the count of records closed so far, so the first after a reset is 0 and numbers
// match the order in the ring. An already open record is kept, so a caller that wants a fresh one
// must close the old one first.
void txn_open() {
    if (s_trace.txn_live) return;
    SioTxnRecord& r = s_trace.live;
    std::memset(&r, 0, sizeof r);
    r.number = s_trace.txn_total;
    r.seq_open = r.seq_last = g_sio.seq;
    r.func_open = g_debug_current_func_addr;
    r.slot = static_cast<uint8_t>(g_sio.card_port);
    r.sector = 0xFFFF;
    s_trace.txn_live = true;
}

// The record is completed in place and then copied into the ring. The live copy stays intact until
// the next txn_open clears it, which is why the hand-off test below can still read it.
void txn_close(uint8_t reason) {
    if (!s_trace.txn_live) return;
    SioTxnRecord& r = s_trace.live;
    r.func_close = g_debug_current_func_addr;
    r.state_close = static_cast<uint8_t>(g_sio.card.state);
    r.reason = reason;
    sio_txn_buf[s_trace.txn_index] = r;
    s_trace.txn_index = (s_trace.txn_index + 1) % SIO_TXN_RECORDS;
    ++s_trace.txn_total;
    s_trace.txn_live = false;
    // A read that stopped right after its command: where the title hands the card over.
    if ((r.logged == 2 || r.logged == 3) && r.sent[0] == 0x81 && r.sent[1] == 0x52) {
        s_trace.handoff_armed = true;
        handoff_record(1, 0x52, i_mask);
    }
}

// Must run after the card has answered: RX then holds the reply and the card state is the new one,
// while state_before is the old one.
void txn_card_byte(uint8_t sent, uint32_t state_before, bool acked) {
    if (!s_trace.txn_live) return;
    const SioState& s = g_sio;
    SioTxnRecord& r = s_trace.live;
    // Bytes past the 256th are counted but not stored.
    if (r.logged < SIO_TXN_BYTES) {
        r.sent[r.logged] = sent;
        r.returned[r.logged] = s.rx;
    }
    // Saturates, so a very long transaction cannot wrap back to 2 or 3 and look like a cut-off
    // read.
    if (r.logged != 0xFFFF) ++r.logged;
    r.seq_last = s.seq;
    // The first non-zero command is kept, so the record still has it if the card's own field
    // changes later.
    if (!r.command && s.card.command) r.command = s.card.command;
    // The card's sector is copied only in states 6 to 18; outside them the record keeps its last
    // value, or 0xFFFF if none was taken.
    if (s.card.state >= 6 && s.card.state <= 18) r.sector = s.card.sector;
    if (acked) ++r.acked;
    // Only a step from busy to idle closes the record. Going from 12 to 0 closes it as completed,
    // while 0 to 1 leaves it open because the card was idle before.
    if (!card_idle_state(state_before) && card_idle_state(s.card.state)) txn_close(txn_reason_for(state_before));
}

// The "before" values come from the caller because routing has already changed the state by now;
// everything else is read live as the result of the byte.
void trace_byte(uint8_t sent, uint32_t card_state_before, int32_t device_before, bool counted_abort) {
    const SioState& s = g_sio;
    SioTraceRecord& r = sio_trace_buf[s_trace.trace_index];
    r.seq = s.seq;
    r.sent = sent;
    r.rx = s.rx;
    r.card_state_before = static_cast<uint8_t>(card_state_before);
    r.card_state_after = static_cast<uint8_t>(s.card.state);
    r.device_before = static_cast<uint8_t>(device_before);
    r.device_after = static_cast<uint8_t>(s.device);
    r.ctrl = s.ctrl;
    r.func = g_debug_current_func_addr;
    r.card_abort = counted_abort ? 1 : 0;
    // Clamped to fit one byte: -5 is stored as 0 and 300 as 255.
    r.irq_countdown = static_cast<uint8_t>(s.irq_countdown < 0 ? 0 : s.irq_countdown > 255 ? 255 : s.irq_countdown);
    r.in_exception = psx_get_in_exception() ? 1 : 0;
    r.guest_7514 = watched_guest_byte();
    r.sr = memory_get_sr();
    r.slot_state[0] = static_cast<uint8_t>(s.card_slot[0].state);
    r.slot_state[1] = static_cast<uint8_t>(s.card_slot[1].state);
    s_trace.trace_index = (s_trace.trace_index + 1) % SIO_TRACE_RECORDS;
}

// The caller saves the old interrupt status before raising the interrupt; the new one is read here
// from i_stat.
void trace_irq(uint32_t i_stat_before) {
    const SioState& s = g_sio;
    SioIrqRecord& r = sio_irq_buf[s_trace.irq_index];
    r.total_before = s.irq_total;
    r.ack_seq = s.ack_seq;
    r.i_stat_before = i_stat_before;
    r.i_stat_after = i_stat;
    r.ack_card_state = s.ack_card_state;
    r.device = static_cast<uint32_t>(s.device);
    r.ctrl = s.ctrl;
    r.func = g_debug_current_func_addr;
    r.guest_7514 = watched_guest_byte();
    r.ack_kind = s.ack_kind;
    r.ack_port = s.ack_port;
    r.ack_delay = static_cast<uint8_t>(s.ack_delay);
    s_trace.irq_index = (s_trace.irq_index + 1) % SIO_IRQ_RECORDS;
}

// A selected 0x81 arms first and is then recorded itself, so the ring begins with the probe. Once
// armed, the four byte values are logged whether or not the port is selected.
void handoff_data_write(uint8_t byte) {
    if (byte == 0x81 && (g_sio.ctrl & kCtrlSelect)) s_trace.handoff_armed = true;
    if (!s_trace.handoff_armed) return;
    if (byte == 0x81 || byte == 0x52 || byte == 0x53 || byte == 0x57) handoff_record(4, byte, i_mask);
}

// Kind 1 marks a card exchange, so pad acknowledges are left out. The byte logged is the last one
// sent.
void handoff_card_ack() {
    if (s_trace.handoff_armed && g_sio.ack_kind == 1) handoff_record(5, g_sio.last_tx, i_mask);
}

// The counters add up over all exchanges of a device, while CTRL, both STAT values and the
// countdown describe only the latest one. A missing acknowledge is not also counted as a missing
// enable.
void ack_audit(uint16_t stat_before, bool armed, bool device_acked) {
    const SioState& s = g_sio;
    AckAudit& a = s_trace.audit[s.device == kDeviceCard  ? kAuditCard
                                : s.device == kDevicePad ? kAuditPad
                                                         : kAuditOther];
    ++a.total;
    if (armed) ++a.armed;
    if (!device_acked) ++a.no_ack;
    if (device_acked && !(s.ctrl & kCtrlAckIrqEnable)) ++a.no_irq_enable;
    a.ctrl = s.ctrl;
    a.stat_before = stat_before;
    a.stat_after = s.stat;
    a.irq_countdown = s.irq_countdown;
}

void starvation(uint32_t kind, uint32_t byte, uint32_t extra) {
    const SioState& s = g_sio;
    psx::devices_debug_seams.starvation_ring_record(kind, byte, extra, s.ctrl, s.stat, s.tx_pending, s.tx_cycles_left,
                                                    s.tx_queued, s.ack_pending, s.ack_cycles_left, s.route_kind,
                                                    s.txn_bytes, s.device, s.card.state, s.pad.state, s.port_select,
                                                    g_sio_timing_active);
}

// Drops repeats so that a polling loop does not flood the ring: reads of 5, 5, 7, 5 give three
// records. The seen flag makes the first read count even when its value is 0.
void starvation_stat_read(uint16_t stat) {
    if (s_trace.stat_seen && s_trace.stat_last_read == stat) return;
    s_trace.stat_seen = true;
    s_trace.stat_last_read = stat;
    starvation(3, 0, stat);
}

} // namespace psx::sio

using namespace psx::sio;

extern "C" {

// The index is the slot to be written next, so the newest record is the one before it, wrapping at
// the ring's end. The return value is the port's transfer sequence number.
uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* index) {
    put(ring, static_cast<const SioTraceRecord*>(sio_trace_buf));
    put(index, s_trace.trace_index);
    return g_sio.seq;
}

uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* index) {
    put(ring, static_cast<const SioIrqRecord*>(sio_irq_buf));
    put(index, s_trace.irq_index);
    return g_sio.irq_total;
}

// The ring and the total cover closed transactions only. The live flag says whether one more is
// open, to be fetched with sio_get_card_txn_live.
uint32_t sio_get_card_txns(const SioTxnRecord** ring, uint32_t* index, int* live) {
    put(ring, static_cast<const SioTxnRecord*>(sio_txn_buf));
    put(index, s_trace.txn_index);
    put(live, s_trace.txn_live ? 1 : 0);
    return s_trace.txn_total;
}

// Points into the live storage, so the contents change with each card byte and are cleared when
// the next transaction opens.
const SioTxnRecord* sio_get_card_txn_live(void) { return s_trace.txn_live ? &s_trace.live : nullptr; }

const SioHandoffRecord* sio_get_card_handoff(uint32_t* index, uint32_t* total) {
    put(index, s_trace.handoff_index);
    put(total, s_trace.handoff_total);
    return s_card_handoff;
}

uint32_t sio_card_handoff_cap(void) { return SIO_HANDOFF_RECORDS; }

int sio_card_handoff_armed(void) { return s_trace.handoff_armed ? 1 : 0; }

// Reacts only to a change of bit 7: 0x00 to 0x80 logs kind 2, 0x80 to 0x00 logs kind 3, and 0x80
// to 0x81 logs nothing.
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
    if (!s_trace.handoff_armed) return;
    const bool was = old_mask & kSioIrqBit, now = new_mask & kSioIrqBit;
    if (!was && now) handoff_record(2, 0, new_mask);
    if (was && !now) handoff_record(3, 0, new_mask);
}

void sio_get_card_arm_audit(uint32_t out[21]) {
    if (!out) return;
    for (int b = 0; b < 3; ++b) {
        const AckAudit& a = s_trace.audit[b];
        // Each block takes seven words, so the pad's start at 7 and the others' at 14. The
        // countdown is left out and has its own getter for the card.
        uint32_t* o = out + 7 * b;
        o[0] = a.total;
        o[1] = a.armed;
        o[2] = a.no_ack;
        o[3] = a.no_irq_enable;
        o[4] = a.ctrl;
        o[5] = a.stat_before;
        o[6] = a.stat_after;
    }
}

// A negative countdown comes back as a large unsigned value; cast it to a signed 32-bit integer to
// recover it.
uint32_t sio_get_card_arm_countdown_after(void) {
    return static_cast<uint32_t>(s_trace.audit[kAuditCard].irq_countdown);
}

// Readers find values by position, so the order and the constant entries at 0, 1, 11 and 15 must
// stay.
void sio_get_pace_state(int64_t out[16]) {
    if (!out) return;
    const SioState& s = g_sio;
    const Counters& n = s.counters;
    const int64_t values[16] = {1,
                                64,
                                s.tx_pending,
                                s.tx_cycles_left,
                                s.tx_queued,
                                s.ack_pending,
                                s.ack_cycles_left,
                                s.route_kind,
                                s.txn_bytes,
                                static_cast<int64_t>(n.bytes_queued),
                                static_cast<int64_t>(n.bytes_dropped),
                                0,
                                static_cast<int64_t>(n.promotions),
                                static_cast<int64_t>(n.promotions_in_card),
                                static_cast<int64_t>(n.pad_byte_in_card_data),
                                0};
    std::memcpy(out, values, sizeof values);
}

// Any pointer may be null, and that value is then skipped. Card busy comes from the port's own
// protocol check, not from the trace.
void sio_get_freeze_diag(int32_t* irq_pending, int32_t* irq_countdown, uint32_t* stat, uint32_t* ctrl,
                         int32_t* card_busy) {
    const SioState& s = g_sio;
    put(irq_pending, s.irq_pending);
    put(irq_countdown, s.irq_countdown);
    put(stat, static_cast<uint32_t>(s.stat));
    put(ctrl, static_cast<uint32_t>(s.ctrl));
    put(card_busy, static_cast<int32_t>(sio_card_protocol_active()));
}

void sio_get_burst_stats(uint64_t out[10]) {
    if (out) std::memset(out, 0, 10 * sizeof(uint64_t));
}

} // extern "C"
