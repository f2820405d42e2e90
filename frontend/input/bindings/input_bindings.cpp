/*
 * Turns the text of input.ini into lists of controller sources for the PSX buttons, with one
 * default map and optional maps per device GUID. Loading first resets the shared maps to the
 * built-in defaults, then reads the file, or writes a default one where none is found. Reading
 * goes from sections to keys, from each value to its comma-separated tokens, and from each token
 * to a button or half an axis. The maps are globals without a lock, and lookups return references
 * into them, so a reload must not run while such a reference is in use.
 */
#include "frontend/input/bindings/input_bindings.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>

#include "config/file_replace.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/bindings/keybinds.h"
#include "platform/platform_gamepad.h"
#include "startup/program_folder.h"

namespace psx::frontend {

namespace fs = std::filesystem;

namespace {

// Each key name appears once with an empty source list. The ls_ rows carry the direction masks of
// up, down, left and right in their last field instead of the first, and the rs_ rows have 0 in
// both. The order has to match kDefaultSources.
ButtonMap blank_map() {
    return ButtonMap{{
        {0x0010, "up", {}, 0},    {0x0040, "down", {}, 0},    {0x0080, "left", {}, 0},    {0x0020, "right", {}, 0},
        {0x4000, "cross", {}, 0}, {0x2000, "circle", {}, 0},  {0x8000, "square", {}, 0},  {0x1000, "triangle", {}, 0},
        {0x0400, "l1", {}, 0},    {0x0800, "r1", {}, 0},      {0x0100, "l2", {}, 0},      {0x0200, "r2", {}, 0},
        {0x0002, "l3", {}, 0},    {0x0004, "r3", {}, 0},      {0x0008, "start", {}, 0},   {0x0001, "select", {}, 0},
        {0, "ls_up", {}, 0x0010}, {0, "ls_down", {}, 0x0040}, {0, "ls_left", {}, 0x0080}, {0, "ls_right", {}, 0x0020},
        {0, "rs_up", {}, 0},      {0, "rs_down", {}, 0},      {0, "rs_left", {}, 0},      {0, "rs_right", {}, 0},
    }};
}

// Paired with the rows of blank_map by index. These are the bindings in force when no file is
// read, so keep them in step with the [mapping] section of the default text below.
constexpr std::array<const char*, kButtonMapEntries> kDefaultSources = {
    "dpup",         "dpdown",        "dpleft",      "dpright",      "a",         "b",          "x",       "y",
    "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftstick", "rightstick", "start",   "back",
    "lefty-",       "lefty+",        "leftx-",      "leftx+",       "righty-",   "righty+",    "rightx-", "rightx+",
};

// Every line ends with one line feed and the file ends right after the last binding.
constexpr std::string_view kDefaultInputIni =
    "; VAVAdadiz input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "cross = a\n"
    "circle = b\n"
    "square = x\n"
    "triangle = y\n"
    "l1 = leftshoulder\n"
    "r1 = rightshoulder\n"
    "l2 = lefttrigger\n"
    "r2 = righttrigger\n"
    "l3 = leftstick\n"
    "r3 = rightstick\n"
    "start = start\n"
    "select = back\n"
    "ls_up = lefty-\n"
    "ls_down = lefty+\n"
    "ls_left = leftx-\n"
    "ls_right = leftx+\n"
    "rs_up = righty-\n"
    "rs_down = righty+\n"
    "rs_left = rightx-\n"
    "rs_right = rightx+\n";

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string lower_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only the kDirectionNames lookup hands on kind; the others take index and get the kind from a
// constant or from the token's sign.
struct NamedSource {
    const char* name;
    int32_t kind;
    int32_t index;
};

// Several names may share an index: "back", "view" and "select" all give button 4.
constexpr NamedSource kButtonNames[] = {
    {"a", 1, 0},
    {"b", 1, 1},
    {"x", 1, 2},
    {"y", 1, 3},
    {"back", 1, 4},
    {"view", 1, 4},
    {"select", 1, 4},
    {"guide", 1, 5},
    {"start", 1, 6},
    {"menu", 1, 6},
    {"leftstick", 1, 7},
    {"rightstick", 1, 8},
    {"leftshoulder", 1, 9},
    {"lb", 1, 9},
    {"l1", 1, 9},
    {"rightshoulder", 1, 10},
    {"rb", 1, 10},
    {"r1", 1, 10},
    {"dpup", 1, 11},
    {"dpadup", 1, 11},
    {"dpdown", 1, 12},
    {"dpaddown", 1, 12},
    {"dpleft", 1, 13},
    {"dpadleft", 1, 13},
    {"dpright", 1, 14},
    {"dpadright", 1, 14},
};

constexpr NamedSource kTriggerNames[] = {
    {"lefttrigger", 0, 4}, {"lt", 0, 4}, {"l2", 0, 4}, {"righttrigger", 0, 5}, {"rt", 0, 5}, {"r2", 0, 5},
};

// These names need a trailing + or - to say which half is meant, unlike the triggers above, where
// a missing sign counts as positive.
constexpr NamedSource kSignedAxisNames[] = {
    {"leftx", 0, 0},
    {"lefty", 0, 1},
    {"rightx", 0, 2},
    {"righty", 0, 3},
};

// The direction is part of the name, so "lsleft" gives the same source as "leftx-".
constexpr NamedSource kDirectionNames[] = {
    {"lsright", 2, 0}, {"lsleft", 3, 0}, {"lsdown", 2, 1}, {"lsup", 3, 1},
    {"rsright", 2, 2}, {"rsleft", 3, 2}, {"rsdown", 2, 3}, {"rsup", 3, 3},
};

template <size_t N>
const NamedSource* find_name(const NamedSource (&table)[N], std::string_view name) {
    for (const NamedSource& n : table)
        if (name == n.name) return &n;
    return nullptr;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// 0, meaning no sign was given, counts as positive, so "lefttrigger" and "lefttrigger+" are the
// same source.
int32_t half_for(int sign) { return sign < 0 ? kSourceAxisNegative : kSourceAxisPositive; }

// Returns false, leaving *out alone, for empty, disabled and unknown tokens. The tables are
// searched before the platform's own names, so an alias listed here wins over a platform name
// spelled the same.
bool source_for_token(std::string_view raw, BindingSource* out) {
    std::string token = lower_copy(trim_copy(raw));
    if (token.empty()) return false;
    int sign = 0;
    // One sign is split off, and just when a letter, digit or underscore stands before it.
    // "lefty-" becomes "lefty" with sign -1, the negative half of axis 1, while a lone "-" stays
    // whole.
    if (token.size() >= 2 && (token.back() == '+' || token.back() == '-') && is_word_char(token[token.size() - 2])) {
        sign = token.back() == '-' ? -1 : 1;
        token.pop_back();
    }
    if (token == "none" || token == "disabled") return false;
    if (const NamedSource* n = find_name(kButtonNames, token)) {
        *out = {kSourceButton, n->index};
        return true;
    }
    if (const NamedSource* n = find_name(kTriggerNames, token)) {
        *out = {half_for(sign), n->index};
        return true;
    }
    if (const NamedSource* n = find_name(kSignedAxisNames, token)) {
        // A bare "leftx" names no direction and is refused.
        if (sign == 0) return false;
        *out = {half_for(sign), n->index};
        return true;
    }
    if (const NamedSource* n = find_name(kDirectionNames, token)) {
        *out = {n->kind, n->index};
        return true;
    }
    if (const int button = platform::gamepad_button_from_name(token.c_str()); button >= 0) {
        *out = {kSourceButton, button};
        return true;
    }
    if (const int axis = platform::gamepad_axis_from_name(token.c_str()); axis >= 0) {
        *out = {half_for(sign), axis};
        return true;
    }
    return false;
}

// The whole number at the start (after white space), saturating instead of overflowing.
int32_t deadzone_value(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // A sign is consumed whether it is plus or minus. Text without digits after it, or an empty
    // value, ends as 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Holding the value at 32768 keeps the next v * 10 small however many digits follow.
        // "40000" reaches 4000, then 40000, is held at 32768 and returns 32767.
        if (v > 32767) v = 32768; // anything past the range clamps alike
    }
    // Negative numbers clamp to 0, the low end of the range.
    if (negative) return 0;
    return static_cast<int32_t>(std::min<int64_t>(v, 32767));
}

// "1", "true", "yes", "on" and their opposites; anything else keeps the value.
void read_flag(std::string_view text, bool* value) {
    const std::string v = lower_copy(trim_copy(text));
    if (v == "1" || v == "true" || v == "yes" || v == "on") *value = true;
    if (v == "0" || v == "false" || v == "no" || v == "off") *value = false;
}

// Replaces the entry's whole list, so the last of several lines for one key wins, and "none" or an
// empty value leaves the button unbound. An unknown key changes nothing and returns false.
bool set_entry(ButtonMap& map, std::string_view key, std::string_view value) {
    for (PsxButtonMap& entry : map)
        if (key == entry.name) {
            entry.sources = parse_source_list(value);
            return true;
        }
    return false;
}

void reset_default_map() {
    g_input_deadzone = kDefaultInputDeadzone;
    for (PsxButtonMap& entry : g_default_map) entry.sources.clear();
    for (int i = 0; i < kButtonMapEntries; ++i)
        apply_sources_to_map(g_default_map, g_default_map[i].name, kDefaultSources[i]);
}

void read_input_ini(std::istream& in) {
    bool enabled = true;
    std::string section;
    ButtonMap* override_map = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        // Comments are cut wherever they start, so neither character can be part of a value.
        const size_t cut = line.find_first_of(";#");
        if (cut != std::string::npos) line.resize(cut);
        const std::string text = trim_copy(line);
        if (text.empty()) continue;
        if (text.front() == '[' && text.back() == ']' && text.size() >= 2) {
            // Lower-casing the header also makes the GUID keys lower case; controller_map_for
            // compares them exactly.
            section = lower_copy(trim_copy(std::string_view(text).substr(1, text.size() - 2)));
            // Any header ends the previous override, so lines in an unknown section are not added
            // to the device named before it.
            override_map = nullptr;
            constexpr std::string_view kPrefix = "mapping.";
            if (section.size() > kPrefix.size() && section.starts_with(kPrefix)) {
                const std::string guid = section.substr(kPrefix.size());
                // A new override begins as a copy of the default map as read so far, so it lists
                // just its differences, and [mapping] lines further down do not reach it. A
                // repeated header continues the existing map. The pointer stays valid as more maps
                // are added, because unordered_map does not move its elements.
                override_map = &g_guid_maps.try_emplace(guid, g_default_map).first->second;
            }
            continue;
        }
        const size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lower_copy(trim_copy(std::string_view(text).substr(0, eq)));
        const std::string value = trim_copy(std::string_view(text).substr(eq + 1));
        if (section == "controller") {
            if (key == "enabled") read_flag(value, &enabled);
            if (key == "deadzone") g_input_deadzone = deadzone_value(value);
        } else if (section == "mapping") {
            set_entry(g_default_map, key, value);
        } else if (override_map) {
            set_entry(*override_map, key, value);
        }
    }
    // Applied after the loop, since "enabled" may stand anywhere and later sections would
    // otherwise fill the lists again. The entries stay, but with no sources no button can be
    // pressed.
    if (!enabled) {
        for (PsxButtonMap& entry : g_default_map) entry.sources.clear();
        for (auto& [guid, map] : g_guid_maps)
            for (PsxButtonMap& entry : map) entry.sources.clear();
    }
}

} // namespace

// Has key names but no sources until load_input_config has run.
ButtonMap g_default_map = blank_map();
std::unordered_map<std::string, ButtonMap> g_guid_maps;
int32_t g_input_deadzone = kDefaultInputDeadzone;

std::string_view default_input_ini() { return kDefaultInputIni; }

// A cut write never reaches the final name, so it is never read as bindings.
bool write_default_input_ini(const fs::path& path) {
    // The temporary file lies in the same directory, because neither a hard link nor a rename can
    // cross file systems. mkstemp fills in the X characters in place.
    std::string tmp = path.string() + ".tmpXXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < kDefaultInputIni.size()) {
        // write may take just part of the text, so the loop goes on from done. An interrupted call
        // is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
        const ssize_t n = ::write(fd, kDefaultInputIni.data() + done, kDefaultInputIni.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner alone, hence the wider mode. The data is
    // flushed before the final name exists, so a crash cannot leave that name on a cut file.
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close stands left of && so that the descriptor is released even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    bool created = false;
    if (ok) {
        // link fails with EEXIST when the name is taken, so a file that is already there is kept
        // and the function returns false.
        created = ::link(tmp.c_str(), path.c_str()) == 0;
        // File systems without hard links still offer a rename that never replaces.
        if (!created && errno != EEXIST)
            created = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    }
    ::unlink(tmp.c_str());
    return created;
}

std::string trim_copy(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kSpace);
    // For "  a b " first is 2 and last is 4, so 3 characters are copied: "a b".
    return std::string(text.substr(first, last - first + 1));
}

std::vector<BindingSource> parse_source_list(std::string_view value) {
    std::vector<BindingSource> out;
    size_t start = 0;
    // The <= lets an empty value or the piece after a trailing comma go round once more, where it
    // is dropped as an empty token. For "a, b" start runs 0, 2, 5 and the loop ends past size 4.
    // Repeated sources are kept.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        BindingSource source;
        if (source_for_token(value.substr(start, comma - start), &source)) out.push_back(source);
        start = comma + 1;
    }
    return out;
}

void apply_sources_to_map(ButtonMap& map, std::string_view name, std::string_view text) { set_entry(map, name, text); }

// A player without a GUID, or with one that has no section, gets the default map. find is used so
// that a lookup does not add an entry.
const ButtonMap& controller_map_for(const PlayerInput& player) {
    if (player.guid[0] == '\0') return g_default_map;
    const auto it = g_guid_maps.find(player.guid);
    return it == g_guid_maps.end() ? g_default_map : it->second;
}

void load_input_config(const char* argv0) {
    // From scratch: a reload of a file without a deadzone line takes the default again.
    reset_default_map();
    g_guid_maps.clear();
    const fs::path path = exe_dir_from_argv(argv0) / "input.ini";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    constexpr std::uintmax_t kMostFileBytes = std::uintmax_t(1) << 20; // a full file is a few KiB
    // The size is asked for regular files alone, since file_size reports an error for a directory
    // and would set ec.
    const std::uintmax_t bytes = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    // Any failure to look the file up lands here too. That cannot harm an existing file, as the
    // writer does not replace one, and the defaults set above stay in force.
    if (ec || !fs::exists(status)) {
        write_default_input_ini(path);
    } else if (bytes > kMostFileBytes) {
        // Not read (that would hold start-up): set aside, and the defaults take its place.
        std::string why;
        const fs::path bad = VAVAdadizV4::move_aside_numbered(path, ".bad", &why);
        std::fprintf(stderr, "vavadadiz: %s is too large (%ju bytes; at most %ju); %s; using the default controls\n",
                     path.c_str(), bytes, kMostFileBytes,
                     bad.empty() ? ("it could not be set aside: " + why).c_str()
                                 : ("it was kept as " + bad.string()).c_str());
        // Writing makes sense just when the move freed the name; otherwise the large file still
        // holds it and the defaults in memory serve for this run.
        if (!bad.empty()) write_default_input_ini(path);
    } else if (std::ifstream in(path); in) {
        read_input_ini(in);
    }
    // keybinds.ini lies beside input.ini.
    psx_keybinds_init(path.string().c_str());
}

// A config.ini beside the program takes precedence over one in the working directory.
// host_keymap_load is called in each case, with null when neither is a regular file.
void load_host_keymap(const char* argv0) {
    std::error_code ec;
    const fs::path beside = exe_dir_from_argv(argv0) / "config.ini";
    if (fs::is_regular_file(beside, ec)) {
        host_keymap_load(beside.string().c_str());
    } else if (fs::is_regular_file("config.ini", ec)) {
        host_keymap_load("config.ini");
    } else {
        host_keymap_load(nullptr);
    }
}

} // namespace psx::frontend
