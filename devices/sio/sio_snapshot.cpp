// The serial port's state section. One set of emitters both measures (a counting cursor)
// and writes; the reader mirrors them field by field.
#include "devices/sio/sio_snapshot.h"

#include <cstring>

#include "devices/sio/sio.h"
#include "devices/sio/sio_state.h"
#include "gpu/pst_writer.h"
#include "machine/clock/guest_clock.h"

namespace {

using namespace psx::sio;

// Byte offsets of the core that validation looks at.
constexpr uint32_t kPadTypeAt = 10;
// Validation reads raw bytes at these offsets, so a change to the order or width of emitted fields
// must be matched here. The registers take 10 bytes and the pad section 24, which puts the live
// card's state word at 34.
constexpr uint32_t kLiveCardStateAt = 34;
// From 34: state 4, port 4, command 1, sector 2, address 2 and the 128-byte buffer, giving 175.
constexpr uint32_t kLiveCardCountAt = 175;
// The live count takes 4 bytes at 175, then checksum and flag take one each, so the first slot
// context starts at 181.
constexpr uint32_t kSlotContextsAt = 181;
// A slot context has no port word: 4 + 1 + 2 + 2 + 128 + 4 + 1 + 1 = 143.
constexpr uint32_t kSlotContextBytes = 143;
constexpr uint32_t kSlotCountOffset = 135;
// The rumble part (map and motors) that older cores lack.
constexpr uint32_t kRumbleBytes = 8;
constexpr uint32_t kGpuRegisterBlockBytes = 296;

// Highest card state (waiting for deselect) and the frame size the byte count indexes.
constexpr uint32_t kMaxCardState = 23;
constexpr uint32_t kCardFrameBytes = 128;
constexpr int32_t kMaxAckHoldCycles = 32;
constexpr uint8_t kMaxPadType = 3;
constexpr uint8_t kMaxJogDirection = 15;

// The model settings pick the layout but are not written into the data. A section must therefore
// be read under settings that give the same layout as when it was written.
const Models& models() { return g_sio.models; }
bool has_extension() { return models().card || models().pad_ack; }
// Decides where mode_lock lives: in the core's extension when this is true, otherwise in the
// trailer. Writer, validator and reader all ask here, so the field is stored once.
bool has_mode_lock_in_extension() { return models().pad_ack == 2 || models().card; }
// The mode model alone adds no extension, yet it still counts here and so rules out the shorter
// full snapshots.
bool any_model() { return has_extension() || models().mode; }
// The trailer holds jog_last, jog_direction, mode_lock unless the extension has it, and
// analog_kind, in that order.
uint32_t trailer_bytes() { return has_mode_lock_in_extension() ? 3 : 4; }

// Single-byte flags after the extension's first 14 bytes.
uint32_t extension_flag_bytes() {
    // Must add up the same optional fields as emit_extension, because validation finds the
    // extension by counting back from the end. With pad_ack 1, no card model and mode set, the sum
    // is 4 + 1 + 2 = 7.
    if (!has_extension()) return 0;
    uint32_t d = 0;
    if (has_mode_lock_in_extension()) d += 2;
    if (models().pad_ack) d += 4 + (models().pad_ack == 1 ? 1 : 0);
    if (models().mode) d += 2;
    return d;
}

// ---- writing ----

int emit_registers(PstWriter* w) {
    // The && chain fixes the byte order and stops at the first write that fails, returning 0; the
    // other emitters work the same way.
    const SioState& s = g_sio;
    return pst_w_u8(w, s.last_tx) && pst_w_u8(w, s.rx) && pst_w_u16(w, s.stat) && pst_w_u16(w, s.mode) &&
           pst_w_u16(w, s.ctrl) && pst_w_u16(w, s.baud);
}

int emit_pad(PstWriter* w) {
    const SioState& s = g_sio;
    const PadState& p = s.pad;
    // pending_type is sign-extended to 16 bits, so 0xFF is stored as 0xFFFF. The reader keeps the
    // low byte and gets 0xFF back.
    return pst_w_u8(w, p.type) && pst_w_u8(w, s.connected) && pst_w_i32(w, p.state) && pst_w_i32(w, s.port_select) &&
           pst_w_bytes(w, p.reply, sizeof p.reply) && pst_w_u8(w, p.length) && pst_w_u8(w, p.position) &&
           pst_w_u8(w, p.command) && pst_w_u8(w, p.config_mode) && pst_w_i16(w, (int16_t)(int8_t)p.pending_type);
}

int emit_card_fields(PstWriter* w, const CardContext& c, bool with_port) {
    if (!pst_w_u32(w, c.state)) return 0;
    // The port word sits between state and command for the live card only, which shifts its later
    // fields by 4 bytes compared with a slot context.
    if (with_port && !pst_w_u32(w, (uint32_t)g_sio.card_port)) return 0;
    return pst_w_u8(w, c.command) && pst_w_u16(w, c.sector) && pst_w_u8(w, c.addr_hi) && pst_w_u8(w, c.addr_lo) &&
           pst_w_bytes(w, c.buffer, sizeof c.buffer) && pst_w_u32(w, c.count) && pst_w_u8(w, c.checksum);
}

int sio_w_mcslot(PstWriter* w, const CardContext& c) { return emit_card_fields(w, c, false) && pst_w_u8(w, c.flag); }

int emit_card(PstWriter* w) {
    const SioState& s = g_sio;
    return emit_card_fields(w, s.card, true) && pst_w_u8(w, s.card.flag) && sio_w_mcslot(w, s.card_slot[0]) &&
           sio_w_mcslot(w, s.card_slot[1]) && pst_w_i32(w, s.device);
}

int emit_pacing(PstWriter* w) {
    const SioState& s = g_sio;
    // The timing flag is a global outside SioState, so it is saved here and handed back separately
    // by read_core.
    return pst_w_i32(w, g_sio_timing_active) && pst_w_i32(w, s.tx_pending) && pst_w_u8(w, s.tx_byte) &&
           pst_w_i32(w, s.tx_cycles_left) && pst_w_i32(w, s.tx_queued) && pst_w_u8(w, s.tx_queued_byte) &&
           pst_w_i32(w, s.tx_ackirq_latch) && pst_w_i32(w, s.queued_ackirq_latch) && pst_w_i32(w, s.ack_pending) &&
           pst_w_i32(w, s.ack_cycles_left) && pst_w_i32(w, s.ack_irq_latch) && pst_w_i32(w, s.route_kind) &&
           pst_w_i32(w, s.txn_bytes) && pst_w_i32(w, s.irq_pending) && pst_w_i32(w, s.irq_countdown) &&
           pst_w_i32(w, s.ack_visible_reads);
}

int emit_ack_meta(PstWriter* w) {
    const SioState& s = g_sio;
    // ack_delay is stored as one byte, so its low eight bits are what a restore brings back.
    return pst_w_u8(w, s.ack_kind) && pst_w_u8(w, s.ack_port) && pst_w_u8(w, (uint8_t)s.ack_delay) &&
           pst_w_u8(w, s.ack_card_state) && pst_w_u32(w, s.ack_seq) && pst_w_u32(w, s.irq_total);
}

int emit_rumble(PstWriter* w) {
    const PadState& p = g_sio.pad;
    return pst_w_bytes(w, p.rumble_map, sizeof p.rumble_map) && pst_w_u8(w, p.motor_small) &&
           pst_w_u8(w, p.motor_large);
}

int emit_extension(PstWriter* w) {
    // Having no extension counts as success; returning 0 would make emit_core report a failed
    // write.
    if (!has_extension()) return 1;
    const SioState& s = g_sio;
    const PadState& p = s.pad;
    if (!(pst_w_i32(w, s.ack_hold_cycles) && pst_w_i32(w, s.ack_short_hold) && pst_w_u16(w, p.buttons) &&
          pst_w_bytes(w, p.sticks, sizeof p.sticks)))
        return 0;
    if (has_mode_lock_in_extension() && !(pst_w_u8(w, p.mode_lock) && pst_w_u8(w, p.config_capable))) return 0;
    // The order from here on must match read_core, and each of these bytes is one that
    // extension_flag_bytes counts.
    if (models().pad_ack) {
        if (!(pst_w_bytes(w, s.port_fresh, 2) && pst_w_bytes(w, s.port_not_pad, 2))) return 0;
        if (models().pad_ack == 1 && !pst_w_u8(w, p.first_reply_zero)) return 0;
    }
    if (models().mode && !(pst_w_u8(w, p.analog_button) && pst_w_u8(w, p.analog_button_prev))) return 0;
    return 1;
}

int emit_core(PstWriter* w) {
    // The extension has to stay last: validation locates it from the end of the core, and a core
    // without rumble is recognised by its data ending just before that part.
    return emit_registers(w) && emit_pad(w) && emit_card(w) && emit_pacing(w) && emit_ack_meta(w) && emit_rumble(w) &&
           emit_extension(w);
}

template <typename Emit>
uint32_t measure(Emit emit) {
    // With null pointers the writer has nowhere to store bytes, and total gives the size. Running
    // the real emitter means sizes follow the current models without a separate table.
    PstWriter w{nullptr, nullptr, 0};
    emit(&w);
    return (uint32_t)w.total;
}

uint32_t core_bytes() { return measure(emit_core); }

// ---- reading ----

struct Reader {
    const uint8_t* data;
    uint32_t len;
    uint32_t pos = 0;

    // pos never passes len, because fields are checked before it advances, so the unsigned
    // subtraction cannot wrap.
    bool left(uint32_t n) const { return len - pos >= n; }
    // Does no bounds check of its own; the callers test left(n) first. Bytes are assembled low
    // first, so 0x34 0x12 gives 0x1234 on any host.
    uint32_t le(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v |= (uint32_t)data[pos + i] << (8 * i);
        pos += n;
        return v;
    }
    // The comma expression stores the value and then yields true, so a stored zero is not taken
    // for a failure. On short data, out keeps its old value.
    bool u8(uint8_t& out) { return left(1) && ((out = (uint8_t)le(1)), true); }
    bool u16(uint16_t& out) { return left(2) && ((out = (uint16_t)le(2)), true); }
    bool u32(uint32_t& out) { return left(4) && ((out = le(4)), true); }
    bool i32(int32_t& out) { return left(4) && ((out = (int32_t)le(4)), true); }
    bool bytes(void* out, uint32_t n) {
        if (!left(n)) return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
};

// Has no length check, so the caller must have accepted the length before calling.
uint32_t le32_at(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A null port means a slot context, which has no port word to consume.
bool read_card_fields(Reader& r, CardContext& c, int32_t* port) {
    uint32_t port_value = 0;
    if (!r.u32(c.state)) return false;
    if (port && !r.u32(port_value)) return false;
    if (port) *port = (int32_t)port_value;
    return r.u8(c.command) && r.u16(c.sector) && r.u8(c.addr_hi) && r.u8(c.addr_lo) &&
           r.bytes(c.buffer, sizeof c.buffer) && r.u32(c.count) && r.u8(c.checksum);
}

bool sio_r_mcslot(Reader& r, CardContext& c) { return read_card_fields(r, c, nullptr) && r.u8(c.flag); }

// Restores into s (a copy of the live state) and the timing flag; false when the data ends
// early. *rumble_missing is set for a core that ends right after the interrupt-ring total.
bool read_core(Reader& r, SioState& s, int32_t& timing_active, bool& rumble_missing) {
    PadState& p = s.pad;
    uint16_t pending = 0;
    if (!(r.u8(s.last_tx) && r.u8(s.rx) && r.u16(s.stat) && r.u16(s.mode) && r.u16(s.ctrl) && r.u16(s.baud)))
        return false;
    if (!(r.u8(p.type) && r.u8(s.connected) && r.i32(p.state) && r.i32(s.port_select) &&
          r.bytes(p.reply, sizeof p.reply) && r.u8(p.length) && r.u8(p.position) && r.u8(p.command) &&
          r.u8(p.config_mode) && r.u16(pending)))
        return false;
    // The pad's own port is not stored but derived from port_select; a value other than 0 or 1
    // becomes -1.
    p.port = (s.port_select == 0 || s.port_select == 1) ? s.port_select : -1;
    if (p.length > sizeof p.reply) { // no reply that long exists: the pad goes idle
        p.state = 0;
        p.length = p.position = p.command = 0;
    }
    p.pending_type = (uint8_t)pending;
    if (!(read_card_fields(r, s.card, &s.card_port) && r.u8(s.card.flag) && sio_r_mcslot(r, s.card_slot[0]) &&
          sio_r_mcslot(r, s.card_slot[1]) && r.i32(s.device)))
        return false;
    if (!(r.i32(timing_active) && r.i32(s.tx_pending) && r.u8(s.tx_byte) && r.i32(s.tx_cycles_left) &&
          r.i32(s.tx_queued) && r.u8(s.tx_queued_byte) && r.i32(s.tx_ackirq_latch) && r.i32(s.queued_ackirq_latch) &&
          r.i32(s.ack_pending) && r.i32(s.ack_cycles_left) && r.i32(s.ack_irq_latch) && r.i32(s.route_kind) &&
          r.i32(s.txn_bytes) && r.i32(s.irq_pending) && r.i32(s.irq_countdown) && r.i32(s.ack_visible_reads)))
        return false;
    uint8_t delay_low = 0;
    if (!(r.u8(s.ack_kind) && r.u8(s.ack_port) && r.u8(delay_low) && r.u8(s.ack_card_state) && r.u32(s.ack_seq) &&
          r.u32(s.irq_total)))
        return false;
    s.ack_delay = delay_low;
    // seq has no field of its own in the data and resumes from the saved acknowledge number.
    s.seq = s.ack_seq;
    // This test must come before the rumble read, which would fail at the end of the data. With an
    // extension in use the short form is not accepted.
    if (r.pos == r.len && !has_extension()) {
        static constexpr uint8_t kOlderRumbleMap[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(p.rumble_map, kOlderRumbleMap, sizeof kOlderRumbleMap);
        p.motor_small = p.motor_large = 0;
        rumble_missing = true;
        return true;
    }
    if (!(r.bytes(p.rumble_map, sizeof p.rumble_map) && r.u8(p.motor_small) && r.u8(p.motor_large))) return false;
    if (has_extension()) {
        if (!(r.i32(s.ack_hold_cycles) && r.i32(s.ack_short_hold) && r.u16(p.buttons) &&
              r.bytes(p.sticks, sizeof p.sticks)))
            return false;
        if (has_mode_lock_in_extension() && !(r.u8(p.mode_lock) && r.u8(p.config_capable))) return false;
        if (models().pad_ack) {
            if (!(r.bytes(s.port_fresh, 2) && r.bytes(s.port_not_pad, 2))) return false;
            if (models().pad_ack == 1 && !r.u8(p.first_reply_zero)) return false;
        }
        if (models().mode && !(r.u8(p.analog_button) && r.u8(p.analog_button_prev))) return false;
    }
    // Leftover bytes are a failure too, since they mean the layout and the data disagree.
    return r.pos == r.len;
}

// The card state and byte count of one context at `at` (its state word) with the count
// `count_offset` bytes further.
bool card_context_ok(const uint8_t* data, uint32_t state_at, uint32_t count_at) {
    return le32_at(data + state_at) <= kMaxCardState && le32_at(data + count_at) <= kCardFrameBytes;
}

// The fields restoring uses as indices; every core length accepted holds all of them.
bool core_indices_ok(const uint8_t* data) {
    if (data[kPadTypeAt] > kMaxPadType) return false;
    if (!card_context_ok(data, kLiveCardStateAt, kLiveCardCountAt)) return false;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // Slot 0 starts at 181 and slot 1 at 181 + 143 = 324, each beginning with its state word.
        const uint32_t at = kSlotContextsAt + slot * kSlotContextBytes;
        if (!card_context_ok(data, at, at + kSlotCountOffset)) return false;
    }
    return true;
}

void after_restore() {
    // The next service deadline must see the restored timers.
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

} // namespace

extern "C" {

uint32_t sio_replay_snapshot_bytes(void) { return core_bytes(); }

// Returns 0 for a null buffer. The buffer must hold sio_replay_snapshot_bytes() bytes, as no
// capacity is passed in.
int sio_replay_snapshot_write(uint8_t* buffer) {
    if (!buffer) return 0;
    const uint32_t size = core_bytes();
    PstWriter w{buffer, buffer + size, 0};
    return emit_core(&w);
}

int sio_replay_snapshot_shape_ok(uint32_t length) {
    const uint32_t c = core_bytes();
    if (c == 0) return 0;
    // With no extension the core is 549 bytes, so 549 and 541 are accepted; with one, the length
    // must match exactly.
    return length == c || (!has_extension() && length == c - kRumbleBytes);
}

int sio_replay_snapshot_validate(const uint8_t* data, uint32_t length) {
    const uint32_t c = core_bytes();
    if (!data || c == 0) return 0;
    if (!(length == c || (!has_extension() && length == c - kRumbleBytes))) return 0;
    if (!core_indices_ok(data)) return 0;
    if (has_extension()) {
        const uint32_t d = extension_flag_bytes();
        // The fixed part of the extension is 14 bytes: hold cycles 4, short hold 4, buttons 2,
        // sticks 4. Stepping back past the flags and those 14 reaches the hold cycles, and 10
        // reaches the short hold.
        if ((int32_t)le32_at(data + length - d - 14) > kMaxAckHoldCycles) return 0;
        const int32_t short_hold = (int32_t)le32_at(data + length - d - 10);
        if (short_hold > 1) return 0;
        // The last d bytes are all flags, so a value above 1 is refused.
        for (uint32_t i = length - d; i < length; ++i)
            if (data[i] > 1) return 0;
    }
    return 1;
}

int sio_replay_snapshot_read(const uint8_t* data, uint32_t length) {
    if (!sio_replay_snapshot_validate(data, length)) return 0;
    // Reading into a copy leaves the live port untouched if the data fails partway. Fields that
    // the core does not carry, such as the jog values, keep their live values.
    SioState restored = g_sio;
    int32_t timing_active = g_sio_timing_active;
    bool rumble_missing = false;
    Reader r{data, length};
    if (!read_core(r, restored, timing_active, rumble_missing)) return 0;
    g_sio = restored;
    g_sio_timing_active = timing_active;
    after_restore();
    return 1;
}

uint32_t sio_snapshot_bytes(void) { return core_bytes() + trailer_bytes(); }

int sio_snapshot_write(uint8_t* buffer) {
    if (!buffer) return 0;
    const uint32_t core = core_bytes();
    // The writer's end is the end of the core; the trailer is stored directly after it, so the
    // buffer needs sio_snapshot_bytes() bytes.
    PstWriter w{buffer, buffer + core, 0};
    if (!emit_core(&w)) return 0;
    const PadState& p = g_sio.pad;
    uint8_t* t = buffer + core;
    *t++ = (uint8_t)p.jog_last;
    *t++ = p.jog_direction;
    if (!has_mode_lock_in_extension()) *t++ = p.mode_lock;
    *t = p.analog_kind;
    return 1;
}

int sio_snapshot_shape_ok(uint32_t length) {
    const uint32_t f = sio_snapshot_bytes();
    if (length == f) return 1;
    // With no models the full size is 553. Also accepted are 551 (jog bytes but no mode_lock or
    // analog_kind), 549 (no trailer) and 541 (no trailer or rumble).
    return !any_model() && (length == f - 2 || length == f - 4 || length == f - 12);
}

int sio_snapshot_validate(const uint8_t* data, uint32_t length) {
    if (!data || !sio_snapshot_shape_ok(length)) return 0;
    const uint32_t c = core_bytes();
    // A 541-byte input is shorter than the 549-byte core, so all of it is checked as core; longer
    // inputs are cut at 549 and the rest is trailer.
    const uint32_t core_len = length < c ? length : c;
    if (!sio_replay_snapshot_validate(data, core_len)) return 0;
    const uint32_t rest = length > c ? length - c : 0;
    const uint8_t* t = data + c;
    if (rest == trailer_bytes()) {
        if (t[1] > kMaxJogDirection) return 0;
        if (!has_mode_lock_in_extension() && t[2] > 1) return 0;
        const uint8_t kind = t[rest - 1];
        return kind == 1 || kind == 2;
    }
    // Reached with no trailer or just the two jog bytes. Testing rest first keeps t[1] from being
    // read when there is no trailer.
    return rest <= 1 || t[1] <= kMaxJogDirection;
}

int sio_snapshot_read(const uint8_t* data, uint32_t length) {
    if (!sio_snapshot_validate(data, length)) return 0;
    const uint32_t c = core_bytes();
    const uint32_t core_len = length < c ? length : c;
    SioState restored = g_sio;
    int32_t timing_active = g_sio_timing_active;
    bool rumble_missing = false;
    Reader r{data, core_len};
    if (!read_core(r, restored, timing_active, rumble_missing)) return 0;
    PadState& p = restored.pad;
    // These defaults stand in for trailer fields the data may lack. They are set before the
    // trailer is read, so that stored values win; jog_strength is not stored and stays 0.
    p.jog_last = 0;
    p.jog_direction = 0;
    p.jog_strength = 0;
    // When the extension carries mode_lock, read_core has already restored it, and clearing it
    // here would lose that value.
    if (!has_mode_lock_in_extension()) p.mode_lock = 0;
    p.analog_kind = 1;
    const uint32_t rest = length > c ? length - c : 0;
    const uint8_t* t = data + c;
    if (rest >= 2) {
        p.jog_last = (int8_t)t[0];
        p.jog_direction = t[1];
    }
    if (rest == trailer_bytes()) {
        if (!has_mode_lock_in_extension()) p.mode_lock = t[2];
        p.analog_kind = t[rest - 1];
    }
    g_sio = restored;
    g_sio_timing_active = timing_active;
    after_restore();
    return 1;
}

void sio_snapshot_section_ends(uint32_t out[5]) {
    // One counting writer runs through the sections, so the results are running end offsets: 10,
    // 34, 471 and 529. The last entry is the whole snapshot, including the parts after pacing.
    PstWriter w{nullptr, nullptr, 0};
    emit_registers(&w);
    out[0] = (uint32_t)w.total;
    emit_pad(&w);
    out[1] = (uint32_t)w.total;
    emit_card(&w);
    out[2] = (uint32_t)w.total;
    emit_pacing(&w);
    out[3] = (uint32_t)w.total;
    out[4] = sio_snapshot_bytes();
}

void sio_source_survey_sizes(uint32_t out[5]) {
    // Unlike the section ends, these are separate sizes, each measured from zero: 24 for the pad,
    // 437 for the card and 58 for pacing.
    out[0] = measure(emit_pad);
    out[1] = measure(emit_card);
    out[2] = measure(emit_pacing);
    // Reports the 8 rumble bytes as the part a core may leave out, which is allowed only without
    // an extension.
    out[3] = has_extension() ? 0 : kRumbleBytes;
    out[4] = kGpuRegisterBlockBytes;
}

} // extern "C"
