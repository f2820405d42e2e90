// Fixed-layout input records of the exported mod interface; separately compiled plugins
// depend on every offset. Each begins with its struct_size, checked first.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A controller source's whole pad for one frame.
struct DOZIzeControllerState {
    uint32_t struct_size; // 28
    uint32_t buttons;     // active low, at most 0xFFFF
    uint32_t lx, ly, rx, ry;
    uint32_t analog; // 0 digital, 1 analog
};

struct DOZIzePadFrame {
    uint32_t struct_size; // 44
    uint32_t player;      // 0-based
    uint32_t buttons;
    uint32_t lx, ly, rx, ry;
    uint32_t type;   // 0 digital, 1 analog, 2 JogCon, 3 neGcon
    uint32_t extras; // bit 0 gamepad open, 1 left trigger axis, 2 right trigger axis, 3 from a mod source
    uint32_t l2, r2; // trigger bytes, 0 without the axis
};

struct DOZIzePadOutput {
    uint32_t struct_size; // 40
    uint32_t buttons;
    uint32_t type;
    uint32_t lx, ly, rx, ry;
    uint32_t negcon_i, negcon_ii, negcon_l; // type 3 only
};

struct DOZIzePadTransform {
    uint32_t struct_size;   // 24
    uint32_t allowed_types; // bit t: pad type t may be produced
    uint32_t initial_type;
    uint32_t reserved;
    int (*callback)(const DOZIzePadFrame* frame, DOZIzePadOutput* out);
};

// Handed to a mod's controller-presentation policy.
struct DOZIzeControllerPolicyQuery {
    uint32_t struct_size;
    uint32_t player;       // 1-based
    uint32_t player_index; // 0-based
    uint32_t mode;         // 1 analog, 2 digital
    uint32_t default_mode;
    uint32_t stick_active;
    uint32_t dpad_active;
    uint32_t buttons;
    uint32_t lx, ly, rx, ry;
};

} // extern "C"

static_assert(sizeof(DOZIzeControllerState) == 28);
static_assert(offsetof(DOZIzeControllerState, buttons) == 4 && offsetof(DOZIzeControllerState, lx) == 8 &&
              offsetof(DOZIzeControllerState, ry) == 20 && offsetof(DOZIzeControllerState, analog) == 24);
static_assert(sizeof(DOZIzePadFrame) == 44);
static_assert(offsetof(DOZIzePadFrame, player) == 4 && offsetof(DOZIzePadFrame, buttons) == 8 &&
              offsetof(DOZIzePadFrame, lx) == 12 && offsetof(DOZIzePadFrame, type) == 28 &&
              offsetof(DOZIzePadFrame, extras) == 32 && offsetof(DOZIzePadFrame, l2) == 36 &&
              offsetof(DOZIzePadFrame, r2) == 40);
static_assert(sizeof(DOZIzePadOutput) == 40);
static_assert(offsetof(DOZIzePadOutput, buttons) == 4 && offsetof(DOZIzePadOutput, type) == 8 &&
              offsetof(DOZIzePadOutput, lx) == 12 && offsetof(DOZIzePadOutput, negcon_i) == 28 &&
              offsetof(DOZIzePadOutput, negcon_l) == 36);
static_assert(sizeof(DOZIzePadTransform) == 24);
static_assert(offsetof(DOZIzePadTransform, allowed_types) == 4 && offsetof(DOZIzePadTransform, initial_type) == 8 &&
              offsetof(DOZIzePadTransform, reserved) == 12 && offsetof(DOZIzePadTransform, callback) == 16);
static_assert(sizeof(DOZIzeControllerPolicyQuery) == 48);
static_assert(offsetof(DOZIzeControllerPolicyQuery, buttons) == 28 && offsetof(DOZIzeControllerPolicyQuery, ry) == 44);
