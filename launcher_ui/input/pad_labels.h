// Labels of pad binding codes and the shortcut table of the controller configuration view.
// A pad code: 0 or below unbound; 1..99 gamepad button code-1; 100..999 axis (code-100)/2,
// odd codes its "+" half, even its "-" half; 1000 and above a chord of the buttons whose
// bits are set in code-1000.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct LauncherPadDevice;

// The label of a pad code (at most 95 characters), cut to size.
void settings_pad_label(int code, char* out, size_t size);
// The platform's name of a gamepad button with the PS1-style renamings; "button" without one.
const char* settings_pad_button_label(int button);
// A shortcut's pad label: on the PS1 profile a single button or axis reads "select + %s".
void assist_pad_text(const LauncherModel* m, int code, char* out, size_t size);
// Whether the shortcut tables show a controller column: always off the PS1 profile; on it
// only while player 1 uses a gamepad that is connected.
bool assist_controller_column(const LauncherModel* m);
// The fast-forward target typed or dragged (in x of normal speed) as the stored integer:
// clamped to min/steps..max/steps, rounded half away from zero; -1 for a value that is not finite.
int ff_speed_store_value(double speed, int min, int max, int steps);

// The heading, the fast-forward block and the table of host or assist shortcuts.
void draw_controller_assist_shortcuts(LauncherModel* m, const LauncherTheme* t);

// The gamepads the window loop listed this frame.
int launcher_ui_connected_pads(const LauncherPadDevice** out);
// The connected pad of player p: by its claimed instance, else by its GUID; null for none.
const LauncherPadDevice* launcher_ui_player_pad(const LauncherModel* m, int p);
