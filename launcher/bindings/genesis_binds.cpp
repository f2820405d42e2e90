// The Genesis port's settings.ini: per player a "[input.pN]" section of twelve key lines
// and twelve gamepad lines. A change rewrites that player's section and keeps the rest.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/bindings/bind_file_lines.h"
#include "launcher/bindings/bind_stores.h"

namespace {

using oui_bind_lines::skip_blanks;

// Holds the key and pad bindings of four players, loaded on first use and written back one section
// at a time. Players and buttons are numbered from 0 in the calls, while the file's sections run
// from p1 to p4. Loading sets the defaults for all players and then lets the file override single
// entries. A setter or reset changes the table, builds the player's 24 lines and merges them into
// the file's text. Once loaded, the table serves every call whatever its path, until
// oui_genesis_binds_init loads again.
constexpr int kPlayers = 4, kButtons = 12;
constexpr size_t kLineLimit = 511;

// The index is the button number, and the names are matched with their case in the file. The three
// default tables follow this order.
constexpr const char* kGenKeyName[kButtons] = {"Up", "Down", "Left", "Right", "A", "B",
                                               "C",  "Start", "X",   "Y",     "Z", "Mode"};
// Up, Down, Left, Right, Z, X, C, Return, A, S, D, Backspace / I, K, J, L, N, M, Comma,
// Right Shift, U, O, P, Slash.
constexpr int kGenDefaultKeyP1[kButtons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
constexpr int kGenDefaultKeyP2[kButtons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
constexpr int kGenDefaultPad[kButtons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

// Kind 1 is a button and kind 2 an axis; other kinds are written as "none". The direction, -1 or
// 1, matters for an axis only.
struct PadSource {
    int kind = 0, number = 0, direction = 0;
};

struct GenState {
    int keys[kPlayers][kButtons] = {};
    PadSource pads[kPlayers][kButtons];
    bool loaded = false;
} s_gen;

const char* path_or_default(const char* path) { return path && *path ? path : "settings.ini"; }
bool in(int v, int n) { return v >= 0 && v < n; }

int default_key(int player, int button) {
    if (player == 0) return kGenDefaultKeyP1[button];
    if (player == 1) return kGenDefaultKeyP2[button];
    // Players 3 and 4 start without keys but do get the default pad buttons.
    return 0;
}

void set_player_defaults(int p) {
    for (int b = 0; b < kButtons; ++b) {
        s_gen.keys[p][b] = default_key(p, b);
        s_gen.pads[p][b] = {1, kGenDefaultPad[b], 0};
    }
}

int gen_button_by_name(std::string_view name) {
    for (int b = 0; b < kButtons; ++b)
        if (name == kGenKeyName[b]) return b;
    return -1;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// player carries the current section from line to line and is -1 outside the input sections, where
// entries are ignored.
void read_line(std::string_view line, int* player) {
    line = trim_end(skip_blanks(line));
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    if (line.front() == '[') {
        *player = -1;
        for (int p = 0; p < kPlayers; ++p)
            if (line == "[input.p" + std::to_string(p + 1) + "]") *player = p;
        return;
    }
    const size_t eq = line.find('=');
    if (*player < 0 || eq == std::string_view::npos) return;
    const std::string_view key = trim_end(line.substr(0, eq));
    const std::string value(skip_blanks(line.substr(eq + 1)));
    if (key.starts_with("key.")) {
        const int b = gen_button_by_name(key.substr(4));
        if (b >= 0) s_gen.keys[*player][b] = std::atoi(value.c_str());
    } else if (key.starts_with("pad.")) {
        const int b = gen_button_by_name(key.substr(4));
        if (b < 0) return;
        // Stays at kind 0 for "none" and for a value of unknown form, which therefore unbinds the
        // button instead of keeping its default.
        PadSource src;
        if (value.starts_with("button:")) {
            src = {1, std::atoi(value.c_str() + 7), 0};
        } else if (value.starts_with("axis:")) {
            const size_t last = value.rfind(':');
            // atoi stops at the second colon, so "axis:3:-" gives number 3, and the character
            // after the last colon gives -1. Anything but a minus there, or nothing at all, counts
            // as positive.
            src = {2, std::atoi(value.c_str() + 5), last + 1 < value.size() && value[last + 1] == '-' ? -1 : 1};
        }
        s_gen.pads[*player][b] = src;
    }
}

void load(const char* path) {
    for (int p = 0; p < kPlayers; ++p) set_player_defaults(p);
    // Set before the file is opened, so a missing file leaves the defaults and is not looked for
    // on each call.
    s_gen.loaded = true;
    // This stream hides the range helper in() for the rest of the function. Binary mode may leave
    // a carriage return on the line, which trim_end removes.
    std::ifstream in(path_or_default(path), std::ios::binary);
    if (!in) return;
    int player = -1;
    std::string line;
    while (std::getline(in, line)) {
        // The excess is dropped, not read as a line of its own.
        if (line.size() > kLineLimit) line.resize(kLineLimit);
        read_line(line, &player);
    }
}

void ensure_loaded(const char* path) {
    if (!s_gen.loaded) load(path);
}

// Adds one entry to keys for each line returned, in the same order, so an index fits both lists.
// The caller has to pass keys in empty.
std::vector<std::string> player_lines(int p, std::vector<std::string>* keys) {
    std::vector<std::string> out;
    char line[64];
    for (int b = 0; b < kButtons; ++b) {
        std::snprintf(line, sizeof line, "key.%s = %d", kGenKeyName[b], s_gen.keys[p][b]);
        out.emplace_back(line);
        keys->push_back(std::string("key.") + kGenKeyName[b]);
    }
    for (int b = 0; b < kButtons; ++b) {
        const PadSource& s = s_gen.pads[p][b];
        char value[32];
        if (s.kind == 1) std::snprintf(value, sizeof value, "button:%d", s.number);
        else if (s.kind == 2) std::snprintf(value, sizeof value, "axis:%d:%c", s.number, s.direction < 0 ? '-' : '+');
        else std::snprintf(value, sizeof value, "none");
        std::snprintf(line, sizeof line, "pad.%s = %s", kGenKeyName[b], value);
        out.emplace_back(line);
        keys->push_back(std::string("pad.") + kGenKeyName[b]);
    }
    return out;
}

void gen_write_player(const char* path, int p) {
    const char* file = path_or_default(path);
    std::vector<std::string> lines;
    // If the read fails the file is left alone, while the table keeps the change.
    if (!oui_bind_lines::read(file, &lines)) return;
    std::vector<std::string> keys;
    const std::vector<std::string> fresh = player_lines(p, &keys);
    const std::string header = "[input.p" + std::to_string(p + 1) + "]";

    // lines.size() stands for a section that was not found.
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (skip_blanks(lines[i]).starts_with(header)) {
            start = i;
            break;
        }
    if (start == lines.size()) {
        // Puts a blank line before the new section, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.insert(lines.end(), fresh.begin(), fresh.end());
    } else {
        for (size_t k = 0; k < fresh.size(); ++k) {
            // Searched anew for each entry, because an insertion makes the section one line
            // longer.
            size_t end = start + 1;
            while (end < lines.size() && !skip_blanks(lines[end]).starts_with('[')) ++end;
            bool replaced = false;
            for (size_t i = start + 1; i < end && !replaced; ++i)
                if (oui_bind_lines::sets_key(lines[i], keys[k])) {
                    lines[i] = fresh[k];
                    replaced = true;
                }
            if (replaced) continue;
            size_t last = start;
            for (size_t i = start + 1; i < end; ++i)
                if (!skip_blanks(lines[i]).empty()) last = i;
            lines.insert(lines.begin() + static_cast<long>(last + 1), fresh[k]);
        }
    }
    oui_bind_lines::write(file, lines);
}

} // namespace

// Loads without asking whether the table is loaded, so the file's values replace those in memory.
void oui_genesis_binds_init(const char* path) { load(path); }

int oui_genesis_binds_get_key(const char* path, int player, int button) {
    ensure_loaded(path);
    return in(player, kPlayers) && in(button, kButtons) ? s_gen.keys[player][button] : 0;
}

void oui_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* index, int* direction) {
    ensure_loaded(path);
    // An invalid player or button yields kind 0 and zeros. Each of the three out pointers may be
    // null.
    PadSource s;
    if (in(player, kPlayers) && in(button, kButtons)) s = s_gen.pads[player][button];
    if (kind) *kind = s.kind;
    if (index) *index = s.number;
    if (direction) *direction = s.direction;
}

void oui_genesis_binds_set_key(const char* path, int player, int button, int code) {
    ensure_loaded(path);
    if (!in(player, kPlayers) || !in(button, kButtons)) return;
    // Only player and button are checked; the code is stored as given, and other buttons with the
    // same key keep it.
    s_gen.keys[player][button] = code;
    gen_write_player(path, player);
}

void oui_genesis_binds_set_pad(const char* path, int player, int button, int kind, int index, int direction) {
    ensure_loaded(path);
    if (!in(player, kPlayers) || !in(button, kButtons)) return;
    // Brings the direction into the form read_line produces: for an axis 0 becomes 1 and -5
    // becomes -1, for other kinds it is 0.
    s_gen.pads[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    gen_write_player(path, player);
}

void oui_genesis_binds_reset(const char* path, int player) {
    // Without this a later getter would still load the file, undoing the reset if the write had
    // failed.
    ensure_loaded(path);
    if (!in(player, kPlayers)) return;
    set_player_defaults(player);
    gen_write_player(path, player);
}
