// The state machine behind mouse aiming for mods: a left click in the game window
// captures the mouse, motion, wheel and an optional hold control reach the mod as events,
// and each frame the mod may set player 1's right stick. It lets go whenever the session
// stops being a plain live local game or an event's stamp cannot be trusted. The host's
// side (window, clock, keybinds) comes in through the hooks and LocalMouseHost.
#pragma once

#include <cstdint>

#include "frontend/input/mouse/mouse_policy_records.h"

namespace psx {

enum class MouseControl : uint32_t {
    None = 0,
    Left = 1,
    Middle = 2,
    Right = 3,
    Side1 = 4,
    Side2 = 5,
    Escape = 6,
    LeftAlt = 7,
};

// The control's keybind code (mouse buttons 513..517, scan codes otherwise); 0 for none.
int32_t mouse_control_code(MouseControl control);

// What the host knows this moment; passed by value.
struct LocalMouseHost {
    uint32_t buttons = 0xFFFF; // the pad's active-low word
    uint8_t live = 0;
    uint8_t focused = 0;
    uint8_t pad_valid = 0;
    uint8_t pad_analog = 0;
    uint8_t stick_deflected = 0;
    uint8_t start_held = 0;
    uint8_t hold_bound = 0; // the hold control is also one of player 1's pad bindings
};

class LocalMousePolicy {
  public:
    using CaptureFn = bool (*)(void* user, bool on);
    using SuppressFn = void (*)(void* user, MouseControl control);
    using NoticeFn = void (*)(void* user, const char* text);

    static constexpr uint64_t kStaleNs = 250'000'000;

    LocalMousePolicy(void* user, CaptureFn capture, SuppressFn suppress, NoticeFn notice);

    bool install(const DOZIzeMousePolicy* policy);
    void reset();
    void clear();
    bool persistent_capture(bool on);
    bool capture_across_transitions(bool on);
    void dispatch(uint32_t kind, uint64_t time_ns, double x, double y) const;
    MouseControl hold_control() const;
    bool allowed() const;
    bool capture_allowed() const;
    void suspend();
    bool let_go_when_not_allowed();
    void update(uint64_t now, const LocalMouseHost& host);
    bool valid_time(uint64_t t, uint64_t now);
    // Whether the event is consumed.
    bool control(uint64_t t, uint64_t now, MouseControl control, bool down, bool repeat);
    void sync_left(uint64_t now, bool left_held);
    void motion(uint64_t t, uint64_t now, double dx, double dy);
    void sample(uint64_t now, uint8_t* rx, uint8_t* ry);
    bool wheel(uint64_t t, uint64_t now, double x, double y);

    bool installed() const { return policy_.event_fn != nullptr; }
    bool captured() const { return captured_; }
    bool suspended() const { return suspended_; }
    bool hold_down() const { return hold_down_; }
    const LocalMouseHost& host() const { return host_; }

  private:
    void rearm();
    bool keep() const;
    bool timing_ok(uint64_t t, uint64_t now) const;
    bool conditions(bool with_predicate) const;

    void* user_;
    CaptureFn capture_;
    SuppressFn suppress_;
    NoticeFn notice_;
    DOZIzeMousePolicy policy_{};
    LocalMouseHost host_{};
    uint64_t last_update_ns_ = 0;
    uint64_t last_event_ns_ = 0;
    uint64_t floor_ns_ = 0;
    bool has_update_ = false;
    bool last_event_set_ = false;
    bool captured_ = false;
    bool hold_down_ = false;
    bool hold_blocked_ = false;
    bool left_down_ = false;
    bool capture_click_ = false; // the left press that captured is not yet released
    bool hold_active_ = false;
    bool bound_notice_shown_ = false;
    bool capture_fail_shown_ = false;
    bool persistent_capture_ = false;
    bool capture_across_transitions_ = false;
    bool suspended_ = false;
};

} // namespace psx
