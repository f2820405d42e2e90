// "Press a key": capturing a key or pad button for a binding, an assist action, a hotkey
// or a camera key, the map-all walk over every PS1 button, and the binding resets.
#pragma once

struct LauncherModel;

// The order map-all visits the PS1 buttons in.
extern const int kPsxGamepadBindOrder[24];

// kButtonNames (12) and kHotkeyNames (27); "?" outside.
const char* launcher_button_name(int i);
const char* launcher_hotkey_name(int i);

// A capture of button b of the config player; the pad half captures a pad button. A
// captured key or button ends the capture, except during map-all, whose walk the screen
// moves on with launcher_model_map_all_advance.
void launcher_model_begin_capture(LauncherModel* m, int b);
void launcher_model_begin_capture_slot(LauncherModel* m, int b, int second);
void launcher_model_begin_pad_capture(LauncherModel* m, int b);
void launcher_model_begin_map_all(LauncherModel* m);
void launcher_model_map_all_advance(LauncherModel* m);
void launcher_model_begin_assist_capture(LauncherModel* m, int i, bool pad);
void launcher_model_set_captured_key(LauncherModel* m, int code);
void launcher_model_set_captured_pad(LauncherModel* m, int code);
void launcher_model_cancel_capture(LauncherModel* m);
void launcher_model_begin_hk_capture(LauncherModel* m, int h);
void launcher_model_cancel_hk_capture(LauncherModel* m);
void launcher_model_begin_camera_capture(LauncherModel* m, int c);
void launcher_model_cancel_camera_capture(LauncherModel* m);

// The code an assist action stores for pad button b: the mask action keeps a button mask
// (1000 + 2^b), the others the button plus 1; 0 for buttons from 32 on.
int launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int b);

void launcher_model_reset_player_bindings(LauncherModel* m, int p);
void launcher_model_reset_assist_bindings(LauncherModel* m);
