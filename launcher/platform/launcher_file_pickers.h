// Native open, save and folder dialogs for the launcher screens, run as a desktop dialog
// program (zenity, else kdialog); without one the screens use their built-in browser.
// Buffers are emptied first and receive the chosen path truncated to size - 1 characters;
// a dialog that fails or answers nothing counts as cancelled.
#pragma once

// 1 when a dialog program is on the PATH.
int launcher_native_file_picker_available();

int launcher_pick_rom(char* buffer, int size);
int launcher_pick_folder(const char* title, char* buffer, int size);
// The "try" forms: -1 for a null buffer or size 0 (no dialog), 0 cancelled, 1 picked.
int launcher_try_pick_folder(const char* title, char* buffer, int size);
int launcher_try_pick_folder_in(const char* title, const char* start_folder, char* buffer, int size);
// A file outside the patterns is refused with a message box and reads as 0.
int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* description, char* buffer, int size);
int launcher_pick_file(const char* title, const char* const* patterns, int pattern_count, const char* description,
                       char* buffer, int size);
int launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                            const char* description, char* buffer, int size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* description, char* buffer, int size);

// Whether a chosen path passes the patterns: "*" and "*.*" take anything, "*.ext" the
// extension in any ASCII case; other forms take nothing.
bool launcher_file_filter_accepts(const char* path, const char* const* patterns, int pattern_count);

// With OSTREL_UI_PICKER_SELFTEST on: opens the game-file dialog, prints the three
// "[picker-selftest]" lines and returns 1; otherwise 0.
int launcher_file_picker_selftest();
