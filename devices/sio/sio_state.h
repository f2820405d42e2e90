// State of the serial port and the devices behind it, shared by the port (sio_port.cpp),
// the pad protocols (pad_protocol.cpp) and the card protocol (card_protocol.cpp).
#pragma once

#include <cstdint>

namespace psx::sio {

// STAT bits.
constexpr uint16_t kStatTxReady = 1u << 0;
constexpr uint16_t kStatRxReady = 1u << 1;
constexpr uint16_t kStatTxDone = 1u << 2;
constexpr uint16_t kStatAck = 1u << 7;
constexpr uint16_t kStatIrq = 1u << 9;
// Every answered byte leaves the transmitter idle and a received byte waiting.
constexpr uint16_t kStatExchanged = kStatTxReady | kStatRxReady | kStatTxDone;

// CTRL bits.
constexpr uint16_t kCtrlTxEnable = 1u << 0;
constexpr uint16_t kCtrlSelect = 1u << 1;
constexpr uint16_t kCtrlAckIrq = 1u << 4;
constexpr uint16_t kCtrlReset = 1u << 6;
constexpr uint16_t kCtrlAckIrqEnable = 1u << 12;
constexpr uint16_t kCtrlPort2 = 1u << 13;

// Who owns the current selection.
enum Device : int32_t { kDeviceNone = 0, kDevicePad = 1, kDeviceCard = 2 };

// What sits on port 1.
enum PortDevice : uint8_t { kStandardPad = 0, kMouse = 1, kNegcon = 2, kGuncon = 3 };

constexpr uint8_t kPendingNone = 0xFF;
constexpr uint8_t kPendingToggle = 0xFE;

// One memory-card transaction: the live one, or one parked per slot.
struct CardContext {
    uint32_t state = 0; // 0 idle
    uint8_t command = 0;
    uint16_t sector = 0;
    uint8_t addr_hi = 0, addr_lo = 0;
    uint8_t buffer[128] = {};
    uint32_t count = 0;
    uint8_t checksum = 0; // reads: the computed checksum; writes: the end status
    uint8_t flag = 0x08;  // the card's status byte: 0x08 until the first write
};

struct PadState {
    // Port 1's device.
    uint8_t type = 0; // 0 digital, 1 analog, 2 JogCon, 3 NeGcon-style pad
    uint8_t analog_kind = 1;
    uint8_t pending_type = kPendingNone;
    uint8_t config_capable = 1;
    uint8_t config_mode = 0;
    uint8_t mode_lock = 0;
    uint16_t buttons = 0xFFFF;
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80}; // left X, left Y, right X, right Y
    uint8_t rumble_map[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t motor_small = 0, motor_large = 0;
    int8_t jog_last = 0;
    uint8_t jog_direction = 0, jog_strength = 0;
    uint8_t negcon_analog[3] = {};
    uint8_t analog_button = 0, analog_button_prev = 0;
    uint8_t first_reply_zero = 0;
    uint8_t mouse_buttons = 0;
    int16_t mouse_dx = 0, mouse_dy = 0;
    uint8_t negcon[6] = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
    uint8_t guncon[6] = {0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00};
    // The transaction in progress.
    int32_t state = 0; // 0 idle, 1 command expected, 2 replying
    int32_t port = 0;
    uint8_t command = 0;
    uint8_t length = 0, position = 0;
    uint8_t reply[8] = {};
};

struct Models {
    int32_t pad_command = 0; // 1: "pin-f"
    int32_t mode = 0;        // the ANALOG button applies at deselect
    int32_t mode_immediate = 0;
    int32_t card = 0;    // the source card model
    int32_t pad_ack = 0; // 1 digital, 2 DualShock/gamepad ACK timing
    int32_t pad_ack_gamepad = 0;
};

struct Counters {
    uint32_t mc_probes = 0, mc_acks = 0, mc_commands = 0, mc_reads = 0, mc_reads_done = 0;
    uint32_t mc_last_caller = 0, mc_aborts = 0, mc_abort_state = 0, mc_max_state = 0;
    uint16_t mc_abort_ctrl = 0;
    uint32_t tx_writes = 0, tx_gated = 0;
    uint16_t ctrl_at_last_tx = 0;
    uint64_t bytes_queued = 0, bytes_dropped = 0, advance_calls = 0, advance_with_work = 0;
    uint64_t promotions = 0, promotions_in_card = 0, pad_byte_in_card_data = 0;
    uint64_t walk_exchanges = 0, walk_irqs = 0;
    uint32_t accesses = 0;
};

struct SioState {
    // Registers.
    uint8_t rx = 0xFF;
    uint8_t last_tx = 0;
    uint16_t stat = 0x0005;
    uint16_t mode = 0, ctrl = 0, baud = 0;
    uint16_t sio1_mode = 0, sio1_ctrl = 0, sio1_baud = 0;

    // Routing.
    int32_t device = kDeviceNone;
    int32_t port_select = 0;
    int32_t card_port = 0;
    int32_t route_kind = 0; // first byte of the selection: 0 none yet, 1 card, 2 pad, 3 other
    int32_t txn_bytes = 0;
    uint8_t connected = 0; // bit 0: a device on port 1
    uint8_t port_device = kStandardPad;
    uint8_t port_fresh[2] = {};   // selected, first byte not seen yet (pad ACK model)
    uint8_t port_not_pad[2] = {}; // the selection's first byte was not 0x01 (pad ACK model)

    // Pacing: the byte shifting out, one queued behind it, the acknowledge and its hold.
    int32_t tx_pending = 0, tx_cycles_left = 0;
    uint8_t tx_byte = 0;
    int32_t tx_queued = 0;
    uint8_t tx_queued_byte = 0;
    int32_t tx_ackirq_latch = 0, queued_ackirq_latch = 0;
    int32_t ack_pending = 0, ack_cycles_left = 0, ack_irq_latch = 0;
    int32_t ack_hold_cycles = 0, ack_short_hold = 0;
    int32_t ack_visible_reads = 0;
    int32_t irq_pending = 0, irq_countdown = 0;

    // The last exchange, for the interrupt record.
    uint8_t ack_kind = 0, ack_port = 0;
    uint16_t ack_delay = 0;
    uint8_t ack_card_state = 0;
    uint32_t ack_seq = 0;

    uint32_t seq = 0; // transfer sequence number: one per routed byte
    uint32_t irq_total = 0;

    Models models;
    int32_t multitap_analog = 0;

    // The present hold during a card exchange.
    int32_t present_hold = 0;
    uint64_t present_hold_start = 0;
    uint32_t present_hold_seq = 0;

    PadState pad;
    CardContext card;         // live
    CardContext card_slot[2]; // parked per slot

    Counters counters;
};

extern SioState g_sio;

inline bool card_active() {
    return g_sio.card.state != 0 || g_sio.card_slot[0].state != 0 || g_sio.card_slot[1].state != 0;
}

// The device protocols; each answers one byte into RX and STAT.
void pad_process_byte(uint8_t b);
void mc_process_byte(uint8_t b);

// Port-1 device state at power-on (sio_init).
void pad_power_on();
// The pad's transaction state (deselect, reset).
void pad_clear_transaction();
// Bit 0 of the pad type flips (the ANALOG button).
void pad_flip_mode();
// Clears the live card transaction; FLAG stays.
void card_clear_transaction(CardContext& c);

} // namespace psx::sio
