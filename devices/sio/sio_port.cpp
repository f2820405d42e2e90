// The serial port: registers, the paced exchange of one byte at a time, acknowledge
// timing and interrupt 7, and the routing of each byte to the pad or the memory card.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/seams/debug.h"
#include "devices/console_devices.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_state.h"
#include "devices/sio/sio_switches.h"
#include "devices/sio/sio_trace.h"
#include "machine/clock/clock_units.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/post_mortem.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/io_ports.h"
#include "machine/seams/debug.h"

namespace psx::sio {
// The pad code, the card code and the pacing all work on this one object. In the paced path a data
// write fills the transmit fields, byte_event routes the byte and turns the device's answer into
// acknowledge timers, and ack_event raises the interrupt.
SioState g_sio;
}

extern "C" {
// sio_advance does no pacing while this is zero, so code that starts a timer must set it or the
// event would wait for the next register access or tick.
int32_t g_sio_timing_active = 0;
}

namespace {

using namespace psx::sio;

// A byte takes 1,088 cycles to shift at the BIOS's baud rate; the device acknowledges it
// about 170 cycles later.
constexpr int32_t kByteCycles = 1088;
constexpr int32_t kAckDelay = 170;
constexpr int32_t kAckDelayFast = 64;
constexpr int32_t kAckDelayCardModel = 256;
constexpr int32_t kShortHoldCycles = 32;
// The byte time and the acknowledge delay in one: 1088 + 170. It serves bytes that are exchanged
// inside the register write.
constexpr int32_t kSyncAckCycles = 1258;
constexpr uint32_t kSioIrqLine = 7;
// A sixth of a second: how long a present waits for a card exchange that stopped moving.
constexpr uint64_t kPresentHoldCycles = 5644800;

// Values are the byte offset from 0x1F801040 divided by two: 0x1F80104A has offset 0xA and so is
// 5, kCtrl.
enum Register : uint32_t {
    kData = 0x0,
    kStat = 0x2,
    kMode = 0x4,
    kCtrl = 0x5,
    kBaud = 0x7,
    kSio1Mode = 0xC,
    kSio1Ctrl = 0xD,
    kSio1Baud = 0xF,
};

// Registers are halfwords: the offset rotated right by one, so an odd address names none.
uint32_t register_of(uint32_t addr) {
    // Offset 1 rotates to 0x80000000, which matches no register, so reads give 0 and writes do
    // nothing.
    const uint32_t off = addr - 0x1F801040u;
    return (off >> 1) | (off << 31);
}

// Lets sio_attach skip the reset when sio_init has already done it.
bool powered = false;

// Models, port device and multitap flag are configuration and survive; everything else returns to
// its defaults. They must be back before pad_power_on, which reads the acknowledge model.
void power_on() {
    const Models models = g_sio.models;
    const uint8_t port_device = g_sio.port_device;
    const int32_t multitap_analog = g_sio.multitap_analog;
    g_sio = SioState{};
    g_sio.models = models;
    g_sio.port_device = port_device;
    g_sio.multitap_analog = multitap_analog;
    pad_power_on();
    g_sio_timing_active = 0;
    trace_reset();
    powered = true;
}

// The format must hold exactly one %s, for the rejected value.
[[noreturn]] void refuse_model(const char* format, const std::string& value) {
    std::fprintf(stderr, format, value.c_str());
    std::abort();
}

// Unset or empty switches leave a model off. An unknown name stops the program, except for the
// mode model, where it counts as none chosen.
void choose_models() {
    Models& m = g_sio.models;
    m = Models{};
    const auto command = psx::switches::kSioPadCommandModel.get();
    if (command && !command->empty()) {
        if (*command != "pin-f") refuse_model("Unsupported pad command model: %s\n", *command);
        m.pad_command = 1;
    }
    const auto mode = psx::switches::kSioModeModel.get();
    if (mode && *mode == "nymashock-1.29.0") {
        m.mode = 1;
        m.mode_immediate = 1;
    } else if (mode && *mode == "octoshock-2.4.2") {
        m.mode = 1;
    }
    const auto card = psx::switches::kSioCardModel.get();
    if (card && !card->empty()) {
        if (*card != "nymashock-1.29.0" && *card != "nymashock-1.32.1" && *card != "nymashock-2.8")
            refuse_model("Unsupported input route card model: %s\n", *card);
        m.card = 1;
    }
    const auto ack = psx::switches::kSioPadAckModel.get();
    if (ack && !ack->empty()) {
        if (*ack == "octoshock-2.2.2-digital") {
            m.pad_ack = 1;
        } else if (*ack == "nymashock-1.29.0-dualshock" || *ack == "nymashock-1.32.1-dualshock") {
            m.pad_ack = 2;
        } else if (*ack == "nymashock-2.8-gamepad") {
            m.pad_ack = 2;
            m.pad_ack_gamepad = 1;
        } else {
            refuse_model("Unsupported input route pad ACK model: %s\n", *ack);
        }
        // These models shape the delay between byte and acknowledge, which the synchronous path
        // bypasses, so the combination is refused at start.
        if (psx::switches::kSioPadSyncRx.get()) {
            std::fprintf(stderr, "Source pad ACK timing requires cycle-paced RX\n");
            std::abort();
        }
    }
}

// A new event: the guest clock takes its next service deadline again.
void request_service() {
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

// A VBlank edge waits while a card exchange runs and the port keeps changing; the clock
// takes the hold's end as the edge's distance. Outside the device service the port moves
// only through a register write or a tick (every register access and I_STAT read ticks
// it): one that ends the exchange or changes the port moves that end, so the next charge
// services and finds it again.
struct HoldWatch {
    // The snapshot is taken at construction and compared in the destructor, so the object has to
    // be declared before anything that can route a byte or change the card state.
    uint32_t seq = g_sio.seq;
    bool card = card_active();
    ~HoldWatch() {
        if (g_sio.seq != seq || card_active() != card) request_service();
    }
};

void count_access() {
    if (++g_sio.counters.accesses % 1024 == 0) psx::post_mortem_seams.debug_server_poll(0);
}

// The delayed interrupt is not counted here; it has its own countdown.
bool anything_pending() {
    return g_sio.tx_pending || g_sio.tx_queued || g_sio.ack_pending || g_sio.ack_hold_cycles > 0;
}

// The byte, queue and acknowledge timers; the hold and the delayed interrupt stay.
void clear_pacing() {
    SioState& s = g_sio;
    s.tx_pending = s.tx_cycles_left = 0;
    s.tx_byte = 0;
    s.tx_queued = 0;
    s.tx_queued_byte = 0;
    s.tx_ackirq_latch = s.queued_ackirq_latch = 0;
    s.ack_pending = s.ack_cycles_left = s.ack_irq_latch = 0;
    s.ack_short_hold = 0;
}

// The parked slot copies are cleared too, since route_idle would otherwise load one back and
// resume it.
void clear_all_card_transactions() {
    card_clear_transaction(g_sio.card);
    card_clear_transaction(g_sio.card_slot[0]);
    card_clear_transaction(g_sio.card_slot[1]);
}

// Callers first check that STAT's interrupt bit is clear, so an interrupt the game has not yet
// acknowledged is not raised again. I_STAT is read beforehand because the trace wants its earlier
// value.
void raise_irq(uint32_t aux) {
    const uint32_t i_stat_before = i_stat;
    g_sio.stat |= kStatIrq;
    psx_irq_raise(kSioIrqLine, aux);
    psx::machine_debug_seams.event_ring_record_aux(10, 28, aux);
    trace_irq(i_stat_before);
    ++g_sio.irq_total;
}

// ---- routing ----

// Whether the card protocol answered the byte being routed (its transaction log takes
// it), and whether it acknowledged: an acknowledge still showing from before is kept.
bool s_card_answered = false;
bool s_card_acked = false;

void card_byte(uint8_t b) {
    // The old acknowledge bit is set aside so that what the card code leaves in STAT belongs to
    // this byte alone; afterwards the old bit is merged back.
    const uint16_t shown = g_sio.stat & kStatAck;
    g_sio.stat &= (uint16_t)~kStatAck;
    mc_process_byte(b);
    s_card_answered = true;
    s_card_acked = g_sio.stat & kStatAck;
    g_sio.stat |= shown;
}

// A byte nobody answers: the line floats high and no acknowledge follows.
void unanswered() {
    g_sio.rx = 0xFF;
    g_sio.stat |= kStatTxReady | kStatTxDone;
}

void start_card_transaction(uint8_t b) {
    SioState& s = g_sio;
    // A new 0x81 while the card is still mid-transaction counts as an abort. The counters and the
    // log need the old state, so both come before it is zeroed.
    if (s.card.state != 0) {
        ++s.counters.mc_aborts;
        s.counters.mc_abort_state = s.card.state;
        s.counters.mc_abort_ctrl = s.ctrl;
    }
    if (s.card.state != 0) txn_close(SIO_TXN_NEW_PROBE);
    s.card.state = 0;
    s.device = kDeviceCard;
    s.card_port = s.port_select;
    ++s.counters.mc_probes;
    s.counters.mc_last_caller = g_debug_current_func_addr;
    txn_open();
    card_byte(b);
}

// A byte while nobody owns the selection: 0x01 addresses the pad, 0x81 a card.
void route_idle(uint8_t b, int not_pad) {
    SioState& s = g_sio;
    // The port is taken from CTRL when a byte is routed with no owner; a pad or card that owns the
    // selection keeps the port it started with.
    s.port_select = (s.ctrl & kCtrlPort2) ? 1 : 0;
    if (b == 0x01 && !not_pad) {
        // A card transaction in progress is parked in its slot before the pad takes over, so that
        // a later byte can resume it.
        if (s.card.state != 0 && (s.card_port == 0 || s.card_port == 1)) s.card_slot[s.card_port] = s.card;
        card_clear_transaction(s.card);
        s.device = kDevicePad;
        pad_process_byte(b);
        return;
    }
    // Loads the parked copy of the addressed slot. Whatever the live card held is overwritten, so
    // state worth keeping has to be in card_slot by now.
    s.card = s.card_slot[s.port_select];
    if (b == 0x81) {
        start_card_transaction(b);
    } else if (s.card.state != 0 && s.port_select == s.card_port) {
        s.device = kDeviceCard; // a parked transaction continues
        txn_open();
        card_byte(b);
    } else {
        // A transaction loaded here but belonging to the other port cannot continue, so it is
        // logged and dropped.
        if (s.card.state != 0) txn_close(SIO_TXN_OTHER_SLOT);
        card_clear_transaction(s.card);
        unanswered();
    }
}

void route_byte(uint8_t b) {
    SioState& s = g_sio;
    // Taken before routing, which may change all three; the logs describe the byte by the state it
    // met.
    const uint32_t card_state_before = s.card.state;
    const int32_t device_before = s.device;
    const uint32_t aborts_before = s.counters.mc_aborts;
    s_card_answered = false;
    int not_pad = 0;
    // With an acknowledge model, the first byte after a selection settles whether the pad is
    // addressed. If it is not 0x01, a later 0x01 in the same selection does not reach the pad
    // either.
    if (s.models.pad_ack) {
        const int port = (s.ctrl & kCtrlPort2) ? 1 : 0;
        if (s.port_fresh[port]) {
            s.port_fresh[port] = 0;
            s.port_not_pad[port] = b != 0x01;
        }
        not_pad = s.port_not_pad[port];
    }
    if (s.device == kDevicePad) {
        pad_process_byte(b);
    } else if (s.device == kDeviceCard) {
        // A card with state 0 has finished its transaction but still owns the selection, so this
        // byte may open a new one, go to the pad or remain unanswered.
        if (s.card.state != 0) {
            card_byte(b);
        } else if (b == 0x81) { // another transaction on the same selection
            ++s.counters.mc_probes;
            s.counters.mc_last_caller = g_debug_current_func_addr;
            txn_open();
            card_byte(b);
        } else {
            s.device = kDeviceNone;
            s.port_select = (s.ctrl & kCtrlPort2) ? 1 : 0;
            if (b == 0x01 && !not_pad) {
                s.device = kDevicePad;
                pad_process_byte(b);
            } else {
                unanswered();
            }
        }
    } else {
        route_idle(b, not_pad);
    }
    if (s_card_answered) txn_card_byte(b, card_state_before, s_card_acked);
    trace_byte(b, card_state_before, device_before, s.counters.mc_aborts != aborts_before);
    // Counts routed bytes. HoldWatch and the present hold compare this number to tell whether the
    // port has moved.
    ++s.seq;
}

// ---- pacing ----

void byte_event() {
    // Runs when a byte has finished shifting: the device sees it only now, so its answer and STAT
    // change at the end of the byte time, not at the write.
    SioState& s = g_sio;
    ++s.counters.walk_exchanges;
    starvation(10, s.tx_byte, 0);
    if (s.tx_byte == 0x01 && s.card.state >= 10 && s.card.state <= 12) ++s.counters.pad_byte_in_card_data;
    route_byte(s.tx_byte);
    s.tx_pending = 0;
    s.ack_kind = s.device == kDeviceCard ? 1 : 2;
    s.ack_port = (uint8_t)s.port_select;
    const bool pad_answers = s.device == kDevicePad;
    int32_t delay = kAckDelay;
    int32_t short_hold = 0;
    // Model 2 shortens the delay for config-capable pads, or for any pad in the gamepad variant;
    // model 1 does so for digital pads only. Other pad bytes keep the 170 cycles.
    if (s.models.pad_ack == 2 && pad_answers && (s.models.pad_ack_gamepad || s.pad.config_capable)) {
        delay = kAckDelayFast;
        short_hold = 1;
    } else if (s.models.pad_ack == 1 && pad_answers && s.pad.type == 0) {
        delay = kAckDelayFast;
        short_hold = 1;
    } else if (s.models.card && s.device == kDeviceCard) {
        delay = kAckDelayCardModel;
        short_hold = 1;
    }
    s.ack_delay = (uint16_t)delay;
    s.ack_card_state = (uint8_t)s.card.state;
    s.ack_seq = s.seq;
    // The device's acknowledge becomes a timer here. If the device gave none, no timer is started
    // and no interrupt follows.
    if (s.stat & kStatAck) {
        s.ack_pending = 1;
        s.ack_cycles_left = delay;
        s.ack_short_hold = short_hold;
        // Uses the interrupt enable as it stood when the byte was written, not as it is now.
        s.ack_irq_latch = s.tx_ackirq_latch;
    }
    s.stat &= (uint16_t)~kStatAck; // it rises with the acknowledge
    // The queued byte starts shifting at once with a full 1088 cycles of its own. The early return
    // keeps the timing flag set, since a byte is in flight again.
    if (s.tx_queued) {
        s.tx_byte = s.tx_queued_byte;
        s.tx_pending = 1;
        s.tx_cycles_left = kByteCycles;
        s.tx_ackirq_latch = s.queued_ackirq_latch;
        s.tx_queued = 0;
        s.queued_ackirq_latch = 0;
        s.stat |= kStatRxReady | kStatTxDone;
        ++s.txn_bytes;
        ++s.counters.promotions;
        if (s.route_kind == 1) ++s.counters.promotions_in_card;
        return;
    }
    s.stat |= kStatExchanged;
    // Pacing may stop only if neither an acknowledge nor a hold is left; otherwise that event
    // would not come due through sio_advance.
    if (!s.ack_pending && s.ack_hold_cycles <= 0) g_sio_timing_active = 0;
}

void ack_event() {
    SioState& s = g_sio;
    s.ack_pending = 0;
    s.stat |= kStatAck;
    // Without a short hold the acknowledge stays visible for two STAT reads; with one it lasts 32
    // cycles, whatever is read.
    s.ack_visible_reads = s.ack_short_hold ? 0 : 2;
    if (s.ack_short_hold) {
        s.ack_hold_cycles = kShortHoldCycles;
        g_sio_timing_active = 1;
    }
    starvation(11, 0, 0);
    // Either the enable latched at the write or the present one is enough, so a game that enables
    // the interrupt after sending still gets it.
    if (!s.ack_irq_latch && !(s.ctrl & kCtrlAckIrqEnable)) return;
    s.ack_irq_latch = 0;
    // An interrupt still pending in STAT absorbs this one; the game has to clear it through CTRL
    // before another is raised.
    if (!(s.stat & kStatIrq)) {
        raise_irq(0);
        handoff_card_ack();
        ++s.counters.walk_irqs;
    }
    if (!anything_pending()) g_sio_timing_active = 0;
}

// Walks the byte, acknowledge and hold timers through a budget of cycles, taking their
// events in time order; events already due come first.
void pace_walk(int32_t budget) {
    // A budget of 1500 with a fresh byte steps 1088 to the byte. If the device acknowledges after
    // 170, the next step ends at 1258 and the last 242 cycles only run down what is left.
    SioState& s = g_sio;
    enum class Step { Budget, Byte, Ack, HoldEnd };
    for (;;) {
        const bool byte_due = s.tx_pending && s.tx_cycles_left <= 0;
        const bool ack_due = s.ack_pending && s.ack_cycles_left <= 0;
        // Events already due are taken even with a zero budget, which is what makes sio_tick(0)
        // useful.
        if (budget <= 0 && !byte_due && !ack_due) break;
        Step what = Step::Budget;
        int32_t step = budget;
        if (byte_due) {
            what = Step::Byte;
            step = 0;
        } else if (ack_due) {
            what = Step::Ack;
            step = 0;
        } else {
            // Finds the nearest event within the budget. Each event may start new timers, so the
            // loop chooses again after every step.
            const bool byte_within = s.tx_pending && s.tx_cycles_left <= budget;
            if (byte_within) {
                what = Step::Byte;
                step = s.tx_cycles_left;
            }
            if (s.ack_pending &&
                (byte_within ? s.ack_cycles_left < step : s.ack_cycles_left <= budget)) { // the byte wins a tie
                what = Step::Ack;
                step = s.ack_cycles_left;
            }
            // The hold wins a tie only against the plain end of the budget. If it ends together
            // with a byte or an acknowledge, the code below still clears it first.
            if (s.ack_hold_cycles > 0 &&
                (s.ack_hold_cycles < step || (what == Step::Budget && s.ack_hold_cycles == step))) {
                what = Step::HoldEnd;
                step = s.ack_hold_cycles;
            }
        }
        if (s.tx_pending) s.tx_cycles_left -= step;
        if (s.ack_pending) s.ack_cycles_left -= step;
        // Clearing the old acknowledge before the event runs matters: ack_event in the same step
        // sets the bit again, and that new acknowledge must survive.
        if (s.ack_hold_cycles > 0) {
            s.ack_hold_cycles -= step;
            if (s.ack_hold_cycles <= 0) {
                s.ack_hold_cycles = 0;
                s.stat &= (uint16_t)~kStatAck;
            }
        }
        budget -= step;
        if (what == Step::Budget) break;
        if (what == Step::Byte) byte_event();
        if (what == Step::Ack) ack_event();
    }
    // Only with a pad acknowledge or card model is the flag cleared here, for instance once a
    // short hold has run out.
    if ((s.models.pad_ack || s.models.card) && !anything_pending()) g_sio_timing_active = 0;
}

// A delayed interrupt, counted in calls; only a restored state can arm one.
void delayed_irq_tick() {
    // Called from sio_tick only, so sio_advance does not move this countdown.
    SioState& s = g_sio;
    if (!s.irq_pending || s.irq_countdown <= 0) return;
    if (--s.irq_countdown > 0) return;
    s.irq_pending = 0;
    s.ack_visible_reads = 2;
    s.stat |= kStatTxReady | kStatTxDone | kStatAck;
    if (!(s.stat & kStatIrq)) raise_irq(1);
}

// The timers are signed; without the limit a huge count would turn into a negative budget and
// nothing would advance.
int32_t clamp_cycles(uint32_t cycles) { return cycles > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)cycles; }

// ---- registers ----

void transmit_paced(uint8_t b) {
    SioState& s = g_sio;
    starvation(1, b, 0);
    // The first byte of a selection labels it: 1 for a card, 2 for the pad, 3 for anything else.
    // write_ctrl and deselect reset the byte count that makes a byte the first.
    if (s.txn_bytes == 0) s.route_kind = b == 0x81 ? 1 : b == 0x01 ? 2 : 3;
    ++s.txn_bytes;
    // Stored with the byte, so switching the enable off in CTRL before the acknowledge arrives
    // does not lose the interrupt.
    const int32_t latch = (s.ctrl & kCtrlAckIrqEnable) ? 1 : 0;
    if (!s.tx_pending) {
        s.tx_byte = b;
        s.tx_pending = 1;
        s.tx_cycles_left = kByteCycles;
        s.tx_ackirq_latch = latch;
        s.stat &= (uint16_t) ~(kStatTxReady | kStatTxDone);
        g_sio_timing_active = 1;
        starvation(7, b, 0);
        // The clock's current deadline was found without this byte and could lie beyond its end,
        // so it has to be found again.
        request_service();
    } else if (!s.tx_queued) {
        s.tx_queued_byte = b;
        s.tx_queued = 1;
        s.queued_ackirq_latch = latch;
        // With the queue full only the done flag drops; the ready flag already went down when the
        // first byte started.
        s.stat &= (uint16_t)~kStatTxDone;
        ++s.counters.bytes_queued;
        starvation(8, b, 0);
    } else {
        ++s.counters.bytes_dropped; // the transmitter holds two bytes at most
        starvation(9, b, 0);
    }
}

// Routes the byte inside the register write, so the answer is there at once; only the acknowledge
// interrupt is delayed. Any paced byte or acknowledge still in flight is dropped first.
void transmit_at_once(uint8_t b) {
    SioState& s = g_sio;
    const uint16_t stat_before = s.stat;
    clear_pacing();
    s.route_kind = 2;
    ++s.txn_bytes;
    g_sio_timing_active = 0;
    starvation(1, b, 0);
    route_byte(b);
    const bool device_acked = s.stat & kStatAck;
    const bool armed = device_acked && (s.ctrl & kCtrlAckIrqEnable);
    if (armed) {
        // Ready, done and acknowledge are hidden until the acknowledge timer runs out, so a game
        // polling STAT does not run ahead of its interrupt. Without the interrupt enabled they
        // show immediately.
        s.stat &= (uint16_t) ~(kStatTxReady | kStatTxDone | kStatAck);
        s.ack_pending = 1;
        s.ack_cycles_left = kSyncAckCycles;
        s.ack_irq_latch = 1;
        g_sio_timing_active = 1;
        psx::machine_debug_seams.event_ring_record_aux(9, 28, (uint32_t)kSyncAckCycles);
        s.ack_kind = 2;
        s.ack_port = (uint8_t)s.port_select;
        // Records the nominal 170 cycles after the byte, although the timer itself runs for 1258
        // because the byte time was skipped.
        s.ack_delay = (uint16_t)kAckDelay;
        s.ack_card_state = (uint8_t)s.card.state;
        s.ack_seq = s.seq;
        request_service();
    } else {
        s.stat |= kStatTxReady | kStatTxDone;
    }
    ack_audit(stat_before, armed, device_acked);
}

void write_data(uint8_t b) {
    SioState& s = g_sio;
    s.last_tx = b;
    ++s.counters.tx_writes;
    s.counters.ctrl_at_last_tx = s.ctrl;
    handoff_data_write(b);
    // With the transmitter off the byte reaches no device; it is only counted and recorded.
    if (!(s.ctrl & kCtrlTxEnable)) {
        ++s.counters.tx_gated;
        starvation(1, b, 0);
        return;
    }
    // The synchronous path serves pad traffic only: the address byte 0x01, a pad that owns the
    // selection, or a selection labelled as pad. A card selection stays paced.
    const bool at_once = psx::switches::kSioPadSyncRx.get() && s.device != kDeviceCard &&
                         (b == 0x01 || s.device == kDevicePad || s.route_kind == 2);
    if (at_once)
        transmit_at_once(b);
    else
        transmit_paced(b);
}

// The ANALOG button swaps digital and analog when port 1 is deselected.
void analog_button_at_deselect(uint16_t old, uint16_t value) {
    PadState& p = g_sio.pad;
    // Acts only when port 1 was selected before the write and no longer is after it. A reset or a
    // switch to port 2 also counts as leaving.
    if ((old & (kCtrlSelect | kCtrlPort2)) != kCtrlSelect) return;
    if ((value & (kCtrlPort2 | kCtrlReset | kCtrlSelect)) == kCtrlSelect) return;
    // Compared with the button at the previous deselect, so holding it across many polls swaps the
    // mode once.
    if (p.analog_button && !p.mode_lock && !p.analog_button_prev) pad_flip_mode();
    p.analog_button_prev = p.analog_button;
}

void selection_flags(uint16_t old, uint16_t value) {
    SioState& s = g_sio;
    // The reset bit zeroes CTRL, so the selection is judged as if 0 had been written.
    const uint16_t v = (value & kCtrlReset) ? 0 : value;
    const bool was = old & kCtrlSelect, now = v & kCtrlSelect;
    const int old_port = (old & kCtrlPort2) ? 1 : 0, new_port = (v & kCtrlPort2) ? 1 : 0;
    if (was && (!now || old_port != new_port)) s.port_fresh[old_port] = s.port_not_pad[old_port] = 0;
    // Changing the port while the select bit stays on also begins a new selection, and its first
    // byte is judged afresh by route_byte.
    if (now && (!was || old_port != new_port)) {
        s.port_fresh[new_port] = 1;
        s.port_not_pad[new_port] = 0;
    }
}

void port_reset(uint16_t value) {
    SioState& s = g_sio;
    // Counted before the card transactions are cleared, since the abort record needs the state
    // they were in.
    if (s.card.state != 0) {
        ++s.counters.mc_aborts;
        s.counters.mc_abort_state = s.card.state;
        s.counters.mc_abort_ctrl = value;
    }
    txn_close(SIO_TXN_RESET);
    s.stat = 0x0005;
    // This also wipes the value write_ctrl has just stored, so CTRL reads 0 after a reset,
    // whatever other bits were written with it.
    s.mode = s.ctrl = s.baud = 0;
    // Ends the exchange only; the pad keeps its type, lock, configuration mode and motors.
    pad_clear_transaction();
    clear_all_card_transactions();
    s.device = kDeviceNone;
    s.irq_pending = s.irq_countdown = 0;
    s.ack_visible_reads = 0;
    s.ack_hold_cycles = 0;
    clear_pacing();
    s.route_kind = s.txn_bytes = 0;
    g_sio_timing_active = 0;
    starvation(14, 0, value);
}

void deselect() {
    SioState& s = g_sio;
    // The log is closed while the transaction state is still there; the lines below erase it.
    txn_close(SIO_TXN_OTHER_END);
    // route_idle reloads the live card from its slot at the next selection, so the flag must be
    // copied back or a change made during this transaction would be lost.
    if (s.device == kDeviceCard && (s.card_port == 0 || s.card_port == 1)) s.card_slot[s.card_port].flag = s.card.flag;
    clear_all_card_transactions();
    pad_clear_transaction();
    s.device = kDeviceNone;
    s.ack_hold_cycles = 0;
    // Without a pad acknowledge or card model, an acknowledge still showing outlives the deselect
    // and goes away through STAT reads or a CTRL acknowledge.
    if (s.models.pad_ack || s.models.card) s.stat &= (uint16_t)~kStatAck;
    clear_pacing();
    s.route_kind = s.txn_bytes = 0;
    g_sio_timing_active = 0;
    s.stat |= kStatTxReady | kStatTxDone;
    starvation(13, 0, 0);
}

void write_ctrl(uint16_t value) {
    SioState& s = g_sio;
    const uint16_t old = s.ctrl;
    s.ctrl = value;
    starvation(4, 0, value);
    // Both selection hooks compare the old value with the new one and run before a reset or
    // deselect clears the transaction.
    if (s.models.mode) analog_button_at_deselect(old, value);
    if (s.models.pad_ack) selection_flags(old, value);
    if (value & kCtrlAckIrq) {
        s.stat &= (uint16_t)~kStatIrq;
        // During a short hold the acknowledge line stays up until its cycles run out, even though
        // the interrupt itself is acknowledged.
        if (s.ack_hold_cycles == 0) s.stat &= (uint16_t)~kStatAck;
        s.ack_visible_reads = 0;
    }
    if (value & kCtrlReset) port_reset(value);
    // A new selection starts its byte count at zero, so its first byte can label it.
    if (!(old & kCtrlSelect) && (value & kCtrlSelect)) {
        s.route_kind = s.txn_bytes = 0;
        starvation(12, 0, value);
    }
    // Switching the transmitter off discards bytes and acknowledges in flight. A running hold
    // continues, and the timing flag then stays set for it.
    if ((old & kCtrlTxEnable) && !(value & kCtrlTxEnable) && (s.tx_pending || s.tx_queued || s.ack_pending)) {
        clear_pacing();
        if (!(value & kCtrlSelect)) s.route_kind = s.txn_bytes = 0;
        g_sio_timing_active = s.ack_hold_cycles > 0;
        s.stat |= kStatTxReady | kStatTxDone;
    }
    if ((old & kCtrlSelect) && !(value & kCtrlSelect)) deselect();
}

// ---- the window and the clock unit ----

uint32_t register_read16(uint32_t p) { return sio_read(p) & 0xFFFFu; }
// A byte read answers with the low byte of its word's register, at any lane.
uint32_t register_read8(uint32_t p) { return sio_read(p & 0x1FFFFFFCu) & 0xFFu; }
// The mask moves any lane to the start of its word: a byte written to 0x1F801043 lands on the data
// register at 0x1F801040.
void register_write8(uint32_t p, uint32_t value) { sio_write(p & 0x1F80105Cu, value); }

// Port 0 (pads and cards) answers bytes; port 1 does not.
const psx::IoPort kSio0Window{"SIO0",   0x1F801040u,     0x1F80104Fu, register_read8, register_read16,
                              sio_read, register_write8, sio_write,   sio_write,      power_on};
// No power-on hook here: the one on the first window resets g_sio, which holds this port's
// registers as well.
const psx::IoPort kSio1Window{"SIO1",   0x1F801050u,     0x1F80105Fu, nullptr,   register_read16,
                              sio_read, register_write8, sio_write,   sio_write, nullptr};
uint32_t cycles_to_next_irq() { return sio_cycles_to_irq(0xFFFFFFFFu); }

} // namespace

void psx::sio_attach() {
    devices_fill_machine_seams();
    devices_fill_gpu_seams();
    io_attach(kSio0Window);
    io_attach(kSio1Window);
    clock_attach(ClockSlot::Sio, {sio_advance, cycles_to_next_irq, nullptr});
    if (!powered) power_on();
}

extern "C" {

int sio_init(void) {
    // Models come first because the pad's power-on state depends on the acknowledge model.
    choose_models();
    power_on();
    return 0;
}

uint32_t sio_read(uint32_t addr) {
    SioState& s = g_sio;
    count_access();
    // Takes events already due before the register is read, so the value returned includes them.
    sio_tick(0);
    switch (register_of(addr)) {
        case kData: {
            const uint8_t v = s.rx;
            // Only the ready flag drops; the byte stays, and a second read without a new exchange
            // returns it again.
            s.stat &= (uint16_t)~kStatRxReady;
            starvation(2, v, 0);
            if (s.card.state >= 10 && s.card.state <= 12)
                psx::devices_debug_seams.card_data_writes_arm(v, s.card.state, s.card.count, (uint32_t)s.card_port);
            return v;
        }
        case kStat: {
            const uint32_t v = s.stat;
            starvation_stat_read(s.stat);
            // The value was copied first, so the second read still shows the acknowledge and only
            // the third misses it.
            if (s.ack_visible_reads > 0 && --s.ack_visible_reads == 0) s.stat &= (uint16_t)~kStatAck;
            return v;
        }
        case kMode: return s.mode;
        case kCtrl: return s.ctrl;
        case kBaud: return s.baud;
        case kSio1Mode: return s.sio1_mode;
        case kSio1Ctrl: return s.sio1_ctrl;
        case kSio1Baud: return s.sio1_baud;
        default: return 0;
    }
}

void sio_write(uint32_t addr, uint32_t value) {
    SioState& s = g_sio;
    count_access();
    // Declared before the switch so that it covers both the register change and the tick at the
    // end.
    const HoldWatch watch;
    switch (register_of(addr)) {
        case kData: write_data((uint8_t)value); break;
        case kMode:
            s.mode = (uint16_t)value;
            starvation(5, 0, value);
            break;
        case kCtrl: write_ctrl((uint16_t)value); break;
        case kBaud:
            s.baud = (uint16_t)value;
            starvation(6, 0, value);
            break;
        case kSio1Mode: s.sio1_mode = (uint16_t)value; break;
        // Bits 4 and 6 are dropped and so do not read back.
        case kSio1Ctrl: s.sio1_ctrl = (uint16_t)(value & 0xFFAFu); break;
        case kSio1Baud: s.sio1_baud = (uint16_t)value; break;
        default: break;
    }
    sio_tick(0);
}

void sio_tick(uint32_t cycles) {
    const HoldWatch watch;
    pace_walk(clamp_cycles(cycles));
    delayed_irq_tick();
}

void sio_tick_quantum(void) { sio_tick(64); }

// The clock's entry point. It leaves the delayed interrupt alone and returns before any pacing
// work when no timer is running.
void sio_advance(uint32_t cycles) {
    if (!cycles) return;
    ++g_sio.counters.advance_calls;
    if (!g_sio_timing_active) return;
    ++g_sio.counters.advance_with_work;
    pace_walk(clamp_cycles(cycles));
}

// The nearest time at which an interrupt could arise, or 0xFFFFFFFF for none. A byte's end counts
// although it raises nothing itself, because it can start the acknowledge that does. With 500
// cycles left on a byte and 120 on an acknowledge, the result is 120.
uint32_t sio_cycles_to_irq(uint32_t irq_mask) {
    const SioState& s = g_sio;
    if (!(irq_mask & (1u << kSioIrqLine))) return 0xFFFFFFFFu;
    uint32_t best = 0xFFFFFFFFu;
    auto take = [&best](int32_t v) {
        // Timers at or below zero are skipped; such events are already due and are taken by the
        // next walk.
        if (v > 0 && (uint32_t)v < best) best = (uint32_t)v;
    };
    if (s.irq_pending) take(s.irq_countdown);
    if (g_sio_timing_active) {
        if (s.ack_pending) take(s.ack_cycles_left);
        if (s.tx_pending) take(s.tx_cycles_left);
    }
    return best;
}

uint32_t sio_get_seq(void) { return g_sio.seq; }

int sio_card_protocol_active(void) { return card_active() ? 1 : 0; }

void sio_connect_pad(int port, int) {
    if (port == 0) g_sio.connected |= 1u;
}

void sio_set_port_device(int port, int device) {
    if (port != 0) return;
    const uint8_t d = device >= 1 && device <= 3 ? (uint8_t)device : (uint8_t)kStandardPad;
    // Setting the same device again changes nothing; a real change resets the pad, including a
    // transaction in progress and any unread motion.
    if (d == g_sio.port_device) return;
    g_sio.port_device = d;
    pad_power_on();
}

int sio_get_port_device(int port) { return port == 0 ? g_sio.port_device : 0; }

void sio_set_multitap_analog(int on) { g_sio.multitap_analog = on ? 1 : 0; }
int sio_get_multitap_analog(void) { return g_sio.multitap_analog; }

int sio_hold_present_for_card(void) {
    SioState& s = g_sio;
    if (!card_active()) {
        s.present_hold = 0;
        return 0;
    }
    const uint64_t now = psx_get_cycle_count();
    // While no byte is routed the hold lasts at most kPresentHoldCycles from its start; each new
    // byte restarts it. An exchange that has stalled therefore cannot block presents forever.
    if (s.present_hold && s.present_hold_seq == s.seq) return now - s.present_hold_start < kPresentHoldCycles ? 1 : 0;
    s.present_hold = 1;
    s.present_hold_start = now;
    s.present_hold_seq = s.seq;
    return 1;
}

int sio_source_fsm_live(int* timing_live, int* card_live) {
    const SioState& s = g_sio;
    // Without the matching model both answers are 0, even with a byte in flight.
    const int timing = s.models.pad_ack != 0 &&
                       (s.route_kind == 2 || s.tx_pending || s.tx_queued || s.ack_pending || s.ack_cycles_left != 0 ||
                        s.ack_hold_cycles > 0 || s.ack_short_hold || s.queued_ackirq_latch);
    const int card = s.models.card != 0 && (s.route_kind == 1 || card_active());
    if (timing_live) *timing_live = timing;
    if (card_live) *card_live = card;
    return timing || card;
}

// The peeks read the fields directly: unlike sio_read they take no due events, clear no flag and
// use up none of the visible acknowledge reads.
uint32_t sio_peek_stat(void) { return g_sio.stat; }
uint32_t sio_peek_ctrl(void) { return g_sio.ctrl; }
uint32_t sio_peek_rx_data(void) { return g_sio.rx; }
int32_t sio_peek_ack_visible_reads(void) { return g_sio.ack_visible_reads; }

uint32_t sio_get_mc_probe_count(void) { return g_sio.counters.mc_probes; }
uint32_t sio_get_mc_ack_count(void) { return g_sio.counters.mc_acks; }
uint32_t sio_get_mc_cmd_count(void) { return g_sio.counters.mc_commands; }
uint32_t sio_get_mc_read_count(void) { return g_sio.counters.mc_reads; }
uint32_t sio_get_mc_read_done(void) { return g_sio.counters.mc_reads_done; }
uint32_t sio_get_mc_last_caller(void) { return g_sio.counters.mc_last_caller; }
uint32_t sio_get_mc_abort_count(void) { return g_sio.counters.mc_aborts; }
uint32_t sio_get_mc_abort_state(void) { return g_sio.counters.mc_abort_state; }
uint32_t sio_get_mc_abort_ctrl(void) { return g_sio.counters.mc_abort_ctrl; }
uint32_t sio_get_mc_max_state(void) { return g_sio.counters.mc_max_state; }
uint32_t sio_get_tx_writes(void) { return g_sio.counters.tx_writes; }
uint32_t sio_get_tx_gated(void) { return g_sio.counters.tx_gated; }
uint32_t sio_get_last_ctrl_on_tx(void) { return g_sio.counters.ctrl_at_last_tx; }
uint64_t sio_get_advance_called(void) { return g_sio.counters.advance_calls; }
uint64_t sio_get_advance_with_work(void) { return g_sio.counters.advance_with_work; }

} // extern "C"
