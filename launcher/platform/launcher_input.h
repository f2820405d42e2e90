// The launcher's own gamepad list: pads kept open in 8 slots while they are listed, their
// gyroscopes, and whether a pad is at rest (for capturing a button into a binding).
#pragma once

#include <cstdint>

struct LauncherPadDevice {
    int instance_id; // the platform's joystick id
    char name[64];
    char guid[40];
    int gyro_valid; // a gyroscope reading was taken this frame
    float gyro_z;   // radians per second about the pad's z axis
};

// Lists up to min(capacity, 8) pads in the platform's order, opening new ones and closing
// those no longer listed; with the sensor switch their gyroscopes are on and read.
int launcher_input_poll(LauncherPadDevice* devices, int capacity, int sensor_switch);
// 1 when no button is held and every axis is within -7999..7999; also for an unknown pad.
int launcher_input_gamepad_at_rest(int instance);
// Bit i: gamepad button i held (0..25); 0 for an unknown pad.
uint32_t launcher_input_gamepad_button_mask(int instance);
void launcher_input_shutdown();
