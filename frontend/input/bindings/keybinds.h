/* Keyboard and mouse-button bindings of the emulated pads (keybinds.ini): five player
 * slots of 24 inputs, each with a primary and an optional second binding; the GunCon keys;
 * session bindings that stand in for a player's own; and controls suppressed per player
 * because another part of the host has taken them over.
 *
 * A binding code is a scan code 1..511, a mouse button 513..517 (buttons 1..5), or 0 for
 * unbound. Players are numbered 1..5, rows 0..23 (psx_keybinds_button_name), GunCon keys
 * 0..4. A keyboard state is the platform's array of at least 512 entries by scan code.
 * Emulator thread only. */
#ifndef VDZ_FRONTEND_KEYBINDS_H
#define VDZ_FRONTEND_KEYBINDS_H

#include <stdbool.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One player's primary codes, one field per row in row order. */
typedef struct PsxKeybindsPlayer {
    int32_t up, down, left, right;
    int32_t cross, circle, square, triangle;
    int32_t l1, r1, l2, r2, l3, r3;
    int32_t start, select;
    int32_t ls_up, ls_down, ls_left, ls_right;
    int32_t rs_up, rs_down, rs_left, rs_right;
} PsxKeybindsPlayer;

/* Settles the keybinds.ini path from a folder or file path (null or empty: the working
 * folder) and reads it over the current tables; a missing file is written from them.
 * Returns the count of characters printed. */
PSX_EXPORT int psx_keybinds_init(const char* path);
/* Writes the tables to the settled path ("keybinds.ini" before any init); the count of
 * characters printed, 0 when the file could not be written. */
PSX_EXPORT int psx_keybinds_save(void);

/* The primary table: five consecutive records, players 1..5. */
PSX_EXPORT PsxKeybindsPlayer* psx_keybinds_get(void);
PSX_EXPORT int psx_keybinds_button_count(void);
/* A row's ini key and display label; "?" outside 0..23. */
PSX_EXPORT const char* psx_keybinds_button_name(int row);
PSX_EXPORT const char* psx_keybinds_button_label(int row);

PSX_EXPORT int32_t psx_keybinds_get_button(int player, int row);
/* A nonzero code first leaves the player's other primaries and all of its alternates. */
PSX_EXPORT void psx_keybinds_set_button(int player, int row, int32_t code);
/* A player outside 1..5 stands for player 1's alternates. */
PSX_EXPORT int32_t psx_keybinds_get_button_alt(int player, int row);
/* A nonzero code first leaves all of the player's primaries and its other alternates. */
PSX_EXPORT void psx_keybinds_set_button_alt(int player, int row, int32_t code);
/* Default primaries, no alternates. */
PSX_EXPORT void psx_keybinds_reset_player(int player);

/* Until cleared, the player's keys are these 24 codes and its alternates do not count.
 * 1 when taken, 0 for a bad player or null codes. */
PSX_EXPORT int psx_keybinds_set_session_player(int player, const int32_t codes[24]);
PSX_EXPORT void psx_keybinds_clear_session_players(void);

/* A suppressed control counts as released until it has been seen released once. */
PSX_EXPORT void psx_keybinds_suppress_control(int player, int32_t code);
PSX_EXPORT void psx_keybinds_release_control(int player, int32_t code);
PSX_EXPORT bool psx_keybinds_control_suppressed(int player, int32_t code);

/* The player's active-low PS1 button word from its held bindings; 0xFFFF for a null
 * state or a bad player. */
PSX_EXPORT uint16_t psx_keybinds_pad_word(const uint8_t* keys, int player);
/* Overlays the held stick directions on four stick bytes (left X, Y, right X, Y): a held
 * direction writes 0 or 255, the rest keep their value. */
PSX_EXPORT void psx_keybinds_sticks(const uint8_t* keys, int player, uint8_t sticks[4]);
/* Whether any of up, down, left or right is held. */
PSX_EXPORT bool psx_keybinds_dpad_active(const uint8_t* keys, int player);
/* The keyboard state for the host hotkeys: 512 entries, scan codes suppressed for player 1
 * cleared; all zeros for a null state. */
PSX_EXPORT void psx_keybinds_host_keys(const uint8_t* keys, uint8_t out[512]);

PSX_EXPORT bool psx_keybinds_guncon_held(const uint8_t* keys, int key);
/* The key's primary (alternate 0) or alternate code; 0 outside 0..4. */
PSX_EXPORT int32_t psx_keybinds_guncon_get(int key, int alternate);
/* "trigger", "a", "b", "no_light", "offscreen_shot"; "?" outside 0..4. */
PSX_EXPORT const char* psx_keybinds_guncon_name(int key);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::frontend {

/* The path psx_keybinds_init settled on; "keybinds.ini" until it runs. */
const char* keybinds_ini_path();
/* The code a key name in keybinds.ini stands for (0: unbound or unknown), and the name a
 * code is written as. */
int32_t keybinds_code_from_name(const char* name);
std::string keybinds_code_name(int32_t code);

/* Where the mouse buttons are read from; tests stand in for the platform. */
struct KeybindsNeighbours {
    uint32_t (*mouse_buttons)(); // bit n: button n + 1 held
};
KeybindsNeighbours& keybinds_neighbours();

void keybinds_reset(); /* tests: tables, session, suppression and path back to process start */

} // namespace psx::frontend
#endif

#endif
