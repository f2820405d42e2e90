// Which gamepad input a running binding capture takes, apart from any window: the rules
// the window loop applies to the events of the player's gamepad.
#pragma once

// The gamepad button PlayStation capture slots 0 to 3 (the D-pad directions) accept.
inline constexpr int kExpect[4] = {11, 12, 13, 14};

// A stick or trigger counts once it is this far from its centre.
inline constexpr int kCaptureAxisThreshold = 20000;

struct PadCaptureBinding {
    int kind;      // 0 nothing, 1 button, 2 axis
    int number;    // the button or the axis
    int direction; // axes: -1 or +1
};

// A button press (axis < 0) or an axis value (button ignored) for capture slot `slot`;
// psx selects the PlayStation's rules: stick axes 0 to 3 only for slots 16 to 23, the
// D-pad slots 0 to 3 only their own direction and the D-pad buttons nowhere else.
PadCaptureBinding launcher_pad_capture_take(bool psx, int slot, int button, int axis, int axis_value);

// Whether an event of this kind marks the pad as used for navigation: a gamepad button
// pressed while no binding, camera or hotkey capture runs.
bool launcher_pad_press_marks_used(bool capture_running, bool is_pad_button_down);
