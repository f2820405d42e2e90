// The host's side of the pad resolution: the save-state guard, the local pad view, the mod
// source's state on the serial port, trigger extras and the local mouse.
#include <algorithm>

#include "devices/sio/sio.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/mods/mod_controller_sources.h"
#include "frontend/input/pads/pad_ext.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/input/pads/pad_view.h"
#include "platform/platform_gamepad.h"

namespace psx::frontend {

namespace {
// Axes 0 to 3 are the two sticks, so the triggers follow at 4 and 5.
constexpr int kLeftTriggerAxis = 4;
constexpr int kRightTriggerAxis = 5;

// True while the pad sits on a multitap with analog switched off; the resolution below then stays
// digital whatever the player or a mod asks for.
bool multitap_digital_only() { return sio_pad_on_multitap() && !sio_get_multitap_analog(); }

// The answer becomes `neutral` in pad_ext_resolve and holds for that whole resolution.
bool pad_ext_guard_active(void*) { return savestate_input_guard_active(); }

bool pad_ext_capture_local(void*, int player, PsxNetPad* pad, bool neutral) {
    return capture_pad_slot_view(player, pad, neutral, false) != 0;
}

bool pad_ext_source_sample(void*, int player, DOZIzeControllerState* state, uint32_t* release) {
    return mod_controller_source_sample(player, state, release);
}

// The player's own profile comes back on the port after the mod's controller leaves.
void pad_ext_source_release(void*, int player, PsxNetPad* pad) {
    // The port's profile is restored first, and the mode it reports picks the record's type, so
    // both agree: 1 gives analog, anything else digital.
    const int mode = assert_sio_pad_profile(player, player == 0 && dev_any_input_enabled());
    net_pad_neutral(*pad, mode == 1 ? kNetPadAnalog : kNetPadDigital, 1);
}

// Expects pad->buttons to hold the source's and the local buttons already merged. Fills in the
// sticks, type and valid flag, and updates the port's connection and configuration state to match.
void pad_ext_source_resolve(void*, int player, const DOZIzeControllerState* state, bool neutral, PsxNetPad* pad) {
    const uint8_t sticks[4] = {static_cast<uint8_t>(state->lx), static_cast<uint8_t>(state->ly),
                               static_cast<uint8_t>(state->rx), static_cast<uint8_t>(state->ry)};
    if (!mod_controller_source_connected(player)) {
        // An unplugged mod controller: the local buttons are not kept.
        *pad = PsxNetPad{static_cast<uint16_t>(state->buttons),
                         sticks[0],
                         sticks[1],
                         sticks[2],
                         sticks[3],
                         static_cast<uint8_t>(state->analog ? kNetPadAnalog : kNetPadDigital),
                         0};
        // The port follows the record's valid flag of 0, and the mode is not worked out for an
        // unplugged pad.
        sio_set_pad_connected(player, 0);
        return;
    }
    const PlayerInput& input = g_player;
    // Writes lx, ly, rx and ry through the address of the first, so it depends on those four bytes
    // staying adjacent and in this order in PsxNetPad.
    std::copy_n(sticks, 4, &pad->lx);
    pad->valid = 1;
    const bool tap_digital = multitap_digital_only();
    // The later rule wins: the player's pad type, then a mod's override unless the multitap is
    // digital only, and last a source that reports no analog, which always proposes digital.
    int proposed = tap_digital ? kPadTypeDigital : input.pad_type;
    // A negative value means that no override is set.
    const int32_t forced = mod_controller_mode_override(player);
    if (forced >= 0 && !tap_digital) proposed = forced;
    if (state->analog == 0) proposed = kPadTypeDigital;

    PadSources sources;
    sources.own_device = input.device != kDeviceNone;
    sources.all_gamepads = player == 0 && dev_any_input_enabled();
    const int mode = controller_policy_resolve_mode(player, player + 1, proposed, sources, input, pad->buttons, sticks);

    // The resolved mode alone cannot make the pad analog; the source must report analog as 1 and
    // the multitap must allow it.
    if (state->analog == 1 && !tap_digital && mode == 1) {
        pad->type = kNetPadAnalog;
    } else {
        pad->type = kNetPadDigital;
        // Source sticks must not leak through a digital pad, so they are centred again after the
        // copy above.
        pad->lx = pad->ly = pad->rx = pad->ry = 0x80;
    }
    // Done last so that the type and valid flag settled above survive while buttons and sticks are
    // cleared.
    if (neutral) net_pad_neutral(*pad, pad->type, pad->valid);

    sio_set_pad_connected(player, 1);
    const ControllerPresentationPolicy* policy = mod_controller_policy(player);
    // Without a policy this follows the proposed type, not the resolved mode.
    sio_set_pad_config_capable(player, policy ? policy->analog_capable : proposed != kPadTypeDigital);
}

void pad_ext_mouse_reset(void*) { psx_local_mouse_reset(); }

void pad_ext_mouse_fold(void*, bool valid, uint8_t type, uint16_t buttons, uint8_t* rx, uint8_t* ry) {
    // Type 0 is digital; every other type counts as analog for the mouse.
    psx_local_mouse_pad(valid, type != 0, buttons, rx, ry);
}

void pad_ext_host_extras(void*, int player, uint32_t* extras, uint32_t* l2, uint32_t* r2) {
    *extras = *l2 = *r2 = 0;
    const PlayerInput& p = g_player;
    // Without an open gamepad on player 0 the three outputs keep the zeros set above.
    if (player != 0 || p.device != kDeviceGamepad || !p.gamepad) return;
    *extras = kPadExtraGamepadOpen;
    // The flag tells the transform that l2 was read from an axis; on a pad without this axis the
    // flag is clear and l2 stays 0.
    if (platform::gamepad_has_axis(p.gamepad, kLeftTriggerAxis)) {
        *extras |= kPadExtraLeftTrigger;
        *l2 = trigger_axis_byte(platform::gamepad_axis(p.gamepad, kLeftTriggerAxis));
    }
    if (platform::gamepad_has_axis(p.gamepad, kRightTriggerAxis)) {
        *extras |= kPadExtraRightTrigger;
        *r2 = trigger_axis_byte(platform::gamepad_axis(p.gamepad, kRightTriggerAxis));
    }
}

bool pad_ext_pad_transform(void*, int player, const DOZIzePadFrame* frame, const DOZIzePadOutput* current,
                           DOZIzePadOutput* out) {
    return mod_pad_transform_run(player, frame, current, out);
}

bool pad_ext_host_pad(void*, int player, uint16_t* buttons, uint8_t sticks[4]) {
    if (player != 0) return false;
    PsxNetPad view{};
    // The outputs are written only on success; on false, run_transform keeps the frame it built
    // from the record itself.
    if (!capture_pad_slot_view(0, &view, false, true)) return false;
    *buttons = view.buttons;
    sticks[0] = view.lx;
    sticks[1] = view.ly;
    sticks[2] = view.rx;
    sticks[3] = view.ry;
    return true;
}
} // namespace

// `user` stays null because none of these callbacks reads it. The table is returned by value, so a
// caller may alter its own copy.
PadExtOps pad_ext_host_ops() {
    PadExtOps ops;
    ops.guard_active = pad_ext_guard_active;
    ops.capture_local = pad_ext_capture_local;
    ops.source_sample = pad_ext_source_sample;
    ops.source_release = pad_ext_source_release;
    ops.source_resolve = pad_ext_source_resolve;
    ops.mouse_reset = pad_ext_mouse_reset;
    ops.mouse_fold = pad_ext_mouse_fold;
    ops.host_extras = pad_ext_host_extras;
    ops.pad_transform = pad_ext_pad_transform;
    ops.host_pad = pad_ext_host_pad;
    return ops;
}

} // namespace psx::frontend
