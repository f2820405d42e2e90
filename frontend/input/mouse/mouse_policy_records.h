// The mouse records of the exported mod interface; separately compiled plugins depend on
// every offset. Each begins with its struct_size, checked first.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct DOZIzeMouseEvent;
struct DOZIzeMouseSample;

// What a mod hands in to aim with the mouse.
struct DOZIzeMousePolicy {
    uint32_t struct_size; // 32
    uint32_t hold;        // 0 none, 1 the right mouse button, 2 Left Alt
    // Whether aiming is allowed for the pad's active-low button word.
    int (*allow_fn)(uint32_t buttons);
    void (*event_fn)(const DOZIzeMouseEvent* event);
    // May set the right stick of player 1 for this frame.
    void (*sample_fn)(uint64_t now_ns, DOZIzeMouseSample* sample);
};

enum DOZIzeMouseEventKind : uint32_t {
    DOZIZE_MOUSE_RESET = 0,    // capture ended or the policy re-armed; time and values 0
    DOZIZE_MOUSE_CAPTURED = 1, // time of the click
    DOZIZE_MOUSE_MOTION = 2,   // relative motion in pixels
    DOZIZE_MOUSE_HOLD_PRESSED = 3,
    DOZIZE_MOUSE_HOLD_RELEASED = 4, // time 0
    DOZIZE_MOUSE_WHEEL = 5,
};

struct DOZIzeMouseEvent {
    uint32_t struct_size; // 32
    uint32_t kind;
    uint64_t time_ns;
    double x;
    double y;
};

struct DOZIzeMouseSample {
    uint32_t struct_size; // 16
    uint32_t active;      // 0 leaves the stick, 1 sets it to (x, y)
    uint32_t x;           // 0..255
    uint32_t y;
};

} // extern "C"

static_assert(sizeof(DOZIzeMousePolicy) == 32);
static_assert(offsetof(DOZIzeMousePolicy, hold) == 4 && offsetof(DOZIzeMousePolicy, allow_fn) == 8 &&
              offsetof(DOZIzeMousePolicy, event_fn) == 16 && offsetof(DOZIzeMousePolicy, sample_fn) == 24);
static_assert(sizeof(DOZIzeMouseEvent) == 32);
static_assert(offsetof(DOZIzeMouseEvent, kind) == 4 && offsetof(DOZIzeMouseEvent, time_ns) == 8 &&
              offsetof(DOZIzeMouseEvent, x) == 16 && offsetof(DOZIzeMouseEvent, y) == 24);
static_assert(sizeof(DOZIzeMouseSample) == 16);
static_assert(offsetof(DOZIzeMouseSample, active) == 4 && offsetof(DOZIzeMouseSample, x) == 8 &&
              offsetof(DOZIzeMouseSample, y) == 12);
