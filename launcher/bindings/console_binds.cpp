/*
 * Connects the launcher model to the binding files of the SNES, N64, NES and Genesis. For the
 * SNES, config.ini holds each player's active map in [GamepadMap] and a profile per pad in
 * [Controller.<guid>]; saving copies the active map into the profile and applying copies it back.
 * The N64 functions find the player's pad GUID and file path, call the pad store and then refresh
 * the model. Exported functions that take a model and a player check the profile id first and
 * change nothing for another console. Their player numbers start at 1, while the model's arrays
 * start at 0.
 */
#include "launcher/bindings/console_binds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "launcher/bindings/ascii_text.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/model/player_input.h"
#include "platform/platform_gamepad.h"

namespace {

constexpr int kPlayers = 8;
// Used when a pad's profile has no readable Deadzone, on the same 0 to 100 scale.
constexpr int kSnesDefaultDeadzone = 10;

// Gives an empty id for a null model, a missing profile or a null id, so callers need no checks of
// their own.
std::string_view profile_id(const LauncherModel* m) {
    return m && m->profile && m->profile->id ? std::string_view(m->profile->id) : std::string_view();
}

// An empty id is refused because it would match a model without a profile.
bool serves(const LauncherModel* m, std::string_view id) { return !id.empty() && profile_id(m) == id; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

using launcher_text::iequal;

// The length is bounded by the field, so a GUID that fills it without a terminator is still read
// correctly.
std::string guid_of(const LauncherModel* m, int p) {
    const char* g = m->settings.input_guid[p];
    return std::string(g, strnlen(g, sizeof m->settings.input_guid[p]));
}

bool on_gamepad(const LauncherModel* m, int p) { return m->settings.input_source[p] == kSourceGamepad; }

// "Gamepad" counts as a placeholder, not as a real name.
bool name_missing(std::string_view name) { return name.empty() || name == "Gamepad"; }

// The first value of key in the first matching section of config.ini, or nothing. A
// missing or unreadable file holds nothing. Lines starting with a character of
// `comments` are skipped.
bool config_value(std::string_view section, std::string_view key, const char* comments, std::string* value) {
    std::ifstream in(launcher_binds_config_path(), std::ios::binary);
    if (!in) return false;
    bool inside = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string_view line = trim(raw);
        if (line.empty() || std::strchr(comments, line.front())) continue;
        if (line.front() == '[') {
            const std::string_view name = line.substr(1, line.find(']') == std::string_view::npos ? std::string_view::npos
                                                                                                  : line.find(']') - 1);
            // Any other header turns the flag off again. A section that appears twice is searched
            // both times until the key turns up.
            inside = iequal(name, section);
            continue;
        }
        // Splits at the first "=", so a value may itself contain one.
        const size_t eq = line.find('=');
        if (!inside || eq == std::string_view::npos || !iequal(trim(line.substr(0, eq)), key)) continue;
        *value = std::string(trim(line.substr(eq + 1)));
        // The first match wins, even with an empty value. Callers that treat empty as missing test
        // for that themselves.
        return true;
    }
    return false;
}

// Readers and writers both build the name here, so a GUID cut at 95 characters still leads to the
// same section.
std::string controller_section(const std::string& guid) { return ("Controller." + guid).substr(0, 95); }

// The order of the list in config.ini, which differs from the row order on screen;
// kSnesUiToGamepadConfig translates between them.
const char* const kSnesDefaultList[kSnesMapEntries] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                       "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// SDL gamepad buttons 0 to 14.
const char* const kSnesButtonNames[15] = {"A",  "B",  "X",      "Y",        "Back",     "Guide",    "Start",   "L3",
                                          "R3", "Lb", "Rb",     "DpadUp",   "DpadDown", "DpadLeft", "DpadRight"};

// Takes the player index from 0, not the player number from 1.
const char* map_key(int player_index) { return player_index == 1 ? "ControlsP2" : "Controls"; }

std::string join_list(const char entries[kSnesMapEntries][kSnesTokenSize]) {
    std::string text;
    for (int i = 0; i < kSnesMapEntries; ++i) {
        if (i) text += ", ";
        text += entries[i];
    }
    // At most 767 characters, so the list and its terminator fit the 768-byte buffer that
    // launcher_binds_apply_snes_pad_profile reads it into.
    return text.substr(0, 767);
}

void set_label(char (&dst)[32], const char* text) { copy_str(dst, sizeof dst, text); }

bool snes_player(const LauncherModel* m, int player) { return serves(m, "snes") && (player == 1 || player == 2); }

std::string n64_pad_path(const LauncherModel* m) {
    char path[1024];
    oui_n64_pad_binds_path(launcher_binds_keybinds_path(m), path, sizeof path);
    return path;
}

// Moves every player who uses this pad to the keyboard, as several players can hold the same GUID.
void to_keyboard(LauncherModel* m, const std::string& guid) {
    for (int p = 0; p < kPlayers; ++p)
        if (on_gamepad(m, p) && guid_of(m, p) == guid) launcher_model_set_source(m, p, kSourceKeyboard, 0, nullptr, nullptr);
}

void camera_label(LauncherModel* m, int action) {
    set_label(m->camera_label[action],
              scancode_label(oui_nes_camera_bind_get(launcher_binds_keybinds_path(m), action)).c_str());
}

// The camera keys belong to the NES store only while the bindings are not kept in the settings.
bool nes_camera_here(const LauncherModel* m) { return serves(m, "nes") && !m->bindings_in_settings; }

} // namespace

// Index is the screen row and value the place in the config list. Row 4 maps to 6, which is "B" in
// the default list, and the last two rows swap Start (5) and Back (4).
const int kSnesUiToGamepadConfig[kSnesMapEntries] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

bool is_snes_profile(const LauncherModel* m) { return profile_id(m) == "snes"; }
bool is_n64_profile(const LauncherModel* m) { return profile_id(m) == "n64"; }
bool is_gb_profile(const LauncherModel* m) { return profile_id(m) == "gb" || profile_id(m) == "gbc"; }

const char* launcher_binds_keybinds_path(const LauncherModel* m) {
    // A path given from outside wins over the console's own file name. The model may be null,
    // which leads to keybinds.ini.
    if (g_launcher_keybinds_path && *g_launcher_keybinds_path) return g_launcher_keybinds_path;
    if (is_n64_profile(m)) return "input.cfg";
    if (profile_id(m) == "genesis") return "settings.ini";
    if (is_gb_profile(m)) return "runtime_prefs.ini";
    return "keybinds.ini";
}

// Control characters become blanks, so a name stays on one line of the INI file: "Pad", a newline
// and "X" give "Pad X". A null name, or one made of blanks, gives an empty string.
std::string launcher_pad_clean_name(const char* name) {
    std::string out = name ? name : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return std::string(trim(out));
}

bool launcher_pad_guid_usable(const char* guid) {
    if (!guid || !*guid) return false;
    for (const char* c = guid; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        // These characters would break the [Controller.<guid>] header or the reading of the file.
        // Bytes from 0x80 up are accepted.
        if (u <= 0x20 || u == 0x7f || std::strchr("[]=#;", u)) return false;
    }
    return true;
}

// SNES

bool token_eq(const char* a, const char* b) { return a && b && iequal(a, b); }

// Turns a config token into display text, ignoring case: "lb" shows as "L1" and an empty or null
// token as "(unbound)". At most 32 bytes are written, whatever the buffer size.
void snes_gamepad_label(const char* token, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* t = token ? token : "";
    static const struct {
        const char* token;
        const char* label;
    } kLabels[] = {{"", "(unbound)"},          {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"},
                   {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"}, {"L1", "L1"},
                   {"Lb", "L1"},               {"R1", "R1"},           {"Rb", "R1"}};
    for (const auto& l : kLabels)
        if (token_eq(t, l.token)) {
            copy_str(out, std::min<size_t>(size, 32), l.label);
            return;
        }
    // Back, Guide, Start, L2, R2, L3, R3 and unknown names show as they stand.
    copy_str(out, std::min<size_t>(size, 32), t);
}

void snes_gamepad_read_config_order(int player_index, char out[kSnesMapEntries][kSnesTokenSize]) {
    // The defaults go in first, so a missing file or key, or a list that is too short, leaves
    // usable entries.
    for (int i = 0; i < kSnesMapEntries; ++i) copy_str(out[i], kSnesTokenSize, kSnesDefaultList[i]);
    std::string value;
    if (!config_value("GamepadMap", map_key(player_index), "#", &value)) return;
    std::string_view rest(value);
    // Cuts off a comment that follows the list on the same line.
    rest = rest.substr(0, rest.find('#'));
    for (int i = 0; i < kSnesMapEntries; ++i) {
        const size_t comma = rest.find(',');
        // An empty place between two commas is kept as an empty token, which means unbound.
        // "DpadUp,,DpadLeft" unbinds entry 1 and leaves entries 3 to 11 at their defaults.
        copy_str(out[i], kSnesTokenSize, std::string(trim(rest.substr(0, comma))).c_str());
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

void snes_gamepad_write_config_order(int player_index, const char entries[kSnesMapEntries][kSnesTokenSize]) {
    launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", map_key(player_index), join_list(entries).c_str());
}

// Gives the same list in screen order: row 10 takes config entry 5, "Start" by default.
void snes_gamepad_read_controls(int player_index, char out[kSnesMapEntries][kSnesTokenSize]) {
    char list[kSnesMapEntries][kSnesTokenSize];
    snes_gamepad_read_config_order(player_index, list);
    for (int r = 0; r < kSnesMapEntries; ++r) copy_str(out[r], kSnesTokenSize, list[kSnesUiToGamepadConfig[r]]);
}

void snes_gamepad_label(LauncherModel* m, int player, int row, char* out, size_t size) {
    if (!out || size == 0) return;
    // Clears the output first, so a wrong console, player or row gives an empty label.
    copy_str(out, size, "");
    if (!snes_player(m, player) || row < 0 || row >= kSnesMapEntries) return;
    char rows[kSnesMapEntries][kSnesTokenSize];
    snes_gamepad_read_controls(player - 1, rows);
    snes_gamepad_label(rows[row], out, size);
}

// Changes one entry by reading the whole list, replacing the token and writing the list back. Kind
// 0 unbinds, kind 1 takes buttons 0 to 14, and kind 2 takes only axes 4 and 5 in the positive
// direction, as "L2" and "R2".
void snes_gamepad_set(LauncherModel* m, int player, int row, int kind, int index, int direction) {
    if (!snes_player(m, player) || row < 0 || row >= kSnesMapEntries) return;
    const char* token = nullptr;
    if (kind == 0) token = "";
    else if (kind == 1 && index >= 0 && index < 15) token = kSnesButtonNames[index];
    else if (kind == 2 && direction >= 0 && (index == 4 || index == 5)) token = index == 4 ? "L2" : "R2";
    // Still null for an input that has no token, such as a stick axis; the file is then left
    // alone.
    if (!token) return;
    char list[kSnesMapEntries][kSnesTokenSize];
    snes_gamepad_read_config_order(player - 1, list);
    copy_str(list[kSnesUiToGamepadConfig[row]], kSnesTokenSize, token);
    snes_gamepad_write_config_order(player - 1, list);
    // pad_label has one set of rows, for the player being configured, so a change to the other
    // player must not show there.
    if (m->config_player == player - 1) {
        char label[32];
        snes_gamepad_label(token, label, sizeof label);
        set_label(m->pad_label[row], label);
    }
}

// Writes the defaults to config.ini only. The labels in the model are not touched.
void snes_gamepad_reset_player(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    char list[kSnesMapEntries][kSnesTokenSize];
    for (int i = 0; i < kSnesMapEntries; ++i) copy_str(list[i], kSnesTokenSize, kSnesDefaultList[i]);
    snes_gamepad_write_config_order(player - 1, list);
}

// Returns 1 only for a key with a non-empty value. The output is emptied first and may be null
// when just the answer matters.
int snes_profile_get(const char* guid, const char* key, char* out, size_t size) {
    if (out && size) out[0] = '\0';
    if (!guid || !*guid || !key) return 0;
    std::string value;
    if (!config_value(controller_section(guid), key, "#;", &value) || value.empty()) return 0;
    if (out && size) copy_str(out, size, value.c_str());
    return 1;
}

int launcher_binds_snes_profile_exists(const LauncherModel* m, int player) {
    if (!snes_player(m, player)) return 0;
    const std::string guid = guid_of(m, player - 1);
    char text[8];
    // Either a map or a name makes a profile; a deadzone alone does not. The small buffer is
    // enough because only the return value is used.
    return snes_profile_get(guid.c_str(), "Controls", text, sizeof text) ||
                   snes_profile_get(guid.c_str(), "Name", text, sizeof text)
               ? 1
               : 0;
}

void launcher_binds_save_snes_gamepad(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const int p = player - 1;
    const std::string guid = guid_of(m, p);
    if (!launcher_pad_guid_usable(guid.c_str())) return;
    const std::string section = controller_section(guid);
    char list[kSnesMapEntries][kSnesTokenSize];
    // The map is taken from the player's line in config.ini, not from the labels in the model.
    snes_gamepad_read_config_order(p, list);
    const char* config = launcher_binds_config_path();
    launcher_ini_kv_write(config, section.c_str(), "Controls", join_list(list).c_str());
    launcher_ini_kv_write(config, section.c_str(), "Deadzone",
                          std::to_string(std::clamp(m->settings.deadzone[p], 0, 100)).c_str());
    const std::string name = launcher_pad_clean_name(m->pad_name[p]);
    // An empty name is not written, so a name stored earlier stays.
    if (!name.empty()) launcher_ini_kv_write(config, section.c_str(), "Name", name.c_str());
}

// The reverse of saving: map, deadzone and name go from the pad's profile to the player. Without a
// stored map the player's current one stays, but the deadzone always changes, to the default if
// none is stored.
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const int p = player - 1;
    const std::string guid = guid_of(m, p);
    if (guid.empty()) return;
    char text[768];
    if (snes_profile_get(guid.c_str(), "Controls", text, sizeof text))
        launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", map_key(p), text);
    int deadzone = kSnesDefaultDeadzone;
    if (snes_profile_get(guid.c_str(), "Deadzone", text, sizeof text)) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        // Text with no leading number keeps the default of 10, while "150" becomes 100.
        if (end != text) deadzone = static_cast<int>(std::clamp<long>(v, 0, 100));
    }
    m->settings.deadzone[p] = deadzone;
    if (snes_profile_get(guid.c_str(), "Name", text, sizeof text)) copy_str(m->pad_name[p], 64, text);
    // Comes last, so the display is reloaded with the new map, deadzone and name in place.
    reload_player_display(m, player);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name) {
    if (!snes_player(m, player) || !name) return;
    const std::string guid = guid_of(m, player - 1);
    const std::string clean = launcher_pad_clean_name(name);
    if (!launcher_pad_guid_usable(guid.c_str()) || clean.empty()) return;
    const std::string section = controller_section(guid);
    launcher_ini_kv_write(launcher_binds_config_path(), section.c_str(), "Name", clean.c_str());
    // Marks the name as chosen by the user; deleting the profile sets it back to 0.
    launcher_ini_kv_write(launcher_binds_config_path(), section.c_str(), "NameCustom", "1");
    copy_str(m->pad_name[player - 1], sizeof m->pad_name[0], clean.c_str());
}

void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const std::string guid = guid_of(m, player - 1);
    if (!launcher_pad_guid_usable(guid.c_str())) return;
    const std::string section = controller_section(guid);
    const char* config = launcher_binds_config_path();
    // Empty values are enough to delete a profile, since snes_profile_get reads an empty value as
    // missing.
    for (const char* key : {"Controls", "Name", "Deadzone"}) launcher_ini_kv_write(config, section.c_str(), key, "");
    launcher_ini_kv_write(config, section.c_str(), "NameCustom", "0");
}

// Works in two passes. The first gives a device to each gamepad player who has no GUID yet, and
// the second fills in the names of the players who have one.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPadDevice* devices, int count) {
    if (!serves(m, "snes")) return;
    // With no device list, names stored in the profiles are still filled in.
    if (!devices) count = 0;
    if (count > 0)
        for (int p = 0; p < 2; ++p) {
            if (!on_gamepad(m, p) || !guid_of(m, p).empty()) continue;
            const int other = 1 - p;
            // The other player's pad is skipped by GUID, so two devices that report the same GUID
            // are not handed to both players here.
            const std::string taken = on_gamepad(m, other) ? guid_of(m, other) : std::string();
            for (int i = 0; i < count; ++i) {
                if (!devices[i].guid[0] || (!taken.empty() && taken == devices[i].guid)) continue;
                // The source is set before the profile is applied, because the profile is looked
                // up by the player's GUID.
                launcher_model_set_source(m, p, kSourceGamepad, devices[i].instance_id, devices[i].name, devices[i].guid);
                launcher_binds_apply_snes_pad_profile(m, p + 1);
                break;
            }
        }
    for (int p = 0; p < 2; ++p) {
        const std::string guid = guid_of(m, p);
        if (!on_gamepad(m, p) || guid.empty()) continue;
        char name[64];
        // A name stored in the profile comes before the one the device reports.
        if (snes_profile_get(guid.c_str(), "Name", name, sizeof name)) {
            copy_str(m->pad_name[p], sizeof m->pad_name[p], name);
            continue;
        }
        for (int i = 0; i < count; ++i)
            if (guid == devices[i].guid) {
                copy_str(m->pad_name[p], sizeof m->pad_name[p], devices[i].name);
                m->pad_index[p] = devices[i].instance_id;
                break;
            }
    }
}

// N64

void launcher_binds_save_n64_gamepad(LauncherModel* m, int player) {
    if (!serves(m, "n64") || player < 1 || player > kPlayers) return;
    const int p = player - 1;
    const std::string guid = guid_of(m, p);
    if (!on_gamepad(m, p) || !launcher_pad_guid_usable(guid.c_str())) return;
    const std::string path = n64_pad_path(m);
    std::string name = launcher_pad_clean_name(m->pad_name[p]);
    // The stored name is replaced by one looked up from the GUID when it is empty or only the
    // placeholder.
    if (name_missing(name)) name = launcher_pad_controller_name(guid.c_str());
    // Passes on whether the name was already custom, so saving does not change that mark.
    oui_n64_pad_binds_save_profile(path.c_str(), guid.c_str(), name.c_str(),
                                   oui_n64_pad_binds_name_is_custom(path.c_str(), guid.c_str()),
                                   std::clamp(m->settings.deadzone[p], 0, 100));
    copy_str(m->pad_name[p], sizeof m->pad_name[p], name.c_str());
    launcher_binds_refresh(m);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name) {
    if (!serves(m, "n64") || player < 1 || player > kPlayers || !name) return;
    const std::string guid = guid_of(m, player - 1);
    const std::string clean = launcher_pad_clean_name(name);
    if (!launcher_pad_guid_usable(guid.c_str()) || clean.empty()) return;
    oui_n64_pad_binds_rename(n64_pad_path(m).c_str(), guid.c_str(), clean.c_str());
    copy_str(m->pad_name[player - 1], sizeof m->pad_name[0], clean.c_str());
}

// A GUID only has to be non-empty here, not usable as for saving. Players on the deleted pad go to
// the keyboard before the refresh.
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player) {
    if (!serves(m, "n64") || player < 1 || player > kPlayers) return;
    const std::string guid = guid_of(m, player - 1);
    if (guid.empty()) return;
    oui_n64_pad_binds_delete(n64_pad_path(m).c_str(), guid.c_str());
    to_keyboard(m, guid);
    launcher_binds_refresh(m);
}

void launcher_binds_set_field(LauncherModel* m, int player, int button, int slot, int kind, int value) {
    if (!serves(m, "n64") || player < 1 || player > kPlayers || button < 0 || button >= 18) return;
    // Kind 1 always goes to the keyboard device. Other kinds go to the pad device for a gamepad
    // player, so clearing with kind 0 acts on the device that player uses.
    const int device = kind != 1 && on_gamepad(m, player - 1) ? 1 : 0;
    oui_n64_binds_set(launcher_binds_keybinds_path(m), device, button, slot, kind, value);
    launcher_binds_refresh(m);
}

// NES

void launcher_binds_refresh_camera(LauncherModel* m) {
    if (!nes_camera_here(m)) return;
    for (int a = 0; a < 12; ++a) camera_label(m, a);
}

void launcher_binds_set_camera(LauncherModel* m, int action, int code) {
    if (!nes_camera_here(m) || action < 0 || action >= 12) return;
    oui_nes_camera_bind_set(launcher_binds_keybinds_path(m), action, code);
    // Reads the label back from the store, so it shows what was kept and not what was asked for.
    camera_label(m, action);
}

void launcher_binds_reset_camera(LauncherModel* m) {
    if (!nes_camera_here(m)) return;
    oui_nes_camera_bind_reset(launcher_binds_keybinds_path(m));
    launcher_binds_refresh_camera(m);
}

void launcher_binds_set_zapper(int mouse, int crosshair) {
    // There is no model here, so the path is the one given from outside or keybinds.ini.
    oui_nes_zapper_set(launcher_binds_keybinds_path(nullptr), mouse ? 1 : 0, crosshair ? 1 : 0);
}

// Genesis

void genesis_pad_label(int kind, int index, int direction, char* out, size_t size) {
    if (!out || size == 0) return;
    // At most 32 bytes are used, as in the other pad labels, even when the buffer is larger.
    const size_t n = std::min<size_t>(size, 32);
    if (kind == 2) {
        const char* axis = psx::platform::gamepad_axis_name(index);
        // An axis shows its name and a sign. A direction of 0 counts as "+", and an axis without a
        // name shows as "axis+" or "axis-".
        std::snprintf(out, n, "%s%c", axis && *axis ? axis : "axis", direction < 0 ? '-' : '+');
    } else if (kind == 1) {
        const char* button = psx::platform::gamepad_button_name(index);
        copy_str(out, n, button && *button ? button : "(unbound)");
    } else {
        copy_str(out, n, "(unbound)");
    }
}
