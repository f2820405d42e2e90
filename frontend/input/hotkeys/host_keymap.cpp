/*
 * Holds the key chords of each host action and answers whether a key event or the polled keyboard
 * state matches one. Loading clears the table, reads the KeyMap section of a text file through
 * read_line, read_entry and add_piece, and then gives defaults to the actions the file did not
 * name. Matching and label calls only read that table, so before the first load no action matches
 * a key.
 */
#include "frontend/input/hotkeys/host_keymap.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"

namespace psx::frontend {

namespace {

using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;

constexpr int kMaxChords = 4;
constexpr size_t kLineLimit = 511;  // longer lines are cut here
constexpr size_t kValueLimit = 255; // characters of a value that are read

// A count of 0 with unbound false means the file said nothing, and only then do the defaults
// apply.
struct KeymapAction {
    HostKeyChord chords[kMaxChords];
    int count;
    bool unbound; // named in the file with no usable chord: no defaults either
};

struct DefaultChords {
    HostKeyChord chords[kMaxChords];
    int count;
};

// Indexed by action number like kDefaults, so a new action needs its entry at the same place in
// both.
constexpr const char* kActionKeys[kHostKeymapActions] = {
    "Fullscreen",  "Turbo",        "VolumeUp",     "VolumeDown",  "DisplayPerf",         "Rewind",
    "SaveStateMenu", "Scanlines",  "TurboToggle",  "CaptureMark", "OpenLauncher",        "MouseCapture",
    "ReplayRecord", "RuntimeMenu", "SwapControllerPorts", "AnalogMode", "QuickSave",     "QuickLoad",
};

// Each chord is keycode, scancode, modifiers. For the function and keypad keys the keycode is the
// scancode with bit 30 set: F1 is scancode 58 = 0x3A, hence 0x4000003A. Tab and F use their
// character code instead.
constexpr HostKeyChord kF1{0x4000003A, 58, 0}, kF3{0x4000003C, 60, 0}, kF5{0x4000003E, 62, 0},
    kF6{0x4000003F, 63, 0}, kF7{0x40000040, 64, 0}, kF8{0x40000041, 65, 0}, kF9{0x40000042, 66, 0},
    kF10{0x40000043, 67, 0}, kF11{0x40000044, 68, 0}, kF12{0x40000045, 69, 0}, kKeypadPlus{0x40000057, 87, 0},
    kKeypadMinus{0x40000056, 86, 0}, kTab{0x09, 43, 0}, kF{0x66, 9, 0};

constexpr HostKeyChord with(HostKeyChord c, uint16_t modifiers) {
    c.modifiers = modifiers;
    return c;
}

// Some rows share a key and differ only in modifiers: plain F is DisplayPerf while Ctrl+F is
// Fullscreen, and F5 saves while Shift+F5 loads. That works because matching wants equal
// modifiers, not merely included ones.
constexpr DefaultChords kDefaults[kHostKeymapActions] = {
    {{kF11, {0x0D, 40, kModAlt}, with(kF, kModCtrl)}, 3},
    {{kTab}, 1},
    {{kKeypadPlus}, 1},
    {{kKeypadMinus}, 1},
    {{kF}, 1},
    {{kF8}, 1},
    {{kF7}, 1},
    {{kF6}, 1},
    {{kF9}, 1},
    {{{0x6D, 16, kModCtrl}}, 1},
    {{{0x6C, 15, kModCtrl}, kF10}, 2},
    {{with(kF10, kModCtrl)}, 1},
    {{kF12}, 1},
    {{kF1}, 1},
    {{with(kF6, kModCtrl)}, 1},
    {{kF3}, 1},
    {{kF5}, 1},
    {{with(kF5, kModShift)}, 1},
};

struct KeymapState {
    std::string path;
    KeymapAction actions[kHostKeymapActions];
};
KeymapState s_keymap;

bool valid_action(int action) { return action >= 0 && action < kHostKeymapActions; }

// Either side of a modifier counts as the modifier; GUI and lock keys do not count at all.
uint16_t modifier_class(uint16_t modifiers) {
    uint16_t c = 0;
    if (modifiers & kModShift) c |= kModShift;
    if (modifiers & kModCtrl) c |= kModCtrl;
    if (modifiers & kModAlt) c |= kModAlt;
    return c;
}

void apply_defaults() {
    for (int a = 0; a < kHostKeymapActions; ++a) {
        KeymapAction& act = s_keymap.actions[a];
        if (act.count > 0 || act.unbound) continue;
        for (int i = 0; i < kDefaults[a].count; ++i) act.chords[i] = kDefaults[a].chords[i];
        act.count = kDefaults[a].count;
    }
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The sizes are compared first, so strncasecmp never reads past either view, which need not end in
// a null.
bool ieq(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool take_prefix(std::string_view& s, std::string_view word) {
    if (s.size() < word.size() || !ieq(s.substr(0, word.size()), word)) return false;
    s.remove_prefix(word.size());
    return true;
}

void add_piece(KeymapAction& act, std::string_view piece) {
    piece = trim(piece);
    // Adds no chord; an entry made up of such pieces alone ends up unbound.
    if (piece.empty() || ieq(piece, "(unbound)") || ieq(piece, "None")) return;
    uint16_t modifiers = 0;
    // Prefixes may come in any order: Ctrl+Shift+F5 sheds Ctrl+, then Shift+, and leaves F5. A
    // space before the plus stops the match, and the whole text is then looked up as a key name.
    for (bool more = true; more;) {
        more = false;
        if (take_prefix(piece, "Shift+")) modifiers |= kModShift, more = true;
        else if (take_prefix(piece, "Ctrl+")) modifiers |= kModCtrl, more = true;
        else if (take_prefix(piece, "Alt+")) modifiers |= kModAlt, more = true;
    }
    const std::string name(trim(piece));
    const int32_t keycode = platform::keycode_from_name(name.c_str());
    // An unknown name costs only this piece; the entry's other keys still count.
    if (keycode == 0) {
        std::fprintf(stderr, "host_keymap: unknown key '%s'\n", name.c_str());
        return;
    }
    // Usable keys past the fourth are dropped without a message.
    if (act.count >= kMaxChords) return;
    act.chords[act.count++] = HostKeyChord{keycode, platform::scancode_from_name(name.c_str()), modifiers};
}

void read_entry(std::string_view key, std::string_view value) {
    key = trim(key);
    for (int a = 0; a < kHostKeymapActions; ++a) {
        if (!ieq(key, kActionKeys[a])) continue;
        KeymapAction& act = s_keymap.actions[a];
        // A later line for the same action replaces the earlier one instead of adding to it.
        act = KeymapAction{};
        value = value.substr(0, kValueLimit);
        // Splits at commas, so "F5, Ctrl+F6" gives two pieces. An empty value still passes through
        // once with an empty piece, so "Rewind=" leaves count 0 and unbinds the action rather than
        // restoring F8.
        for (size_t start = 0;;) {
            const size_t comma = value.find(',', start);
            add_piece(act, value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        act.unbound = act.count == 0;
        return;
    }
}

void read_line(std::string_view line, bool& in_section) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    if (line.front() == '[') {
        const std::string_view rest = line.substr(1);
        // Without a closing bracket, find gives npos and the whole rest of the line is taken as
        // the name. Another section's name switches reading off again.
        in_section = ieq(rest.substr(0, rest.find(']')), "KeyMap");
        return;
    }
    if (!in_section) return;
    // The line splits at its first equals sign; later ones stay in the value.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && std::strchr(" \t\r\n", value.back())) value.remove_suffix(1);
    read_entry(line.substr(0, eq), value);
}

// One line at a time; past the cut a line's rest is dropped, never read as a line of its own.
void read_file(std::FILE* f) {
    bool in_section = false;
    std::string line;
    for (bool more = true; more;) {
        line.clear();
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
        // A last line without a newline still goes to read_line before the loop ends.
        more = c != EOF;
        read_line(line, in_section);
    }
}

const char* one_character_label(char c) {
    switch (c) {
        case '"': case '\'': return "APOS";
        case '+': return "PLUS";
        case ',': case '<': return "COMMA";
        case '-': case '_': return "MINUS";
        case '.': case '>': return "DOT";
        case '/': case '?': return "SLASH";
        case ':': case ';': return "SEMI";
        case '=': return "EQUAL";
        case '[': case '{': return "LBRK";
        case '\\': case '|': return "BSLH";
        case ']': case '}': return "RBRK";
        case '`': case '~': return "GRAVE";
        default: return nullptr;
    }
}

std::string chord_label(const HostKeyChord& chord) {
    std::string label;
    if (chord.modifiers & kModCtrl) label += "Ctrl+";
    if (chord.modifiers & kModAlt) label += "Alt+";
    if (chord.modifiers & kModShift) label += "Shift+";
    std::string name = platform::keycode_name(chord.keycode);
    if (name.empty()) name = "?";
    // The words must come before the character filter below, which would turn '[' (0x5B, just past
    // 'Z') into '?'.
    if (name.size() == 1)
        if (const char* word = one_character_label(name[0])) name = word;
    for (char ch : name) {
        const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        label.push_back(up >= ' ' && up <= 'Z' ? up : '?');
    }
    return label;
}

} // namespace

const std::string& host_keymap_path() { return s_keymap.path; }

// A non-null out needs room for four chords, and entries past the returned count are left
// untouched. With a null out the call only counts.
int host_keymap_chords(int action, HostKeyChord out[4]) {
    if (!valid_action(action)) return 0;
    const KeymapAction& act = s_keymap.actions[action];
    if (out)
        for (int i = 0; i < act.count; ++i) out[i] = act.chords[i];
    return act.count;
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

void host_keymap_load(const char* path) {
    // Starts from nothing, so bindings of an earlier load do not linger. A null or empty path, or
    // a file that does not open, leaves each action to its defaults.
    s_keymap = KeymapState{};
    s_keymap.path = path ? path : "";
    if (path && *path) {
        if (std::FILE* f = std::fopen(path, "rb")) {
            read_file(f);
            std::fclose(f);
        }
    }
    apply_defaults();
}

bool host_keymap_match_event(int action, int32_t keycode, int32_t scancode, uint16_t modifiers) {
    if (!valid_action(action)) return false;
    const KeymapAction& act = s_keymap.actions[action];
    const uint16_t want = modifier_class(modifiers);
    for (int i = 0; i < act.count; ++i) {
        const HostKeyChord& c = act.chords[i];
        // Keycode or position is enough. Scancode 0 means none was given, as from
        // host_keymap_match, and must not match a chord whose own scancode is 0.
        const bool key = c.keycode == keycode || (scancode > 0 && c.scancode == scancode);
        // Shift+F5 does not match plain F5 here, so with the default keys a quick load does not
        // also save.
        if (key && modifier_class(c.modifiers) == want) return true;
    }
    return false;
}

bool host_keymap_match(int action, int32_t keycode, uint16_t modifiers) {
    return host_keymap_match_event(action, keycode, 0, modifiers);
}

bool host_keymap_down(int action, const uint8_t* keys, uint16_t modifiers) {
    if (!valid_action(action) || !keys) return false;
    const KeymapAction& act = s_keymap.actions[action];
    const uint16_t want = modifier_class(modifiers);
    for (int i = 0; i < act.count; ++i) {
        const HostKeyChord& c = act.chords[i];
        // The polled state has no keycodes, so a chord counts by its scancode alone. The range
        // test keeps the index inside keys, which must hold kScancodeCount entries.
        if (c.scancode >= 1 && c.scancode < psx::platform::kScancodeCount && keys[c.scancode] &&
            modifier_class(c.modifiers) == want)
            return true;
    }
    return false;
}

const char* host_keymap_label(int action, char* buf, size_t size) {
    if (!buf || size == 0) return "";
    buf[0] = '\0';
    if (!valid_action(action)) return buf;
    const KeymapAction& act = s_keymap.actions[action];
    std::string label;
    if (act.count > 0) {
        // An action with several chords is named by its first one.
        label = chord_label(act.chords[0]);
    } else if (!act.unbound) {
        // Before the first load the on-screen texts still name the usual keys.
        if (action == kKeymapRewind) label = "F8";
        else if (action == kKeymapSaveStateMenu) label = "F7";
        else if (action == kKeymapMouseCapture) label = "Ctrl+F10";
    }
    // A label too long for buf is cut and still ends in a null; an unbound action gives an empty
    // string.
    std::snprintf(buf, size, "%s", label.c_str());
    return buf;
}

} // extern "C"
