// Labels of pad binding codes and the shortcut table of the controller configuration view
// and the assist page.
// A pad code: 0 or below unbound; 1..99 gamepad button code-1; 100..999 axis (code-100)/2,
// odd codes its "+" half, even its "-" half; 1000 and above a chord of the buttons whose
// bits are set in code-1000.
#pragma once

#include <cstddef>
#include <string>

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

// How one of the two shortcut tables (the controller card's and the assist page's) lays out
// and words its capture prompts; the rows, their labels and the notes below are shared.
struct AssistBindTable {
    const char* id;
    bool stretch;     // proportional columns with row backgrounds, else fixed widths
    float column[3];  // Action, Keyboard, Controller: weights when stretched, else widths
    float button;     // key and pad button width; -1 fills the cell
    const char* key_listening;
    const char* pad_listening;
};
extern const AssistBindTable kCardAssistTable;
extern const AssistBindTable kViewAssistTable;

// What row i's key and pad buttons read; both empty for a row out of range.
struct AssistBindRowText {
    std::string key;
    std::string pad;
};
AssistBindRowText assist_bind_row_text(const LauncherModel* m, int i, const AssistBindTable& look);
// The table of shortcut actions with their key and, when shown, controller buttons; a click
// starts that binding's capture. Nothing without actions.
void draw_assist_bind_table(LauncherModel* m, const AssistBindTable& look);
// The dim line under the table: the Select hint on the PS1 profile, or why the controller
// column is hidden.
void draw_assist_bind_notes(const LauncherModel* m, const LauncherTheme* t);

// The heading, the fast-forward block and the table of host or assist shortcuts.
void draw_controller_assist_shortcuts(LauncherModel* m, const LauncherTheme* t);

// The gamepads the window loop listed this frame.
int launcher_ui_connected_pads(const LauncherPadDevice** out);
// The connected pad of player p: by its claimed instance, else by its GUID; null for none.
const LauncherPadDevice* launcher_ui_player_pad(const LauncherModel* m, int p);
