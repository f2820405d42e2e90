// The NES port's keybinds.ini: four players' keys, the Zapper options and the 3D-camera
// keys. Loading creates a missing file with every default; single keys go through the
// launcher's INI writer so the runtime's own sections stay as they are.
#include <cstdio>
#include <string>
#include <string_view>

#include "config/file_replace.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/keybinds_text.h"

namespace {

using oui_keybinds::lower;
using oui_keybinds::trim;

constexpr int kPlayers = 4, kKeys = 8, kCamera = 12;

// The position is the button number of the public calls and the column of the default tables. The
// names must stay lower case, because read_file lowers the key before comparing.
constexpr const char* kNesKbKeyName[kKeys] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Up, Down, Left, Right, Z, X, Return, Backslash / W, S, A, D, K, L, Backslash, Right Shift.
constexpr int kNesDefaultsP1[kKeys] = {82, 81, 80, 79, 29, 27, 40, 49};
constexpr int kNesDefaultsP2[kKeys] = {26, 22, 4, 7, 14, 15, 49, 229};

// The position is the action number of the camera calls and must match kNesCameraDefaults. Lower
// case for the same reason as the player keys.
constexpr const char* kNesCameraKeyName[kCamera] = {"look_up",   "look_down",  "look_left",      "look_right",
                                                    "roll_left", "roll_right", "zoom_in",        "zoom_out",
                                                    "sprite_smaller", "sprite_larger", "reset", "toggle"};
// Keypad 8, 2, 4, 6, 7, 9, +, -, 1, 3, 5, 0.
constexpr int kNesCameraDefaults[kCamera] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

// The one copy of the settings in the process, filled by load and changed by the setters before
// they write. camera_seen serves load alone: it marks the camera keys the file had.
struct NesState {
    int keys[kPlayers][kKeys] = {};
    bool mouse = true, crosshair = true;
    int camera[kCamera] = {};
    bool camera_seen[kCamera] = {};
    bool loaded = false;
} s_nes;

const char* path_or_default(const char* path) { return path && *path ? path : "keybinds.ini"; }

// Players are counted from 0, so the third and fourth start with code 0 for every key.
int default_key(int player, int key) {
    if (player == 0) return kNesDefaultsP1[key];
    if (player == 1) return kNesDefaultsP2[key];
    return 0;
}

// Clears camera_seen as well, so that a second load judges the file it reads and not the one
// before.
void set_defaults() {
    for (int p = 0; p < kPlayers; ++p)
        for (int k = 0; k < kKeys; ++k) s_nes.keys[p][k] = default_key(p, k);
    s_nes.mouse = s_nes.crosshair = true;
    for (int a = 0; a < kCamera; ++a) {
        s_nes.camera[a] = kNesCameraDefaults[a];
        s_nes.camera_seen[a] = false;
    }
}

std::string key_name(int code) { return generic_kb_scancode_to_name(code); }

// Takes keys and options from s_nes, so set_defaults must have run just before for the text to
// hold the defaults.
std::string default_file() {
    std::string t =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    // Affects the layout of the file alone, since the reader finds keys by name. The first entry,
    // 4, is the index of "a" in kNesKbKeyName.
    static constexpr int kFileOrder[kKeys] = {4, 5, 7, 6, 0, 1, 2, 3}; // a, b, select, start, up, down, left, right
    // Players 3 and 4 get no section here. read_file accepts [player3] and [player4] if present,
    // and setting one of their keys writes to that section.
    for (int p = 0; p < 2; ++p) {
        t += "[player" + std::to_string(p + 1) + "]\n";
        for (int k : kFileOrder) t += std::string(kNesKbKeyName[k]) + " = " + key_name(s_nes.keys[p][k]) + "\n";
        t += "\n";
    }
    t += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    t += std::string("mouse = ") + (s_nes.mouse ? "true" : "false") + "\n";
    t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    t += std::string("crosshair = ") + (s_nes.crosshair ? "true" : "false") + "\n\n";
    t += "[camera]\n"
         "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int a = 0; a < kCamera; ++a) t += std::string(kNesCameraKeyName[a]) + " = " + key_name(s_nes.camera[a]) + "\n";
    t += "\n";
    t += "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
    // These sections are plain text to the launcher: read_file treats them as unknown and skips
    // their lines.
    for (int n = 1; n <= 2; ++n) {
        t += "[gamepad" + std::to_string(n) + "]\n";
        t += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    return t;
}

enum class Section { None, Player, Zapper, Camera };

// Overlays the file on the values already in s_nes; whatever the file leaves out keeps its
// default. The section and player set by a header last until the next header.
void read_file(std::FILE* f) {
    Section section = Section::None;
    int player = 0;
    oui_keybinds::for_each_cut_line(f, [&](std::string_view line) {
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            // Cleared before the names are tried, so an unknown section ends the previous one.
            // Otherwise "a = a,b" in a [gamepad1] placed after [player2] would be taken as a key
            // of player 2.
            section = Section::None;
            // Headers count from 1 and the table from 0: "[player2]" selects row 1. The match is
            // exact, so "[Player2]" is an unknown section.
            for (int p = 0; p < kPlayers; ++p)
                if (line == "[player" + std::to_string(p + 1) + "]") section = Section::Player, player = p;
            if (line == "[zapper]") section = Section::Zapper;
            if (line == "[camera]") section = Section::Camera;
            return;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || section == Section::None) return;
        // Key names match in any letter case and with spaces around the equals sign; the value
        // keeps its case for the name lookup.
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value(trim(line.substr(eq + 1)));
        if (section == Section::Player) {
            for (int k = 0; k < kKeys; ++k)
                if (key == kNesKbKeyName[k]) s_nes.keys[player][k] = generic_kb_name_to_scancode(value.c_str());
        } else if (section == Section::Zapper) {
            // "true", "1" and "yes" in any case mean on, and every other text means off, an empty
            // value included. The cut to 15 characters cannot turn a longer text into one of these
            // words.
            const std::string v = lower(std::string_view(value).substr(0, 15));
            const bool on = v == "true" || v == "1" || v == "yes";
            if (key == "mouse") s_nes.mouse = on;
            if (key == "crosshair") s_nes.crosshair = on;
        } else {
            for (int a = 0; a < kCamera; ++a)
                if (key == kNesCameraKeyName[a]) {
                    s_nes.camera[a] = generic_kb_name_to_scancode(value.c_str());
                    // Marks the key as present whatever its value was, so load does not write a
                    // default over a line the user edited.
                    s_nes.camera_seen[a] = true;
                }
        }
    });
}

void write_camera_key(const char* path, int action) {
    launcher_ini_kv_write(path_or_default(path), "camera", kNesCameraKeyName[action], key_name(s_nes.camera[action]).c_str());
}

// Defaults must come first: they are the base for read_file and the content of default_file.
// loaded is set before the file is touched, so a file that cannot be read leaves the defaults in
// use without another attempt on each call.
void load(const char* path) {
    set_defaults();
    s_nes.loaded = true;
    const char* file = path_or_default(path);
    // Missing and unreadable are told apart: a missing file is created, while one that exists but
    // does not open is left alone.
    if (!oui_keybinds::path_exists(file)) {
        VAVAdadizV4::replace_file_atomically(file, default_file(), 0644);
        return;
    }
    std::FILE* f = oui_keybinds::open_plain_file(file);
    if (!f) return;
    read_file(f);
    // Closed before the loop below, which writes to the same file.
    std::fclose(f);
    // A file from before the camera keys gains them.
    for (int a = 0; a < kCamera; ++a)
        if (!s_nes.camera_seen[a]) write_camera_key(path, a);
}

void ensure_loaded(const char* path) {
    if (!s_nes.loaded) load(path);
}

bool in(int v, int n) { return v >= 0 && v < n; }

// Player 0 with key 4 writes "a" in section "player1"; the value comes from s_nes, so the table
// has to be updated before this call.
void write_player_key(const char* path, int player, int key) {
    const std::string section = "player" + std::to_string(player + 1);
    launcher_ini_kv_write(path_or_default(path), section.c_str(), kNesKbKeyName[key],
                          key_name(s_nes.keys[player][key]).c_str());
}

} // namespace

// Reads the file again even if it was loaded before, and replaces what is in memory.
void oui_nes_binds_init(const char* path) { load(path); }

// A player or button out of range returns 0, which is also the default code of players 3 and 4, so
// the two cannot be told apart.
int oui_nes_binds_get(const char* path, int player, int button) {
    ensure_loaded(path);
    return in(player, kPlayers) && in(button, kKeys) ? s_nes.keys[player][button] : 0;
}

// The code is stored as given; the range checks cover the player and the button.
void oui_nes_binds_set(const char* path, int player, int button, int code) {
    ensure_loaded(path);
    if (!in(player, kPlayers) || !in(button, kKeys)) return;
    s_nes.keys[player][button] = code;
    write_player_key(path, player, button);
}

// Writes the eight keys one by one through the INI writer, so the player's other lines and the
// other sections are not rebuilt. For players 3 and 4 each key goes back to 0.
void oui_nes_binds_reset(const char* path, int player) {
    ensure_loaded(path);
    if (!in(player, kPlayers)) return;
    for (int k = 0; k < kKeys; ++k) {
        s_nes.keys[player][k] = default_key(player, k);
        write_player_key(path, player, k);
    }
}

// Either pointer may be null when the caller wants one of the two options.
void oui_nes_zapper_get(const char* path, int* mouse, int* crosshair) {
    ensure_loaded(path);
    if (mouse) *mouse = s_nes.mouse ? 1 : 0;
    if (crosshair) *crosshair = s_nes.crosshair ? 1 : 0;
}

// Takes both options at once, so a caller changing one must pass the current value of the other,
// as oui_nes_zapper_get returns it. Any nonzero number is on.
void oui_nes_zapper_set(const char* path, int mouse, int crosshair) {
    ensure_loaded(path);
    s_nes.mouse = mouse != 0;
    s_nes.crosshair = crosshair != 0;
    launcher_ini_kv_write(path_or_default(path), "zapper", "mouse", s_nes.mouse ? "true" : "false");
    launcher_ini_kv_write(path_or_default(path), "zapper", "crosshair", s_nes.crosshair ? "true" : "false");
}

// An action out of range returns 0.
int oui_nes_camera_bind_get(const char* path, int action) {
    ensure_loaded(path);
    return in(action, kCamera) ? s_nes.camera[action] : 0;
}

void oui_nes_camera_bind_set(const char* path, int action, int code) {
    ensure_loaded(path);
    if (!in(action, kCamera)) return;
    s_nes.camera[action] = code;
    write_camera_key(path, action);
}

// Resets the twelve camera keys with one write each; player keys and Zapper options stay.
void oui_nes_camera_bind_reset(const char* path) {
    ensure_loaded(path);
    for (int a = 0; a < kCamera; ++a) {
        s_nes.camera[a] = kNesCameraDefaults[a];
        write_camera_key(path, a);
    }
}
