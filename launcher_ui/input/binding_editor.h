// The binding editor card of the controller configuration view: the PS1 gamepad table, the
// PS1 keyboard table (primary and alternate keys) and the one table of the other consoles
// with its Auto Map walk. The card only starts captures; the window loop delivers them.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

void cfg_card_binds(LauncherModel* m, const LauncherTheme* t, int p);

// Auto Map: the number of captures started (-1 when off) and the player it runs for. The
// window loop keeps pad navigation off while the step is not negative and stops the walk
// on Escape.
int binding_editor_auto_map_step();
int binding_editor_auto_map_player();
void binding_editor_stop_auto_map();

// A pad capture waiting for the pad to come to rest (pad: the player's pad, 0 none) listens
// again once it has; the window loop calls this every frame.
void binding_editor_settle_pad_rest(LauncherModel* m, int pad);

// Columns of a table with column width h in the available width: floor((avail + extra) / h)
// clamped to 1..max_columns.
int binds_table_columns(float avail, float extra, float h, int max_columns);
// The PS1 buttons (store indices) column k of a c-column PS1 table shows, in order; the count.
int psx_bind_column(int columns, int k, int out[24]);
// The PS1 tables' column width for the widest button label of the profile.
float psx_gamepad_column_width(const LauncherModel* m);
float psx_keyboard_column_width(const LauncherModel* m);

// PS1 keyboard slot texts of the configured player (slot 0 primary, 1 alternate): whether
// the slot is bound and its text shows more than once among the 48; the hover text.
bool psx_key_slot_duplicate(const LauncherModel* m, int button, int slot);
void psx_key_slot_tooltip(const LauncherModel* m, int button, int slot, char* out, size_t size);
// The PS1 gamepad cell of a button and the capture line under the table ("" when none).
void psx_pad_cell_text(const LauncherModel* m, int button, char* out, size_t size);
void psx_pad_status_line(const LauncherModel* m, char* out, size_t size);
// The result line of the last Load Profile ("" once it has expired or none ran).
const char* psx_profile_load_line();
// What Load Profile's file request does with its answer (null: cancelled).
void psx_profile_load_answer(LauncherModel* m, int p, const char* path);
