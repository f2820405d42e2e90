/*
 * Builds the single pad record that the local peer stages for a netplay match.
 * netplay_stage_local_pad decides whether a mod's transform takes part, then netplay_local_pad
 * picks a builder by source, runs the transform and applies the release last. Forced words ask the
 * controller policy for their mode, while live input comes from the slot 0 pad view. The finished
 * record leaves through psx_netplay_stage_local.
 */
#include "frontend/input/pads/netplay_local_pad.h"

#include <cstdio>

#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/input/pads/pad_view.h"
#include "frontend/input/devices/player_devices.h"
#include "modrt/plan/netplay_commits.h"
#include "netplay/host_glue.h"
#include "netplay/netplay_session.h"
#include "netplay/start_diagnostics.h"

namespace psx::frontend {

namespace {

constexpr uint16_t kUp = 1u << 4, kRight = 1u << 5, kDown = 1u << 6, kLeft = 1u << 7;
constexpr uint16_t kDirections = kUp | kRight | kDown | kLeft;
constexpr uint16_t kStartBit = 1u << 3;
constexpr uint8_t kCentre = 0x80;

bool pressed(uint16_t word, uint16_t bit) { return (word & bit) == 0; }

// Player 1's mode (1 analog, 2 digital), as a registered mod policy may choose it.
int forced_mode(uint16_t word) {
    const int setting = g_player.pad_type == kPadTypeDigital ? 2 : 1;
    const ControllerPresentationPolicy* policy = mod_controller_policy(0);
    if (!policy || !policy->resolve_mode) return setting;
    DOZIzeControllerPolicyQuery q{};
    q.struct_size = sizeof q;
    q.player = 1;
    q.player_index = 0;
    q.mode = q.default_mode = static_cast<uint32_t>(setting);
    // The word is active low, so one clear direction bit is enough: with Up held, 0xFFEF & 0xF0
    // gives 0xE0, which differs from 0xF0.
    q.dpad_active = (word & kDirections) != kDirections ? 1 : 0;
    q.buttons = word;
    // The policy sees centred sticks because the stick bytes are derived only after the mode is
    // known.
    q.lx = q.ly = q.rx = q.ry = kCentre;
    const uint32_t answer = policy->resolve_mode(&q, policy->user);
    // Only 1 and 2 are modes; another answer is logged and the player's own setting stands.
    if (answer == 1 || answer == 2) return static_cast<int>(answer);
    std::fprintf(stderr, "vavadadiz: mod controller policy returned invalid mode %u (player %u)\n", answer, 1u);
    return setting;
}

PsxNetPad forced_pad(uint16_t word) {
    const int mode = forced_mode(word);
    PsxNetPad pad{word, kCentre, kCentre, kCentre, kCentre, 0, 1};
    if (mode == 1) {
        // The directions also push the left stick to its ends.
        pad.lx = pressed(word, kRight) ? 0xFF : pressed(word, kLeft) ? 0x00 : kCentre;
        // Down wins when both are held, as Right does above. Word 0xFFBF (only Down held) gives ly
        // 0xFF and leaves lx at 0x80.
        pad.ly = pressed(word, kDown) ? 0xFF : pressed(word, kUp) ? 0x00 : kCentre;
    }
    // The wheel wins over the mode, so a wheel in mode 2 still goes out as a JogCon, with its
    // stick bytes centred.
    pad.type = g_player.is_wheel ? kNetPadJogcon : mode == 1 ? kNetPadAnalog : kNetPadDigital;
    return pad;
}

PsxNetPad live_pad() {
    PsxNetPad pad{};
    net_pad_neutral(pad, kNetPadAnalog, 1);
    // With another device, or none, the peer still stages a valid analog record with nothing held.
    if (g_player.device != kDeviceKeyboard && g_player.device != kDeviceGamepad) return pad;
    // A failed capture puts the record back to neutral, so nothing it may have half written is
    // sent.
    if (!capture_pad_slot_view(0, &pad, false, false)) net_pad_neutral(pad, kNetPadAnalog, 1);
    if (psx_start_bisect_enabled()) {
        const int host_start = pressed(pad_buttons_for(g_player, 1, false), kStartBit) ? 1 : 0;
        psx_start_bisect_log("cap", psx_netplay_sim_tick(), host_start, pressed(pad.buttons, kStartBit) ? 1 : 0, -1,
                             -1, -1, -1, -1);
    }
    return pad;
}

} // namespace

PsxNetPad netplay_local_pad(int source, uint16_t word, int released, const PadExtOps* transform) {
    PsxNetPad pad{};
    switch (source) {
        case psx::netplay::kPadScripted: pad = PsxNetPad{word, kCentre, kCentre, kCentre, kCentre, 1, 1}; break;
        case psx::netplay::kPadForced: pad = forced_pad(word); break;
        case psx::netplay::kPadLive: pad = live_pad(); break;
        // kPadReleased lands here, as does an unknown source.
        default: net_pad_neutral(pad, kNetPadAnalog, 1); break;
    }
    if (transform) {
        // A released pad counts as sampled too, so the transform also gets the host's extra values
        // with it.
        const bool sampled = source == psx::netplay::kPadLive || source == psx::netplay::kPadReleased;
        pad_ext_transform(transform, 0, sampled, &pad);
    }
    // This must stay after the transform, or a mod could press buttons during the release. The
    // type and valid flag are kept.
    if (released) {
        pad.buttons = 0xFFFF;
        pad.lx = pad.ly = pad.rx = pad.ry = kCentre;
    }
    return pad;
}

void netplay_stage_local_pad(int source, uint16_t word, int released) {
    const bool plugin = VAVAdadizV4::mod_runtime_netplay_input_active() && !psx_netplay_is_spectator() &&
                        psx_netplay_local_slot() == 0;
    const PadExtOps ops = pad_ext_host_ops();
    const PsxNetPad pad = netplay_local_pad(source, word, released, plugin ? &ops : nullptr);
    psx_netplay_stage_local(&pad);
}

} // namespace psx::frontend
