// The generic two-player keyboard store of the consoles without a store of their own:
// sixteen buttons (the SNES layout plus L2, R2, L3, R3) per player in keybinds.ini.
// Changes reach the file only through ostrelui_keybinds_save.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "config/file_replace.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/keybinds_text.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"

using namespace oui_keybinds;

namespace {

// Holds two records of sixteen key codes, translates them to and from key names in an ini file,
// and turns a keyboard state into a button word for one player. The records start out with the
// defaults, so the getters and the poll work before init. Init settles the file's path and then
// either reads the file or, if there is none, creates it from the records. Setters and resets
// touch memory only, and a save writes both players at once.
constexpr int kButtons = 16;
constexpr size_t kPathSize = 512;
// A folder of 497 characters, the 12 of "keybinds.ini" and the terminator make 510, which fits
// kPathSize.
constexpr size_t kFolderLimit = 497;

struct Button {
    const char* key;
    int32_t default_code;
    int bit; // in the polled word; -1 for the buttons it does not report
};
// The order is the button index callers use. Codes are keyboard scancodes, 0 for unbound. The last
// four buttons can be bound and saved but have no bit, so the poll leaves them out.
constexpr Button kButtonTable[kButtons] = {
    {"a", 27, 3},       {"b", 29, 11},    {"x", 22, 2},    {"y", 4, 10},     {"l", 6, 1},    {"r", 25, 0},
    {"start", 40, 8},   {"select", 229, 9}, {"up", 82, 7}, {"down", 81, 6},  {"left", 80, 5}, {"right", 79, 4},
    {"l2", 20, -1},     {"r2", 8, -1},    {"l3", 0, -1},   {"r3", 0, -1},
};

struct Records {
    int32_t codes[2][kButtons];
};
constexpr Records default_records() {
    Records r{};
    for (auto& player : r.codes)
        for (int b = 0; b < kButtons; ++b) player[b] = kButtonTable[b].default_code;
    return r;
}
Records s_records = default_records();
auto& s_binds = s_records.codes;
char s_ini_path[kPathSize] = "";

// Each text line starts with "#", which read_file skips, so the header survives a load without
// effect.
constexpr const char* kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Players are numbered from 1 here; any number other than 2 gets player 1's record.
int32_t* player_record(int player) { return s_binds[player == 2 ? 1 : 0]; }

// The platform's name lookup, then a few spellings of its own; this store has no Alt or
// mouse names.
int32_t code_from_name(std::string_view value) {
    // Returns 0 for an empty or unknown name. For read_file this means that a misspelt key name
    // unbinds the button instead of leaving its default.
    if (value.empty()) return 0;
    const std::string text(value);
    if (const int code = psx::platform::scancode_from_name(text.c_str())) return code;
    const std::string name = lower(value.substr(0, 31));
    static constexpr struct {
        const char* name;
        int32_t code;
    } kAliases[] = {{"enter", 40},  {"return", 40}, {"tab", 43},       {"space", 44}, {"lshift", 225},
                    {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},   {"backslash", 49},
                    {"escape", 41}, {"esc", 41},    {"backspace", 42}};
    for (const auto& a : kAliases)
        if (name == a.name) return a.code;
    return 0;
}

std::string code_name(int32_t code) {
    // Also covers values stored through the pointer from ostrelui_keybinds_get, which pass no
    // range check.
    if (code <= 0 || code >= psx::platform::kScancodeCount) return "None";
    std::string name = psx::platform::scancode_name(code);
    return name.empty() ? std::string("None") : name;
}

// Only the folder of the path counts: "data/game.ini" gives "data/keybinds.ini". With no
// separator, or a folder over the limit, the name stays relative to the working directory.
void settle_path(const char* path) {
    std::string_view folder;
    if (path && *path) {
        const std::string_view p(path);
        const size_t cut = p.find_last_of("/\\");
        if (cut != std::string_view::npos && cut + 1 <= kFolderLimit) folder = p.substr(0, cut + 1);
    }
    std::snprintf(s_ini_path, sizeof s_ini_path, "%.*s%s", static_cast<int>(folder.size()), folder.data(), "keybinds.ini");
}

void read_file(std::FILE* f) {
    // Null outside the two player sections, so entries before the first header or under another
    // section are skipped.
    int32_t* current = nullptr;
    for_each_cut_line(f, [&](std::string_view raw) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            // Without a closing bracket find returns npos and the rest of the line is taken as the
            // name.
            name = name.substr(0, name.find(']'));
            current = name == "player1" ? s_binds[0] : name == "player2" ? s_binds[1] : nullptr;
            return;
        }
        const size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) return;
        const std::string key = lower(trim(line.substr(0, eq)));
        // Buttons the file does not mention keep their current code, since nothing resets the
        // records before a load.
        for (int b = 0; b < kButtons; ++b)
            if (key == kButtonTable[b].key) current[b] = code_from_name(trim(line.substr(eq + 1)));
    });
}

void write_player_section(std::string& text, int number) {
    text += "[player" + std::to_string(number) + "]\n";
    for (int b = 0; b < kButtons; ++b) {
        char line[96];
        // Names are padded to seven characters so that the equals signs line up; read_file trims
        // the padding off again.
        std::snprintf(line, sizeof line, "%-7s = %s\n", kButtonTable[b].key, code_name(s_binds[number - 1][b]).c_str());
        text += line;
    }
    text.push_back('\n');
}

} // namespace

int ostrelui_keybinds_init(const char* path) {
    settle_path(path);
    // First run: the file is created from the current records, and the result is that of the save.
    if (!path_exists(s_ini_path)) return ostrelui_keybinds_save();
    // A file that is there but cannot be read stays as it is, and so do the records.
    std::FILE* f = open_plain_file(s_ini_path);
    if (!f) return 0;
    read_file(f);
    std::fclose(f);
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
    std::fflush(stdout);
    return 1;
}

// Both records lie in one block, so player 2's codes begin at index 16. The caller gets the live
// data, not a copy.
int32_t* ostrelui_keybinds_get(void) { return &s_binds[0][0]; }

int ostrelui_keybinds_button_count(void) { return kButtons; }

const char* ostrelui_keybinds_button_name(int index) {
    return index >= 0 && index < kButtons ? kButtonTable[index].key : "?";
}

int ostrelui_keybinds_get_button(int player, int button) {
    return button >= 0 && button < kButtons ? player_record(player)[button] : 0;
}

void ostrelui_keybinds_set_button(int player, int button, int code) {
    // Code 0 is let through and unbinds the button. The same key may sit at several buttons;
    // nothing is taken away from the others.
    if (button < 0 || button >= kButtons || code < 0 || code >= psx::platform::kScancodeCount) return;
    player_record(player)[button] = code;
}

void ostrelui_keybinds_reset_player(int player) {
    int32_t* record = player_record(player);
    for (int b = 0; b < kButtons; ++b) record[b] = kButtonTable[b].default_code;
}

// Through a temporary file and a rename, so a failed write keeps the previous file.
int ostrelui_keybinds_save(void) {
    // A save before init has no settled path and goes to the working directory.
    const char* path = s_ini_path[0] ? s_ini_path : "keybinds.ini";
    // The text is built from the header and the records alone, so other lines in an existing file
    // are not carried over.
    std::string text = kHeader;
    write_player_section(text, 1);
    write_player_section(text, 2);
    if (!psx::atomic_write_file(path, text, nullptr)) return 0;
    std::printf("[Keybinds] Wrote %s\n", path);
    std::fflush(stdout);
    return 1;
}

// The keys array is indexed by scancode and needs kScancodeCount entries. With the default keys,
// holding Up (bit 7) and A (bit 3) gives 128 + 8 = 136.
uint32_t ostrelui_keybinds_read_player(const uint8_t* keys, int player) {
    if (!keys) return 0;
    const int32_t* record = player_record(player);
    uint32_t word = 0;
    for (int b = 0; b < kButtons; ++b) {
        const int32_t code = record[b];
        // The bit test comes first because a shift by -1 is undefined; the range test keeps the
        // index inside the array, and 0 never counts as pressed.
        if (kButtonTable[b].bit >= 0 && code > 0 && code < psx::platform::kScancodeCount && keys[code])
            word |= 1u << kButtonTable[b].bit;
    }
    return word;
}

int32_t generic_kb_name_to_scancode(const char* text) { return text ? code_from_name(text) : 0; }
std::string generic_kb_scancode_to_name(int32_t code) { return code_name(code); }
