// The device on controller port 1: digital and analog pads with the configuration
// protocol and rumble, JogCon, the NeGcon-style pad, mouse, NeGcon and GunCon. One byte
// in, one byte out; STAT bit 7 is the pad's acknowledge.
#include <cstring>
#include <initializer_list>

#include "devices/seams/debug.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_state.h"

extern "C" {
// While this is nonzero, a config-capable pad answers commands 0x45, 0x46, 0x47, 0x4C and 0x4D
// without entering configuration mode, and argument_effects ignores the bytes that would switch
// that mode, the pad type or the lock.
int32_t g_pad_legacy_cfg = 0;
}

namespace psx::sio {
namespace {

// Indexed by PadState::type for types 0 to 2 only. Type 3 has no entry, so command_byte must
// answer it before reported_id can be reached.
constexpr uint8_t kTypeIds[3] = {0x41, 0x73, 0xE3};
constexpr uint8_t kConfigId = 0xF3;
constexpr uint8_t kType3Id = 0x23;
constexpr uint8_t kMouseId = 0x12;
constexpr uint8_t kNegconId = 0x23;
constexpr uint8_t kGunconId = 0x63;
constexpr uint8_t kTurn = 0x5A;

PadState& pad() { return g_sio.pad; }

// The acknowledge set here is provisional: the port code takes it out of STAT again and, when it
// is due, raises it from a timer. With ack false the bit is left as it was, not cleared.
void answer(uint8_t rx, bool ack) {
    g_sio.rx = rx;
    g_sio.stat |= kStatExchanged;
    if (ack) g_sio.stat |= kStatAck;
}

// Ends the transaction but keeps the reply bytes and all pad settings. With state 0 the next byte
// is judged as an address byte.
void go_idle() {
    PadState& p = pad();
    p.state = 0;
    p.command = 0;
    p.length = 0;
    p.position = 0;
}

void clear_jogcon() {
    PadState& p = pad();
    p.jog_last = 0;
    p.jog_direction = 0;
    p.jog_strength = 0;
}

// What leaving or entering the NeGcon-style pad drops: it has no configuration mode.
void clear_config_and_motors() {
    // A map entry of 0xFF drives no motor, because argument_effects reacts only to entries 0 and
    // 1.
    PadState& p = pad();
    p.config_mode = 0;
    p.mode_lock = 0;
    p.motor_small = p.motor_large = 0;
    std::memset(p.rumble_map, 0xFF, sizeof p.rumble_map);
}

void set_sticks(uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    PadState& p = pad();
    p.sticks[0] = lx;
    p.sticks[1] = ly;
    p.sticks[2] = rx;
    p.sticks[3] = ry;
}

// Type 3 passes; anything outside 0 to 3, negative values included, becomes 0 (digital).
uint8_t clamp_type(int type) { return type >= 0 && type <= 3 ? (uint8_t)type : 0; }

// Changes the type at once and cancels a waiting request, so the latest direct setting wins over
// an older deferred one.
void apply_type(uint8_t type) {
    PadState& p = pad();
    if (type == 2) p.config_capable = 1;
    if (type != p.type) {
        clear_jogcon();
        if (type == 3 || p.type == 3) clear_config_and_motors();
    }
    p.type = type;
    // Remembers which analog type to return to when command 0x44 asks for analog. Types 0 and 3
    // leave the memory alone.
    if (type == 1 || type == 2) p.analog_kind = type;
    p.pending_type = kPendingNone;
}

// A host request waits for the next pad byte, so that a poll never sees half a change.
void apply_pending_type() {
    // Called from address_byte only, so the type stays fixed for the rest of a transaction unless
    // the host sets it directly or the game sends command 0x44.
    PadState& p = pad();
    if (p.pending_type == kPendingToggle) {
        if (!p.mode_lock) {
            clear_jogcon();
            if (p.type == 2 || p.type == 3) clear_config_and_motors();
            p.type ^= 1;
            if (p.type == 1 || p.type == 2) p.analog_kind = p.type;
        }
        // A toggle is used up even when the lock refused it; unlike a type request, it is not
        // tried again later.
        p.pending_type = kPendingNone;
    } else if (p.pending_type <= 3 && !p.config_mode) {
        // The lock stops changes among types 0 to 2 but not a change into or out of type 3. With
        // the lock set and type 1, a request for 0 stays pending, while a request for 3 is
        // applied.
        const bool to_or_from_3 = (p.pending_type == 3) != (p.type == 3);
        if (!p.mode_lock || to_or_from_3) apply_type(p.pending_type);
    }
}

bool port1_connected() { return (g_sio.connected & 1u) != 0; }

uint8_t reported_id() {
    const PadState& p = pad();
    return p.config_mode ? kConfigId : kTypeIds[p.type];
}

// Unused bytes are zeroed, and the list must fit the reply array. The length decides where
// reply_byte ends the transfer: a digital poll has 4 bytes, the first sent in answer to the
// command and three after it.
void set_reply(std::initializer_list<uint8_t> bytes) {
    PadState& p = pad();
    std::memset(p.reply, 0, sizeof p.reply);
    size_t i = 0;
    for (uint8_t b : bytes) p.reply[i++] = b;
    p.length = (uint8_t)bytes.size();
}

// Configuration-mode acknowledgement with nothing to report.
void set_config_zeros() { set_reply({kConfigId, kTurn, 0, 0, 0, 0, 0, 0}); }

void poll_reply() {
    PadState& p = pad();
    if (p.type == 2) {
        // Moves the unsigned axis to a signed one around the centre: 0x80 gives 0, 0x90 gives 16,
        // 0x00 gives -128.
        const int8_t position = (int8_t)(p.sticks[0] - 128);
        // The high nibble echoes the last motor direction; bit 0 says the wheel went up since the
        // last poll, bit 1 that it went down. Direction 2 with a move from 5 to 16 gives 0x21.
        uint8_t motion = (uint8_t)(p.jog_direction << 4);
        if (position > p.jog_last) motion += 1;
        if (position < p.jog_last) motion += 2;
        // Building this reply uses up the movement, so it must run once per poll; a second call
        // would report a wheel at rest.
        p.jog_last = position;
        // The byte after the position is its sign extension, which makes the pair a 16-bit
        // little-endian value.
        set_reply({reported_id(), kTurn, (uint8_t)p.buttons, (uint8_t)(p.buttons >> 8), (uint8_t)position,
                   (uint8_t)(p.sticks[0] < 128 ? 0xFF : 0x00), motion, 0x00});
        return;
    }
    // The buttons sent are those the debug seam returns, which need not equal p.buttons.
    const uint16_t buttons = psx::devices_debug_seams.debug_server_update_poll(0, p.buttons, p.type);
    const uint8_t lo = (uint8_t)buttons, hi = (uint8_t)(buttons >> 8);
    // Only a digital pad outside configuration mode sends the short reply. In configuration mode
    // even a digital pad adds the stick bytes, right stick first.
    if (p.type == 0 && !p.config_mode)
        set_reply({reported_id(), kTurn, lo, hi});
    else
        set_reply({reported_id(), kTurn, lo, hi, p.sticks[2], p.sticks[3], p.sticks[0], p.sticks[1]});
}

// Takes at most what a signed byte holds out of an accumulator; the rest waits.
uint8_t take_motion(int16_t& acc) {
    // An accumulator of 300 yields 127 and keeps 173, then yields 127 and keeps 46, then 46, so
    // fast movement is spread over polls and not lost.
    const int v = acc < -128 ? -128 : acc > 127 ? 127 : acc;
    acc = (int16_t)(acc - v);
    return (uint8_t)(int8_t)v;
}

// The special devices answer the poll only.
bool special_device_command(uint8_t command) {
    PadState& p = pad();
    // Any other command makes command_byte answer 0xFF without an acknowledge and go idle.
    if (command != 0x42) return false;
    switch (g_sio.port_device) {
        case kMouse: {
            // Button bits are active low: nothing pressed gives 0xFC, left alone gives 0xF4, right
            // alone 0xF8.
            const uint8_t b = (uint8_t)(0xF0 | ((p.mouse_buttons & 1) ? 0 : 0x08) | ((p.mouse_buttons & 2) ? 0 : 0x04));
            // The motion leaves the accumulators when the command byte arrives, so a host that
            // stops reading halfway loses it.
            const uint8_t dx = take_motion(p.mouse_dx);
            const uint8_t dy = take_motion(p.mouse_dy);
            set_reply({kMouseId, kTurn, 0xFF, b, dx, dy});
            return true;
        }
        case kNegcon:
            set_reply({kNegconId, kTurn, p.negcon[0], p.negcon[1], p.negcon[2], p.negcon[3], p.negcon[4], p.negcon[5]});
            return true;
        case kGuncon:
            set_reply({kGunconId, kTurn, p.guncon[0], p.guncon[1], p.guncon[2], p.guncon[3], p.guncon[4], p.guncon[5]});
            return true;
        default: return false;
    }
}

// Builds the reply to a command of a standard pad; false: refused (rx set).
bool standard_command(uint8_t command, uint8_t* refused_rx) {
    // Replies are built in full at the command byte. Where they depend on an argument,
    // argument_effects patches the bytes not yet sent.
    PadState& p = pad();
    const bool capable = p.config_capable != 0;
    const bool legacy = g_pad_legacy_cfg != 0;
    const bool config = p.config_mode != 0;
    const uint8_t a = p.type != 0 ? 1 : 0;
    if (command == 0x42) {
        poll_reply();
        return true;
    }
    // Outside configuration mode this command looks like a poll to the game; the mode itself
    // changes only when the argument at position 2 arrives.
    if (capable && command == 0x43) {
        if (legacy || config)
            set_config_zeros();
        else
            poll_reply();
        return true;
    }
    // Commands missing from this list fall through to the refusal at the end.
    if (capable && legacy) {
        switch (command) {
            case 0x45: set_reply({kConfigId, kTurn, 0x01, 0x02, a, 0x02, 0x01, 0x00}); return true;
            case 0x46: set_reply({kConfigId, kTurn, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}); return true;
            case 0x47: set_reply({kConfigId, kTurn, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}); return true;
            case 0x4C: set_reply({kConfigId, kTurn, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}); return true;
            case 0x4D: set_config_zeros(); return true;
            default: break;
        }
    }
    if (capable && !legacy && config) {
        const bool jogcon = p.type == 2;
        switch (command) {
            case 0x44:
            case 0x4F: set_config_zeros(); return true;
            case 0x45:
                if (jogcon)
                    set_reply({kConfigId, kTurn, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00});
                else
                    set_reply({kConfigId, kTurn, 0x01, 0x02, a, 0x02, 0x01, 0x00});
                return true;
            case 0x46:
                if (jogcon)
                    set_config_zeros();
                else
                    set_reply({kConfigId, kTurn, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A});
                return true;
            case 0x47: set_reply({kConfigId, kTurn, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}); return true;
            case 0x4C:
                if (jogcon)
                    set_config_zeros();
                else
                    set_reply({kConfigId, kTurn, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00});
                return true;
            case 0x4D:
                // The reply is a snapshot of the old map. The new entries arrive as arguments of
                // the same command and go into rumble_map, not into this reply.
                set_reply({kConfigId, kTurn, p.rumble_map[0], p.rumble_map[1], p.rumble_map[2], p.rumble_map[3],
                           p.rumble_map[4], p.rumble_map[5]});
                return true;
            default: break;
        }
    }
    const bool config_command = (command >= 0x44 && command <= 0x47) || command == 0x4C || command == 0x4D;
    if (capable && !legacy && !config && config_command) {
        *refused_rx = reported_id(); // refused quietly, as a pad outside configuration mode does
        return false;
    }
    // Only a digital pad without configuration support, and with neither the command nor the
    // acknowledge model chosen, refuses with its own ID, 0x41; the others refuse with 0xFF.
    const Models& m = g_sio.models;
    *refused_rx = (capable || p.type != 0 || m.pad_command || m.pad_ack) ? 0xFF : reported_id();
    return false;
}

// Answers the command with byte 0 of the reply, so position starts at 1 for the argument bytes
// that follow.
void command_byte(uint8_t command) {
    PadState& p = pad();
    p.command = command;
    p.position = 1;
    // Checked again here because the host can unplug the pad between the address byte and the
    // command.
    if (!port1_connected()) {
        go_idle();
        answer(0xFF, false);
        return;
    }
    bool ok;
    uint8_t refused_rx = 0xFF;
    // The plugged-in device takes precedence over the pad type, which matters only for a standard
    // pad.
    if (g_sio.port_device != kStandardPad) {
        ok = special_device_command(command);
    } else if (p.type == 3) {
        ok = command == 0x42;
        if (ok) {
            const uint16_t buttons = psx::devices_debug_seams.debug_server_update_poll(0, p.buttons, p.type);
            set_reply({kType3Id, kTurn, (uint8_t)buttons, (uint8_t)(buttons >> 8), p.sticks[0], p.negcon_analog[0],
                       p.negcon_analog[1], p.negcon_analog[2]});
        } else {
            refused_rx = kType3Id;
        }
    } else {
        ok = standard_command(command, &refused_rx);
    }
    if (!ok) {
        // After a refusal the next byte counts as a new address byte, not as an argument.
        go_idle();
        answer(refused_rx, false);
        return;
    }
    p.state = 2;
    answer(p.reply[0], true);
}

// Argument bytes change the pad before it answers them.
void argument_effects(uint8_t p_pos, uint8_t arg) {
    PadState& p = pad();
    const bool legacy = g_pad_legacy_cfg != 0;
    const uint8_t cmd = p.command;
    // For the JogCon the argument at position 2 selects what bytes 4 to 7 say. They are still
    // unsent at this point, so patching them in place is enough.
    if (p.type == 2 && p_pos == 2) {
        if (cmd == 0x46 && arg == 1) {
            p.reply[4] = 0x01, p.reply[5] = 0x01, p.reply[6] = 0x01, p.reply[7] = 0x14;
        } else if (cmd == 0x46 && arg == 0) {
            p.reply[4] = 0x01, p.reply[5] = 0x02, p.reply[6] = 0x00, p.reply[7] = 0x0A;
        } else if (cmd == 0x47 && arg != 0) {
            std::memset(p.reply + 4, 0, 4);
        } else if (cmd == 0x4C && arg == 1) {
            p.reply[4] = 0x03;
        } else if (cmd == 0x4C && arg == 0) {
            p.reply[5] = 0x04;
        }
    }
    // Positions 2 to 7 correspond to map entries 0 to 5. With a map of 0, 1, 0xFF and so on, the
    // byte at position 2 sets the small motor and the one at position 3 the large motor.
    if (cmd == 0x42 && p_pos >= 2 && p_pos <= 7 && p.type != 3) {
        const uint8_t m = p.rumble_map[p_pos - 2];
        // The JogCon reads the entry 0 byte as two nibbles: 0x2F means direction 2, strength 15.
        if (p.type == 2 && m == 0) {
            p.jog_direction = arg >> 4;
            p.jog_strength = arg & 0x0F;
        } else if (m == 0) {
            p.motor_small = arg;
        } else if (m == 1) {
            p.motor_large = arg;
        }
    }
    if (cmd == 0x4D && p_pos >= 2 && p_pos <= 7) p.rumble_map[p_pos - 2] = arg;
    if (!legacy) {
        // Any argument but 1 leaves configuration mode.
        if (cmd == 0x43 && p_pos == 2) p.config_mode = arg == 1;
        if (cmd == 0x44 && p_pos == 2) {
            // The game's choice replaces the type at once, ignoring the lock, and drops a waiting
            // host request so that it cannot undo the choice at the next address byte.
            p.type = arg == 1 ? p.analog_kind : 0;
            p.pending_type = kPendingNone;
        }
        if (cmd == 0x44 && p_pos == 3) {
            // Values other than 2 and 3 keep the lock as it is.
            if (arg == 2) p.mode_lock = 0;
            if (arg == 3) p.mode_lock = 1;
        }
    }
    // An argument of 0 keeps the reply that standard_command built. Any other value rewrites bytes
    // 3 to 7, starting just after the byte about to be sent; values without a table of their own
    // give zeros.
    if (p.type <= 1 && !legacy && p_pos == 2 && arg != 0 && (cmd == 0x46 || cmd == 0x47 || cmd == 0x4C)) {
        static constexpr uint8_t kActuator1[5] = {0x00, 0x01, 0x01, 0x01, 0x14};
        static constexpr uint8_t kMode1[5] = {0x00, 0x00, 0x07, 0x00, 0x00};
        if (cmd == 0x46 && arg == 1)
            std::memcpy(p.reply + 3, kActuator1, 5);
        else if (cmd == 0x4C && arg == 1)
            std::memcpy(p.reply + 3, kMode1, 5);
        else
            std::memset(p.reply + 3, 0, 5);
    }
}

void reply_byte(uint8_t arg) {
    PadState& p = pad();
    const uint8_t pos = p.position;
    // Must run before the reply byte is read, because the argument may patch the reply.
    argument_effects(pos, arg);
    if (pos >= p.length) {
        go_idle();
        answer(0xFF, false);
        return;
    }
    const uint8_t rx = p.reply[pos];
    p.position = (uint8_t)(pos + 1);
    // The last byte carries no acknowledge, which tells the host that the pad is done. In a 4-byte
    // poll, positions 1 and 2 are acknowledged and position 3 is not.
    if (p.position >= p.length) {
        go_idle();
        answer(rx, false);
    } else {
        answer(rx, true);
    }
}

void address_byte(uint8_t b) {
    PadState& p = pad();
    // Runs before the address is checked, so even a byte that turns out not to address the pad
    // applies a waiting request.
    apply_pending_type();
    const int port = g_sio.port_select;
    // The port range is tested before the shift, which relies on a port of 0 or 1.
    if (b != 0x01 || (port != 0 && port != 1) || !((g_sio.connected >> port) & 1u)) {
        answer(0xFF, false);
        return;
    }
    p.state = 1;
    p.port = port;
    uint8_t rx = 0xFF;
    // The first address byte accepted on port 1 after power-on reads back 0x00 when this flag was
    // set; later ones read 0xFF.
    if (port == 0 && p.first_reply_zero) {
        p.first_reply_zero = 0;
        rx = 0x00;
    }
    answer(rx, true);
}

} // namespace

void pad_process_byte(uint8_t b) {
    switch (pad().state) {
        case 0: address_byte(b); break;
        case 1: command_byte(b); break;
        case 2: reply_byte(b); break;
        default:
            go_idle();
            answer(0xFF, false);
            break;
    }
}

// Resets the pad but carries the old reply bytes over. The models in g_sio must already be in
// place, since the flag for the first reply comes from them.
void pad_power_on() {
    PadState& p = pad();
    uint8_t reply[8];
    std::memcpy(reply, p.reply, sizeof reply);
    p = PadState{};
    std::memcpy(p.reply, reply, sizeof reply);
    p.first_reply_zero = g_sio.models.pad_ack == 1 ? 1 : 0;
}

void pad_clear_transaction() { go_idle(); }

// Swaps 0 with 1 and 2 with 3 without looking at the lock; both callers test mode_lock first.
void pad_flip_mode() { pad().type ^= 1; }

} // namespace psx::sio

using namespace psx::sio;

extern "C" {

void sio_set_pad_state_slot(int port, uint16_t buttons) {
    if (port == 0) pad().buttons = buttons;
}

void sio_set_pad_state(uint16_t buttons) { pad().buttons = buttons; }

void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (port == 0) set_sticks(lx, ly, rx, ry);
}

// These values feed the poll of pad type 3 only. The NeGcon chosen as a port device has its own
// report, filled by sio_set_negcon_state.
void sio_set_pad_negcon(int port, uint8_t a, uint8_t b, uint8_t c) {
    if (port != 0) return;
    PadState& p = pad();
    p.negcon_analog[0] = a;
    p.negcon_analog[1] = b;
    p.negcon_analog[2] = c;
}

// Takes effect at once, even in the middle of a transaction; sio_request_pad_type is the deferred
// way.
void sio_set_pad_analog(int port, int on, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (port != 0) return;
    PadState& p = pad();
    const uint8_t type = on ? 1 : 0;
    if (type != p.type) {
        clear_jogcon();
        if (p.type == 3) clear_config_and_motors();
    }
    p.type = type;
    if (on) p.analog_kind = 1;
    p.pending_type = kPendingNone;
    set_sticks(lx, ly, rx, ry);
}

void sio_set_pad_type(int port, int type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (port != 0) return;
    apply_type(clamp_type(type));
    set_sticks(lx, ly, rx, ry);
}

void sio_request_pad_type(int port, int type) {
    if (port != 0) return;
    PadState& p = pad();
    const uint8_t t = clamp_type(type);
    if (t == 2) p.config_capable = 1;
    // A newer request replaces the older one, and asking for the current type cancels whatever was
    // waiting.
    p.pending_type = t == p.type ? kPendingNone : t;
}

// Returns 0 when the toggle is refused. A second toggle before the next address byte cancels the
// first, since two swaps amount to none.
int sio_toggle_pad_mode(int port) {
    PadState& p = pad();
    if (port != 0 || !port1_connected() || !p.config_capable || p.mode_lock || p.analog_kind != 1 || p.type > 1)
        return 0;
    p.pending_type = p.pending_type == kPendingToggle ? kPendingNone : kPendingToggle;
    return 1;
}

void sio_set_pad_mode_button(int port, int pressed) {
    if (port != 0 || !g_sio.models.mode) return;
    PadState& p = pad();
    p.analog_button = pressed ? 1 : 0;
    // While port 1 is selected the swap is left to the deselect code in the port, so a poll in
    // progress keeps its type.
    if (!g_sio.models.mode_immediate || (g_sio.ctrl & (kCtrlPort2 | kCtrlSelect)) == kCtrlSelect) return;
    // Only the press edge swaps; a button held down does not swap again.
    if (p.analog_button && !p.analog_button_prev && !p.mode_lock) pad_flip_mode();
    p.analog_button_prev = p.analog_button;
}

void sio_set_pad_config_capable(int port, int on) {
    if (port != 0) return;
    PadState& p = pad();
    p.config_capable = on ? 1 : 0;
    if (!on) {
        // Without configuration support command 0x43 is refused, so the game could no longer leave
        // the mode by itself.
        p.config_mode = 0;
        p.motor_small = p.motor_large = 0;
    }
}

// Unplugging silences the motors but keeps buttons, sticks and type for the next connection.
void sio_set_pad_connected(int port, int on) {
    if (port != 0) return;
    if (on) {
        g_sio.connected |= 1u;
        return;
    }
    g_sio.connected &= (uint8_t)~1u;
    pad().motor_small = pad().motor_large = 0;
    clear_jogcon();
}

// Resets the pad's settings and inputs but not a transaction in progress: state, command, position
// and reply stay.
void sio_reset_dualshock(int port) {
    if (port != 0) return;
    PadState& p = pad();
    p.type = 0;
    p.analog_kind = 1;
    p.config_mode = p.mode_lock = 0;
    p.analog_button = p.analog_button_prev = 0;
    p.motor_small = p.motor_large = 0;
    clear_jogcon();
    std::memset(p.negcon_analog, 0, sizeof p.negcon_analog);
    std::memset(p.rumble_map, 0xFF, sizeof p.rumble_map);
    p.buttons = 0xFFFF;
    p.config_capable = 1;
    p.pending_type = kPendingNone;
    set_sticks(0x80, 0x80, 0x80, 0x80);
}

// Every peer of a session starts from the same pad, whatever each had plugged in.
void sio_netplay_canonicalize_session_pads(void) {
    PadState& p = pad();
    go_idle();
    std::memset(p.reply, 0, sizeof p.reply);
    g_sio.port_select = 0;
    // Only a pad loses the selection; a card transaction in progress keeps it.
    if (g_sio.device == kDevicePad) g_sio.device = kDeviceNone;
    if (g_sio.port_device != kStandardPad) {
        g_sio.port_device = kStandardPad;
        // The reports of the special devices return to their PadState defaults, so values left by
        // one peer's mouse or gun do not differ from the others'.
        const PadState fresh{};
        p.mouse_buttons = fresh.mouse_buttons;
        p.mouse_dx = p.mouse_dy = 0;
        std::memcpy(p.negcon, fresh.negcon, sizeof p.negcon);
        std::memcpy(p.guncon, fresh.guncon, sizeof p.guncon);
    }
    g_sio.connected |= 1u;
    p.type = 0;
    p.config_mode = p.mode_lock = 0;
    clear_jogcon();
    p.motor_small = p.motor_large = 0;
    p.analog_kind = 1;
    p.pending_type = kPendingNone;
    p.buttons = 0xFFFF;
    set_sticks(0x80, 0x80, 0x80, 0x80);
    p.config_capable = 1;
    std::memset(p.rumble_map, 0xFF, sizeof p.rumble_map);
}

void sio_set_legacy_cfg(int on) {
    g_pad_legacy_cfg = on ? 1 : 0;
    // In legacy mode command 0x43 no longer changes the mode, so a pad left in configuration mode
    // would stay there.
    pad().config_mode = 0;
}

int sio_get_legacy_cfg(void) { return g_pad_legacy_cfg; }

// Bounds the backlog: 1000 plus 100 gives 1024, which take_motion needs nine polls to send.
static int16_t add_clamped(int16_t acc, int d) {
    const int v = acc + d;
    return (int16_t)(v < -1024 ? -1024 : v > 1024 ? 1024 : v);
}

void sio_mouse_add_motion(int port, int dx, int dy) {
    if (port != 0 || g_sio.port_device != kMouse) return;
    PadState& p = pad();
    p.mouse_dx = add_clamped(p.mouse_dx, dx);
    p.mouse_dy = add_clamped(p.mouse_dy, dy);
}

void sio_set_mouse_buttons(int port, int left, int right) {
    if (port != 0 || g_sio.port_device != kMouse) return;
    pad().mouse_buttons = (uint8_t)((right != 0) * 2 + (left != 0));
}

void sio_mouse_clear_motion(int port) {
    if (port != 0) return;
    pad().mouse_dx = pad().mouse_dy = 0;
}

void sio_set_negcon_state(int port, uint16_t buttons, uint8_t twist, uint8_t i, uint8_t ii, uint8_t l) {
    if (port != 0 || g_sio.port_device != kNegcon) return;
    // The mask forces unused bits to 1, which reads as released; only bits 3 to 7 and 11 to 13
    // pass through.
    const uint16_t b = (uint16_t)(buttons | 0xC707u);
    uint8_t* r = pad().negcon;
    r[0] = (uint8_t)b, r[1] = (uint8_t)(b >> 8), r[2] = twist, r[3] = i, r[4] = ii, r[5] = l;
}

void sio_set_guncon_state(int port, uint16_t buttons, uint16_t x, uint16_t y) {
    if (port != 0 || g_sio.port_device != kGuncon) return;
    // Only bits 3, 13 and 14 pass through; the rest read as released.
    const uint16_t b = (uint16_t)(buttons | 0x9FF7u);
    uint8_t* r = pad().guncon;
    r[0] = (uint8_t)b, r[1] = (uint8_t)(b >> 8);
    r[2] = (uint8_t)x, r[3] = (uint8_t)(x >> 8);
    r[4] = (uint8_t)y, r[5] = (uint8_t)(y >> 8);
}

uint16_t sio_get_pad_buttons(void) { return pad().buttons; }
uint16_t sio_get_pad_buttons_slot(int port) { return port == 0 ? pad().buttons : 0xFFFF; }

// A port without a pad reports centred sticks, as it reports released buttons above.
void sio_get_pad_sticks(int port, uint8_t out[4]) {
    if (!out) return;
    if (port == 0)
        std::memcpy(out, pad().sticks, 4);
    else
        std::memset(out, 0x80, 4);
}

// Returns the full type, 0 to 3, not just an on/off flag.
int sio_get_pad_analog(int port) { return port == 0 ? pad().type : 0; }
int sio_get_pad_connected(int port) { return port == 0 ? (g_sio.connected & 1) : 0; }
int sio_get_pad_config_capable(int port) { return port == 0 ? pad().config_capable : 0; }
int sio_get_pad_config_mode(int port) { return port == 0 ? pad().config_mode : 0; }
int sio_get_pad_mode_locked(int port) { return port == 0 ? pad().mode_lock : 0; }
int sio_get_pad_mode_button(int port) { return port == 0 ? pad().analog_button : 0; }

void sio_get_pad_negcon(int port, uint16_t* ab, uint8_t* c) {
    const PadState& p = pad();
    if (ab) *ab = port == 0 ? (uint16_t)(p.negcon_analog[0] | (p.negcon_analog[1] << 8)) : 0;
    if (c) *c = port == 0 ? p.negcon_analog[2] : 0;
}

// An unplugged pad reports motors at rest, and either output pointer may be null.
void sio_get_pad_rumble(int port, uint8_t* small_motor, uint8_t* large_motor) {
    const bool live = port == 0 && port1_connected();
    if (small_motor) *small_motor = live ? pad().motor_small : 0;
    if (large_motor) *large_motor = live ? pad().motor_large : 0;
}

void sio_get_pad_jogcon_motor(int port, uint8_t* direction, uint8_t* strength) {
    const bool live = port == 0 && port1_connected() && pad().type == 2;
    if (direction) *direction = live ? pad().jog_direction : 0;
    if (strength) *strength = live ? pad().jog_strength : 0;
}

} // extern "C"
