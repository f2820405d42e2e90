/*
 * Turns JogCon force requests into calls on the haptic device behind a gamepad. Opening stores the
 * device and up to two effect ids in a JogconHaptic, and the backend record carries a pointer to
 * that same struct, so play and stop act on whatever is open when they are called. The struct must
 * therefore outlive every copy of the record. Playing rewrites the effects made at opening instead
 * of creating new ones.
 */
#include "frontend/input/devices/jogcon_haptic.h"

#include <algorithm>

#include "platform/platform_haptic.h"

namespace psx::frontend {

namespace {

using platform::HapticEffectDesc;
using platform::HapticKind;

constexpr uint32_t kEffectMs = 120;
constexpr uint16_t kFullSaturation = 0xFFFF;

HapticEffectDesc constant_effect(uint32_t length_ms, int16_t level) {
    HapticEffectDesc e;
    e.kind = HapticKind::Constant;
    e.length_ms = length_ms;
    e.direction_x = 1; // along the wheel's turning axis
    e.level = level;
    return e;
}

HapticEffectDesc spring_effect(uint32_t length_ms, uint16_t strength) {
    HapticEffectDesc e;
    e.kind = HapticKind::Spring;
    e.length_ms = length_ms;
    // Both sides get the same values, so the spring pulls evenly; saturation stays at its maximum
    // and the coefficient alone carries the strength.
    e.right_saturation = e.left_saturation = kFullSaturation;
    // The device's coefficients are signed: a strength past the top would pull the wrong way.
    e.right_coefficient = e.left_coefficient = static_cast<int16_t>(std::min<uint16_t>(strength, 0x7FFF));
    return e;
}

void ffb_play(void* state, const PsxJogconFfb* request, uint32_t duration_ms) {
    auto* h = static_cast<JogconHaptic*>(state);
    if (!h || !request || !h->device) return;
    const platform::HapticCalls& hc = platform::haptic_calls();
    // A negative id means the device could not play this kind of effect, so its half of the
    // request is dropped while the other half still plays.
    if (h->constant_effect >= 0) {
        // A zero level stops the effect. Otherwise the new level and length are written first, and
        // the effect is started only if that update succeeded.
        if (request->constant_force == 0) {
            hc.stop_effect(h->device, h->constant_effect);
        } else if (hc.update_effect(h->device, h->constant_effect,
                                    constant_effect(duration_ms, request->constant_force))) {
            hc.run_effect(h->device, h->constant_effect, 1);
        }
    }
    if (h->spring_effect >= 0) {
        if (request->spring_strength == 0) {
            hc.stop_effect(h->device, h->spring_effect);
        } else if (hc.update_effect(h->device, h->spring_effect,
                                    spring_effect(duration_ms, request->spring_strength))) {
            hc.run_effect(h->device, h->spring_effect, 1);
        }
    }
}

void ffb_stop(void* state) {
    auto* h = static_cast<JogconHaptic*>(state);
    if (h && h->device) platform::haptic_calls().stop_all(h->device);
}

} // namespace

bool psx_jogcon_haptic_open(JogconHaptic* haptic, platform::Gamepad* pad) {
    if (!haptic) return false;
    // Also resets both ids to -1, which the test for "no effect created" below relies on.
    psx_jogcon_haptic_close(haptic);
    if (!pad) return false;
    const platform::HapticCalls& hc = platform::haptic_calls();
    if (!hc.start()) return false;
    platform::Haptic* device = hc.open_for_gamepad(pad);
    if (!device) return false;
    if (hc.supports(device, HapticKind::Constant))
        haptic->constant_effect = hc.new_effect(device, constant_effect(kEffectMs, 0));
    if (hc.supports(device, HapticKind::Spring))
        haptic->spring_effect = hc.new_effect(device, spring_effect(kEffectMs, 0));
    if (haptic->constant_effect < 0 && haptic->spring_effect < 0) {
        hc.close(device);
        *haptic = JogconHaptic{};
        return false;
    }
    // Stored last, so a handle with a device has at least one usable effect.
    haptic->device = device;
    return true;
}

void psx_jogcon_haptic_close(JogconHaptic* haptic) {
    if (!haptic) return;
    if (haptic->device) {
        const platform::HapticCalls& hc = platform::haptic_calls();
        hc.stop_all(haptic->device);
        hc.close(haptic->device);
    }
    *haptic = JogconHaptic{};
}

JogconFfbBackend psx_jogcon_haptic_backend(JogconHaptic* haptic) {
    JogconFfbBackend backend;
    backend.context = haptic;
    backend.play = ffb_play;
    backend.stop = ffb_stop;
    return backend;
}

} // namespace psx::frontend
