/*
 * Plays force-feedback effects through SDL, reached by a table of calls that can be replaced entry
 * by entry. A caller starts the subsystem, opens the device behind a gamepad, then makes, updates
 * and runs effects by the id that new_effect returned. Effect descriptions are turned into SDL's
 * form on each create or update, and a null device or negative id is turned away before SDL sees
 * it.
 */
#include "platform/platform_haptic.h"

#include <SDL.h>
#include <SDL_haptic.h>

namespace psx::platform {

namespace {

// Gamepads are SDL game controllers (platform_gamepad_sdl.cpp).
SDL_GameController* sdl(Gamepad* pad) { return reinterpret_cast<SDL_GameController*>(pad); }
// A Haptic is the SDL device pointer under another type; nothing is allocated around it, so close
// is what releases it.
SDL_Haptic* sdl(Haptic* haptic) { return reinterpret_cast<SDL_Haptic*>(haptic); }

SDL_HapticEffect to_sdl(const HapticEffectDesc& d) {
    SDL_HapticEffect e{};
    if (d.kind == HapticKind::Constant) {
        e.type = SDL_HAPTIC_CONSTANT;
        e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
        e.constant.direction.dir[0] = d.direction_x;
        e.constant.length = d.length_ms;
        e.constant.level = d.level;
    } else {
        e.type = SDL_HAPTIC_SPRING;
        e.condition.direction.type = SDL_HAPTIC_CARTESIAN;
        e.condition.length = d.length_ms;
        // Index 0 is the first axis; the description carries no values for the others.
        e.condition.right_sat[0] = d.right_saturation;
        e.condition.left_sat[0] = d.left_saturation;
        e.condition.right_coeff[0] = d.right_coefficient;
        e.condition.left_coeff[0] = d.left_coefficient;
    }
    return e;
}

// SDL counts subsystem starts, so the check first keeps repeated calls from raising the count.
bool start() { return SDL_WasInit(SDL_INIT_HAPTIC) != 0 || SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0; }

Haptic* open_for_gamepad(Gamepad* pad) {
    SDL_Joystick* joystick = pad ? SDL_GameControllerGetJoystick(sdl(pad)) : nullptr;
    // SDL answers -1 on an error, which a plain truth test would take for yes.
    if (!joystick || SDL_JoystickIsHaptic(joystick) != SDL_TRUE) return nullptr;
    return reinterpret_cast<Haptic*>(SDL_HapticOpenFromJoystick(joystick));
}

void close(Haptic* haptic) {
    if (haptic) SDL_HapticClose(sdl(haptic));
}

bool supports(Haptic* haptic, HapticKind kind) {
    // SDL's query returns a mask with one bit for each effect type, so one bit decides.
    const unsigned need = kind == HapticKind::Constant ? SDL_HAPTIC_CONSTANT : SDL_HAPTIC_SPRING;
    return haptic && (SDL_HapticQuery(sdl(haptic)) & need) != 0;
}

int new_effect(Haptic* haptic, const HapticEffectDesc& effect) {
    if (!haptic) return -1;
    SDL_HapticEffect e = to_sdl(effect);
    const int id = SDL_HapticNewEffect(sdl(haptic), &e);
    return id < 0 ? -1 : id;
}

bool update_effect(Haptic* haptic, int id, const HapticEffectDesc& effect) {
    if (!haptic || id < 0) return false;
    SDL_HapticEffect e = to_sdl(effect);
    // The whole description is sent again, not just the changed fields. SDL cannot change an
    // effect's type this way, so the kind must be the one it was created with.
    return SDL_HapticUpdateEffect(sdl(haptic), id, &e) >= 0;
}

bool run_effect(Haptic* haptic, int id, uint32_t iterations) {
    return haptic && id >= 0 && SDL_HapticRunEffect(sdl(haptic), id, iterations) == 0;
}

void stop_effect(Haptic* haptic, int id) {
    if (haptic && id >= 0) SDL_HapticStopEffect(sdl(haptic), id);
}

void stop_all(Haptic* haptic) {
    if (haptic) SDL_HapticStopAll(sdl(haptic));
}

constexpr HapticCalls kPlatformCalls{start,  open_for_gamepad, close,       supports, new_effect,
                                     update_effect, run_effect, stop_effect, stop_all};
// A writable copy: replacing entries here leaves kPlatformCalls intact, and assigning that back
// restores them.
HapticCalls s_calls = kPlatformCalls;

} // namespace

const HapticCalls& haptic_platform_calls() { return kPlatformCalls; }
HapticCalls& haptic_calls() { return s_calls; }

} // namespace psx::platform
