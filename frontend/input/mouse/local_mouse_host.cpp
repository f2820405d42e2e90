/*
 * Feeds the process's single mouse policy with what the platform knows. The per-frame, event and
 * pad entry points refresh s_host through host_update before forwarding their input, so the policy
 * judges current window, liveness and pad facts. The policy acts back through the hooks, and
 * releasing a capture needs s_window to be still set. s_env, s_window and s_host are shared
 * without locks. A capture needs a begin call with a focused window and a pad call reporting an
 * analog pad first.
 */
#include "frontend/input/mouse/local_mouse_host.h"

#include <cstdio>

#include "frontend/osd/host_osd.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_keys.h"
#include "platform/platform_mouse.h"

namespace psx::frontend {

namespace {
constexpr int kPlayer = 1;
constexpr int kNoticeMs = 2000;
// Both scan codes equal what mouse_control_code returns for Escape and LeftAlt; if they differed,
// an event would be recognised as one key and its suppression looked up for another.
constexpr int kEscapeScancode = 41;
constexpr int kLeftAltScancode = 226;
constexpr uint16_t kStartBit = 1u << 3;

bool platform_window_focused(const platform::Window* window) {
    return platform::window_has_focus(window) && platform::window_shown(window);
}

bool platform_left_alt_held() {
    int count = 0;
    const uint8_t* keys = platform::keyboard_state(&count);
    return keys && count > kLeftAltScancode && keys[kLeftAltScancode] != 0;
}

constexpr LocalMouseEnv kPlatformEnv{platform::ticks_ns,     platform_window_focused,
                                     platform::window_id,    platform::mouse_button_mask,
                                     platform_left_alt_held, platform::relative_mouse_set};
LocalMouseEnv s_env = kPlatformEnv;
platform::Window* s_window = nullptr;
LocalMouseHost s_host;

bool hook_capture(void*, bool on) {
    // With no window, switching off counts as done and switching on fails, which sends the policy
    // down its capture-failed path.
    if (!s_window) return !on;
    return s_env.set_relative(s_window, on);
}

void hook_suppress(void*, MouseControl control) { psx_keybinds_suppress_control(kPlayer, mouse_control_code(control)); }

void hook_notice(void*, const char* text) { host_osd_push(text, kNoticeMs); }

// Whether the hold control is also one of player 1's pad bindings, which then wins.
bool hold_bound(MouseControl hold) {
    const int32_t code = mouse_control_code(hold);
    // A policy without a hold control gives code 0; leaving here keeps a row that reads 0 from
    // counting as a match.
    if (code == 0) return false;
    const int rows = psx_keybinds_button_count();
    for (int row = 0; row < rows; ++row) {
        if (psx_keybinds_get_button(kPlayer, row) == code || psx_keybinds_get_button_alt(kPlayer, row) == code)
            return true;
    }
    return false;
}

uint64_t host_update(LocalMousePolicy& policy) {
    // One clock reading serves the update and the caller's next policy call, so an event is judged
    // against the same moment the policy stored as its last update.
    const uint64_t now = s_env.now_ns();
    s_host.focused = s_window && s_env.window_focused(s_window);
    s_host.hold_bound = hold_bound(policy.hold_control());
    policy.update(now, s_host);
    return now;
}

bool hold_held(MouseControl hold) {
    if (hold == MouseControl::Right) return (s_env.mouse_buttons() & (1u << 2)) != 0;
    if (hold == MouseControl::LeftAlt) return s_env.left_alt_held();
    return false;
}

// Key and button events as the policy's controls; None for anything it does not watch.
MouseControl control_of(const platform::Event& e, bool in_window) {
    switch (e.kind) {
        case platform::EventKind::KeyDown:
        case platform::EventKind::KeyUp:
            if (!in_window) return MouseControl::None;
            if (e.scancode == kEscapeScancode) return MouseControl::Escape;
            if (e.scancode == kLeftAltScancode) return MouseControl::LeftAlt;
            return MouseControl::None;
        case platform::EventKind::MouseButtonDown:
        case platform::EventKind::MouseButtonUp:
            if (e.touch_mouse || e.button < 1 || e.button > 5) return MouseControl::None;
            // A release counts wherever it lands: the press may have captured in our window.
            if (e.kind == platform::EventKind::MouseButtonDown && !in_window) return MouseControl::None;
            return static_cast<MouseControl>(e.button);
        default: return MouseControl::None;
    }
}

bool is_down(platform::EventKind kind) {
    return kind == platform::EventKind::KeyDown || kind == platform::EventKind::MouseButtonDown;
}

// Without a policy only the suppressions it left behind are honoured.
bool event_without_policy(const platform::Event& e) {
    int32_t code = 0;
    switch (e.kind) {
        case platform::EventKind::KeyDown:
        case platform::EventKind::KeyUp: code = e.scancode; break;
        case platform::EventKind::MouseButtonDown:
        case platform::EventKind::MouseButtonUp:
            if (e.button < 1 || e.button > 5) return false;
            code = mouse_control_code(static_cast<MouseControl>(e.button));
            break;
        default: return false;
    }
    // Read before the release call, so the up event that ends a suppression is itself still
    // reported as consumed.
    const bool suppressed = psx_keybinds_control_suppressed(kPlayer, code);
    if (!is_down(e.kind) && suppressed) psx_keybinds_release_control(kPlayer, code);
    return suppressed;
}
} // namespace

LocalMouseEnv local_mouse_platform_env() { return kPlatformEnv; }

void set_local_mouse_env(const LocalMouseEnv* env) { s_env = env ? *env : local_mouse_platform_env(); }

psx::LocalMousePolicy& local_mouse_policy() {
    static LocalMousePolicy instance(nullptr, hook_capture, hook_suppress, hook_notice);
    return instance;
}

void psx_local_mouse_begin(platform::Window* window, bool live) {
    LocalMousePolicy& policy = local_mouse_policy();
    if (!policy.installed()) return;
    // The reset has to run before s_window changes: it releases a capture through hook_capture,
    // which acts on s_window, and the other order would leave the old window in relative mode.
    if (window != s_window) policy.reset();
    s_window = window;
    s_host.live = live;
    const uint64_t now = host_update(policy);
    if (s_host.focused) policy.sync_left(now, (s_env.mouse_buttons() & 1u) != 0);
    const MouseControl hold = policy.hold_control();
    // Key events outside our window map to None, so a Left Alt release there never arrives.
    // Comparing with the real state makes up that release, with time 0 standing for no stamp.
    if (hold != MouseControl::None && policy.hold_down() && !hold_held(hold))
        policy.control(0, now, hold, false, false);
}

bool psx_local_mouse_event(const platform::Event* event) {
    if (!event) return false;
    LocalMousePolicy& policy = local_mouse_policy();
    if (!policy.installed()) return event_without_policy(*event);

    const uint64_t now = host_update(policy);
    const uint64_t t = event->time_ns;
    // Id 0 means no window here, so an event whose window_id is also 0 does not count as ours.
    const uint32_t own_id = s_window ? s_env.window_id(s_window) : 0;
    const bool in_window = own_id != 0 && event->window_id == own_id;

    switch (event->kind) {
        case platform::EventKind::FocusLost:
        case platform::EventKind::WindowHidden:
        case platform::EventKind::WindowMinimised:
            if (in_window) policy.reset();
            return false;
        case platform::EventKind::MouseMotion:
            if (in_window && !event->touch_mouse) policy.motion(t, now, event->mouse_dx, event->mouse_dy);
            return false;
        case platform::EventKind::MouseWheel:
            // The platform has already turned the amounts of a flipped wheel.
            return in_window && policy.wheel(t, now, event->wheel_x, event->wheel);
        default: break;
    }

    const MouseControl control = control_of(*event, in_window);
    if (control == MouseControl::None) return false;
    const bool down = is_down(event->kind);
    const int32_t code = mouse_control_code(control);
    // Sampled before the release call and joined to the result below. When Escape ends a capture,
    // its press is consumed by the policy, but the policy returns false for its release; this flag
    // consumes that one too.
    const bool was_suppressed = psx_keybinds_control_suppressed(kPlayer, code);
    if (!down) psx_keybinds_release_control(kPlayer, code);
    const bool repeat = down && event->kind == platform::EventKind::KeyDown && event->repeat;
    return policy.control(t, now, control, down, repeat) || was_suppressed;
}

void psx_local_mouse_pad(bool valid, bool analog, uint16_t buttons, uint8_t* rx, uint8_t* ry) {
    LocalMousePolicy& policy = local_mouse_policy();
    if (!policy.installed()) return;
    s_host.pad_valid = valid;
    s_host.pad_analog = analog;
    // Taken before sample can overwrite the bytes. 0x80 is the centre and a null pointer counts as
    // centred; a value one step away, such as 0x7F, already counts as deflected and stops aiming.
    s_host.stick_deflected = (rx && *rx != 0x80) || (ry && *ry != 0x80);
    // The word is active-low: 0xFFF7 has bit 3 clear, so start is held.
    s_host.start_held = (buttons & kStartBit) == 0;
    s_host.buttons = buttons;
    const uint64_t now = host_update(policy);
    policy.sample(now, rx, ry);
}

void psx_local_mouse_reset() {
    local_mouse_policy().reset();
    // With the pad facts cleared, the next event's update finds capturing not allowed, so a click
    // cannot capture again until psx_local_mouse_pad has reported a pad.
    s_host.pad_valid = 0;
    s_host.pad_analog = 0;
}

void psx_local_mouse_clear() {
    // Goes first because releasing the capture still needs s_window.
    local_mouse_policy().clear();
    s_host = LocalMouseHost{};
    s_window = nullptr;
}

bool psx_local_mouse_installed() { return local_mouse_policy().installed(); }

} // namespace psx::frontend

extern "C" {

int psx_mod_set_local_mouse_policy(const DOZIzeMousePolicy* policy) {
    if (psx::frontend::local_mouse_policy().install(policy)) return 1;
    std::fprintf(stderr,
                 "vavadadiz: local mouse policy rejected (null/invalid, struct_size %u expected %u, or one is already "
                 "registered)\n",
                 policy ? policy->struct_size : 0u, static_cast<unsigned>(sizeof(DOZIzeMousePolicy)));
    return 0;
}

int psx_mod_set_local_mouse_persistent_capture(int on) {
    auto& policy = psx::frontend::local_mouse_policy();
    // Checked here because the policy method would store the flag even with nothing installed. An
    // accepted call also ends the current capture, even when the value stays the same.
    if ((on != 0 && on != 1) || !policy.installed()) return 0;
    return policy.persistent_capture(on == 1) ? 1 : 0;
}

int psx_mod_set_local_mouse_capture_across_transitions(int on) {
    auto& policy = psx::frontend::local_mouse_policy();
    if ((on != 0 && on != 1) || !policy.installed()) return 0;
    return policy.capture_across_transitions(on == 1) ? 1 : 0;
}

} // extern "C"
