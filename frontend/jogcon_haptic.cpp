/*
 * Plays packed effect words on a force-feedback device through two separate effects, one for the
 * constant force and one for the spring. The backend record carries a pointer to the handle, and
 * each call looks at the handle's current device, so opening or closing it takes effect without
 * building a new backend.
 */
#include "frontend/jogcon_haptic.h"

#include "frontend/platform/platform_gamepad.h"

namespace psx::frontend {

namespace {

using platform::HapticEffect;

void play_word(void* context, uint32_t effect_word, uint32_t duration_ms) {
    auto* h = static_cast<JogconHaptic*>(context);
    if (!h || !h->device) return;
    // The low half is signed and the high half is not: 0x0040FF80 gives a force of -128 and a
    // spring of 64.
    const auto force = static_cast<int16_t>(effect_word & 0xFFFF);
    const auto spring = static_cast<int32_t>(effect_word >> 16);
    // Each half drives its own effect; a half that went to zero lets go of its effect at
    // once instead of holding the wheel until the duration runs out.
    if (force != 0)
        platform::haptic_play(h->device, h->constant_effect, HapticEffect::Constant, force, duration_ms);
    else
        platform::haptic_stop_effect(h->device, h->constant_effect);
    if (spring != 0)
        platform::haptic_play(h->device, h->spring_effect, HapticEffect::Spring, spring, duration_ms);
    else
        platform::haptic_stop_effect(h->device, h->spring_effect);
}

void stop_all(void* context) {
    auto* h = static_cast<JogconHaptic*>(context);
    if (!h || !h->device) return;
    platform::haptic_stop_effect(h->device, h->constant_effect);
    platform::haptic_stop_effect(h->device, h->spring_effect);
}

} // namespace

bool psx_jogcon_haptic_open(JogconHaptic* haptic, platform::Gamepad* pad) {
    if (!haptic) return false;
    // Closing first also means that a failed open leaves the handle closed, not pointing at the
    // previous device.
    psx_jogcon_haptic_close(haptic);
    platform::Haptic* device = platform::haptic_open_for_gamepad(pad);
    if (!device) return false;
    haptic->device = device;
    haptic->constant_effect = platform::haptic_create_effect(device, HapticEffect::Constant);
    haptic->spring_effect = platform::haptic_create_effect(device, HapticEffect::Spring);
    return true;
}

void psx_jogcon_haptic_close(JogconHaptic* haptic) {
    if (!haptic) return;
    // Once the record is back to its defaults, a backend still pointing at it finds no device and
    // does nothing.
    platform::haptic_close(haptic->device);
    *haptic = JogconHaptic{};
}

// The handle is borrowed, not copied, so it must outlive the backend and stay at the same address.
JogconFfbBackend psx_jogcon_haptic_backend(JogconHaptic* haptic) {
    JogconFfbBackend backend;
    backend.context = haptic;
    backend.play = play_word;
    backend.stop = stop_all;
    return backend;
}

} // namespace psx::frontend
