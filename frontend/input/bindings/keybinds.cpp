/*
 * Turns a keyboard state and the mouse buttons into pad words, stick bytes and GunCon keys by
 * looking up binding codes, and keeps those codes in an ini file. One static state, s_kb, holds
 * the primary, alternate, session and GunCon tables, the suppression flags and the path; nothing
 * here locks it. psx_keybinds_init settles the path, then reads or writes the file; the setters
 * change memory only, and psx_keybinds_save puts the result on disk. Queries run from held through
 * pair_held and control_counts to code_down, and control_counts also clears suppression flags, so
 * polling changes state.
 */
#include "frontend/input/bindings/keybinds.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/file_replace.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"

namespace psx::frontend {

namespace {

constexpr int kPlayers = 5;
constexpr int kRows = 24;
// Rows 0..15 own a bit of the pad word and rows 16..23 have pad_bit 0, so psx_keybinds_pad_word
// stops here.
constexpr int kPadRows = 16; // rows past these are stick directions
constexpr int kGunconKeys = 5;
constexpr int32_t kMouseFirst = 513;
constexpr int32_t kMouseLast = 517;
// One past the last code, 518, so that a suppression flag can be indexed directly by any code up
// to 517.
constexpr int32_t kCodeLimit = kMouseLast + 1;
constexpr size_t kPathSize = 1024;
constexpr size_t kLineLimit = 255; // longer lines are cut here
constexpr size_t kAliasLimit = 30;
constexpr size_t kMostFileBytes = size_t(1) << 20; // a full file is a few KiB

// The member pointer lets one loop over row numbers reach the named fields of any
// PsxKeybindsPlayer, whichever table it sits in.
struct ButtonRow {
    const char* key;
    const char* label;
    int32_t PsxKeybindsPlayer::*field;
    uint16_t pad_bit;
    int32_t default_code;
};

using P = PsxKeybindsPlayer;
// The position in this table is the row number that callers pass, that session codes are ordered
// by and that the two enums below repeat, so an entry cannot be moved on its own. The left-stick
// rows share their default codes with the D-pad rows: 82 drives both up and ls_up.
constexpr ButtonRow s_buttons[kRows] = {
    {"up", "Up", &P::up, 0x0010, 82},
    {"down", "Down", &P::down, 0x0040, 81},
    {"left", "Left", &P::left, 0x0080, 80},
    {"right", "Right", &P::right, 0x0020, 79},
    {"cross", "Cross (X)", &P::cross, 0x4000, 27},
    {"circle", "Circle (O)", &P::circle, 0x2000, 22},
    {"square", "Square", &P::square, 0x8000, 29},
    {"triangle", "Triangle", &P::triangle, 0x1000, 4},
    {"l1", "L1", &P::l1, 0x0400, 20},
    {"r1", "R1", &P::r1, 0x0800, 26},
    {"l2", "L2", &P::l2, 0x0100, 8},
    {"r2", "R2", &P::r2, 0x0200, 21},
    {"l3", "L3 (stick)", &P::l3, 0x0002, 23},
    {"r3", "R3 (stick)", &P::r3, 0x0004, 28},
    {"start", "Start", &P::start, 0x0008, 40},
    {"select", "Select", &P::select, 0x0001, 229},
    {"ls_up", "L-Stick Up", &P::ls_up, 0, 82},
    {"ls_down", "L-Stick Down", &P::ls_down, 0, 81},
    {"ls_left", "L-Stick Left", &P::ls_left, 0, 80},
    {"ls_right", "L-Stick Right", &P::ls_right, 0, 79},
    {"rs_up", "R-Stick Up", &P::rs_up, 0, 0},
    {"rs_down", "R-Stick Down", &P::rs_down, 0, 0},
    {"rs_left", "R-Stick Left", &P::rs_left, 0, 0},
    {"rs_right", "R-Stick Right", &P::rs_right, 0, 0},
};
enum Row : int { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
// Starts at kPadRows and counts on to 23 in the order of s_buttons; psx_keybinds_sticks depends on
// the match.
enum StickRow : int { kLsUp = 16, kLsDown, kLsLeft, kLsRight, kRsUp, kRsDown, kRsLeft, kRsRight };

struct GunconKey {
    int32_t primary;
    int32_t alternate;
};
constexpr const char* s_guncon_names[kGunconKeys] = {"trigger", "a", "b", "no_light", "offscreen_shot"};
// A code may be used here and in a pad row at once, because the duplicate removal in the setters
// covers the pad tables only: 26 is the default of both r1 and offscreen_shot.
constexpr GunconKey kGunconDefaults[kGunconKeys] = {{513, 0}, {515, 4}, {514, 7}, {516, 0}, {26, 0}};

// Clearing active leaves the codes in place, unread until the next psx_keybinds_set_session_player
// overwrites them.
struct SessionPlayer {
    PsxKeybindsPlayer codes;
    bool active;
};

// Zero stands for unbound, no session, not suppressed and no path yet, which is why fresh_state
// can begin with a zeroed value and fill in only the primaries and the GunCon keys.
struct KeybindsState {
    PsxKeybindsPlayer primary[kPlayers];
    PsxKeybindsPlayer alternate[kPlayers];
    SessionPlayer session[kPlayers];
    GunconKey guncon[kGunconKeys];
    uint8_t suppressed[kPlayers][kCodeLimit];
    char path[kPathSize];
};

PsxKeybindsPlayer default_player() {
    PsxKeybindsPlayer p{};
    for (const ButtonRow& row : s_buttons) p.*row.field = row.default_code;
    return p;
}

KeybindsState fresh_state() {
    KeybindsState s{};
    for (PsxKeybindsPlayer& p : s.primary) p = default_player();
    for (int k = 0; k < kGunconKeys; ++k) s.guncon[k] = kGunconDefaults[k];
    return s;
}

KeybindsState s_kb = fresh_state();

uint32_t platform_mouse_buttons() { return platform::mouse_button_mask(); }
const KeybindsNeighbours kRealNeighbours{platform_mouse_buttons};
// code_down reads the mouse through this copy, which keybinds_neighbours lets a caller change;
// kRealNeighbours stays as it is for keybinds_reset to restore.
KeybindsNeighbours s_neighbours = kRealNeighbours;

bool valid_player(int player) { return player >= 1 && player <= kPlayers; }
bool valid_row(int row) { return row >= 0 && row < kRows; }
// 0 passes, because setting it is how a row is unbound.
bool valid_code(int32_t code) { return code >= 0 && code <= kMouseLast; }

int32_t& code_at(PsxKeybindsPlayer& p, int row) { return p.*s_buttons[row].field; }
int32_t code_at(const PsxKeybindsPlayer& p, int row) { return p.*s_buttons[row].field; }

// Null keys mean no key is down, but mouse buttons still count. The mouse mask is indexed from the
// first mouse code: 515 shifts by 2 and so tests the third button. A code in neither range, 0
// included, reads as released.
bool code_down(const uint8_t* keys, int32_t code) {
    if (code >= 1 && code < psx::platform::kScancodeCount) return keys && keys[code];
    if (code >= kMouseFirst && code <= kMouseLast) return (s_neighbours.mouse_buttons() >> (code - kMouseFirst)) & 1u;
    return false;
}

// A suppressed control stays released until seen up once; seeing it up lifts the flag.
bool control_counts(const uint8_t* keys, int player, int32_t code) {
    const bool down = code_down(keys, code);
    // Session codes and values written through the psx_keybinds_get pointer are not range checked,
    // so a code outside the flag array must leave before the index below.
    if (code < 0 || code >= kCodeLimit) return down;
    uint8_t& flag = s_kb.suppressed[player - 1][code];
    if (!flag) return down;
    // The query that sees the release still answers false, and the next press counts: held,
    // released, pressed gives false, false, true.
    if (!down) flag = 0;
    return false;
}

// player must be 1..5, since it indexes the flags; the public functions check it first. The
// alternate is looked at only when the primary does not count, so otherwise its suppression flag
// is left alone.
bool pair_held(const uint8_t* keys, int player, int32_t primary, int32_t alternate) {
    if (control_counts(keys, player, primary)) return true;
    return control_counts(keys, player, alternate);
}

bool held(const uint8_t* keys, int player, int row) {
    const SessionPlayer& session = s_kb.session[player - 1];
    // The 0 passed as alternate reads as released, so neither of the player's own tables has a say
    // during a session.
    if (session.active) return pair_held(keys, player, code_at(session.codes, row), 0);
    return pair_held(keys, player, code_at(s_kb.primary[player - 1], row), code_at(s_kb.alternate[player - 1], row));
}

// except_row spares the row being set; -1 matches no row, so the code is taken out of the whole
// table.
void remove_code(PsxKeybindsPlayer& p, int32_t code, int except_row) {
    for (int row = 0; row < kRows; ++row)
        if (row != except_row && code_at(p, row) == code) code_at(p, row) = 0;
}

// ---- keybinds.ini ----

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns 0 both for "none" and for an unknown name, so read_line has to look at the text to tell
// them apart.
int32_t alias_code(std::string_view name) {
    const std::string n = lower(name.substr(0, kAliasLimit));
    struct Alias {
        const char* name;
        int32_t code;
    };
    static constexpr Alias kAliases[] = {
        {"enter", 40},      {"return", 40},      {"tab", 43},         {"space", 44},       {"lshift", 225},
        {"rshift", 229},    {"lctrl", 224},      {"rctrl", 228},      {"lalt", 226},       {"ralt", 230},
        {"backslash", 49},  {"escape", 41},      {"esc", 41},         {"backspace", 42},   {"none", 0},
        {"lmb", 513},       {"mouse left", 513}, {"mmb", 514},        {"mouse middle", 514}, {"rmb", 515},
        {"mouse right", 515}, {"mouse x1", 516}, {"mouse x2", 517},
    };
    for (const Alias& a : kAliases)
        if (n == a.name) return a.code;
    // The remaining mouse names are worked out from their digit: "mouse3" gives 513 + 2 = 515, the
    // same code as "rmb".
    if (n.size() == 6 && n.compare(0, 5, "mouse") == 0 && n[5] >= '1' && n[5] <= '5') return kMouseFirst + (n[5] - '1');
    return 0;
}

// Session codes and suppression flags are not written, so saving during a session stores the
// player's own bindings.
std::string build_ini() {
    static constexpr const char* kHeader[] = {
        "# VAVAdadiz Keyboard Keybinds (keyboard -> DualShock).",
        "# Edit values and restart, or rebind live in the launcher's Controls page.",
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,",
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,",
        "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.",
        "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),",
        "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.",
        "# Each input accepts an optional SECOND binding after a comma - both",
        "# assert the input:  cross = X, Mouse1",
        "#",
        "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,",
        "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right",
        "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).",
        "#",
        "# Every player slot defaults to the same keyboard map. Rebind per slot",
        "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").",
    };
    static constexpr const char* kGunconComment[] = {
        "# GunCon light gun (a player whose device is \"guncon\"). The pointer",
        "# aims. a / b are the gun's side buttons (A left side, B right side).",
        "# no_light: held, the gun sees no light (aim off-screen, e.g. reload).",
        "# offscreen_shot: held, no light AND trigger (e.g. a reload shot)",
    };
    std::string text;
    for (const char* line : kHeader) text.append(line).push_back('\n');
    text.push_back('\n');
    auto row_line = [&text](const char* key, int width, int32_t primary, int32_t alternate) {
        char line[160];
        const std::string first = keybinds_code_name(primary);
        // An alternate without a primary still needs the first place filled: codes 0 and 513 are
        // written as "None, Mouse1", which keeps the second name after the comma.
        if (alternate)
            std::snprintf(line, sizeof line, "%-*s = %s, %s\n", width, key, first.c_str(),
                          keybinds_code_name(alternate).c_str());
        else
            std::snprintf(line, sizeof line, "%-*s = %s\n", width, key, first.c_str());
        text += line;
    };
    for (int p = 0; p < kPlayers; ++p) {
        text += "[player" + std::to_string(p + 1) + "]\n";
        for (int row = 0; row < kRows; ++row)
            row_line(s_buttons[row].key, 9, code_at(s_kb.primary[p], row), code_at(s_kb.alternate[p], row));
        text.push_back('\n');
    }
    text += "[guncon]\n";
    for (const char* line : kGunconComment) text.append(line).push_back('\n');
    for (int k = 0; k < kGunconKeys; ++k) row_line(s_guncon_names[k], 14, s_kb.guncon[k].primary, s_kb.guncon[k].alternate);
    text.push_back('\n');
    return text;
}

// The file is replaced whole so that a crash or a full disk keeps the previous bindings.
int write_ini(const char* path) {
    std::string why;
    if (!psx::atomic_write_file(path, build_ini(), &why)) return 0;
    const int n = std::printf("[Keybinds] Wrote %s\n", path);
    std::fflush(stdout);
    return n;
}

// A folder and a file inside it lead to the same place: "/opt/app/", an existing folder "/opt/app"
// and a file "/opt/app/run" all give "/opt/app/keybinds.ini". A bare file name has no separator to
// cut at and gives the working folder.
void settle_path(const char* arg) {
    char* out = s_kb.path;
    if (!arg || !*arg) {
        std::snprintf(out, kPathSize, "keybinds.ini");
        return;
    }
    const std::string_view a(arg);
    std::string dir;
    struct stat st {};
    if (a.back() == '/' || a.back() == '\\') {
        dir = a;
    } else if (::stat(arg, &st) == 0 && S_ISDIR(st.st_mode)) {
        // This test has to come before the cut at the last separator, which would drop the
        // folder's own name and turn "/opt/app" into "/opt/".
        dir = std::string(a) + "/";
    } else if (const size_t cut = a.find_last_of("/\\"); cut != std::string_view::npos) {
        dir = a.substr(0, std::min(cut + 1, kPathSize - 1));
    }
    std::snprintf(out, kPathSize, "%s%s", dir.c_str(), "keybinds.ini");
}

// Other: a section of another reader of the file (the launcher keeps its own there).
enum class Section { None, Player, Guncon, Other };

// False for a line that says nothing this reader knows (no section, no key of its section,
// no '='): the next rewrite of the file drops it.
bool read_line(std::string_view line, Section& section, int& player) {
    // Trimming also removes the '\r' of CRLF line ends, which a file opened in binary mode still
    // has.
    line = trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return true;
    if (line.front() == '[') {
        // The name keeps its opening bracket and loses the closing one, hence the comparisons with
        // "[guncon" and "[player".
        const std::string_view name = line.substr(0, line.find(']'));
        // Set before the name is examined, so that an unknown header or a number outside 1..5,
        // such as [player9], makes the lines after it ignored instead of letting them overwrite
        // the previous section's bindings. atoi gives 0 when there are no digits, which
        // valid_player refuses.
        section = Section::Other;
        if (name == "[guncon") {
            section = Section::Guncon;
        } else if (name.substr(0, 7) == "[player") {
            const int n = std::atoi(std::string(name.substr(7)).c_str());
            if (valid_player(n)) {
                section = Section::Player;
                player = n;
            }
        }
        return true;
    }
    if (section == Section::Other) return true;
    if (section == Section::None) return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string_view value = trim(line.substr(eq + 1));
    const platform::KeyNamePair names = platform::split_key_names(value);
    const int32_t primary = keybinds_code_from_name(std::string(names.first).c_str());
    const int32_t alternate = keybinds_code_from_name(std::string(names.second).c_str());
    // A key name this build cannot read (a typo, bytes that are no text) is lost on rewrite.
    const auto lost = [](std::string_view name, int32_t code) {
        return code == 0 && !name.empty() && name != "None" && name != "none";
    };
    // Checked before anything is stored, so a line with one unreadable name changes nothing and
    // the row keeps both codes it had.
    if (lost(names.first, primary) || lost(names.second, alternate)) return false;
    bool known = false;
    if (section == Section::Guncon) {
        for (int k = 0; k < kGunconKeys; ++k)
            if (key == s_guncon_names[k]) {
                s_kb.guncon[k] = GunconKey{primary, alternate};
                known = true;
            }
        return known;
    }
    for (int row = 0; row < kRows; ++row) {
        if (key != s_buttons[row].key) continue;
        // player is set together with Section::Player, so the index is within 0..4 here. When a
        // key is repeated, the later line wins.
        code_at(s_kb.primary[player - 1], row) = primary;
        code_at(s_kb.alternate[player - 1], row) = alternate;
        known = true;
    }
    return known;
}

// One line at a time; past the cut a line's rest is dropped, never read as a line of its own.
// The number of lines it did not understand.
int read_ini(std::FILE* f) {
    Section section = Section::None;
    int player = 0;
    int dropped = 0;
    std::string line;
    bool more = true;
    // A last line without a newline is still handled. After a final newline the loop runs once
    // more with an empty line, which read_line accepts, so it does not add to the count.
    while (more) {
        line.clear();
        // An int, so that EOF stays distinct from a byte of value 255.
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
        more = c != EOF;
        if (!read_line(line, section, player)) ++dropped;
    }
    return dropped;
}

} // namespace

const char* keybinds_ini_path() { return s_kb.path[0] ? s_kb.path : "keybinds.ini"; }

int32_t keybinds_code_from_name(const char* name) {
    if (!name || !*name) return 0;
    // The platform's own names win; the aliases are tried only when it answers 0.
    if (const int sc = platform::scancode_from_name(name)) return sc;
    return alias_code(name);
}

std::string keybinds_code_name(int32_t code) {
    if (code == 0) return "None";
    if (code >= kMouseFirst && code <= kMouseLast) return "Mouse" + std::to_string(code - kMouseFirst + 1);
    std::string name = platform::scancode_name(code);
    return name.empty() ? std::string("None") : name;
}

KeybindsNeighbours& keybinds_neighbours() { return s_neighbours; }

// The tables are overwritten in place, so a pointer from psx_keybinds_get stays valid and shows
// the defaults afterwards.
void keybinds_reset() {
    s_kb = fresh_state();
    s_neighbours = kRealNeighbours;
}

} // namespace psx::frontend

using namespace psx::frontend;

extern "C" {

int psx_keybinds_init(const char* path) {
    settle_path(path);
    const char* ini = s_kb.path;
    struct stat st {};
    // Only a file known to be missing is created. Any other stat error leaves st zeroed, which is
    // no regular file, and so ends in the branch that keeps the tables and writes nothing.
    if (::stat(ini, &st) != 0 && errno == ENOENT) return write_ini(ini);
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kMostFileBytes) {
        // No bindings file is this large: not read (that would hold start-up), set aside.
        std::string why;
        const std::filesystem::path bad = VAVAdadizV4::move_aside_numbered(ini, ".bad", &why);
        std::fprintf(stderr, "[Keybinds] %s is too large (%llu bytes; at most %zu); %s; using the default bindings\n",
                     ini, static_cast<unsigned long long>(st.st_size), kMostFileBytes,
                     bad.empty() ? ("it could not be set aside: " + why).c_str()
                                 : ("it was kept as " + bad.string()).c_str());
        // The large file is still in its place here, and write_ini would replace it.
        if (bad.empty()) return 0;
        // Nothing is read on this path, so the tables are set to their defaults instead of
        // carrying codes from before the call into the new file.
        for (PsxKeybindsPlayer& p : s_kb.primary) p = default_player();
        for (PsxKeybindsPlayer& p : s_kb.alternate) p = PsxKeybindsPlayer{};
        for (int k = 0; k < kGunconKeys; ++k) s_kb.guncon[k] = kGunconDefaults[k];
        return write_ini(ini);
    }
    // Anything there that cannot be read is someone's file: keep it and the current tables.
    std::FILE* f = S_ISREG(st.st_mode) ? std::fopen(ini, "rbe") : nullptr;
    if (!f) {
        const int n = std::fprintf(stderr, "[Keybinds] Cannot read %s; keeping the current bindings\n", ini);
        return n;
    }
    // The GunCon keys start again from their defaults, while pad rows that the file does not name
    // keep the codes already in the tables.
    for (int k = 0; k < kGunconKeys; ++k) s_kb.guncon[k] = kGunconDefaults[k];
    const int dropped = read_ini(f);
    std::fclose(f);
    // The rewrite waits until the tables are final, so that defaults filled in below for an empty
    // player reach the file too.
    bool rewrite_after_load = false;
    if (dropped > 0) {
        // The next rewrite would drop those lines: the file as the player left it is kept.
        std::string why;
        const std::filesystem::path bad = VAVAdadizV4::move_aside_numbered(ini, ".bad", &why);
        std::fprintf(stderr, "[Keybinds] %d line(s) of %s could not be read and are left out; %s\n", dropped, ini,
                     bad.empty() ? ("the file stays as it is (" + why + ")").c_str()
                                 : ("the file as it was is kept as " + bad.string()).c_str());
        // Set only once the old file has been moved; if the move failed, a rewrite would destroy
        // the lines that were not understood.
        if (!bad.empty()) rewrite_after_load = true;
    }
    const PsxKeybindsPlayer defaults = default_player();
    // A player whose 24 primaries are all 0 gets the whole default set, while a single bound
    // primary keeps the rows as read. Alternates neither count in this test nor change with it.
    for (PsxKeybindsPlayer& p : s_kb.primary) {
        bool any = false;
        for (int row = 0; row < kRows; ++row) any = any || code_at(p, row) != 0;
        if (!any) p = defaults;
    }
    // What was read, without the lines left out, takes the file's place.
    if (rewrite_after_load) (void)write_ini(ini);
    const int n = std::printf("[Keybinds] Loaded %s\n", ini);
    std::fflush(stdout);
    return n;
}

int psx_keybinds_save(void) { return write_ini(keybinds_ini_path()); }

// This is the live table: writes through the pointer count from the next query on, but bypass the
// setters' range checks and duplicate removal.
PsxKeybindsPlayer* psx_keybinds_get(void) { return s_kb.primary; }

int psx_keybinds_button_count(void) { return kRows; }

const char* psx_keybinds_button_name(int row) { return valid_row(row) ? s_buttons[row].key : "?"; }

const char* psx_keybinds_button_label(int row) { return valid_row(row) ? s_buttons[row].label : "?"; }

int32_t psx_keybinds_get_button(int player, int row) {
    return valid_player(player) && valid_row(row) ? code_at(s_kb.primary[player - 1], row) : 0;
}

void psx_keybinds_set_button(int player, int row, int32_t code) {
    if (!valid_player(player) || !valid_row(row) || !valid_code(code)) return;
    // 0 is left out because many rows may be unbound at once. Starting from the defaults, giving
    // 82 to cross clears both up and ls_up, which held it.
    if (code) {
        remove_code(s_kb.primary[player - 1], code, row);
        // -1 includes the row being set, so a code cannot end up as both primary and alternate of
        // one row.
        remove_code(s_kb.alternate[player - 1], code, -1);
    }
    code_at(s_kb.primary[player - 1], row) = code;
}

int32_t psx_keybinds_get_button_alt(int player, int row) {
    if (!valid_row(row)) return 0;
    return code_at(s_kb.alternate[valid_player(player) ? player - 1 : 0], row);
}

void psx_keybinds_set_button_alt(int player, int row, int32_t code) {
    if (!valid_row(row) || !valid_code(code)) return;
    // On this path the code is stored as given, without being taken out of player 1's other rows.
    if (!valid_player(player)) {
        code_at(s_kb.alternate[0], row) = code;
        return;
    }
    if (code) {
        remove_code(s_kb.primary[player - 1], code, -1);
        remove_code(s_kb.alternate[player - 1], code, row);
    }
    code_at(s_kb.alternate[player - 1], row) = code;
}

// An active session and the suppression flags are untouched, so during a session the reset shows
// only after the session is cleared.
void psx_keybinds_reset_player(int player) {
    if (!valid_player(player)) return;
    s_kb.primary[player - 1] = default_player();
    s_kb.alternate[player - 1] = PsxKeybindsPlayer{};
}

int psx_keybinds_set_session_player(int player, const int32_t codes[24]) {
    if (!valid_player(player) || !codes) return 0;
    SessionPlayer& s = s_kb.session[player - 1];
    // The codes are copied, so the caller's array need not outlive the call. One outside the known
    // ranges reads as released.
    for (int row = 0; row < kRows; ++row) code_at(s.codes, row) = codes[row];
    s.active = true;
    return 1;
}

void psx_keybinds_clear_session_players(void) {
    for (SessionPlayer& s : s_kb.session) s.active = false;
}

// Code 0 is refused, so the flag of the unbound code stays clear. A flag on a code that no binding
// query looks at is not lifted by polling and needs psx_keybinds_release_control.
void psx_keybinds_suppress_control(int player, int32_t code) {
    if (valid_player(player) && code >= 1 && code <= kMouseLast) s_kb.suppressed[player - 1][code] = 1;
}

void psx_keybinds_release_control(int player, int32_t code) {
    if (valid_player(player) && code >= 1 && code <= kMouseLast) s_kb.suppressed[player - 1][code] = 0;
}

bool psx_keybinds_control_suppressed(int player, int32_t code) {
    return valid_player(player) && code >= 1 && code <= kMouseLast && s_kb.suppressed[player - 1][code];
}

// Begins with every bit released and clears one for each held row: cross alone gives 0xFFFF &
// ~0x4000 = 0xBFFF, and up as well gives 0xBFEF. A null state returns before any lookup, so mouse
// bindings do not count and no suppression flag is lifted.
uint16_t psx_keybinds_pad_word(const uint8_t* keys, int player) {
    uint16_t word = 0xFFFF;
    if (!keys || !valid_player(player)) return word;
    for (int row = 0; row < kPadRows; ++row)
        if (held(keys, player, row)) word &= static_cast<uint16_t>(~s_buttons[row].pad_bit);
    return word;
}

// Null keys are accepted here: scan codes then read as released, which lifts the flags of those
// looked up, while mouse bindings still move the sticks.
void psx_keybinds_sticks(const uint8_t* keys, int player, uint8_t sticks[4]) {
    if (!sticks || !valid_player(player)) return;
    struct Direction {
        int row;
        int byte;
        uint8_t value;
    };
    // Later entries win when both directions of an axis are held.
    static constexpr Direction kDirections[] = {
        {kLsLeft, 0, 0}, {kLsRight, 0, 255}, {kLsUp, 1, 0}, {kLsDown, 1, 255},
        {kRsLeft, 2, 0}, {kRsRight, 2, 255}, {kRsUp, 3, 0}, {kRsDown, 3, 255},
    };
    // With ls_left and ls_right both held, byte 0 is written 0 and then 255, so right wins; in the
    // same way down wins over up.
    for (const Direction& d : kDirections)
        if (held(keys, player, d.row)) sticks[d.byte] = d.value;
}

bool psx_keybinds_dpad_active(const uint8_t* keys, int player) {
    if (!valid_player(player)) return false;
    // Evaluation stops at the first held direction, so suppression flags of the later ones are not
    // updated in that call.
    return held(keys, player, kUp) || held(keys, player, kDown) || held(keys, player, kLeft) ||
           held(keys, player, kRight);
}

void psx_keybinds_host_keys(const uint8_t* keys, uint8_t out[512]) {
    if (!out) return;
    if (!keys) {
        std::memset(out, 0, psx::platform::kScancodeCount);
        return;
    }
    std::memcpy(out, keys, psx::platform::kScancodeCount);
    // The flags are only read here. For one keyboard state the order against the pad queries does
    // not matter, because they lift a flag only when the key is up and its entry is 0 anyway.
    for (int sc = 1; sc < psx::platform::kScancodeCount; ++sc)
        if (s_kb.suppressed[0][sc]) out[sc] = 0;
}

bool psx_keybinds_guncon_held(const uint8_t* keys, int key) {
    if (key < 0 || key >= kGunconKeys) return false;
    // The GunCon keys belong to no player slot: they obey player 1's suppression flags, and
    // session bindings do not replace them.
    return pair_held(keys, 1, s_kb.guncon[key].primary, s_kb.guncon[key].alternate);
}

int32_t psx_keybinds_guncon_get(int key, int alternate) {
    if (key < 0 || key >= kGunconKeys) return 0;
    return alternate ? s_kb.guncon[key].alternate : s_kb.guncon[key].primary;
}

const char* psx_keybinds_guncon_name(int key) { return key >= 0 && key < kGunconKeys ? s_guncon_names[key] : "?"; }

} // extern "C"
