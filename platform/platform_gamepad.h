// Gamepads as the front end sees them: the joystick list, opening, state, rumble, the
// button and axis names of input.ini, key lookups and synthetic events.
//
// Ids: every joystick has an id of 1 or more for as long as it stays attached, in events
// as in the list; 0 never names a joystick, so callers may skip it. Button and axis
// numbers are SDL's game-controller numbers (0 south, 1 east, ... 15 misc1; axes 0 left
// X, 1 left Y, 2 right X, 3 right Y, 4 and 5 the triggers).
#pragma once

#include <cstdint>
#include <string>

namespace psx::platform {

struct Gamepad;

inline constexpr int kGamepadButtonCount = 26; // names known, some never reported pressed
inline constexpr int kGamepadAxisCount = 6;

// Starts the gamepad subsystem (joysticks included); pads report while the window lacks
// focus. False (with last_error) when it cannot start.
bool gamepad_start();
void gamepad_stop();
bool gamepad_started();
// Brings every open gamepad's state up to date (the event pump does this too).
void gamepad_update();

// The joystick list, in the platform's order.
int joystick_count();
// Id of the joystick at a list position; 0 for a position out of range.
int32_t joystick_id_at(int index);
bool joystick_is_gamepad(int index);
// 32 lower-case hexadecimal digits; empty for a position out of range.
std::string joystick_guid_text(int index);
// The gamepad's name at a list position; empty when the platform has none.
std::string joystick_gamepad_name(int index);

// Opens the gamepad with this id; null when it is not in the list or not a gamepad.
// Opening an open gamepad again hands back the same one (each open needs its close).
Gamepad* gamepad_open(int32_t id);
void gamepad_close(Gamepad* pad);
// The gamepad already open for an id, or null.
Gamepad* gamepad_from_id(int32_t id);
bool gamepad_attached(const Gamepad* pad);
// The gamepad's joystick id; -1 when it has none.
int32_t gamepad_id(const Gamepad* pad);
// Null when the gamepad has no name.
const char* gamepad_name(const Gamepad* pad);
std::string gamepad_guid_text(const Gamepad* pad);
bool gamepad_button(const Gamepad* pad, int button);
int16_t gamepad_axis(const Gamepad* pad, int axis);
// Whether the gamepad has the axis at all (triggers are missing on some pads).
bool gamepad_has_axis(const Gamepad* pad, int axis);
// The controller mapping text the platform uses for the pad; empty when none.
std::string gamepad_mapping_text(const Gamepad* pad);
// Motion sensors: started once beside the gamepads. The gyroscope reads angular speeds
// in radians per second about x, y and z.
bool sensor_start();
bool gamepad_has_gyro(const Gamepad* pad);
bool gamepad_set_gyro(Gamepad* pad, bool on);
bool gamepad_read_gyro(Gamepad* pad, float out[3]);
// Motor strengths 0..65535 for a duration; false when the gamepad refused.
bool gamepad_rumble(Gamepad* pad, uint16_t low, uint16_t high, uint32_t duration_ms);

// Names as input.ini and the debug server write them; -1 for an unknown name.
int gamepad_button_from_name(const char* name);
int gamepad_axis_from_name(const char* name);
// Null for a number without a name.
const char* gamepad_button_name(int button);
const char* gamepad_axis_name(int axis);

// Keyboard names: 0 for an unknown key name; the key code a scan code gives without
// modifiers.
int scancode_from_name(const char* name);
int32_t key_from_scancode(int scancode);
// The key code a key name gives (0 for an unknown name), and the scan code that types it.
int32_t key_from_name(const char* name);
int scancode_from_key(int32_t key);

// Synthetic events, queued for the next poll; each returns whether it was queued.
bool push_key_event(bool down, int scancode, int32_t key, uint16_t modifiers, uint32_t window_id);
bool push_gamepad_button_event(int32_t id, int button, bool down);
bool push_gamepad_axis_event(int32_t id, int axis, int16_t value);
// A key-down that the keyboard's auto-repeat sent (the key stays held).
bool push_key_repeat_event(int scancode, int32_t key, uint16_t modifiers, uint32_t window_id);
// The request to end the program that closing the last window sends.
bool push_quit_event();
bool push_mouse_motion_event(uint32_t window_id, float x, float y);
bool push_mouse_wheel_event(uint32_t window_id, float amount, float x, float y);
bool push_mouse_button_event(uint32_t window_id, int button, bool down, float x, float y);

// Software gamepads that join the joystick list like plugged-in ones (tests, tools): the
// id, or 0 when none could be attached. Pads with the same name, vendor and product
// share a GUID.
struct VirtualGamepadDesc {
    const char* name = "Virtual Gamepad";
    uint16_t vendor = 0;
    uint16_t product = 0;
    // Receives the motor strengths the platform hands the pad (a change, or a stop when
    // a rumble runs out); without it the pad refuses rumble.
    void (*rumble)(void* user, uint16_t low, uint16_t high) = nullptr;
    void* rumble_user = nullptr;
};
int32_t virtual_gamepad_attach(const VirtualGamepadDesc& desc);
bool virtual_gamepad_detach(int32_t id);
// Takes effect at the next update or event pump.
bool virtual_gamepad_set_button(int32_t id, int button, bool down);
bool virtual_gamepad_set_axis(int32_t id, int axis, int16_t value);

// Every connected gamepad in the platform's order; unopened ones are opened and kept.
template <typename Visit>
void for_each_gamepad(Visit visit) {
    const int n = joystick_count();
    for (int i = 0; i < n; ++i) {
        if (!joystick_is_gamepad(i)) continue;
        const int32_t id = joystick_id_at(i);
        Gamepad* pad = gamepad_from_id(id);
        if (!pad) pad = gamepad_open(id);
        if (pad) visit(pad);
    }
}

// Force-feedback devices behind a gamepad: platform_haptic.h.

} // namespace psx::platform
