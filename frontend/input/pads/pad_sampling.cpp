/*
 * Decides who drives the controller ports for a frame and writes the result to the serial port.
 * The two sampling functions let a replay win, then an override word, then the self-check's
 * masher; after those come live input or, when headless, released pads. Overrides pass through
 * apply_input_override_to_sio, where an input route comes before the replay. The functions share
 * s_n, a replaceable table of outside calls, and s_hold, the held words read from a switch;
 * pad_sampling_reset restores both. The C functions at the end put a finished record on port 1 or
 * normalise it for netplay.
 */
#include "frontend/input/pads/pad_sampling.h"

#include <cstdio>
#include <cstdlib>

#include "devices/sio/sio.h"
#include "frontend/menus/host_menus.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/input_switches.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/pads/input_guard.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/pads/pad_ext.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/input/pads/pad_sampling_pointer.h"
#include "frontend/input/pads/pad_view.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "frontend/session/replay_control.h"
#include "netplay/start_diagnostics.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/rewind/rewind.h"
#include "savestate/selfcheck/selfcheck.h"
#include "savestate/seams/frontend.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr uint16_t kReleased = 0xFFFF;
constexpr uint8_t kCentre = 0x80;
constexpr int kPort1 = 0, kPort2 = 1;
constexpr int kNegconDevice = 2; // sio_set_port_device's numbering
constexpr int kLeftTriggerAxis = 4, kRightTriggerAxis = 5;
constexpr uint32_t kModeMessageMs = 1500;

// Active-low bits of the PS1 button word.
constexpr uint16_t kBitStart = 1u << 3;
constexpr uint16_t kBitUp = 1u << 4, kBitRight = 1u << 5, kBitDown = 1u << 6, kBitLeft = 1u << 7;
constexpr uint16_t kBitL1 = 1u << 10, kBitCross = 1u << 14, kBitSquare = 1u << 15;
constexpr uint16_t kDpadBits = kBitUp | kBitRight | kBitDown | kBitLeft;

bool held(uint16_t word, uint16_t bit) { return (word & bit) == 0; }

// `ports` is the number of words parsed from the switch, and `read` stays set even when the switch
// is empty, so it is looked up once until a reset.
struct HoldPads {
    bool read = false;
    int ports = 0;
    uint16_t words[2] = {kReleased, kReleased};
};
HoldPads s_hold;

// The entries are positional and must follow the field order of PadSamplingNeighbours.
const PadSamplingNeighbours kRealNeighbours{
    replay_session_owns_p1,
    replay_last_pad,
    replay_last_sticks,
    psx_selfcheck_mash_override,
};
PadSamplingNeighbours s_n = kRealNeighbours;

void set_port(int port, uint16_t buttons, const uint8_t sticks[4]) {
    sio_set_pad_state_slot(port, buttons);
    sio_set_pad_sticks(port, sticks[0], sticks[1], sticks[2], sticks[3]);
}

// Port 1 plays the replay back and port 2 lets go.
void deliver_replay() {
    const uint8_t centred[4] = {kCentre, kCentre, kCentre, kCentre};
    set_port(kPort2, kReleased, centred);
    const int32_t word = s_n.replay_pad();
    const uint32_t packed = s_n.replay_sticks();
    // The lowest byte is lx, then ly, rx and ry: 0x8080FF00 unpacks to lx 0x00, ly 0xFF and a
    // centred right stick.
    const uint8_t sticks[4] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                               static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
    // A negative word means the replay has no buttons to give, so port 1 is released.
    set_port(kPort1, word >= 0 ? static_cast<uint16_t>(word) : kReleased, sticks);
}

// A forced word as a digital pad: what the route owns the ports with.
void route_word_to_port(int port, uint16_t word) {
    const uint8_t centred[4] = {kCentre, kCentre, kCentre, kCentre};
    set_port(port, word, centred);
    sio_request_pad_type(port, 0);
    psx_selfcheck_note_pad(port, word, kCentre, kCentre, kCentre, kCentre, 0);
}

// The mode an override plays in: the player's, or analog for developer input without a
// device; a mod's policy may choose instead.
int override_mode(uint16_t word) {
    int mode = g_player.pad_type;
    if (g_player.device == kDeviceNone && dev_any_input_enabled()) mode = kPadTypeAnalog;
    const ControllerPresentationPolicy* policy = mod_controller_policy(kPort1);
    if (!policy || !policy->resolve_mode) return mode;
    DOZIzeControllerPolicyQuery q{};
    q.struct_size = sizeof q;
    q.player = 1;
    q.player_index = 0;
    q.mode = q.default_mode = mode == kPadTypeDigital ? 2u : 1u;
    // No stick is reported as active, because an override's stick position is worked out from the
    // D-pad only after the mode is known.
    q.stick_active = 0;
    q.dpad_active = (word & kDpadBits) != kDpadBits ? 1 : 0;
    q.buttons = word;
    q.lx = q.ly = q.rx = q.ry = 128;
    const uint32_t answer = policy->resolve_mode(&q, policy->user);
    // An answer other than 1 or 2 is logged and the mode chosen above is kept.
    if (answer == 1 || answer == 2) return static_cast<int>(answer);
    std::fprintf(stderr, "vavadadiz: mod controller policy returned invalid mode %u (player %u)\n", answer, 1u);
    return mode;
}

// The override word from the masher of the determinism self-check, when it mashes.
bool masher_word(uint16_t* word) { return s_n.mash_override(word) != 0; }

// The Start diagnostics of a resolved sample; each does nothing unless its switch is set.
void note_start_sample(uint32_t frame, uint16_t buttons) {
    psx_start_consumer_note(kPort1, frame, buttons);
    if (!psx_start_bisect_enabled()) return;
    const int pad_start = held(buttons, kBitStart) ? 1 : 0;
    const int host_start = held(pad_buttons_for(g_player, 1, false), kBitStart) ? 1 : 0;
    // Reads the word back from the port, so this function must run after the sample has been
    // written there.
    const int sio_start = held(sio_get_pad_buttons_slot(kPort1), kBitStart) ? 1 : 0;
    psx_start_bisect_log("offline", frame, host_start, pad_start, pad_start, sio_start, 1, 0, 0);
}

void resolve_pad_into_port(uint32_t start_frame) {
    const PadExtOps ops = pad_ext_host_ops();
    PsxNetPad pad{};
    // When nothing resolves, no buttons, sticks or type are written from here.
    if (!pad_ext_resolve(&ops, 0, &pad)) return;
    // In live mode only buttons and sticks are passed on. psx_pad_apply_to_sio also requests the
    // record's type, which could undo a mode changed with toggle_live_pad_mode.
    if (live_pad_mode(kPort1))
        psx_pad_update_input(kPort1, &pad);
    else
        psx_pad_apply_to_sio(kPort1, &pad);
    psx_selfcheck_note_pad(kPort1, pad.buttons, pad.lx, pad.ly, pad.rx, pad.ry, pad.type);
    note_start_sample(start_frame, pad.buttons);
}

void read_hold_pads_once() {
    if (s_hold.read) return;
    s_hold.read = true;
    const char* text = psx::switches::kHoldPads.get();
    if (!text) return;
    // A word missing from the text leaves its port with nothing held.
    unsigned first = kReleased, second = kReleased;
    const int n = std::sscanf(text, "%x,%x", &first, &second);
    // sscanf returns a negative count for empty text. For "ffef" the count is 1: port 1 holds Up
    // and port 2 is left alone.
    s_hold.ports = n < 0 ? 0 : n;
    s_hold.words[0] = static_cast<uint16_t>(first);
    s_hold.words[1] = static_cast<uint16_t>(second);
    if (s_hold.ports >= 1) {
        std::printf("vavadadiz: PSX_HOLD_PADS %d port(s)\n", s_hold.ports);
        std::fflush(stdout);
    }
}

} // namespace

// The order decides ownership: an input route is asked first, then the replay, and only then does
// the word go to port 1 as the player's pad.
void apply_input_override_to_sio(uint16_t word) {
    if (input_route_session_release_dualshock(word)) return;
    if (input_route_session_owns_ports()) {
        route_word_to_port(kPort1, word);
        uint16_t port2 = kReleased;
        // Port 2 is written only when the route supplies a word for it.
        if (input_route_session_release_port2(&port2)) route_word_to_port(kPort2, port2);
        return;
    }
    // sample_pad_into_sio has already made this test; it is repeated for callers that come here
    // directly.
    if (s_n.replay_owns_p1()) {
        deliver_replay();
        return;
    }
    sio_set_pad_state_slot(kPort1, word);
    const bool analog = override_mode(word) == kPadTypeAnalog;
    uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    if (analog) {
        // The D-pad drives the left stick; Right beats Left, Down beats Up.
        sticks[0] = held(word, kBitRight) ? 0xFF : held(word, kBitLeft) ? 0x00 : kCentre;
        sticks[1] = held(word, kBitDown) ? 0xFF : held(word, kBitUp) ? 0x00 : kCentre;
    }
    sio_set_pad_sticks(kPort1, sticks[0], sticks[1], sticks[2], sticks[3]);
    // The wheel overrides the type only; its sticks still follow the mode worked out above.
    const uint8_t type = g_player.is_wheel ? kNetPadJogcon : analog ? kNetPadAnalog : kNetPadDigital;
    sio_request_pad_type(kPort1, type);
    psx_selfcheck_note_pad(kPort1, word, sticks[0], sticks[1], sticks[2], sticks[3], type);
}

// A negative override_word means there is none; any other value is cut to its low 16 bits. A
// replay that owns player 1 wins even over an override.
void sample_pad_into_sio(int32_t override_word) {
    if (s_n.replay_owns_p1()) {
        deliver_replay();
        return;
    }
    uint16_t word = 0;
    // The masher is asked only when there is no override word.
    if (override_word >= 0 || masher_word(&word)) {
        // Live input is skipped this frame, so the local mouse is reset instead of being folded
        // in.
        psx_local_mouse_reset();
        apply_input_override_to_sio(override_word >= 0 ? static_cast<uint16_t>(override_word) : word);
        return;
    }
    const uint32_t start_frame = psx_start_consumer_offline_frame();
    // A neGcon port is read directly from the device, without pad_ext_resolve, so the pad
    // transform has no part in it.
    if (sio_get_port_device(kPort1) == kNegconDevice)
        sample_negcon();
    else
        resolve_pad_into_port(start_frame);
    // The mouse and light gun below are not sampled in a headless session.
    if (psx::startup::session_values().headless) return;
    if (g_player.device == kDeviceMouse) sample_ps1_mouse();
    if (g_player.device == kDeviceGuncon && pointer_neighbours().window()) sample_guncon();
}

void sample_headless_pad_into_sio(int32_t override_word) {
    if (s_n.replay_owns_p1()) {
        deliver_replay();
        return;
    }
    uint16_t word = 0;
    if (override_word >= 0 || masher_word(&word)) {
        apply_input_override_to_sio(override_word >= 0 ? static_cast<uint16_t>(override_word) : word);
        return;
    }
    // No device is read in this path, so without a replay or forced word both ports have nothing
    // held.
    sio_set_pad_state_slot(kPort1, kReleased);
    sio_set_pad_state_slot(kPort2, kReleased);
}

void sample_negcon() {
    if (savestate_input_guard_active()) {
        // Rest position: twist centred at 0x80, with I, II and L at 0.
        sio_set_negcon_state(kPort1, kReleased, kCentre, 0, 0, 0);
        return;
    }
    const PlayerInput& p = g_player;
    uint16_t buttons = kReleased;
    if (p.device == kDeviceGamepad)
        buttons = controller_pad_buttons(controller_map_for(p), p.gamepad, true, p.deadzone, hidden_pad_buttons());
    else if (p.device == kDeviceKeyboard)
        buttons = pad_from_keyboard(1);
    uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    pad_sticks_for(p, 1, sticks, true);
    uint8_t left_trigger = 0, right_trigger = 0;
    if (p.device == kDeviceGamepad && p.gamepad) {
        left_trigger = trigger_axis_byte(platform::gamepad_axis(p.gamepad, kLeftTriggerAxis));
        right_trigger = trigger_axis_byte(platform::gamepad_axis(p.gamepad, kRightTriggerAxis));
    }
    const uint8_t i = held(buttons, kBitCross) ? 255 : right_trigger;
    const uint8_t ii = held(buttons, kBitSquare) ? 255 : left_trigger;
    // L has no analog input here, so it is either 0 or 255.
    const uint8_t l = held(buttons, kBitL1) ? 255 : 0;
    sio_set_negcon_state(kPort1, buttons, sticks[0], i, ii, l);
}

// Applies the held words over whatever the ports had, so it must run after sampling to have an
// effect. A replay that owns player 1 keeps both words out. Returns the performance counter read
// after the writes.
uint64_t env_pad_hold_apply() {
    read_hold_pads_once();
    if (!s_n.replay_owns_p1()) {
        if (s_hold.ports >= 1) sio_set_pad_state_slot(kPort1, s_hold.words[0]);
        if (s_hold.ports >= 2) {
            // Port 2 has to be connected for its held word to count.
            sio_set_pad_connected(kPort2, 1);
            sio_set_pad_state_slot(kPort2, s_hold.words[1]);
        }
    }
    return platform::perf_counter();
}

void toggle_live_pad_mode() {
    // The request is dropped while a replay session, a menu, rewind or the save-state guard is
    // active, or when port 1 has no pad in live mode.
    if (!live_pad_mode(kPort1) || replay_session_state() != 0 || !sio_get_pad_connected(kPort1) ||
        savestate_menu_is_open() || psx_rewind_is_open() || psx_runtime_menu_is_open() ||
        savestate_input_guard_active())
        return;
    // Read before the toggle, since the message names the mode being switched to.
    const bool analog_now = sio_get_pad_analog(kPort1) == 1;
    if (!sio_toggle_pad_mode(kPort1))
        host_osd_push("Controller mode is locked by the game", kModeMessageMs);
    else
        host_osd_push(analog_now ? "Digital mode requested" : "Analog mode requested", kModeMessageMs);
}

// The reference is writable: a replaced entry serves every later sample until pad_sampling_reset.
PadSamplingNeighbours& pad_sampling_neighbours() { return s_n; }

void pad_sampling_reset() {
    // Clearing `read` makes the next env_pad_hold_apply look at the switch again.
    s_hold = HoldPads{};
    s_n = kRealNeighbours;
    pointer_sampling_reset();
}

} // namespace psx::frontend

extern "C" {

// Writes buttons, sticks and neGcon pressures without requesting a pad type. Ports other than 0
// and a null record are ignored.
void psx_pad_update_input(int port, const PsxNetPad* pad) {
    using namespace psx::frontend;
    if (port != 0 || !pad) return;
    sio_set_pad_state_slot(0, pad->buttons);
    if (pad->type == kNetPadNegcon) {
        // Only the twist is a stick value here; the other three bytes are pressures and go to
        // sio_set_pad_negcon.
        sio_set_pad_sticks(0, pad->lx, kCentre, kCentre, kCentre);
        sio_set_pad_negcon(0, pad->rx, pad->ry, pad->ly); // I, II, L
    } else {
        sio_set_pad_sticks(0, pad->lx, pad->ly, pad->rx, pad->ry);
        // Clears the pressures so that none remain from an earlier neGcon record.
        sio_set_pad_negcon(0, 0, 0, 0);
    }
}

void psx_pad_apply_to_sio(int port, const PsxNetPad* pad) {
    if (port != 0 || !pad) return;
    // A pad on a digital-only multitap loses its configuration ability before its new state is
    // written.
    if (sio_pad_on_multitap() && !sio_get_multitap_analog()) sio_set_pad_config_capable(0, 0);
    psx_pad_update_input(port, pad);
    // Types run from 0 to 3; a higher value is requested as digital.
    sio_request_pad_type(0, pad->type >= 4 ? 0 : pad->type);
}

void psx_frontend_apply_recorded_pad(int port, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry,
                                     uint8_t type) {
    // The valid flag is filled in only to complete the record; the two functions it passes through
    // do not read it.
    const PsxNetPad pad{buttons, lx, ly, rx, ry, type, 1};
    psx_pad_apply_to_sio(port, &pad);
}

// Brings a record into one fixed form: always valid, a known type, and stick noise near the centre
// removed.
void psx_netplay_normalize_pad(PsxNetPad* pad) {
    using namespace psx::frontend;
    if (!pad) return;
    pad->valid = 1;
    if (pad->type > kNetPadNegcon) pad->type = kNetPadDigital;
    // A centre band of +-23 around 0x80 counts as centred.
    auto band = [](uint8_t& v) {
        // Values from 105 to 151 snap to 128, so 110 becomes 128. Values outside are not rescaled:
        // 152 stays 152.
        if (v >= 105 && v <= 151) v = kCentre;
    };
    switch (pad->type) {
        case kNetPadDigital: pad->lx = pad->ly = pad->rx = pad->ry = kCentre; break;
        // Only the twist has a centre. The pressures rest at 0, and the band would turn a half
        // press of 110 into 128.
        case kNetPadNegcon: band(pad->lx); break;
        default:
            band(pad->lx);
            band(pad->ly);
            band(pad->rx);
            band(pad->ry);
    }
}

} // extern "C"
