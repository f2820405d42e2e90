/*
 * Keeps gamepad bindings for PSX, SNES and N64 in ini files, with one in-memory store per console
 * that mirrors its file. The console wrappers at the end pass their spec to the oui_pad_binds_*
 * functions, which get the store through store_for; that loads the file on first use or when the
 * path changes. Changes are made to the store, then write_store rebuilds the file's mapping
 * sections and carries over the lines of other sections. The stores are plain shared state without
 * a lock, so calls must not overlap between threads.
 */
#include "launcher/bindings/pad_binds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "config/file_replace.h"
#include "platform/platform_gamepad.h"

namespace {

// The position in this list is the button index callers pass, and kPsxDefaults pairs with it by
// position: index 6 is "cross" here and "a" there. Inserting a key in one list only would shift
// the later defaults.
constexpr const char* kPsxKeys[] = {"up",     "down",     "left",    "right",    "triangle", "circle",
                                    "cross",  "square",   "l1",      "l2",       "r1",       "r2",
                                    "l3",     "r3",       "start",   "select",   "ls_up",    "ls_down",
                                    "ls_left", "ls_right", "rs_up",  "rs_down",  "rs_left",  "rs_right"};
constexpr const char* kPsxDefaults[] = {"dpup",         "dpdown",       "dpleft",        "dpright",
                                        "y",            "b",            "a",             "x",
                                        "leftshoulder", "lefttrigger",  "rightshoulder", "righttrigger",
                                        "leftstick",    "rightstick",   "start",         "back",
                                        "lefty-",       "lefty+",       "leftx-",        "leftx+",
                                        "righty-",      "righty+",      "rightx-",       "rightx+"};
// Line prefixes that show a file already has the stick bindings. The null entry ends the loop in
// load_store, so it must stay last.
constexpr const char* kPsxProbes[] = {"ls_", "rs_", nullptr};
// Used when a file has no other content to keep. [controller] is not one of the store's own
// sections, so later writes carry it over with whatever values it then holds.
constexpr const char kPsxHeader[] =
    "; VAVAdadiz input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

constexpr const char* kSnesKeys[] = {"up", "down", "left", "right", "select", "start",
                                     "a",  "b",    "x",    "y",     "l",      "r"};
// Paired by position, so SNES "a" reads pad button "b" and SNES "x" reads "y".
constexpr const char* kSnesDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                         "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
constexpr const char kSnesHeader[] =
    "; snesostrel input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";

constexpr const char* kN64Keys[] = {"a",          "b",       "z",          "start",       "dpad_up",  "dpad_down",
                                    "dpad_left",  "dpad_right", "l",       "r",           "c_up",     "c_down",
                                    "c_left",     "c_right", "stick_up",   "stick_down",  "stick_left", "stick_right"};
// Axis sources carry a sign for the direction, in the same form oui_pad_binds_set builds, such as
// "righty-" for c_up.
constexpr const char* kN64Defaults[] = {"a",       "b",       "lefttrigger+", "start",   "dpup",         "dpdown",
                                        "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                        "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-",       "leftx+"};
constexpr const char kN64Header[] =
    "; N64 port input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

// Length limits in bytes, without a terminator. Stored text and the text it is compared with must
// be cut by the same limit, or equal inputs would stop matching.
constexpr size_t kTokenMax = 47;
constexpr size_t kGuidMax = 39;
constexpr size_t kNameMax = 63;
constexpr size_t kPathMax = 1023;

// One pad's own bindings. An empty mapping entry means unbound and is written as "none"; deadzone
// is a percentage from 0 to 100. name_custom marks a name that oui_pad_binds_remember must not
// replace.
struct PadProfile {
    std::string guid;
    std::string name;
    bool name_custom = false;
    int deadzone = 0;
    std::string mapping[kOuiPadMaxButtons];
    bool in_use = false;
};

// A null spec marks a free store. base holds the shared [mapping] section, from which new pads
// start, and path holds the cut path the content was loaded from.
struct PadStore {
    const OuiPadSpec* spec = nullptr;
    std::string base[kOuiPadMaxButtons];
    PadProfile pads[kOuiPadMaxProfiles];
    bool loaded = false;
    std::string path;
};

PadStore s_stores[kOuiPadMaxStores];

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string cut(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

// Cuts the text to fit and ends it with a zero: with size 4, "start" becomes "sta". A null or
// zero-sized buffer is left alone, so callers can pass optional outputs straight through.
void copy_out(char* out, size_t size, std::string_view text) {
    if (!out || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int clamp_pct(long v) { return static_cast<int>(std::clamp<long>(v, 0, 100)); }

// Null and empty both mean input.ini in the working directory.
const char* path_or_default(const char* path) { return path && *path ? path : "input.ini"; }

int key_width(const OuiPadSpec* spec) {
    if (spec->key_width > 0) return spec->key_width;
    // Starts at 11, the length of "name_custom", so that key lines up with the buttons even when a
    // console's own keys are shorter.
    size_t w = 11;
    for (int b = 0; b < spec->count; ++b) w = std::max(w, std::strlen(spec->keys[b]));
    return static_cast<int>(w);
}

// The comparison is exact, while load_store keeps GUIDs in lower case, so a GUID has to arrive in
// lower case to find its pad.
PadProfile* find_pad(PadStore& st, std::string_view guid) {
    if (guid.empty()) return nullptr;
    for (PadProfile& p : st.pads)
        if (p.in_use && p.guid == guid) return &p;
    return nullptr;
}

// Gives null for an empty GUID or when the slots are used up, and callers then leave without
// writing. The pointer refers to a slot inside the store, so its content changes with a reload or
// delete.
PadProfile* find_or_create_pad(PadStore& st, std::string_view guid) {
    if (guid.empty()) return nullptr;
    if (PadProfile* p = find_pad(st, guid)) return p;
    for (PadProfile& p : st.pads) {
        if (p.in_use) continue;
        p = PadProfile{};
        // Set after the reset above, which clears the flag along with whatever the slot's last pad
        // left behind.
        p.in_use = true;
        p.guid = cut(guid, kGuidMax);
        p.deadzone = st.spec->default_deadzone;
        // A button left unbound in [mapping] starts with the console's default here. While a file
        // is loading, base holds just the [mapping] lines read so far; a pad section written by
        // write_store lists every button, so its own lines then decide.
        for (int b = 0; b < st.spec->count; ++b)
            p.mapping[b] = st.base[b].empty() ? st.spec->defaults[b] : st.base[b];
        return &p;
    }
    return nullptr; // every slot holds a pad
}

// The first source of a comma-separated list, lower case; "none" and "disabled" unbind.
void set_mapping_line(const OuiPadSpec* spec, std::string* mapping, std::string_view key, std::string_view value) {
    // Keys match in any case and unknown keys are ignored. A value of "DPUP, a" is stored as
    // "dpup", and an empty value unbinds like "none".
    const std::string k = lower(key);
    for (int b = 0; b < spec->count; ++b) {
        if (k != spec->keys[b]) continue;
        std::string v = lower(trim(value.substr(0, value.find(','))));
        if (v == "none" || v == "disabled") v.clear();
        mapping[b] = cut(v, kTokenMax);
        return;
    }
}

// Two directions bound to one source are separated again: a direction holding another
// direction's default, while that one still has it, goes back to its own default.
bool repair_cardinals(const OuiPadSpec* spec, std::string* mapping) {
    // With up and down both on "dpdown", down holds its own default, so up returns to "dpup". A
    // deliberate swap, up on "dpdown" and down on "dpup", stays, because neither direction then
    // holds its default.
    bool changed = false;
    const int first = spec->first_cardinal, last = spec->first_cardinal + spec->cardinal_count;
    for (int i = first; i < last; ++i) {
        if (mapping[i].empty() || mapping[i] == spec->defaults[i]) continue;
        for (int j = first; j < last; ++j) {
            if (j == i || mapping[j] != spec->defaults[j] || mapping[i] != spec->defaults[j]) continue;
            // Changed in place, so later directions see it. With up and left on "dpleft" and down
            // on "dpup", up goes back to "dpup" first, and that then sends down back to "dpdown".
            mapping[i] = spec->defaults[i];
            changed = true;
            break;
        }
    }
    return changed;
}

bool read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // Inserting an empty file sets the stream's fail bit, which is not checked here; the text is
    // then simply empty and the read still counts as successful.
    ss << in.rdbuf();
    *text = ss.str();
    return true;
}

// Counts just "no such file" as missing. Other errors, such as a denied permission, give false, so
// load_store does not take the file for a new one.
bool file_missing(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Whether a header line names one of the store's own sections.
bool own_section(std::string_view name) {
    // The dot matters: "mapping.0300" is the store's own, but a section called "mappings" belongs
    // to someone else and is kept.
    const std::string n = lower(name);
    return n == "mapping" || n.starts_with("mapping.") || n == "gamepads";
}

// Reads the file again at each write, so changes made meanwhile to foreign sections survive, while
// the store's own sections are replaced from memory. Foreign lines come first, followed by
// [gamepads], [mapping] and one section per pad.
void write_store(const PadStore& st) {
    const OuiPadSpec* spec = st.spec;
    const int width = key_width(spec);
    std::string text;
    std::string old;
    if (read_file(st.path, &old)) {
        // Lines before the first section header count as foreign, which keeps the comments at the
        // top of the file.
        bool inside = false;
        size_t pos = 0;
        while (pos < old.size()) {
            size_t end = old.find('\n', pos);
            // The last line may lack a newline; pos then moves past the end and the loop stops.
            if (end == std::string::npos) end = old.size();
            std::string_view line(old.data() + pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::string_view t = trim(line);
            // Blank lines are dropped everywhere, so the separators added below do not pile up
            // from one write to the next.
            if (t.empty()) continue;
            if (t.front() == '[') {
                const std::string_view rest = t.substr(1);
                inside = own_section(rest.substr(0, rest.find(']')));
            }
            // Drops the old own sections whole, including comments inside them. This is also how a
            // deleted pad disappears from the file.
            if (inside) continue;
            text.append(line);
            text.push_back('\n');
        }
    }
    // The header's lines are foreign on the next write and get carried over, so it is added just
    // once.
    if (text.empty()) text = spec->header;
    auto line_out = [&](const char* key, const std::string& value) {
        char buf[256];
        // Pads the key to the common width: at width 11, "up" is followed by nine spaces before "
        // = dpup".
        std::snprintf(buf, sizeof buf, "%-*s = %s\n", width, key, value.c_str());
        text += buf;
    };
    // Pads without a name are left out of [gamepads] but still get their own section below, so
    // they are not lost.
    bool named = false;
    for (const PadProfile& p : st.pads) named = named || (p.in_use && !p.name.empty());
    if (named) {
        text += "[gamepads]\n";
        for (const PadProfile& p : st.pads)
            if (p.in_use && !p.name.empty()) text += p.guid + " = " + p.name + "\n";
        text += "\n";
    }
    text += "[mapping]\n";
    // An unbound button is written as "none" because a missing key would come back as its default
    // on the next load. The pad sections below do the same.
    for (int b = 0; b < spec->count; ++b) line_out(spec->keys[b], st.base[b].empty() ? "none" : st.base[b]);
    text += "\n";
    for (const PadProfile& p : st.pads) {
        if (!p.in_use) continue;
        text += "[mapping." + p.guid + "]\n";
        line_out("deadzone", std::to_string(clamp_pct(p.deadzone)));
        line_out("name_custom", p.name_custom ? "1" : "0");
        for (int b = 0; b < spec->count; ++b) line_out(spec->keys[b], p.mapping[b].empty() ? "none" : p.mapping[b]);
        text += "\n";
    }
    // Through a temporary name: a crash mid-write leaves the previous bindings whole.
    psx::atomic_write_file(st.path, text, nullptr);
}

// Fills the store with defaults first, then lets the file override them, so a short, missing or
// unreadable file still gives a usable mapping. The file is written back only when it was missing,
// needed a repair or lacks the stick keys.
void load_store(PadStore& st, const char* path) {
    const OuiPadSpec* spec = st.spec;
    // Wipes the spec too, hence the copy taken above.
    st = PadStore{};
    st.spec = spec;
    st.path = cut(path_or_default(path), kPathMax);
    for (int b = 0; b < spec->count; ++b) st.base[b] = spec->defaults[b];

    std::string text;
    const bool missing = file_missing(st.path);
    const bool readable = !missing && read_file(st.path, &text);
    bool probe_seen = false;
    std::string section;
    PadProfile* pad = nullptr;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        std::string_view line = trim(std::string_view(raw).substr(0, 255));
        if (spec->legacy_probes)
            for (const char* const* probe = spec->legacy_probes; *probe; ++probe)
                probe_seen = probe_seen || line.starts_with(*probe);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::string_view rest = line.substr(1);
            // Without a closing bracket the rest of the line counts as the name, up to 95
            // characters.
            section = lower(rest.substr(0, std::min<size_t>(rest.find(']'), 95)));
            // Ends the previous pad's section; without it, lines of a following foreign section
            // would be read into that pad.
            pad = nullptr;
            if (section.starts_with("mapping.") && section.size() > 8)
                pad = find_or_create_pad(st, std::string_view(section).substr(8));
            continue;
        }
        // Splits at the first "=", so a pad's display name may contain that character itself.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (section == "mapping") {
            set_mapping_line(spec, st.base, key, value);
        } else if (pad) {
            const std::string k = cut(lower(key), 31);
            // A value without a leading number reads as 0, and 250 becomes 100.
            if (k == "deadzone") pad->deadzone = clamp_pct(std::strtol(std::string(value).c_str(), nullptr, 10));
            else if (k == "name_custom") pad->name_custom = std::strtol(std::string(value).c_str(), nullptr, 10) != 0;
            else if (k == "name") {
                // Fills a gap only, while a [gamepads] line overwrites. The name from [gamepads]
                // therefore wins whichever section comes first, and the next write moves this one
                // there.
                if (pad->name.empty()) pad->name = cut(value, kNameMax);
            } else {
                set_mapping_line(spec, pad->mapping, k, value);
            }
        } else if (section == "gamepads") {
            // A pad listed here without a mapping section still gets a profile, with the bindings
            // a new pad starts from.
            if (PadProfile* p = find_or_create_pad(st, cut(lower(key), kGuidMax))) p->name = cut(value, kNameMax);
        }
    }
    bool repaired = repair_cardinals(spec, st.base);
    // The repair call stands before the "||" so that it runs for each pad in use; the other way
    // round, the first repair would skip the rest.
    for (PadProfile& p : st.pads)
        if (p.in_use) repaired = repair_cardinals(spec, p.mapping) || repaired;
    // Also set when the file could not be read, so the defaults stay in use instead of the read
    // being tried again on every call.
    st.loaded = true;
    // A file that exists but cannot be read is left as it is rather than replaced.
    bool rewrite = missing || (readable && repaired);
    // A PSX file without stick lines is written out once with the full key list. It then contains
    // "ls_" lines, so the next load finds the probe and leaves it alone.
    if (readable && !repaired && spec->legacy_probes && !probe_seen) rewrite = true;
    if (rewrite) write_store(st);
}

// Stores are matched by the spec's address, not its content, so callers must pass the same object
// each time.
PadStore* find_store(const OuiPadSpec* spec, bool create) {
    // Needed before the search: a free store has a null spec, so a null argument would match it.
    if (!spec) return nullptr;
    for (PadStore& st : s_stores)
        if (st.spec == spec) return &st;
    if (!create) return nullptr;
    for (PadStore& st : s_stores) {
        if (st.spec) continue;
        st = PadStore{};
        st.spec = spec;
        return &st;
    }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise OUI_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
}

// The console's store, loaded for path.
PadStore* store_for(const OuiPadSpec* spec, const char* path) {
    PadStore* st = find_store(spec, true);
    if (!st) return nullptr;
    // Compares with the path cut the same way as the stored one, or an overlong path would reload
    // on every call. A console has one loaded path at a time, and switching back and forth reads
    // the file each time.
    if (!st->loaded || st->path != cut(path_or_default(path), kPathMax)) load_store(*st, path);
    return st;
}

// Building a string_view from a null pointer is undefined, so null becomes an empty GUID, which
// the lookups reject.
std::string_view guid_view(const char* guid) { return guid ? std::string_view(guid) : std::string_view(); }

} // namespace

// Section names do not say which console they belong to, so two consoles sharing a file would
// replace each other's mappings; each needs its own path.
const OuiPadSpec kPsxPadSpec = {kPsxKeys, kPsxDefaults, 24, 4, 10, 9, kPsxHeader, kPsxProbes, 0};
const OuiPadSpec kSnesPadSpec = {kSnesKeys, kSnesDefaults, 12, 4, 10, 0, kSnesHeader, nullptr, 0};
// The N64 list has its d-pad at indices 4 to 7, after a, b, z and start, hence the closing 4; the
// other two lists begin with the d-pad.
const OuiPadSpec kN64PadSpec = {kN64Keys, kN64Defaults, 18, 4, 15, 0, kN64Header, nullptr, 4};

// Reloads even when the path is unchanged, which is the way to pick up bindings edited outside the
// launcher.
void oui_pad_binds_init(const OuiPadSpec* spec, const char* path) {
    PadStore* st = find_store(spec, true);
    if (!st) return;
    st->loaded = false;
    load_store(*st, path);
}

void oui_pad_binds_label(const OuiPadSpec* spec, const char* path, const char* guid, int button, char* out,
                         size_t size) {
    // Written first so that the early return below still leaves readable text.
    copy_out(out, size, "(unbound)");
    PadStore* st = store_for(spec, path);
    if (!st || button < 0 || button >= st->spec->count) return;
    // A null or unknown GUID finds no pad, so the shared mapping answers: with an untouched PSX
    // file, button 6 gives "a".
    const PadProfile* p = find_pad(*st, guid_view(guid));
    if (p && !p->mapping[button].empty()) copy_out(out, size, p->mapping[button]);
    else if (!st->base[button].empty()) copy_out(out, size, st->base[button]);
    else if (*st->spec->defaults[button]) copy_out(out, size, st->spec->defaults[button]);
}

// Kind 1 binds a pad button and kind 2 an axis direction; any other kind leaves the token empty
// and so unbinds. The first binding for an unknown GUID creates its profile, and the file is
// written at once.
void oui_pad_binds_set(const OuiPadSpec* spec, const char* path, const char* guid, int button, int kind, int index,
                       int direction) {
    PadStore* st = store_for(spec, path);
    if (!st || guid_view(guid).empty() || button < 0 || button >= st->spec->count) return;
    PadProfile* p = find_or_create_pad(*st, guid_view(guid));
    if (!p) return;
    std::string token;
    if (kind == 1) {
        const char* name = psx::platform::gamepad_button_name(index);
        token = name ? name : "";
    } else if (kind == 2) {
        const char* name = psx::platform::gamepad_axis_name(index);
        // The sign is part of the source: an axis named "leftx" gives "leftx-" for a negative
        // direction and "leftx+" for zero or above.
        token = cut(std::string(name ? name : "axis") + (direction < 0 ? "-" : "+"), 31);
    }
    // Lower case and the same limit as when loading, so the binding reads back unchanged.
    p->mapping[button] = cut(lower(token), kTokenMax);
    write_store(*st);
}

// Goes back to the console's defaults rather than the shared [mapping]. Name, name_custom and
// deadzone stay as they are.
void oui_pad_binds_reset(const OuiPadSpec* spec, const char* path, const char* guid) {
    PadStore* st = store_for(spec, path);
    if (!st) return;
    PadProfile* p = find_or_create_pad(*st, guid_view(guid));
    if (!p) return;
    for (int b = 0; b < st->spec->count; ++b) p->mapping[b] = st->spec->defaults[b];
    write_store(*st);
}

// Records a pad that was seen without overriding the user's choices. It writes the file even when
// nothing changed, so it should not be called every frame.
void oui_pad_binds_remember(const OuiPadSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone) {
    PadStore* st = store_for(spec, path);
    if (!st) return;
    PadProfile* p = find_or_create_pad(*st, guid_view(guid));
    if (!p) return;
    const std::string_view n = name ? std::string_view(name) : std::string_view();
    // "Gamepad" is a generic name and is not stored. A custom name stays, unless it is empty and
    // there is nothing to protect.
    if (!n.empty() && n != "Gamepad" && (!p->name_custom || p->name.empty())) p->name = cut(n, kNameMax);
    // A negative deadzone keeps the current one, unlike in oui_pad_binds_save_profile, where it
    // selects the console's default.
    if (deadzone >= 0) p->deadzone = std::min(deadzone, 100);
    write_store(*st);
}

// Saves explicit settings, so the name replaces even a custom one, and the custom flag can be
// cleared as well as set. An empty name keeps the stored one.
void oui_pad_binds_save_profile(const OuiPadSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone) {
    PadStore* st = store_for(spec, path);
    if (!st) return;
    PadProfile* p = find_or_create_pad(*st, guid_view(guid));
    if (!p) return;
    if (name && *name) p->name = cut(name, kNameMax);
    p->name_custom = custom != 0;
    p->deadzone = clamp_pct(deadzone < 0 ? st->spec->default_deadzone : deadzone);
    write_store(*st);
}

void oui_pad_binds_rename(const OuiPadSpec* spec, const char* path, const char* guid, const char* name) {
    PadStore* st = store_for(spec, path);
    if (!st || guid_view(guid).empty() || !name || !*name) return;
    PadProfile* p = find_or_create_pad(*st, guid_view(guid));
    if (!p) return;
    p->name = cut(name, kNameMax);
    // From now on oui_pad_binds_remember leaves this name alone.
    p->name_custom = true;
    write_store(*st);
}

void oui_pad_binds_delete(const OuiPadSpec* spec, const char* path, const char* guid) {
    PadStore* st = store_for(spec, path);
    if (!st) return;
    // Looks up without creating, so deleting an unknown pad does not touch the file.
    PadProfile* p = find_pad(*st, guid_view(guid));
    if (!p) return;
    *p = PadProfile{};
    write_store(*st);
}

// Counts pads with and without a name, matching the indices oui_pad_binds_known_at accepts.
// Deleting a pad shifts the later indices, so a list has to be read again afterwards.
int oui_pad_binds_known_count(const OuiPadSpec* spec, const char* path) {
    PadStore* st = store_for(spec, path);
    if (!st) return 0;
    return static_cast<int>(std::count_if(std::begin(st->pads), std::end(st->pads),
                                          [](const PadProfile& p) { return p.in_use; }));
}

int oui_pad_binds_known_at(const OuiPadSpec* spec, const char* path, int i, char* guid_out, size_t guid_size,
                           char* name_out, size_t name_size) {
    copy_out(guid_out, guid_size, "");
    copy_out(name_out, name_size, "");
    PadStore* st = store_for(spec, path);
    if (!st || i < 0) return 0;
    for (const PadProfile& p : st->pads) {
        // The index counts down on used slots only. With slots 0 and 2 in use and i = 1, slot 0
        // lowers it to 0, slot 1 is skipped without counting and slot 2 is returned.
        if (!p.in_use || i-- > 0) continue;
        copy_out(guid_out, guid_size, p.guid);
        if (!p.name.empty() && p.name != "Gamepad") copy_out(name_out, name_size, p.name);
        else if (p.guid.size() > 7) copy_out(name_out, name_size, "Controller \xE2\x80\xA6" + p.guid.substr(p.guid.size() - 8));
        else copy_out(name_out, name_size, "Controller");
        return 1;
    }
    return 0;
}

// Gives the stored name as it is, empty for an unknown or unnamed pad, without the "Controller"
// fallback of oui_pad_binds_known_at.
void oui_pad_binds_name(const OuiPadSpec* spec, const char* path, const char* guid, char* out, size_t size) {
    copy_out(out, size, "");
    PadStore* st = store_for(spec, path);
    if (!st) return;
    if (const PadProfile* p = find_pad(*st, guid_view(guid))) copy_out(out, size, p->name);
}

int oui_pad_binds_name_is_custom(const OuiPadSpec* spec, const char* path, const char* guid) {
    PadStore* st = store_for(spec, path);
    if (!st) return 0;
    const PadProfile* p = find_pad(*st, guid_view(guid));
    return p && p->name_custom ? 1 : 0;
}

int oui_pad_binds_deadzone(const OuiPadSpec* spec, const char* path, const char* guid) {
    PadStore* st = store_for(spec, path);
    // Without a store the spec still supplies its default; only a null spec gives 0.
    if (!st) return spec ? spec->default_deadzone : 0;
    const PadProfile* p = find_pad(*st, guid_view(guid));
    return p ? clamp_pct(p->deadzone) : st->spec->default_deadzone;
}

// Puts file_name in the folder of base: "saves/keys.ini" with "input.ini" gives "saves/input.ini".
// A base that is null or has no "/" gives the file name alone.
void oui_pad_binds_sibling_path(const char* base, const char* file_name, char* out, size_t size) {
    if (!file_name || !*file_name) {
        copy_out(out, size, "");
        return;
    }
    std::string result;
    if (base) {
        const std::string_view b(base);
        const size_t slash = b.rfind('/');
        if (slash != std::string_view::npos) result.assign(b.substr(0, slash + 1));
    }
    result += file_name;
    copy_out(out, size, result);
}

// The wrappers from here on only fix the console's spec, so each console works on its own store.
void oui_psx_pad_binds_init(const char* path) { oui_pad_binds_init(&kPsxPadSpec, path); }
void oui_psx_pad_binds_label(const char* path, const char* guid, int button, char* out, size_t size) {
    oui_pad_binds_label(&kPsxPadSpec, path, guid, button, out, size);
}
void oui_psx_pad_binds_set(const char* path, const char* guid, int button, int kind, int index, int direction) {
    oui_pad_binds_set(&kPsxPadSpec, path, guid, button, kind, index, direction);
}
void oui_psx_pad_binds_reset(const char* path, const char* guid) { oui_pad_binds_reset(&kPsxPadSpec, path, guid); }
void oui_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    oui_pad_binds_remember(&kPsxPadSpec, path, guid, name, deadzone);
}
void oui_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    oui_pad_binds_save_profile(&kPsxPadSpec, path, guid, name, custom, deadzone);
}
void oui_psx_pad_binds_rename(const char* path, const char* guid, const char* name) {
    oui_pad_binds_rename(&kPsxPadSpec, path, guid, name);
}
void oui_psx_pad_binds_delete(const char* path, const char* guid) { oui_pad_binds_delete(&kPsxPadSpec, path, guid); }
int oui_psx_pad_binds_known_count(const char* path) { return oui_pad_binds_known_count(&kPsxPadSpec, path); }
int oui_psx_pad_binds_known_at(const char* path, int i, char* guid_out, size_t guid_size, char* name_out,
                               size_t name_size) {
    return oui_pad_binds_known_at(&kPsxPadSpec, path, i, guid_out, guid_size, name_out, name_size);
}
void oui_psx_pad_binds_name(const char* path, const char* guid, char* out, size_t size) {
    oui_pad_binds_name(&kPsxPadSpec, path, guid, out, size);
}
int oui_psx_pad_binds_name_is_custom(const char* path, const char* guid) {
    return oui_pad_binds_name_is_custom(&kPsxPadSpec, path, guid);
}
int oui_psx_pad_binds_deadzone(const char* path, const char* guid) {
    return oui_pad_binds_deadzone(&kPsxPadSpec, path, guid);
}

void oui_n64_pad_binds_init(const char* path) { oui_pad_binds_init(&kN64PadSpec, path); }
// Same lookup as the label functions, so an index outside 0 to 17 yields the text "(unbound)", not
// an empty string.
void oui_n64_pad_binds_source(const char* path, const char* guid, int button, char* out, size_t size) {
    oui_pad_binds_label(&kN64PadSpec, path, guid, button, out, size);
}
void oui_n64_pad_binds_set(const char* path, const char* guid, int button, int kind, int index, int direction) {
    oui_pad_binds_set(&kN64PadSpec, path, guid, button, kind, index, direction);
}
void oui_n64_pad_binds_reset(const char* path, const char* guid) { oui_pad_binds_reset(&kN64PadSpec, path, guid); }
void oui_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    oui_pad_binds_remember(&kN64PadSpec, path, guid, name, deadzone);
}
void oui_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    oui_pad_binds_save_profile(&kN64PadSpec, path, guid, name, custom, deadzone);
}
void oui_n64_pad_binds_rename(const char* path, const char* guid, const char* name) {
    oui_pad_binds_rename(&kN64PadSpec, path, guid, name);
}
void oui_n64_pad_binds_delete(const char* path, const char* guid) { oui_pad_binds_delete(&kN64PadSpec, path, guid); }
int oui_n64_pad_binds_name_is_custom(const char* path, const char* guid) {
    return oui_pad_binds_name_is_custom(&kN64PadSpec, path, guid);
}
void oui_n64_pad_binds_path(const char* keybinds_path, char* out, size_t size) {
    oui_pad_binds_sibling_path(keybinds_path, "input.ini", out, size);
}
int oui_n64_pad_binds_known_count(const char* path) { return oui_pad_binds_known_count(&kN64PadSpec, path); }
int oui_n64_pad_binds_known_at(const char* path, int i, char* guid_out, size_t guid_size, char* name_out,
                               size_t name_size) {
    return oui_pad_binds_known_at(&kN64PadSpec, path, i, guid_out, guid_size, name_out, name_size);
}
void oui_n64_pad_binds_name(const char* path, const char* guid, char* out, size_t size) {
    oui_pad_binds_name(&kN64PadSpec, path, guid, out, size);
}
int oui_n64_pad_binds_deadzone(const char* path, const char* guid) {
    return oui_pad_binds_deadzone(&kN64PadSpec, path, guid);
}

void oui_snes_pad_binds_init(const char* path) { oui_pad_binds_init(&kSnesPadSpec, path); }
void oui_snes_pad_binds_label(const char* path, const char* guid, int button, char* out, size_t size) {
    oui_pad_binds_label(&kSnesPadSpec, path, guid, button, out, size);
}
// The button counts in kSnesKeys order; oui_snes_pad_binds_index_from_ui converts an index from
// the UI's order.
void oui_snes_pad_binds_set(const char* path, const char* guid, int button, int kind, int index, int direction) {
    oui_pad_binds_set(&kSnesPadSpec, path, guid, button, kind, index, direction);
}
void oui_snes_pad_binds_reset(const char* path, const char* guid) { oui_pad_binds_reset(&kSnesPadSpec, path, guid); }
void oui_snes_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    oui_pad_binds_remember(&kSnesPadSpec, path, guid, name, deadzone);
}
void oui_snes_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    oui_pad_binds_save_profile(&kSnesPadSpec, path, guid, name, custom, deadzone);
}
void oui_snes_pad_binds_rename(const char* path, const char* guid, const char* name) {
    oui_pad_binds_rename(&kSnesPadSpec, path, guid, name);
}
void oui_snes_pad_binds_delete(const char* path, const char* guid) { oui_pad_binds_delete(&kSnesPadSpec, path, guid); }
int oui_snes_pad_binds_known_count(const char* path) { return oui_pad_binds_known_count(&kSnesPadSpec, path); }
int oui_snes_pad_binds_known_at(const char* path, int i, char* guid_out, size_t guid_size, char* name_out,
                                size_t name_size) {
    return oui_pad_binds_known_at(&kSnesPadSpec, path, i, guid_out, guid_size, name_out, name_size);
}
void oui_snes_pad_binds_name(const char* path, const char* guid, char* out, size_t size) {
    oui_pad_binds_name(&kSnesPadSpec, path, guid, out, size);
}
int oui_snes_pad_binds_name_is_custom(const char* path, const char* guid) {
    return oui_pad_binds_name_is_custom(&kSnesPadSpec, path, guid);
}
int oui_snes_pad_binds_deadzone(const char* path, const char* guid) {
    return oui_pad_binds_deadzone(&kSnesPadSpec, path, guid);
}

// The UI order differs after the four directions: its index 4 is store index 6, "a", and its index
// 11 is store index 4, "select". Anything outside 0 to 11 gives -1, which the label and set
// functions reject.
int oui_snes_pad_binds_index_from_ui(int ui_index) {
    static constexpr int kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    return ui_index >= 0 && ui_index < 12 ? kUiToStore[ui_index] : -1;
}

// Translates older button names in any case, so "LB" gives "leftshoulder". Names that did not
// change are listed too, since null means the token is unknown. The result is a string literal the
// caller must not free.
const char* oui_snes_pad_binds_legacy_token(const char* token) {
    static constexpr struct {
        const char* old_name;
        const char* source;
    } kLegacyToken[] = {{"dpadup", "dpup"},     {"dpaddown", "dpdown"},   {"dpadleft", "dpleft"},
                        {"dpadright", "dpright"}, {"a", "a"},             {"b", "b"},
                        {"x", "x"},             {"y", "y"},               {"back", "back"},
                        {"start", "start"},     {"l1", "leftshoulder"},   {"lb", "leftshoulder"},
                        {"r1", "rightshoulder"}, {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
                        {"r2", "righttrigger"}, {"l3", "leftstick"},      {"r3", "rightstick"},
                        {"guide", "guide"}};
    if (!token || !*token) return nullptr;
    const size_t n = std::strlen(token);
    // The longest name in the table has 9 characters, so a token this long cannot match and is not
    // copied.
    if (n >= 24) return nullptr;
    std::string low(token, n);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& t : kLegacyToken)
        if (low == t.old_name) return t.source;
    return nullptr;
}
