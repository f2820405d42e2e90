/*
 * Merges a player's local devices into an active-low button word and four stick bytes. The capture
 * function settles the mode first, from the port or the player's setting, then lets the mod policy
 * change it, and only then reads the buttons for the final mode. Words from several devices are
 * joined with AND, since a cleared bit means pressed. Player indices start at 0, while the player
 * numbers given to the keyboard binds start at 1.
 */
#include "frontend/input/pads/pad_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/sio/sio.h"
#include "frontend/host_hooks.h"
#include "frontend/session/host_window.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"

namespace psx::frontend {

namespace {
constexpr uint16_t kReleased = 0xFFFF;
constexpr int kStickAxes = 4;          // SDL axes 0-3 are the two sticks
constexpr uint16_t kDpadBits = 0x00F0; // Up, Right, Down, Left
constexpr int32_t kDevPadDeadzone = 3277;

// A missing window counts as focused.
bool keyboard_focused() {
    platform::Window* w = host_window();
    return !w || platform::window_has_focus(w);
}

const uint8_t* keyboard_keys() {
    int count = 0;
    return platform::keyboard_state(&count);
}

// Zero or a negative value means the player has no deadzone of their own and takes the global one.
int32_t effective_deadzone(int32_t deadzone) { return deadzone > 0 ? deadzone : g_input_deadzone; }

bool multitap_digital_only() { return sio_pad_on_multitap() && !sio_get_multitap_analog(); }


// A stand-in player whose GUID picks the map of a gamepad met during a developer scan.
PlayerInput dev_player_for(const platform::Gamepad* pad) {
    PlayerInput temp;
    temp.device = kDeviceGamepad;
    temp.pad_type = kPadTypeAnalog;
    temp.deadzone = kDevPadDeadzone;
    const std::string guid = platform::gamepad_guid_text(pad);
    // Cut to leave room for the terminator in the fixed-size GUID field.
    const size_t n = std::min(guid.size(), static_cast<size_t>(kGuidTextSize - 1));
    std::copy_n(guid.data(), n, temp.guid);
    temp.guid[n] = '\0';
    return temp;
}

// Measures distance from the centre, not each axis: x and y of 2400 give about 3394, past a
// deadzone of 3277 that neither reaches alone. Doubles are used because two axes at -32768 square
// and add up to 2^31, one more than int32_t holds.
bool left_stick_past(const platform::Gamepad* pad, int32_t deadzone) {
    const double x = platform::gamepad_axis(pad, 0);
    const double y = platform::gamepad_axis(pad, 1);
    return std::sqrt(x * x + y * y) > deadzone;
}

const PlayerInput* player_for_index(int player) { return player == 0 ? &g_player : nullptr; }
} // namespace

uint8_t trigger_axis_byte(int32_t value) {
    if (value <= 0) return 0;
    if (value >= 32767) return 255;
    // Adding 16383, half the divisor, turns truncation into rounding: 64 still gives 0, 65 gives 1
    // and 16384 gives 128.
    return static_cast<uint8_t>((static_cast<int64_t>(value) * 255 + 16383) / 32767);
}

uint16_t pad_from_keyboard(int player_number) {
    if (!keyboard_focused()) return kReleased;
    const uint8_t* keys = keyboard_keys();
    return keys ? psx_keybinds_pad_word(keys, player_number) : kReleased;
}

uint16_t pad_buttons_for(const PlayerInput& input, int player_number, bool analog) {
    if (input.device == kDeviceGamepad) {
        // Buttons reported by hidden_pad_buttons() are withheld for player 1 only.
        const uint32_t excluded = player_number == 1 ? hidden_pad_buttons() : 0;
        return controller_pad_buttons(controller_map_for(input), input.gamepad, analog, input.deadzone, excluded);
    }
    if (input.device == kDeviceKeyboard) return pad_from_keyboard(player_number);
    return kReleased;
}

// Builds a word as the pad would see it and tests the four direction bits: an active source for
// Up, 0x0010, leaves 0xFFEF, whose direction bits are 0xE0 instead of 0xF0. One active source is
// enough for an entry.
bool controller_mapped_dpad_active(const PlayerInput& input, const platform::Gamepad* gamepad, int32_t deadzone) {
    if (!gamepad) return false;
    const int32_t dz = effective_deadzone(deadzone);
    uint16_t mask = kReleased;
    for (const PsxButtonMap& entry : controller_map_for(input)) {
        for (const BindingSource& s : entry.sources) {
            // Skips stick axes, so a stick mapped to directions does not look like the D-pad to a
            // policy; axes from 4 up still count.
            if (s.kind != kSourceButton && s.index < kStickAxes) continue;
            if (binding_source_active(gamepad, s, dz)) {
                mask &= static_cast<uint16_t>(~entry.mask);
                break;
            }
        }
    }
    return (mask & kDpadBits) != kDpadBits;
}

int controller_policy_resolve_mode(int player, int player_number, int mode, const PadSources& sources,
                                   const PlayerInput& input, uint16_t buttons, const uint8_t sticks[4]) {
    const ControllerPresentationPolicy* policy = mod_controller_policy(player);
    if (!policy || !policy->resolve_mode) return mode;

    DOZIzeControllerPolicyQuery q{};
    q.struct_size = sizeof(q);
    q.player = static_cast<uint32_t>(player_number);
    q.player_index = static_cast<uint32_t>(player);
    // The query knows only 1 and 2, so any mode other than 2 is sent as 1; without a valid answer
    // the caller still gets its own value back unchanged.
    q.mode = q.default_mode = mode == 2 ? 2u : 1u;

    const bool own_pad = sources.own_device && input.device == kDeviceGamepad && input.gamepad;
    bool stick = own_pad && left_stick_past(input.gamepad, effective_deadzone(input.deadzone));
    if (!stick && sources.all_gamepads)
        platform::for_each_gamepad([&](platform::Gamepad* pad) { stick = stick || left_stick_past(pad, g_input_deadzone); });
    q.stick_active = stick ? 1 : 0;

    bool dpad = own_pad && controller_mapped_dpad_active(input, input.gamepad, input.deadzone);
    // Each connected pad is tested with the map its own GUID selects, not with the player's map.
    if (!dpad && sources.all_gamepads) {
        platform::for_each_gamepad([&](platform::Gamepad* pad) {
            dpad = dpad || controller_mapped_dpad_active(dev_player_for(pad), pad, g_input_deadzone);
        });
    }
    // Applies to a gamepad player too, as the keyboard source is on by default.
    if (!dpad && sources.keyboard && keyboard_focused()) {
        const uint8_t* keys = keyboard_keys();
        dpad = keys && psx_keybinds_dpad_active(keys, player_number);
    }
    q.dpad_active = dpad ? 1 : 0;
    q.buttons = buttons;
    q.lx = sticks[0];
    q.ly = sticks[1];
    q.rx = sticks[2];
    q.ry = sticks[3];

    const uint32_t answer = policy->resolve_mode(&q, policy->user);
    // Anything but 1 or 2 is logged and the incoming mode kept, so a faulty policy cannot produce
    // an unknown pad type.
    if (answer == 1 || answer == 2) return static_cast<int>(answer);
    std::fprintf(stderr, "vavadadiz: mod controller policy returned invalid mode %u (player %u)\n", answer,
                 static_cast<unsigned>(player_number));
    return mode;
}

int capture_pad_slot_view(int player, PsxNetPad* pad, bool neutral, bool host_view) {
    if (!pad) return 0;
    // Written before the checks, so each later return of 0 leaves a neutral digital record instead
    // of old input.
    net_pad_neutral(*pad, kNetPadDigital, 0);
    const PlayerInput* input = player_for_index(player);
    if (!input) return 0;
    const PlayerInput& p = *input;
    const bool dev = player == 0 && dev_any_input_enabled();
    if (p.device == kDeviceMouse || p.device == kDeviceGuncon) return 0;
    if (p.device == kDeviceNone && !dev) return 0;

    PadSources sources;
    sources.own_device = p.device != kDeviceNone;
    sources.all_gamepads = dev;

    int mode;
    // In live mode the port's current state decides, and a pad in configuration mode counts as
    // analog; otherwise the player's setting holds unless the multitap allows digital only.
    if (live_pad_mode(player))
        mode = sio_get_pad_analog(player) == 1 || sio_get_pad_config_mode(player) ? 1 : 2;
    else
        mode = multitap_digital_only() ? 2 : p.pad_type;
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    // Read before the policy runs, because the query carries the sticks and the answer may still
    // switch a digital pad to analog.
    if (mode == 1 || p.is_wheel || mod_controller_policy(player) || host_view)
        pad_sticks_for(p, player + 1, sticks, false);

    const uint32_t shortcuts = player == 0 ? hidden_pad_buttons() : 0;
    auto own_word = [&](bool analog) -> uint16_t {
        if (p.device == kDeviceGamepad)
            return controller_pad_buttons(controller_map_for(p), p.gamepad, analog, p.deadzone, shortcuts);
        if (p.device == kDeviceKeyboard) return pad_from_keyboard(player + 1);
        return kReleased;
    };

    // The mode is still open here, so the policy sees the buttons in their analog form, from the
    // player's own device only.
    mode = controller_policy_resolve_mode(player, player + 1, mode, sources, p, own_word(true), sticks);
    const uint8_t type = p.is_wheel ? kNetPadJogcon : mode == 1 ? kNetPadAnalog : kNetPadDigital;
    // Placed after the policy so that the neutral record still carries the settled type: an analog
    // pad stays analog while an overlay holds the input.
    if (neutral || psx_host_ui_capture_active()) {
        net_pad_neutral(*pad, type, 1);
        return 1;
    }

    const bool analog_like = mode == 1 || p.is_wheel || host_view;
    // A gamepad player's keyboard binds count too.
    uint16_t word = own_word(analog_like) & pad_from_keyboard(player + 1);
    // AND adds presses: 0xBFFF from the gamepad and 0xFFEF from the keyboard give 0xBFEF, with
    // both buttons down.
    if (dev) {
        platform::for_each_gamepad([&](platform::Gamepad* g) {
            word &= controller_pad_buttons(controller_map_for(dev_player_for(g)), g, analog_like, g_input_deadzone, 0);
        });
    }

    if (mode == 1 || host_view) {
        if (keyboard_focused())
            if (const uint8_t* keys = keyboard_keys()) psx_keybinds_sticks(keys, player + 1, sticks);
        if (dev) dev_any_controller_sticks(sticks);
    }
    // The sticks may have been read just for the policy; a digital result must not pass them on,
    // so they return to the centre.
    if (mode != 1 && !p.is_wheel && !host_view) std::fill(sticks, sticks + 4, 0x80);

    *pad = PsxNetPad{word, sticks[0], sticks[1], sticks[2], sticks[3], type, 1};
    // Asked again after the device reads, so input gathered before a capture began is not handed
    // out.
    if (psx_host_ui_capture_active()) net_pad_neutral(*pad, type, 1);
    return 1;
}

} // namespace psx::frontend
