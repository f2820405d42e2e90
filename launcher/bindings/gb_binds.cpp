// The Game Boy port's runtime_prefs.ini keys: eight actions with two key slots each, one
// "keyboard.<action>.<slot>" line per slot. A key sits at one slot only.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/bindings/bind_file_lines.h"
#include "launcher/bindings/bind_stores.h"
#include "launcher/bindings/keybinds_text.h"

namespace {

using oui_bind_lines::skip_blanks;

// Keeps one in-memory table of key codes, fills it from the prefs file and writes it back after a
// change. The first getter or setter call loads the table; later calls use it whatever path they
// pass, and only oui_gb_binds_init reads the file again. Loading lays down the defaults, lets the
// file's lines override them and then clears repeated keys. Setters change the table before
// writing, so a failed write still leaves the new key in effect for this run.
constexpr int kActions = 8, kSlots = 2, kCodeLimit = 512;

// The index is the action number callers pass, and the text is part of the key in the file.
// kGbDefaults follows the same order.
constexpr const char* kGbActionName[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Up/W, Down/S, Left/A, Right/D, Z/J, X/K, Return/none, Backspace/Right Shift.
constexpr int kGbDefaults[kActions][kSlots] = {{82, 26}, {81, 22}, {80, 4}, {79, 7},
                                               {29, 13}, {27, 14}, {40, 0}, {42, 229}};

// Code 0 marks an unbound slot and is the one value that may sit at several slots.
int s_keys[kActions][kSlots];
bool s_loaded = false;

const char* path_or_default(const char* path) { return path && *path ? path : "runtime_prefs.ini"; }
bool in(int v, int n) { return v >= 0 && v < n; }

void set_defaults() {
    for (int a = 0; a < kActions; ++a)
        for (int s = 0; s < kSlots; ++s) s_keys[a][s] = kGbDefaults[a][s];
}

// Slot 0 of every action, then slot 1 of every action: the order ties are settled in.
int rank(int action, int slot) { return slot * kActions + action; }

// The losing slot becomes unbound; nothing is swapped. Giving Up's slot 1 the code 82 empties Up's
// slot 0, because the action's own other slot counts too.
void gb_take_key(int code, int action, int slot) {
    if (code == 0) return;
    for (int a = 0; a < kActions; ++a)
        for (int s = 0; s < kSlots; ++s)
            if ((a != action || s != slot) && s_keys[a][s] == code) s_keys[a][s] = 0;
}

// A key named twice stays where the player moved it (a slot whose default is another key),
// else at the first slot in rank order.
void remove_duplicates() {
    // If the file gives 82 to A's slot 0, Up's slot 0 still holds 82 by default. A's slot differs
    // from its default 29, so it wins and Up keeps only 26. Between two moved slots rank decides:
    // Select's slot 0 has rank 7 and beats Up's slot 1 with rank 8.
    for (int a = 0; a < kActions; ++a)
        for (int s = 0; s < kSlots; ++s) {
            const int c = s_keys[a][s];
            if (c == 0) continue;
            int best_a = -1, best_s = -1;
            bool best_moved = false;
            for (int a2 = 0; a2 < kActions; ++a2)
                for (int s2 = 0; s2 < kSlots; ++s2) {
                    if (s_keys[a2][s2] != c) continue;
                    const bool moved = kGbDefaults[a2][s2] != c;
                    const bool better = best_a < 0 || (moved && !best_moved) ||
                                        (moved == best_moved && rank(a2, s2) < rank(best_a, best_s));
                    if (better) best_a = a2, best_s = s2, best_moved = moved;
                }
            // best_a is set by now, since the scan also meets the slot c came from.
            gb_take_key(c, best_a, best_s);
        }
}

void read_line(std::string_view line) {
    line = skip_blanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    const std::string_view value = oui_keybinds::trim(line.substr(eq + 1));
    for (int a = 0; a < kActions; ++a)
        for (int s = 0; s < kSlots; ++s) {
            if (key != "keyboard." + std::string(kGbActionName[a]) + "." + std::to_string(s)) continue;
            if (value == "none") {
                s_keys[a][s] = 0;
            } else if (value.starts_with("key:")) {
                const std::string digits(value.substr(4));
                char* end = nullptr;
                const long code = std::strtol(digits.c_str(), &end, 10);
                // Refuses "key:" without digits, trailing text as in "key:82x" and codes outside 0
                // to 511. The slot then keeps the code it had.
                if (end != digits.c_str() && *end == '\0' && code >= 0 && code < kCodeLimit)
                    s_keys[a][s] = static_cast<int>(code);
            }
        }
}

void load(const char* path) {
    set_defaults();
    // Set even when the file cannot be opened, so a missing file means defaults and is not tried
    // again on each call.
    s_loaded = true;
    if (std::FILE* f = oui_keybinds::open_plain_file(path_or_default(path))) {
        oui_keybinds::for_each_cut_line(f, read_line);
        std::fclose(f);
    }
    // Has to wait for the last line, since any line may still move a key.
    remove_duplicates();
}

void ensure_loaded(const char* path) {
    if (!s_loaded) load(path);
}

void gb_write_prefs(const char* path) {
    const char* file = path_or_default(path);
    std::vector<std::string> lines;
    // When the read reports failure nothing is written; the change stays in memory only.
    if (!oui_bind_lines::read(file, &lines)) return;
    // All sixteen slots are written, because taking a key may have emptied a slot other than the
    // one just set.
    for (int a = 0; a < kActions; ++a)
        for (int s = 0; s < kSlots; ++s) {
            char key[40], line[64];
            std::snprintf(key, sizeof key, "keyboard.%s.%d", kGbActionName[a], s);
            if (s_keys[a][s]) std::snprintf(line, sizeof line, "%s=key:%d", key, s_keys[a][s]);
            else std::snprintf(line, sizeof line, "%s=none", key);
            bool replaced = false;
            for (std::string& l : lines)
                if (oui_bind_lines::sets_key(l, key)) {
                    l = line;
                    replaced = true;
                    break;
                }
            if (!replaced) lines.emplace_back(line);
        }
    oui_bind_lines::write(file, lines);
}

} // namespace

void oui_gb_binds_init(const char* path) { load(path); }

int oui_gb_binds_get(const char* path, int action) { return oui_gb_binds_get_slot(path, action, 0); }

int oui_gb_binds_get_slot(const char* path, int action, int slot) {
    ensure_loaded(path);
    return in(action, kActions) && in(slot, kSlots) ? s_keys[action][slot] : 0;
}

void oui_gb_binds_set_slot(const char* path, int action, int slot, int code) {
    ensure_loaded(path);
    if (!in(action, kActions) || !in(slot, kSlots) || !in(code, kCodeLimit)) return;
    gb_take_key(code, action, slot);
    s_keys[action][slot] = code;
    // A null path keeps the change in memory; an empty one means the default file.
    if (path) gb_write_prefs(path);
}

void oui_gb_binds_set(const char* path, int action, int code) { oui_gb_binds_set_slot(path, action, 0, code); }

void oui_gb_binds_reset(const char* path) {
    // Marks the table as loaded, so that a later getter does not read the file over these defaults
    // when the path is null.
    ensure_loaded(path);
    set_defaults();
    if (path) gb_write_prefs(path);
}
