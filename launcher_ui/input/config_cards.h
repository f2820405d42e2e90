// The cards of the controller configuration view besides the binding editor: input source,
// controller pak, mouse, motion, 3D camera, Zapper and the shortcut card frame. Each takes
// the player p (0..7) being configured.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// A bordered child named id, as tall as its content was on the previous frame.
void cfg_card_begin(const char* id);
void cfg_card_end();

void cfg_card_source(LauncherModel* m, const LauncherTheme* t, int p);
// Returns the number of pak ports.
int cfg_card_pak(LauncherModel* m, const LauncherTheme* t, int p);
void cfg_card_mouse(LauncherModel* m, const LauncherTheme* t, int p);
void cfg_card_motion(LauncherModel* m, const LauncherTheme* t, int p);
void cfg_card_camera(LauncherModel* m, const LauncherTheme* t, int p);
void cfg_card_zapper(LauncherModel* m, const LauncherTheme* t, int p);
// 1 when the card exists.
int cfg_card_assist(LauncherModel* m, const LauncherTheme* t, int p);

// Whether a mod feature that is enabled declares camera controls.
bool cfg_camera_feature(const LauncherModel* m);
// The PS1 "controller." option of the settings feature shown for player p.
bool cfg_source_option_shown(const LauncherModel* m, int p, const char* option_id);
// The rename and delete buttons of a pad profile act only for a gamepad player with a GUID.
bool cfg_source_pad_buttons_enabled(const LauncherModel* m, int p);
// The deadzone slider's top: 50 while the deadzone is at most 50, else 100.
int cfg_deadzone_slider_max(int deadzone);
// Renames p's pad (profile "snes", "n64" or "psx") when the text is not empty; whether it did.
bool cfg_rename_commit(LauncherModel* m, int p, const char* text);
// The motion meter's output for a gyro rate (rad/s) at a sensitivity, and its caption line.
float cfg_motion_output(float rate, float sensitivity);
void cfg_motion_line(float rate, float sensitivity, char* out, size_t size);
// The motion card's caption for player 1's pad and the rate it reads.
const char* cfg_motion_caption(const LauncherModel* m, float* rate_out, bool* gyro_out);
