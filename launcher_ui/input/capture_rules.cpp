/*
 * Decides whether one pad input becomes a binding for the slot being captured; an empty result
 * means it is ignored.
 */
#include "launcher_ui/input/capture_rules.h"

#include <cstdlib>

PadCaptureBinding launcher_pad_capture_take(bool psx, int slot, int button, int axis, int axis_value) {
    if (axis >= 0) {
        if (std::abs(axis_value) < kCaptureAxisThreshold) return {};
        // On PS1, axes 0 to 3 bind only to slots 16 to 23; higher axes fit any slot.
        if (psx && axis <= 3 && (slot < 16 || slot > 23)) return {};
        return {2, axis, axis_value > 0 ? 1 : -1};
    }
    if (button < 0) return {};
    if (psx) {
        if (slot >= 0 && slot <= 3) return button == kExpect[slot] ? PadCaptureBinding{1, button, 0} : PadCaptureBinding{};
        if (button >= 11 && button <= 14) return {};
    }
    return {1, button, 0};
}

bool launcher_pad_press_marks_used(bool capture_running, bool is_pad_button_down) {
    return is_pad_button_down && !capture_running;
}
