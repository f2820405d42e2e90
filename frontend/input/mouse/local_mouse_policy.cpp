/*
 * Decides when the mouse is captured and what the mod is told. update stores the time and host
 * facts that the input methods then judge by, so it has to run before them. When aiming is not
 * allowed, the capture is either given up by rearm or, with both keep options on, paused by
 * suspend. Event stamps must be recent, not before floor_ns_ and not before the last accepted
 * event, which keeps input queued before a break from reaching the mod after it.
 */
#include "frontend/input/mouse/local_mouse_policy.h"

#include <algorithm>
#include <cmath>

namespace psx {

namespace {
constexpr double kMaxMotion = 1'000'000'000.0;
constexpr double kMaxWheel = 1'000'000.0;

const char* const kBoundNotice = "Mouse hold disabled: control is bound to P1";
const char* const kCaptureFailedNotice = "Mouse capture failed; native controls remain active";

// The first test also protects the unsigned subtraction, which would wrap for a stamp in the
// future. With now at 1000 ms, stamps from 750 to 1000 ms pass and 749 ms fails.
bool within_window(uint64_t t, uint64_t now) { return t <= now && now - t <= LocalMousePolicy::kStaleNs; }

bool sane(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
} // namespace

int32_t mouse_control_code(MouseControl control) {
    switch (control) {
        case MouseControl::Left:
        case MouseControl::Middle:
        case MouseControl::Right:
        case MouseControl::Side1:
        case MouseControl::Side2: return 512 + static_cast<int32_t>(control);
        case MouseControl::Escape: return 41;
        case MouseControl::LeftAlt: return 226;
        default: return 0;
    }
}

LocalMousePolicy::LocalMousePolicy(void* user, CaptureFn capture, SuppressFn suppress, NoticeFn notice)
    : user_(user), capture_(capture), suppress_(suppress), notice_(notice) {}

bool LocalMousePolicy::install(const DOZIzeMousePolicy* policy) {
    // The size is compared before the later fields are read, since a record of another size may
    // not have them. A second policy is refused until clear has run.
    if (!policy || installed() || policy->struct_size != sizeof(DOZIzeMousePolicy) || policy->hold > 2 ||
        !policy->allow_fn || !policy->event_fn || !policy->sample_fn)
        return false;
    policy_ = *policy;
    // Lets go of whatever an earlier policy held and tells the new mod where it starts.
    rearm();
    return true;
}

void LocalMousePolicy::reset() { rearm(); }

void LocalMousePolicy::clear() {
    // Runs while policy_ is still filled in, so the outgoing mod gets a last reset event.
    rearm();
    policy_ = DOZIzeMousePolicy{};
    host_ = LocalMouseHost{};
    last_update_ns_ = last_event_ns_ = floor_ns_ = 0;
    has_update_ = last_event_set_ = captured_ = hold_down_ = hold_blocked_ = left_down_ = false;
    capture_click_ = hold_active_ = bound_notice_shown_ = capture_fail_shown_ = false;
    persistent_capture_ = capture_across_transitions_ = suspended_ = false;
}

bool LocalMousePolicy::persistent_capture(bool on) {
    rearm();
    persistent_capture_ = on;
    return installed();
}

bool LocalMousePolicy::capture_across_transitions(bool on) {
    rearm();
    capture_across_transitions_ = on;
    return installed();
}

void LocalMousePolicy::dispatch(uint32_t kind, uint64_t time_ns, double x, double y) const {
    if (!policy_.event_fn) return;
    // The event lives on the stack, so the mod may use the pointer only during the callback.
    const DOZIzeMouseEvent event{sizeof(DOZIzeMouseEvent), kind, time_ns, x, y};
    policy_.event_fn(&event);
}

MouseControl LocalMousePolicy::hold_control() const {
    switch (policy_.hold) {
        case 1: return MouseControl::Right;
        case 2: return MouseControl::LeftAlt;
        default: return MouseControl::None;
    }
}

bool LocalMousePolicy::conditions(bool with_predicate) const {
    if (!installed()) return false;
    if (!host_.live || !host_.focused || !host_.pad_valid || !host_.pad_analog || host_.stick_deflected) return false;
    // Without the predicate, a held start button and the mod's own refusal are ignored. That
    // difference lets a capture outlive a menu or pause, while losing focus or the pad still ends
    // it.
    if (!with_predicate) return true;
    return !host_.start_held && policy_.allow_fn(host_.buttons) != 0;
}

bool LocalMousePolicy::allowed() const { return conditions(true); }

bool LocalMousePolicy::capture_allowed() const { return conditions(false); }

bool LocalMousePolicy::keep() const {
    return (persistent_capture_ && captured_ && allowed()) || (capture_across_transitions_ && capture_allowed());
}

void LocalMousePolicy::rearm() {
    if (captured_) capture_(user_, false);
    suspended_ = last_event_set_ = captured_ = false;
    // Events stamped before the last update are refused from here on. hold_down_ and left_down_
    // are left alone because they mirror the physical buttons.
    floor_ns_ = last_update_ns_;
    // A hold control still down has to come up before it counts again.
    hold_blocked_ = hold_down_;
    hold_active_ = false;
    // Sent even when nothing was captured, so a mod can see a reset on every update while aiming
    // is not allowed.
    dispatch(DOZIZE_MOUSE_RESET, 0, 0, 0);
}

void LocalMousePolicy::suspend() {
    floor_ns_ = last_update_ns_;
    last_event_set_ = false;
    hold_blocked_ = hold_down_;
    hold_active_ = false;
    // captured_ stays true and the platform keeps the mouse; the flag limits the reset event to
    // one per suspension.
    if (!suspended_) dispatch(DOZIZE_MOUSE_RESET, 0, 0, 0);
    suspended_ = true;
}

void LocalMousePolicy::update(uint64_t now, const LocalMouseHost& host) {
    // A clock that ran backwards or a gap above 250 ms is stale: after an update at 1000 ms, one
    // at 1251 ms is. The first update never is.
    const bool stale = has_update_ && (now < last_update_ns_ || now - last_update_ns_ > kStaleNs);
    has_update_ = true;
    last_update_ns_ = now;
    host_ = host;

    if (capture_across_transitions_ && persistent_capture_ && captured_ && capture_allowed()) {
        if (!stale && !host_.start_held && policy_.allow_fn(host_.buttons) != 0) {
            if (suspended_) {
                // Motion queued during the suspension is older than this floor, so motion drops it
                // instead of delivering it as a jump.
                floor_ns_ = now;
                last_event_set_ = false;
                suspended_ = false;
            }
        } else {
            suspend();
        }
    } else if (stale || !allowed()) {
        rearm();
    }

    if (host_.hold_bound) {
        if (!bound_notice_shown_) {
            notice_(user_, kBoundNotice);
            bound_notice_shown_ = true;
        }
        if (captured_ && !hold_blocked_) {
            hold_blocked_ = true;
            if (hold_active_) {
                hold_active_ = false;
                dispatch(DOZIZE_MOUSE_HOLD_RELEASED, 0, 0, 0);
                // The release was made up here, so the order mark moves to now and an older queued
                // event cannot follow it.
                last_event_ns_ = std::max(last_event_ns_, now);
                last_event_set_ = true;
            }
        }
    } else {
        bound_notice_shown_ = false;
    }
}

bool LocalMousePolicy::timing_ok(uint64_t t, uint64_t now) const {
    return within_window(t, now) && t >= floor_ns_ && (!last_event_set_ || t >= last_event_ns_);
}

bool LocalMousePolicy::valid_time(uint64_t t, uint64_t now) {
    if (!timing_ok(t, now)) {
        // A bad stamp costs the whole capture, not just the event.
        rearm();
        return false;
    }
    last_event_ns_ = t;
    last_event_set_ = true;
    return true;
}

bool LocalMousePolicy::control(uint64_t t, uint64_t now, MouseControl control, bool down, bool repeat) {
    if (control == MouseControl::Left) {
        if (down) {
            const bool was_down = left_down_;
            left_down_ = true;
            // left_down_ is already updated, so a refused press is still tracked. Clicks during a
            // capture return false and are left to the caller.
            if (was_down || repeat || captured_ || !allowed()) return false;
            if (!timing_ok(t, now)) {
                rearm();
                return false;
            }
            last_event_ns_ = t;
            last_event_set_ = true;
            // The click that captures must not also press whatever the button is bound to.
            suppress_(user_, MouseControl::Left);
            // Set before the attempt and not cleared by rearm, so the matching release is consumed
            // even if capturing fails.
            capture_click_ = true;
            if (capture_(user_, true)) {
                captured_ = true;
                hold_blocked_ = hold_down_;
                dispatch(DOZIZE_MOUSE_CAPTURED, t, 0, 0);
                return true;
            }
            // rearm releases only when captured_ is set, which it is not here, so the failed
            // attempt is undone explicitly.
            capture_(user_, false);
            rearm();
            if (!capture_fail_shown_) {
                notice_(user_, kCaptureFailedNotice);
                capture_fail_shown_ = true;
            }
            return true;
        }
        left_down_ = false;
        const bool consumed = capture_click_;
        capture_click_ = false;
        if (keep()) {
            // A missed release (t 0) and one from before a transition carry no usable stamp.
            if (t != 0 && !(capture_across_transitions_ && t < floor_ns_)) valid_time(t, now);
            return consumed;
        }
        // Worked out before rearm, which clears captured_ and raises the floor. Take a release at
        // 990 ms handled after an update at 1000 ms: rearm puts the floor at 1000, and lowering it
        // to 990 lets a new press stamped 995 still capture.
        const bool release_in_order = captured_ && allowed() && within_window(t, now) &&
                                      (t <= last_update_ns_ ? last_update_ns_ - t : t - last_update_ns_) <= kStaleNs &&
                                      t >= floor_ns_ && (!last_event_set_ || t >= last_event_ns_);
        if (captured_ || consumed) rearm();
        // Events queued after the release still count.
        if (release_in_order) floor_ns_ = t;
        return consumed;
    }

    if (control == hold_control() && control != MouseControl::None) {
        if (down) {
            const bool was_down = hold_down_;
            hold_down_ = true;
            // valid_time comes last because it records the stamp or ends the capture, which must
            // not happen for a press that is ignored anyway.
            if (captured_ && allowed() && !was_down && !repeat && !host_.hold_bound && !hold_blocked_ &&
                valid_time(t, now)) {
                hold_active_ = true;
                dispatch(DOZIZE_MOUSE_HOLD_PRESSED, t, 0, 0);
            }
            return false;
        }
        hold_down_ = false;
        hold_blocked_ = false;
        if (captured_ && hold_active_) {
            hold_active_ = false;
            dispatch(DOZIZE_MOUSE_HOLD_RELEASED, 0, 0, 0);
            // The release is delivered whatever its stamp, or the mod would believe the control is
            // still held. Without a usable stamp the last update stands in, and max keeps the
            // order mark from moving back.
            const uint64_t at = (t != 0 && within_window(t, now)) ? t : last_update_ns_;
            last_event_ns_ = std::max(last_event_ns_, at);
            last_event_set_ = true;
        }
        return false;
    }

    if (control == MouseControl::Escape && down && captured_) {
        suppress_(user_, MouseControl::Escape);
        rearm();
        return true;
    }
    return false;
}

void LocalMousePolicy::sync_left(uint64_t now, bool left_held) {
    if (!left_held && left_down_) control(0, now, MouseControl::Left, false, false);
}

// Outside a plain live session the capture is suspended (kept for later) or given up;
// true when delivery must stop.
bool LocalMousePolicy::let_go_when_not_allowed() {
    if (allowed()) return false;
    if (persistent_capture_ && capture_across_transitions_ && capture_allowed())
        suspend();
    else
        rearm();
    return true;
}

void LocalMousePolicy::motion(uint64_t t, uint64_t now, double dx, double dy) {
    if (!captured_) return;
    if (let_go_when_not_allowed()) return;
    // Dropped quietly; valid_time would end the capture over motion that was merely queued before
    // a transition.
    if (capture_across_transitions_ && t < floor_ns_) return;
    if (!sane(dx, kMaxMotion) || !sane(dy, kMaxMotion)) {
        rearm();
        return;
    }
    if (!valid_time(t, now)) return;
    if (dx == 0 && dy == 0) return;
    dispatch(DOZIZE_MOUSE_MOTION, t, dx, dy);
}

void LocalMousePolicy::sample(uint64_t now, uint8_t* rx, uint8_t* ry) {
    if (!captured_) return;
    if (let_go_when_not_allowed()) return;
    DOZIzeMouseSample s{sizeof(DOZIzeMouseSample), 0, 128, 128};
    policy_.sample_fn(now, &s);
    // Checked before the narrowing casts, where 256 would become 0. A malformed answer ends the
    // capture and leaves the stick bytes untouched.
    if (s.struct_size != sizeof(DOZIzeMouseSample) || s.active > 1 || s.x > 255 || s.y > 255) {
        rearm();
        return;
    }
    if (s.active == 1) {
        if (rx) *rx = static_cast<uint8_t>(s.x);
        if (ry) *ry = static_cast<uint8_t>(s.y);
    }
}

bool LocalMousePolicy::wheel(uint64_t t, uint64_t now, double x, double y) {
    if (!captured_ || !allowed()) return false;
    // Unlike in motion, a bad amount only leaves the event unconsumed and the capture stands; a
    // bad stamp below still ends it.
    if (!sane(x, kMaxWheel) || !sane(y, kMaxWheel)) return false;
    if (x == 0 && y == 0) return false;
    if (!valid_time(t, now)) return false;
    dispatch(DOZIZE_MOUSE_WHEEL, t, x, y);
    return true;
}

} // namespace psx
