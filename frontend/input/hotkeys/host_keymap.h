/* The host hotkeys: 18 actions, each with up to four key chords, read from the [KeyMap]
 * section of config.ini; actions the file leaves out keep built-in chords. A chord is a
 * key code, its scan code and the modifier keys (Shift, Ctrl, Alt) that must be held, no
 * more and no fewer. Emulator thread only. */
#ifndef VDZ_FRONTEND_HOST_KEYMAP_H
#define VDZ_FRONTEND_HOST_KEYMAP_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Reads the hotkeys from config.ini at path; a null or empty path, or a file that cannot
 * be opened, gives the built-in chords. */
PSX_EXPORT void host_keymap_load(const char* path);
/* Whether a key-down (key code, scan code, modifier state) is one of the action's chords;
 * a chord also matches on its scan code alone, so it keeps its place under any layout. */
PSX_EXPORT bool host_keymap_match_event(int action, int32_t keycode, int32_t scancode, uint16_t modifiers);
/* The same on the key code alone. */
PSX_EXPORT bool host_keymap_match(int action, int32_t keycode, uint16_t modifiers);
/* Whether one of the action's chords is held in a keyboard state (512 entries by scan
 * code) with the given modifier state. */
PSX_EXPORT bool host_keymap_down(int action, const uint8_t* keys, uint16_t modifiers);
/* A printable label of the action's first chord ("Ctrl+F10", "COMMA") in buf, cut to size;
 * empty for an unbound action. Returns buf (an empty constant for a null buf or size 0). */
PSX_EXPORT const char* host_keymap_label(int action, char* buf, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::frontend {

/* Action numbers, in the order of their config.ini keys. */
enum HostKeymapAction : int {
    kKeymapFullscreen = 0,
    kKeymapTurbo,
    kKeymapVolumeUp,
    kKeymapVolumeDown,
    kKeymapDisplayPerf,
    kKeymapRewind,
    kKeymapSaveStateMenu,
    kKeymapScanlines,
    kKeymapTurboToggle,
    kKeymapCaptureMark,
    kKeymapOpenLauncher,
    kKeymapMouseCapture,
    kKeymapReplayRecord,
    kKeymapRuntimeMenu,
    kKeymapSwapControllerPorts,
    kKeymapAnalogMode,
    kKeymapQuickSave,
    kKeymapQuickLoad,
};
inline constexpr int kHostKeymapActions = 18;

/* The path of the last load; empty for the built-in hotkeys. */
const std::string& host_keymap_path();

/* One chord as loaded, for settings pages that show them. */
struct HostKeyChord {
    int32_t keycode = 0;
    int32_t scancode = 0;
    uint16_t modifiers = 0; // Shift 0x0003, Ctrl 0x00C0, Alt 0x0300
};
/* The action's chord count (0..4) and its chords in order; 0 for an unknown action. */
int host_keymap_chords(int action, HostKeyChord out[4]);

} // namespace psx::frontend
#endif

#endif
