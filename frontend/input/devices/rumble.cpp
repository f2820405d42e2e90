/*
 * Once per frame, carries the emulated pad's motor state to the host gamepad and, for a JogCon, to
 * the wheel's force feedback. frame_rumble runs the JogCon step and then the motor step on
 * g_player, which holds what was last sent so that changes can be told apart. A mod's rumble
 * request waits in s_rumble and is merged in the motor step. Pad and haptic calls go through the
 * replaceable table s_neighbours, which rumble_reset restores.
 */
#include "frontend/input/devices/rumble.h"

#include <algorithm>
#include <cstdio>

#include "devices/sio/sio.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/input/devices/player_devices.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "startup/session_values.h"
#include "machine/seams/frontend.h"
#include "netplay/netplay_frame.h"

namespace psx::frontend {

namespace {

constexpr int kSlot = 1; // the player's console port, as the logs number it
constexpr int kPadModeJogcon = 2;
constexpr uint32_t kRumbleMs = 100;
// Length of one force-feedback play. It is renewed each frame while a force is wanted, so the
// effect runs out by itself if frames stop.
constexpr uint32_t kFfbMs = 120;
constexpr uint64_t kModRumbleFrames = 8;

struct RumbleState {
    uint32_t frame_counter = 0;
    ModRumble mod;
};
RumbleState s_rumble;

const RumbleNeighbours kRealNeighbours{
    sio_get_pad_rumble,       sio_get_pad_analog,     sio_get_pad_jogcon_motor,
    platform::gamepad_rumble, psx_jogcon_haptic_open, psx_jogcon_haptic_backend,
};
RumbleNeighbours s_neighbours = kRealNeighbours;

bool tracing() { return psx::switches::kRumbleTraceLines.get(); }

// Packs the state as jogcon_effect_word does: constant force in the low half, spring in the high
// half.
uint32_t effect_word_of(const PlayerInput& p) {
    return static_cast<uint32_t>(p.ffb_state[0]) | static_cast<uint32_t>(p.ffb_state[1]) << 16;
}

void stop_effect(PlayerInput& p) {
    if (p.ffb_playing) {
        const JogconFfbBackend backend = s_neighbours.haptic_backend(&p.haptic);
        if (backend.stop) backend.stop(backend.context);
    }
    p.ffb_playing = 0;
    p.ffb_state[0] = p.ffb_state[1] = 0;
}

void jogcon_step(PlayerInput& p) {
    // Both the player's switch and the pad's JogCon mode are needed; losing either one stops a
    // running effect.
    const bool jogcon = psx_jogcon_ffb_player_enabled() != 0 && s_neighbours.pad_analog(0) == kPadModeJogcon;
    if (!jogcon) {
        stop_effect(p);
        return;
    }
    uint8_t command = 0, strength = 0;
    s_neighbours.jogcon_motor(0, &command, &strength);
    if (!p.haptic_tried && p.gamepad) {
        // Set before the attempt, so a pad without usable force feedback is asked once and not
        // every frame. close_player clears it for the next pad.
        p.haptic_tried = true;
        if (s_neighbours.haptic_open(&p.haptic, p.gamepad)) {
            std::printf("vavadadiz runtime: EXPERIMENTAL JogCon force feedback on slot %d (constant %s, spring %s)\n",
                        kSlot, p.haptic.constant_effect >= 0 ? "yes" : "no",
                        p.haptic.spring_effect >= 0 ? "yes" : "no");
            std::fflush(stdout);
        }
    }
    // Read before playing or stopping, since both overwrite the state and the trace below compares
    // against the old word.
    const uint32_t previous = effect_word_of(p);
    const uint32_t word = jogcon_effect_word(command, strength, psx::startup::session_values().jogcon_ffb_invert);
    if (word != 0) {
        const JogconFfbBackend backend = s_neighbours.haptic_backend(&p.haptic);
        // The cast restores the sign of the low half: 0xBBBD becomes -17475.
        const PsxJogconFfb request{static_cast<int16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
        if (backend.play) backend.play(backend.context, &request, kFfbMs);
        // The state is recorded even when no haptic device is open; play then does nothing, and
        // the trace shows host=none.
        p.ffb_playing = 1;
        p.ffb_state[0] = static_cast<uint16_t>(word & 0xFFFF);
        p.ffb_state[1] = static_cast<uint16_t>(word >> 16);
    } else {
        stop_effect(p);
    }
    if (tracing() && word != previous)
        std::printf("vavadadiz ffb: slot=%d jogcon cmd=%u strength=%u constant=%d spring=%u host=%s\n", kSlot,
                    static_cast<unsigned>(command), static_cast<unsigned>(strength),
                    static_cast<int>(static_cast<int16_t>(word & 0xFFFF)), static_cast<unsigned>(word >> 16),
                    p.haptic.device ? "wheel" : "none");
}

void motors_step(PlayerInput& p) {
    uint8_t small_motor = 0, large_motor = 0;
    s_neighbours.pad_rumble(0, &small_motor, &large_motor);
    const ModRumble& mod = s_rumble.mod;
    if (mod.active && s_rumble.frame_counter - mod.stamp <= kModRumbleFrames - 1) {
        // The small motor is on or off, so a mod can switch it on but not off. The large motor
        // takes the stronger of the two: game 40 and mod 200 give 200.
        if (small_motor == 0 && mod.small_on) small_motor = 255;
        large_motor = std::max(large_motor, mod.large);
    }
    const bool changed = !p.rumble_sent || small_motor != p.rumble_small || large_motor != p.rumble_large;
    if (p.gamepad) {
        bool sent = true, called = false;
        // A running motor is sent again each frame, because one call lasts only kRumbleMs.
        if (small_motor || large_motor) {
            called = true;
            // Multiplying by 257 spreads a byte over the full 16 bits: 255 becomes 65535 and 128
            // becomes 32896.
            sent = s_neighbours.gamepad_rumble(p.gamepad, static_cast<uint16_t>(large_motor * 257),
                                               small_motor ? 0xFFFF : 0, kRumbleMs);
        } else if (changed && p.rumble_sent) {
            called = true;
            sent = s_neighbours.gamepad_rumble(p.gamepad, 0, 0, 0);
        }
        // Reported once per opened pad, as a rejecting controller would otherwise fill the log
        // every frame.
        if (called && !sent && !p.rumble_error_reported) {
            p.rumble_error_reported = true;
            std::fprintf(stderr, "vavadadiz runtime: controller for slot %d rejected rumble: %s\n", kSlot,
                         platform::last_error());
        }
        if (tracing() && changed)
            std::printf("vavadadiz rumble: slot=%d small=%u large=%u\n", kSlot, static_cast<unsigned>(small_motor),
                        static_cast<unsigned>(large_motor));
    } else if (tracing() && changed) {
        std::printf("vavadadiz rumble: slot=%d small=%u large=%u host=none\n", kSlot,
                    static_cast<unsigned>(small_motor), static_cast<unsigned>(large_motor));
    }
    p.rumble_small = small_motor;
    p.rumble_large = large_motor;
    p.rumble_sent = true;
}

} // namespace

// Only the low four bits of each input count. Strength 8 gives 8 * 32767 / 15 = 17475: command 1
// returns it as a positive force, command 2 as -17475, stored as 0xBBBD, and 3 or higher as a
// spring in the upper half. Inversion flips the constant force only. A zero command or strength
// returns 0, which jogcon_step takes as stop.
uint32_t jogcon_effect_word(uint8_t command, uint8_t strength, bool invert) {
    const uint32_t c = command & 0xF, s = strength & 0xF;
    if (c == 0 || s == 0) return 0;
    const int32_t m = static_cast<int32_t>(s * 32767 / 15);
    if (c >= 3) return static_cast<uint32_t>(m) << 16;
    int32_t force = c == 1 ? m : -m;
    if (invert) force = -force;
    return static_cast<uint32_t>(force) & 0xFFFF;
}

void frame_rumble() {
    ++s_rumble.frame_counter;
    PlayerInput& p = g_player;
    jogcon_step(p);
    motors_step(p);
    std::fflush(stdout);
}

const ModRumble& mod_rumble() { return s_rumble.mod; }
void mod_rumble_reset() { s_rumble.mod = ModRumble{}; }
// Hands out the live table, so replaced entries take effect from the next call until rumble_reset.
RumbleNeighbours& rumble_neighbours() { return s_neighbours; }
uint32_t rumble_frame_counter() { return s_rumble.frame_counter; }
uint32_t jogcon_effect_word_sent() { return g_player.ffb_playing ? effect_word_of(g_player) : 0; }

void rumble_reset() {
    s_rumble = RumbleState{};
    s_neighbours = kRealNeighbours;
}

} // namespace psx::frontend

extern "C" int psx_mod_set_host_rumble(uint32_t player, int on, uint32_t strength) {
    using namespace psx::frontend;
    // Only player 0 has a host pad here; 0 tells the caller that the request was refused.
    if (player != 0) return 0;
    // Another peer's pad, or frames being replayed: the request is taken and dropped.
    if (psx_netplay_active() && (psx_netplay_is_resimulating() || psx_netplay_local_port() != 0)) return 1;
    ModRumble& mod = s_rumble.mod;
    mod.active = true;
    // The two motors are independent: on drives only the small one and strength only the large
    // one. A new request replaces the previous one entirely.
    mod.small_on = on != 0;
    // Clamped before narrowing, so 300 becomes 255 instead of wrapping to 44.
    mod.large = static_cast<uint8_t>(std::min<uint32_t>(strength, 255));
    mod.stamp = s_frame_count;
    return 1;
}
