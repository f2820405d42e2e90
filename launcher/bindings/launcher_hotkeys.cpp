// The 27 hotkeys of config.ini's [KeyMap]: their chord texts, defaults and the edits of the
// hotkeys page. Chords are written Ctrl, Alt, Shift, key; a value lists up to four.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "launcher/bindings/ascii_text.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "platform/platform_keys.h"

namespace {

// One hotkey: its name in the config file, the name shown, and its default chords separated by
// commas, with "" for no default.
struct HotkeyRow {
    const char* key;
    const char* label;
    const char* def;
};

// The position of a row is the hotkey's number, used by launcher_hotkey_default for rows 0 and 16
// and by the bits of the reset mask. Moving or inserting a row shifts these meanings.
constexpr HotkeyRow kHotkeys[kLauncherHotkeyCount] = {
    {"Fullscreen", "Fullscreen", "Alt+Return"},
    {"Reset", "Reset", "Ctrl+R"},
    {"Pause", "Pause", "Shift+P"},
    {"PauseDimmed", "Pause (dimmed)", "P"},
    {"Turbo", "Fast-forward", "Tab"},
    {"WindowBigger", "Window bigger", ""},
    {"WindowSmaller", "Window smaller", ""},
    {"VolumeUp", "Volume up", "Keypad +"},
    {"VolumeDown", "Volume down", "Keypad -"},
    {"DisplayPerf", "FPS readout", "F"},
    {"ToggleRenderer", "Toggle renderer", "R"},
    {"SolarBrighter", "Solar level up", ""},
    {"SolarDimmer", "Solar level down", ""},
    {"SolarLive", "Resume live solar", ""},
    {"Rewind", "Rewind", "F8"},
    {"SaveStateMenu", "Save states menu", "F7"},
    {"OpenLauncher", "Open launcher", "Ctrl+L"},
    {"TurboToggle", "Fast-forward toggle", "F9"},
    {"QuickSave", "Quick save", "F5"},
    {"QuickLoad", "Quick load", "Shift+F5"},
    {"Scanlines", "Toggle scanlines", "F6"},
    {"ReplayRecord", "Record replay", "F12"},
    {"AnalogMode", "Analog button", "F3"},
    {"RuntimeMenu", "Runtime menu", "F1"},
    {"SwapControllerPorts", "Swap controller ports", "Ctrl+F6"},
    {"MouseCapture", "Capture mouse", "Ctrl+F10"},
    {"CaptureMark", "Diagnostic capture mark", "Ctrl+M"},
};

// Four chords of at most 63 characters and three commas make 255, so a full list of slots fits
// without being cut.
constexpr size_t kTextMax = 259;

bool in_range(int hotkey) { return hotkey >= 0 && hotkey < kLauncherHotkeyCount; }

// Carriage return counts as blank, so trimming a line also removes the end of a Windows line.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

using launcher_text::iequal;

// On a match the prefix is taken off s; otherwise s is left as it was, so the next prefix can be
// tried on it.
bool take_prefix(std::string_view& s, std::string_view prefix) {
    if (s.size() < prefix.size() || !iequal(s.substr(0, prefix.size()), prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

bool unbound_word(std::string_view s) { return iequal(s, "None") || iequal(s, "(unbound)"); }

void set_text(LauncherModel* m, int hotkey, std::string_view text) {
    // The view has no terminator of its own, so a string is built to give copy_str one.
    copy_str(m->hotkey_text[hotkey], sizeof m->hotkey_text[hotkey], std::string(text.substr(0, kTextMax)).c_str());
}

// Writes the list (or "None") and shows it (or "(unbound)").
void store_list(LauncherModel* m, int hotkey, const std::string& list) {
    // An explicit "None" is needed to keep a hotkey cleared: when the key is absent from the file,
    // reload_hotkey_display shows the default again.
    launcher_ini_kv_write(launcher_binds_config_path(), "KeyMap", kHotkeys[hotkey].key,
                          list.empty() ? "None" : list.c_str());
    set_text(m, hotkey, list.empty() ? "(unbound)" : list);
}

} // namespace

const char* launcher_hotkey_key(int hotkey) { return in_range(hotkey) ? kHotkeys[hotkey].key : nullptr; }
const char* launcher_hotkey_label(int hotkey) { return in_range(hotkey) ? kHotkeys[hotkey].label : nullptr; }

const char* launcher_hotkey_default(const LauncherModel* m, int hotkey) {
    if (!in_range(hotkey)) return "";
    // These two rows have longer defaults on psx and are answered before the table is consulted.
    if (lm_serves_psx(m) && hotkey == 0) return "F11,Alt+Return,Ctrl+F";
    if (lm_serves_psx(m) && hotkey == 16) return "Ctrl+L,F10";
    return kHotkeys[hotkey].def;
}

void format_hotkey(int32_t key, uint16_t modifiers, char out[kHotkeyChordMax]) {
    // The output is an empty string unless a named key is found, and set_hotkey and
    // set_hotkey_slot treat that as clearing.
    out[0] = '\0';
    if (key == 0) return;
    const std::string name = psx::platform::keycode_name(key);
    if (name.empty()) return;
    std::snprintf(out, kHotkeyChordMax, "%s%s%s%s", (modifiers & psx::platform::kModCtrl) ? "Ctrl+" : "",
                  (modifiers & psx::platform::kModAlt) ? "Alt+" : "",
                  (modifiers & psx::platform::kModShift) ? "Shift+" : "", name.c_str());
}

int hotkey_token(const char* text, int32_t* key_out, uint16_t* modifiers_out) {
    // At most 63 characters are looked at, so a text without an early terminator is not read past
    // that.
    std::string_view s = text ? std::string_view(text, strnlen(text, kHotkeyChordMax - 1)) : std::string_view();
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    uint16_t mods = 0;
    // Modifiers are taken in whatever order they come, until none matches: "Shift+Ctrl+F5" gives
    // the same pair as "Ctrl+Shift+F5".
    for (bool more = true; more;) {
        more = true;
        if (take_prefix(s, "Ctrl+")) mods |= psx::platform::kModCtrl;
        else if (take_prefix(s, "Alt+")) mods |= psx::platform::kModAlt;
        else if (take_prefix(s, "Shift+")) mods |= psx::platform::kModShift;
        else more = false;
    }
    const int32_t key = psx::platform::keycode_from_name(std::string(trim(s)).c_str());
    // Both results are written even when the key is unknown, so the return value has to be
    // checked.
    if (key_out) *key_out = key;
    if (modifiers_out) *modifiers_out = mods;
    return key != 0 ? 1 : 0;
}

int launcher_binds_hotkeys_equal(const char* a, const char* b) {
    int32_t ka = 0, kb = 0;
    uint16_t ma = 0, mb = 0;
    // A text that does not parse equals nothing, not even the same text.
    if (!hotkey_token(a, &ka, &ma) || !hotkey_token(b, &kb, &mb)) return 0;
    return ka == kb && ma == mb ? 1 : 0;
}

// Splits the shown text into chords and returns how many there are, at most four. Empty pieces and
// unbound words take no slot, so "F11,,Ctrl+F" puts Ctrl+F in slot 1. A null out only counts.
int launcher_binds_hotkey_slots(const LauncherModel* m, int hotkey, char out[4][kHotkeyChordMax]) {
    if (!m || !in_range(hotkey)) return 0;
    std::string_view text(m->hotkey_text[hotkey]);
    int n = 0;
    while (n < 4) {
        const size_t comma = text.find(',');
        const std::string_view piece = trim(text.substr(0, comma));
        if (!piece.empty() && !unbound_word(piece)) {
            if (out) copy_str(out[n], kHotkeyChordMax, std::string(piece.substr(0, kHotkeyChordMax - 1)).c_str());
            ++n;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return n;
}

void launcher_binds_set_hotkey(LauncherModel* m, int hotkey, int32_t key, uint16_t modifiers) {
    if (!m || !in_range(hotkey)) return;
    char chord[kHotkeyChordMax];
    // The new chord replaces the entire list, and key 0 leaves it empty.
    format_hotkey(key, modifiers, chord);
    store_list(m, hotkey, chord);
}

void launcher_binds_set_hotkey_slot(LauncherModel* m, int hotkey, int slot, int32_t key, uint16_t modifiers) {
    if (!m || !in_range(hotkey) || slot < 0 || slot > 3) return;
    char chords[4][kHotkeyChordMax];
    const int n = launcher_binds_hotkey_slots(m, hotkey, chords);
    // A slot equal to n appends a chord; a higher one would leave a gap and is refused.
    if (slot > n) return;
    char chord[kHotkeyChordMax];
    format_hotkey(key, modifiers, chord);
    std::string list;
    // The extra condition gives one more turn when slot equals n. Clearing slot 1 of
    // "F11,Alt+Return,Ctrl+F" makes an empty chord, which is skipped, so the list becomes
    // "F11,Ctrl+F" and the last chord moves to slot 1.
    for (int k = 0; k < n || k == slot; ++k) {
        const char* piece = k == slot ? chord : chords[k];
        if (!*piece) continue;
        if (!list.empty()) list += ',';
        list += piece;
    }
    store_list(m, hotkey, list.substr(0, kTextMax));
}

void launcher_binds_reset_hotkeys(LauncherModel* m, uint32_t mask) {
    if (!m) return;
    launcher_model_cancel_hk_capture(m);
    for (int h = 0; h < kLauncherHotkeyCount; ++h) {
        // Bit h selects row h, and the 27 rows fit in 32 bits: 0x10001 resets Fullscreen (0) and
        // OpenLauncher (16).
        if (!(mask & (1u << h))) continue;
        const char* def = launcher_hotkey_default(m, h);
        launcher_ini_kv_write(launcher_binds_config_path(), "KeyMap", kHotkeys[h].key, *def ? def : "None");
    }
    // The texts are taken from the file again, so the page shows what was written.
    reload_hotkey_display(m);
}

void reload_hotkey_display(LauncherModel* m) {
    if (!m) return;
    // Defaults are set first, so a hotkey keeps its default when the file cannot be opened or does
    // not name it.
    for (int h = 0; h < kLauncherHotkeyCount; ++h) set_text(m, h, launcher_hotkey_default(m, h));
    std::ifstream in(launcher_binds_config_path(), std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // Keys above the first header belong to no section and are ignored.
    bool in_section = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            in_section = close != std::string_view::npos && iequal(line.substr(1, close - 1), "KeyMap");
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_section || eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        std::string_view value = line.substr(eq + 1);
        // A "#" after the value starts a comment: "F5 # save" is read as F5.
        value = trim(value.substr(0, value.find('#')));
        for (int h = 0; h < kLauncherHotkeyCount; ++h) {
            if (!iequal(key, kHotkeys[h].key)) continue;
            // A key present with an empty value means unbound, unlike an absent key.
            set_text(m, h, value.empty() || unbound_word(value) ? "(unbound)" : value);
        }
    }
}
