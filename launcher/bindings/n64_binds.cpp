// The N64 keyboard and controller bind file (input.cfg): per device, input and slot a
// source kind and code. One table per process; every change rewrites the file whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/file_replace.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/keybinds_text.h"
#include "platform/platform_keys.h"

namespace {

// kInputs is the length of the name table and of both default tables; raising it without adding
// rows leaves null names, which read_line would then compare against.
constexpr int kDevices = 2, kInputs = 18, kSlots = 2;

// A device number is an index here, 0 for the keyboard and 1 for the pad, and the word itself is
// written to the file, so a renamed word makes existing lines unreadable.
constexpr const char* kDeviceName[kDevices] = {"kb", "pad"};
// The position in this list is the button number callers pass in and the row number in both
// default tables, so reordering it means reordering those too.
constexpr const char* kN64InputKey[kInputs] = {"A",         "B",          "Z",         "START",    "DPAD_UP",
                                               "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",        "R",
                                               "C_UP",      "C_DOWN",     "C_LEFT",    "C_RIGHT",  "STICK_UP",
                                               "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
// Field words by kind; kind 0 has none.
constexpr const char* kKindWord[8] = {nullptr, "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// Unbound is kind 0 with code -1. For the other kinds, 1 to 7, the kind is the index of its word
// in kKindWord.
struct Slot {
    int kind = 0, code = -1;
};
struct Default {
    Slot first, second;
};

// Rows follow kN64InputKey and every bound slot has kind 1, a key. Z and START, rows 2 and 3, are
// the two inputs that start with both slots filled.
constexpr Default kN64DefaultsKb[kInputs] = {
    {{1, 27}, {}},       {{1, 29}, {}}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, {}}, {{1, 81}, {}},
    {{1, 80}, {}},       {{1, 79}, {}}, {{1, 20}, {}},       {{1, 8}, {}},       {{1, 12}, {}}, {{1, 14}, {}},
    {{1, 13}, {}},       {{1, 15}, {}}, {{1, 26}, {}},       {{1, 22}, {}},      {{1, 4}, {}},  {{1, 7}, {}}};
// Sticks use kind 3 for the positive and kind 4 for the negative direction of an axis: C_UP is {4,
// 3}, which the label function shows as "R-Stick Up". Z takes axes 4 and 5, shown as "LT" and
// "RT".
constexpr Default kN64DefaultsPad[kInputs] = {
    {{2, 0}, {}},  {{2, 1}, {}},  {{3, 4}, {3, 5}}, {{2, 6}, {}},  {{2, 11}, {}}, {{2, 12}, {}},
    {{2, 13}, {}}, {{2, 14}, {}}, {{2, 9}, {}},     {{2, 10}, {}}, {{4, 3}, {}},  {{3, 3}, {}},
    {{4, 2}, {}},  {{3, 2}, {}},  {{4, 1}, {}},     {{3, 1}, {}},  {{4, 0}, {}},  {{3, 0}, {}}};

constexpr char kHeader[] =
    "# N64 port input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

Slot s_table[kDevices][kInputs][kSlots];
// Tells that some file was loaded, not which one. A get or set with another path still works on
// the same table; oui_n64_binds_init is what reads again.
bool s_loaded = false;

const char* path_or_default(const char* path) { return path && *path ? path : "input.cfg"; }

// Fills both slots of every input in memory and writes nothing; a caller that wants it kept must
// call save_file.
void set_defaults(int device) {
    const Default* d = device == 0 ? kN64DefaultsKb : kN64DefaultsPad;
    for (int i = 0; i < kInputs; ++i) {
        s_table[device][i][0] = d[i].first;
        s_table[device][i][1] = d[i].second;
    }
}

// A whole decimal number (optional sign), or false.
bool parse_int(std::string_view text, int* out) {
    // Eleven characters are just enough for "-2147483647".
    if (text.empty() || text.size() > 11) return false;
    // strtol needs a terminated string, and a view into the line has no terminator of its own.
    const std::string s(text);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Refuses text with no digits and text with something after them, such as "12x".
    if (end == s.c_str() || *end != '\0') return false;
    if (v < -2147483647L || v > 2147483647L) return false;
    *out = static_cast<int>(v);
    return true;
}

// Applies one line on top of the defaults. For "pad.Z.1=axis+:5" the device is 1, the input 2 and
// the slot 1, and the value becomes {3, 5}. A line that fails a check is dropped whole, so the
// slot keeps what it had. Spaces are not trimmed, so "kb.A.0 = key:4" is ignored.
void read_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq), field = line.substr(eq + 1);
    const size_t dot1 = key.find('.'), dot2 = key.rfind('.');
    // Two separate dots are needed. With more than two, the first and last split the key, and the
    // middle part then matches no input name.
    if (dot1 == std::string_view::npos || dot1 == dot2) return;
    const std::string_view dev = key.substr(0, dot1), input = key.substr(dot1 + 1, dot2 - dot1 - 1),
                           slot_text = key.substr(dot2 + 1);
    int device = -1, index = -1;
    for (int d = 0; d < kDevices; ++d)
        if (dev == kDeviceName[d]) device = d;
    for (int i = 0; i < kInputs; ++i)
        if (input == kN64InputKey[i]) index = i;
    if (device < 0 || index < 0) return;
    if (slot_text != "0" && slot_text != "1") return;
    const int slot = slot_text[0] - '0';
    // Starts out unbound, which is what "none" stores.
    Slot value;
    if (field != "none") {
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view word = field.substr(0, colon);
        int kind = 0;
        for (int k = 1; k < 8; ++k)
            if (word == kKindWord[k]) kind = k;
        int code = 0;
        if (kind == 0 || !parse_int(field.substr(colon + 1), &code)) return;
        value = {kind, code};
    }
    // Because slot 0 also clears slot 1, the line for slot 1 has to come second. With
    // "pad.Z.0=axis+:4" alone, the default {3, 5} of slot 1 is gone.
    s_table[device][index][slot] = value;
    // A file that sets slot 0 alone means a single binding.
    if (slot == 0) s_table[device][index][1] = Slot{};
}

// The defaults go in first so that inputs the file does not mention still have a binding. A file
// that cannot be opened leaves the defaults and counts as loaded, so later calls do not try again.
void load_file(const char* path) {
    set_defaults(0);
    set_defaults(1);
    s_loaded = true;
    std::FILE* f = oui_keybinds::open_plain_file(path_or_default(path));
    if (!f) return;
    oui_keybinds::for_each_cut_line(f, read_line);
    std::fclose(f);
}

void ensure_loaded(const char* path) {
    if (!s_loaded) load_file(path);
}

// Writes slot 0 before slot 1 for each input, the order read_line depends on.
void save_file(const char* path) {
    std::string text = kHeader;
    char line[96];
    for (int d = 0; d < kDevices; ++d)
        for (int i = 0; i < kInputs; ++i)
            for (int s = 0; s < kSlots; ++s) {
                const Slot& v = s_table[d][i][s];
                // An empty slot 1 beside a bound slot 0 needs no line, since reading slot 0 clears
                // it.
                if (v.kind == 0) continue;
                // oui_n64_binds_set stores any kind, so the range is checked before indexing
                // kKindWord. A kind of 9 is written as "none" and reads back as unbound.
                if (v.kind > 0 && v.kind < 8) {
                    char field[32];
                    std::snprintf(field, sizeof field, "%s:%d", kKindWord[v.kind], v.code);
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s\n", kDeviceName[d], kN64InputKey[i], s, field);
                } else {
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s\n", kDeviceName[d], kN64InputKey[i], s, "none");
                }
                text += line;
            }
    // Through a temporary name: a crash mid-write keeps the previous bindings.
    VAVAdadizV4::replace_file_atomically(path_or_default(path), text, 0644);
}

bool in(int v, int n) { return v >= 0 && v < n; }

} // namespace

void oui_n64_binds_init(const char* path) { load_file(path); }

// A device, button or slot out of range gives kind 0 and value -1, the same as an unbound slot.
// Either output pointer may be null.
void oui_n64_binds_get(const char* path, int device, int button, int slot, int* kind, int* value) {
    ensure_loaded(path);
    Slot v;
    if (in(device, kDevices) && in(button, kInputs) && in(slot, kSlots)) v = s_table[device][button][slot];
    if (kind) *kind = v.kind;
    if (value) *value = v.code;
}

void oui_n64_binds_set(const char* path, int device, int button, int slot, int kind, int value) {
    ensure_loaded(path);
    if (!in(device, kDevices) || !in(button, kInputs) || !in(slot, kSlots)) return;
    // Unlike reading a line, setting slot 0 leaves slot 1 as it is; the save then writes both.
    s_table[device][button][slot] = {kind, value};
    save_file(path);
}

// The other device's bindings stay in the table and are written out again with the new defaults.
void oui_n64_binds_reset_device(const char* path, int device) {
    ensure_loaded(path);
    if (!in(device, kDevices)) return;
    set_defaults(device);
    save_file(path);
}

// Text that does not fit is cut and still terminated, as snprintf does for a nonzero size.
void oui_n64_binds_label(int kind, int value, char* out, size_t size) {
    if (!out || size == 0) return;
    static constexpr const char* kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",
                                                 "Guide", "Start", "L3", "R3",         "LB",
                                                 "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static constexpr const char* kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                                 "R-Stick Down",  "LT",           "RT"};
    static constexpr const char* kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    switch (kind) {
    case 1: {
        // Checks the range before asking for a name; a code outside it, such as 0, or a key with
        // no name shows as "Key 0" and the like.
        const std::string name =
            value > 0 && value < psx::platform::kScancodeCount ? psx::platform::scancode_name(value) : std::string();
        if (name.empty()) std::snprintf(out, size, "Key %d", value);
        else std::snprintf(out, size, "%s", name.c_str());
        break;
    }
    // The table is indexed by the code, so {2, 11}, the pad default for DPAD_UP, shows "D-Pad Up";
    // a code past 14 shows plain "Button".
    case 2: std::snprintf(out, size, "%s", in(value, 15) ? kButtons[value] : "Button"); break;
    case 3: std::snprintf(out, size, "%s", in(value, 6) ? kAxisPlus[value] : "Axis+"); break;
    case 4: std::snprintf(out, size, "%s", in(value, 6) ? kAxisMinus[value] : "Axis-"); break;
    case 5: std::snprintf(out, size, "Btn %d", value); break;
    case 6: std::snprintf(out, size, "Axis %d+", value); break;
    case 7: std::snprintf(out, size, "Axis %d-", value); break;
    // Kind 0 and unknown kinds show a dash, given as its UTF-8 bytes.
    default: std::snprintf(out, size, "%s", "\xE2\x80\x94"); break;
    }
}
