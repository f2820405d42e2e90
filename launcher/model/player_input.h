// Players and their input: up to eight players, each with a source, pad mode, deadzone
// and the gamepad it claims; the PS1's multitap, PS1 Mouse and GunCon, and a mouse that
// shares the two ports with a pad. Player indices are 0-based and clamped to 0..7 unless a
// function says otherwise.
#pragma once

struct LauncherModel;

enum LauncherInputSourceKind : int {
    kSourceNone = 0,
    kSourceKeyboard = 1,
    kSourceGamepad = 2,
    kSourcePs1Mouse = 3,
    kSourceGunCon = 4,
};

// kSrcNames; "?" outside 0..4.
const char* launcher_source_name(int source);
bool launcher_model_source_is_pointer(int source);

// Players shown, multitap and tabs.
int launcher_model_visible_player_count(const LauncherModel* m);
bool launcher_model_multitap_available(const LauncherModel* m);
bool launcher_model_multitap_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap(LauncherModel* m);
bool launcher_model_multitap_analog_available(const LauncherModel* m);
bool launcher_model_multitap_analog_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap_analog(LauncherModel* m);
int launcher_model_player_tabs(const LauncherModel* m);
int launcher_model_player_tab(const LauncherModel* m);
void launcher_model_set_player_tab(LauncherModel* m, int i);
bool launcher_model_dashboard_tabbed(const LauncherModel* m);
int launcher_model_card_tabs(const LauncherModel* m);
int launcher_model_card_tab(const LauncherModel* m);
void launcher_model_set_card_tab(LauncherModel* m, int i);
bool launcher_model_virtual_stylus_available(const LauncherModel* m);
bool launcher_model_virtual_stylus_enabled(const LauncherModel* m);
void launcher_model_toggle_virtual_stylus(LauncherModel* m);

// Pad modes (PS1: 1 digital/auto, 2 analog, 3 NeGcon). The note is null for most titles.
const char* launcher_model_analog_note(const LauncherModel* m);
void launcher_model_set_pad_mode(LauncherModel* m, int p, int mode);
int launcher_model_active_button_count(const LauncherModel* m, int p);
bool launcher_model_mouse_source_available(const LauncherModel* m);
bool launcher_model_guncon_source_available(const LauncherModel* m);
// Step 13 of the model's initialisation: every player's mode made one the title takes.
void launcher_model_init_pad_modes(LauncherModel* m);

// Sources.
void launcher_model_cycle_player_src(LauncherModel* m, int p);
// pad_index is the claimed gamepad instance (-1 none); name and guid may be null.
void launcher_model_set_source(LauncherModel* m, int p, int type, int pad_index, const char* pad_name,
                               const char* guid);
const char* launcher_model_player_src_label(const LauncherModel* m, int p);

// Deadzones in percent; the cycle serves players 0 and 1 only.
void launcher_model_deadzone_delta(LauncherModel* m, int p, int d);
void launcher_model_set_deadzone(LauncherModel* m, int p, int v);
void launcher_model_cycle_deadzone_pct(LauncherModel* m, int p);
const char* launcher_model_deadzone_pct_label(const LauncherModel* m, int p);

// A single-player PS1 title: the mouse on one port, the pad on the other. The port is
// 1 or 2 (0 when neither player has the mouse); the pad seat is the other player's index
// (-1 without a mouse).
bool launcher_model_mouse_pair_available(const LauncherModel* m);
int launcher_model_mouse_pair_port(const LauncherModel* m);
int launcher_model_mouse_pair_pad_seat(const LauncherModel* m);
void launcher_model_set_mouse_pair_port(LauncherModel* m, int port);
void launcher_model_set_primary_source(LauncherModel* m, int type, int pad_index, const char* pad_name,
                                       const char* guid);

// Mouse with the keyboard, and the gyro.
void launcher_model_set_mouse_source(LauncherModel* m, bool on);
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float x);
void launcher_model_toggle_mouse_invert_x(LauncherModel* m);
void launcher_model_toggle_mouse_invert_y(LauncherModel* m);
void launcher_model_set_mouse_bind(LauncherModel* m, int i, int code);
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float x);
