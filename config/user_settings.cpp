/*
 * Turns the player's settings file into a UserSettings and back, with a has_ flag beside a field
 * telling a value that was set from a mere default. Loading checks the file's type and size,
 * parses it and then reads table by table; a key that is missing or of the wrong type leaves its
 * field alone, while a file that fails as a whole yields fresh settings marked as failed. Saving
 * renders the flagged fields as text, parses that text as a check and only then replaces the file.
 * The installation root is shared between threads under a mutex, and has to be set before a save
 * that should use it.
 */
#include "config/user_settings.h"

#include "config/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <toml.hpp>

#include "config/pad_mode.h"
#include "config/player_settings.h"
#include "config/runtime_config.h"
#include "config/toml_text.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

// The sum is 1000 + 2097152 = 2098152, so the highest code the readers accept is 2098151.
constexpr std::int64_t kPadComboLimit = 1000 + (std::int64_t{1} << 21); // codes stay below this
// This and the next three arrays are indexed by player from 0, so entry 0 is p1. Raising
// kSettingsPlayers without adding names would leave null pointers in them.
constexpr const char* kDevKeys[kSettingsPlayers] = {"p1_device", "p2_device", "p3_device", "p4_device", "p5_device"};
constexpr const char* kAnalogKeys[kSettingsPlayers] = {"p1_analog", "p2_analog", "p3_analog", "p4_analog", "p5_analog"};
constexpr const char* kModeKeys[kSettingsPlayers] = {"p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode"};
constexpr const char* kDzKeys[kSettingsPlayers] = {"p1_deadzone", "p2_deadzone", "p3_deadzone", "p4_deadzone",
                                                   "p5_deadzone"};

// Guards g_install_root, which a save copies while another thread may be setting it.
std::mutex g_install_root_mutex;
fs::path g_install_root;

// Locale-independent, so a decimal comma can never reach the file.
std::string double_text(double v, std::chars_format fmt, int precision) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    // to_chars writes no terminating zero, so the string is built from the range it reports.
    return std::string(buf, res.ptr);
}

// Touches only A to Z; the bytes of other UTF-8 characters pass unchanged.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Halves go up: 1.25 becomes floor(12.5 + 0.5) / 10 = 1.3.
double round_to_tenth(double v) { return std::floor(v * 10.0 + 0.5) / 10.0; }

// ---- reading ----------------------------------------------------------

// A name that should be a table but holds something else counts as absent.
const toml::value* table_of(const toml::value& root, const std::string& name) {
    // as_table() throws on any other type, so the check comes first. The pointer returned points
    // into root, which must outlive it.
    if (!root.is_table()) return nullptr;
    const auto& t = root.as_table();
    const auto it = t.find(name);
    return it != t.end() && it->second.is_table() ? &it->second : nullptr;
}

// Takes a null table and answers null, so a missing section can be passed straight through the
// getters below as if its keys were all absent.
const toml::value* key_of(const toml::value* table, const std::string& key) {
    if (!table) return nullptr;
    const auto& t = table->as_table();
    const auto it = t.find(key);
    return it != t.end() ? &it->second : nullptr;
}

// The type has to match: 1 or "true" counts as absent, not as true.
std::optional<bool> get_bool(const toml::value* table, const char* key) {
    const toml::value* v = key_of(table, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->as_boolean();
}

std::optional<std::int64_t> get_int(const toml::value* table, const char* key) {
    const toml::value* v = key_of(table, key);
    if (!v || !v->is_integer()) return std::nullopt;
    return v->as_integer();
}

// Low 32 bits, the way the older reader took these keys.
std::optional<std::int32_t> get_narrowed(const toml::value* table, const char* key) {
    const auto v = get_int(table, key);
    if (!v) return std::nullopt;
    // Going through the unsigned type drops the high bits: 4294967297 becomes 1 and 4294967295
    // becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
}

// An integer is widened, so a whole number may be written without a decimal point.
std::optional<double> get_number(const toml::value* table, const char* key) {
    const toml::value* v = key_of(table, key);
    if (!v) return std::nullopt;
    if (v->is_floating()) return v->as_floating();
    if (v->is_integer()) return static_cast<double>(v->as_integer());
    return std::nullopt;
}

std::optional<std::string> get_string(const toml::value* table, const char* key) {
    const toml::value* v = key_of(table, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->as_string().str;
}

// An empty string counts as absent, so a blank name or path does not set its has_ flag.
std::optional<std::string> get_text(const toml::value* table, const char* key) {
    auto s = get_string(table, key);
    if (s && s->empty()) return std::nullopt;
    return s;
}

// Where the reader of this thread notes the numbers it had to leave out.
thread_local std::vector<std::string>* t_ignored_values = nullptr;

// A value outside lo..hi is dropped, not clamped, and noted when a list is installed: window_width
// = 600 leaves the field alone and adds "window_width = 600 is outside 640..7680". A value of
// another type is dropped without a note.
template <typename T>
void set_int_in_range(const toml::value* table, const char* key, std::int64_t lo, std::int64_t hi, bool& has,
                      T& field) {
    const auto v = get_int(table, key);
    if (v && *v >= lo && *v <= hi) {
        field = static_cast<T>(*v);
        has = true;
    } else if (v && t_ignored_values) {
        t_ignored_values->push_back(std::string(key) + " = " + std::to_string(*v) + " is outside " +
                                    std::to_string(lo) + ".." + std::to_string(hi));
    }
}

void set_bool(const toml::value* table, const char* key, bool& has, bool& field) {
    if (const auto v = get_bool(table, key)) {
        field = *v;
        has = true;
    }
}

// Exact, case-sensitive words; any other word leaves the field alone.
void set_word(const toml::value* table, const char* key,
              std::initializer_list<std::pair<const char*, std::int32_t>> words, bool& has, std::int32_t& field) {
    // Several words may carry the same code; the first match ends the search.
    const auto v = get_string(table, key);
    if (!v) return;
    for (const auto& [word, code] : words) {
        if (*v == word) {
            field = code;
            has = true;
            return;
        }
    }
}

void set_text(const toml::value* table, const char* key, bool& has, std::string& field) {
    if (auto v = get_text(table, key)) {
        field = std::move(*v);
        has = true;
    }
}

void set_path(const toml::value* table, const char* key, bool& has, fs::path& field) {
    if (auto v = get_text(table, key)) {
        field = fs::path(std::move(*v));
        has = true;
    }
}

void read_video(const toml::value* video, UserSettings& s) {
    set_word(video, "renderer", {{"software", 0}, {"opengl", 1}, {"vulkan", 2}}, s.has_renderer, s.renderer);
    set_int_in_range(video, "window_width", 640, 7680, s.has_window_width, s.window_width);
    if (const auto v = get_number(video, "fov_scale")) {
        s.fov_scale = *v;
        s.has_fov_scale = true;
    }
    set_bool(video, "auto_skip_fmv", s.has_auto_skip_fmv, s.auto_skip_fmv);
    set_bool(video, "turbo_loads", s.has_turbo_loads, s.turbo_loads);
    set_bool(video, "fast_boot", s.has_fast_boot, s.fast_boot);
    set_bool(video, "bios_hle", s.has_bios_hle, s.bios_hle);
    // Only a format-2 file is trusted with the boot keys; an older file is
    // told apart by its missing format line.
    if (s.settings_format <= 1 && (s.has_fast_boot || s.has_bios_hle)) {
        // Clearing the flags is enough to make both keys count as unset, and a later save then
        // leaves them out; the mark keeps the fact that the file had them.
        s.legacy_boot_keys_ignored = true;
        s.has_fast_boot = false;
        s.has_bios_hle = false;
    }
    if (const auto v = get_narrowed(video, "fullscreen")) {
        // Unlike the ranged integers, a bad value here still counts as set: fullscreen = 5 is
        // taken as 0.
        s.fullscreen = (*v >= 0 && *v <= 2) ? *v : 0;
        s.has_fullscreen = true;
    }
    set_bool(video, "low_latency_input", s.has_low_latency_input, s.low_latency_input);
    set_bool(video, "render_thread", s.has_render_thread, s.render_thread);
    set_bool(video, "present_thread", s.has_present_thread, s.present_thread);
    set_bool(video, "frame_generation", s.has_frame_generation, s.frame_generation);
    // More words are accepted than are written back: "off" loads as 0, which a save writes as
    // "immediate", and "vsync" comes back as "on".
    set_word(video, "vsync", {{"off", 0}, {"immediate", 0}, {"on", 1}, {"vsync", 1}, {"vrr", 2}, {"adaptive", -1}},
             s.has_vsync, s.vsync);
    set_bool(video, "frame_interpolation", s.has_frame_interpolation, s.frame_interpolation);
    if (const auto v = get_narrowed(video, "frame_interpolation_fps")) {
        // Anything else, such as 60 or a negative number, leaves the setting unset and is not
        // noted.
        if (*v == 0 || *v >= 90) {
            s.frame_interpolation_fps = *v;
            s.has_frame_interpolation_fps = true;
        }
    }
    // The flag goes up only when the text could be parsed as a ratio.
    if (const auto v = get_string(video, "aspect_ratio")) {
        if (parse_aspect_ratio(*v, s.aspect_ratio_w, s.aspect_ratio_h)) s.has_aspect_ratio = true;
    }
    set_bool(video, "adaptive_view", s.has_adaptive_view, s.adaptive_view);
}

void read_hotkeys(const toml::value* hk, UserSettings& s) {
    set_int_in_range(hk, "rewind_pad", 0, kPadComboLimit - 1, s.has_rewind_pad, s.rewind_pad);
    set_int_in_range(hk, "save_state_menu_pad", 0, kPadComboLimit - 1, s.has_save_state_menu_pad,
                     s.save_state_menu_pad);
    if (const auto v = get_number(hk, "fast_forward_speed")) {
        // The range is checked before rounding. Both ends are whole tenths, so the rounded speed
        // cannot leave 1.0..5.0; 2.34 is stored as 2.3, while 5.04 is refused.
        if (std::isfinite(*v) && *v >= 1.0 && *v <= 5.0) {
            s.fast_forward_speed = round_to_tenth(*v);
            s.has_fast_forward_speed = true;
        }
    }
    // set_word needs an integer to write to, so the code passes through a local and reaches the
    // field only when one of the two words was found.
    std::int32_t toggle = 0;
    set_word(hk, "fast_forward_mode", {{"hold", 0}, {"toggle", 1}}, s.has_fast_forward_mode, toggle);
    if (s.has_fast_forward_mode) s.fast_forward_toggle = toggle != 0;
    set_int_in_range(hk, "fast_forward_pad", 0, kPadComboLimit - 1, s.has_fast_forward_pad, s.fast_forward_pad);
    set_int_in_range(hk, "fast_forward_toggle_pad", 0, kPadComboLimit - 1, s.has_fast_forward_toggle_pad,
                     s.fast_forward_toggle_pad);
}

void read_controller(const toml::value* ctl, UserSettings& s) {
    for (int i = 0; i < kSettingsPlayers; ++i) {
        set_text(ctl, kDevKeys[i], s.has_pad_device[i], s.pad_device[i]);
        if (const auto v = get_bool(ctl, kAnalogKeys[i])) {
            s.pad_mode[i] = *v ? kPadModeAnalog : kPadModeDigital;
            s.has_pad_mode[i] = true;
        }
        // Read after the boolean analog key, so when a file has both for one player, the mode word
        // wins.
        if (const auto v = get_string(ctl, kModeKeys[i])) {
            s.pad_mode[i] = pad_mode_from_settings_string(*v, kPadModeAnalog);
            s.has_pad_mode[i] = true;
        }
        set_int_in_range(ctl, kDzKeys[i], 0, 32767, s.has_pad_deadzone[i], s.pad_deadzone[i]);
    }
    set_bool(ctl, "multitap", s.has_multitap, s.multitap);
    set_bool(ctl, "multitap_analog", s.has_multitap_analog, s.multitap_analog);
    set_bool(ctl, "jogcon_force_feedback", s.has_jogcon_force_feedback, s.jogcon_force_feedback);
    if (const auto v = get_number(ctl, "mouse_sensitivity")) {
        // A sensitivity outside the range is left unset, not pulled to the nearer end.
        if (std::isfinite(*v) && *v >= 0.05 && *v <= 10.0) {
            s.mouse_sensitivity = *v;
            s.has_mouse_sensitivity = true;
        }
    }
    set_bool(ctl, "mouse_capture", s.has_mouse_capture, s.mouse_capture);
    set_int_in_range(ctl, "deadzone", 0, 32767, s.has_deadzone, s.deadzone);
    // This must follow the per-player keys, since it fills only the gaps. With deadzone = 8000 and
    // p2_deadzone = 4000, player 2 keeps 4000 and the others get 8000, flagged as if each had a
    // key of its own.
    if (s.has_deadzone) {
        for (int i = 0; i < kSettingsPlayers; ++i) {
            if (s.has_pad_deadzone[i]) continue;
            s.pad_deadzone[i] = s.deadzone;
            s.has_pad_deadzone[i] = true;
        }
    }
}

// Brings a TOML value into the text form in which extra settings are stored. A type that does not
// fit the kind gives nullopt, and the caller skips the key.
std::optional<std::string> extra_value_text(const toml::value& v, PlayerSettingKind kind) {
    switch (kind) {
        case PlayerSettingKind::Bool:
            if (!v.is_boolean()) return std::nullopt;
            return v.as_boolean() ? "true" : "false";
        case PlayerSettingKind::Text:
        case PlayerSettingKind::Choice:
            if (!v.is_string()) return std::nullopt;
            return v.as_string().str;
        // A resolution may be a string or a number; what is not a string falls through to the
        // number cases.
        case PlayerSettingKind::Resolution:
            if (v.is_string()) return v.as_string().str;
            [[fallthrough]];
        default:
            if (v.is_integer()) return std::to_string(v.as_integer());
            // 17 significant digits are enough for the text to give back the same double.
            if (v.is_floating()) return double_text(v.as_floating(), std::chars_format::general, 17);
            return std::nullopt;
    }
}

// Walks the known settings, not the file, so unknown keys are passed over. A value is stored only
// if its text passes the row's own check.
void read_extras(const toml::value& root, UserSettings& s) {
    for (const PlayerSettingSpec& row : kExtraPlayerSettings) {
        const toml::value* v = key_of(table_of(root, row.section), row.key);
        if (!v) continue;
        auto text = extra_value_text(*v, row.kind);
        if (text && player_setting_valid(row, *text)) s.extra_settings[player_setting_id(row)] = std::move(*text);
    }
}

void read_settings(const toml::value& root, UserSettings& s) {
    // Read first, because read_video() decides by the format whether the boot keys count. A number
    // outside 1..999 keeps the default.
    if (const auto v = get_int(&root, "settings_format"); v && *v >= 1 && *v <= 999)
        s.settings_format = static_cast<std::int32_t>(*v);

    read_video(table_of(root, "video"), s);
    read_hotkeys(table_of(root, "hotkeys"), s);

    set_bool(table_of(root, "launcher"), "skip_launcher", s.has_skip_launcher, s.skip_launcher);

    const toml::value* net = table_of(root, "netplay");
    set_text(net, "player_name", s.has_player_name, s.player_name);
    set_text(net, "lobby_url", s.has_lobby_url, s.lobby_url);

    set_path(table_of(root, "bios"), "path", s.has_bios_path, s.bios_path);

    const toml::value* disc = table_of(root, "disc");
    set_path(disc, "path", s.has_disc_path, s.disc_path);
    if (const auto v = get_narrowed(disc, "selected")) {
        // Anything below 1 is raised to 1 and still counts as set, so selected = 0 acts as
        // selected = 1.
        s.disc_selected = *v < 1 ? 1 : *v;
        s.has_disc_selected = true;
    }

    const toml::value* mc = table_of(root, "memcard");
    set_path(mc, "dir", s.has_memcard_dir, s.memcard_dir);
    set_path(mc, "card1", s.has_memcard_card1, s.memcard_card1);
    set_path(mc, "card2", s.has_memcard_card2, s.memcard_card2);
    set_bool(mc, "enable1", s.has_memcard_enable1, s.memcard_enable1);
    set_bool(mc, "enable2", s.has_memcard_enable2, s.memcard_enable2);

    set_text(table_of(root, "localization"), "language", s.has_language, s.language);

    const toml::value* tt = table_of(root, "tamboro_timing");
    if (const auto v = get_string(tt, "mode")) {
        // Letter case does not matter here, unlike in set_word(): "Stock" is stored as "stock". An
        // unknown word leaves the mode unset.
        const std::string w = ascii_lower(*v);
        for (const char* mode : {"off", "easy", "stock", "medium", "custom", "permissive"}) {
            if (w == mode) {
                s.tamboro_mode = w;
                s.has_tamboro_mode = true;
            }
        }
    }
    // Both numbers are read whatever the mode is, so they are kept for a later save under any
    // mode.
    set_int_in_range(tt, "extra_early", 0, 60, s.has_tamboro_extra_early, s.tamboro_extra_early);
    set_int_in_range(tt, "extra_late", 0, 60, s.has_tamboro_extra_late, s.tamboro_extra_late);

    read_controller(table_of(root, "controller"), s);
    read_extras(root, s);
}

// Starts from a new object, so nothing read before the failure can slip through.
UserSettings failed_settings() {
    UserSettings s;
    s.parse_failed = true;
    return s;
}

// An unreadable file carries both marks, parse_failed and read_failed, so a caller that tests only
// the first notices it too.
UserSettings unreadable_settings(const std::string& why) {
    UserSettings s = failed_settings();
    s.read_failed = true;
    s.read_error = why;
    return s;
}

// ---- writing ----------------------------------------------------------

// A TOML basic string. Every control byte is escaped, so a value can never
// end its line early and start a key or table of its own. False when the
// text is not UTF-8, which TOML cannot carry at all.
bool quoted(std::string_view s, std::string& out) {
    // Built in a local and moved out at the end, so out is untouched when the result is false.
    std::string q = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Characters beyond ASCII are copied as whole sequences, unescaped; the step by n
            // keeps the loop from landing inside one.
            const std::size_t n = utf8_sequence_length(s, i);
            if (n == 0) return false;
            q.append(s.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            case '\b': q += "\\b"; break;
            case '\t': q += "\\t"; break;
            case '\n': q += "\\n"; break;
            case '\f': q += "\\f"; break;
            case '\r': q += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    q += "\\u00";
                    q += kHex[c >> 4];
                    q += kHex[c & 15];
                } else {
                    q += static_cast<char>(c);
                }
        }
        ++i;
    }
    q += '"';
    out = std::move(q);
    return true;
}

// strtod accepts forms such as ".5", "5." or "0x1p3" that TOML does not;
// written bare they would make the whole file unreadable.
std::string toml_number(const PlayerSettingSpec& row, const std::string& text) {
    // The caller has already validated the text. ".5" gives 0.5, "5." gives 5 and "0x1p3" gives 8,
    // all of which are then written in forms TOML takes.
    const double v = std::strtod(text.c_str(), nullptr) + 0.0; // + 0.0 turns -0 into 0
    // Whole numbers below 1e15 go out without point or exponent, and an Int row does so at any
    // size. A whole value in a float row thus becomes a TOML integer, which the reader accepts as
    // well.
    if (row.kind == PlayerSettingKind::Int || (v == std::floor(v) && std::fabs(v) < 1e15))
        return double_text(v, std::chars_format::fixed, 0);
    return double_text(v, std::chars_format::general, 17);
}

// Collects the file's text. A string that cannot be quoted is left out and remembered in lost_, so
// one bad value does not cost the player the rest of the settings.
class SettingsText {
  public:
    void raw(std::string_view s) { out_ += s; }
    // The key comes with its own " = " and padding, and the value is written as given; strings
    // have to go through text() to be quoted.
    void line(std::string_view key, std::string_view value) {
        out_ += key;
        out_ += value;
        out_ += '\n';
    }
    void flag(std::string_view key, bool v) { line(key, v ? "true" : "false"); }
    void number(std::string_view key, std::int64_t v) { line(key, std::to_string(v)); }
    void text(std::string_view key, std::string_view v) {
        std::string q;
        if (quoted(v, q))
            line(key, q);
        else
            lost_ = true;
    }
    const std::string& str() const { return out_; }
    bool lost() const { return lost_; }

  private:
    std::string out_;
    bool lost_ = false;
};

// Looks only at whether an entry exists, not at its value.
bool section_has_extras(const UserSettings& s, std::string_view section) {
    for (const PlayerSettingSpec& row : kExtraPlayerSettings)
        if (section == row.section && s.extra_settings.count(player_setting_id(row))) return true;
    return false;
}

// The header flag is false where the caller has already opened the section: TOML forbids defining
// a table twice, and the text would then fail the parse check in save_user_settings().
void write_extras(SettingsText& w, const UserSettings& s, std::string_view section, bool header) {
    if (!section_has_extras(s, section)) return;
    if (header) w.raw("\n[" + std::string(section) + "]\n");
    for (const PlayerSettingSpec& row : kExtraPlayerSettings) {
        if (section != row.section) continue;
        const auto it = s.extra_settings.find(player_setting_id(row));
        // The values are checked again here because a Bool goes out bare: without the check,
        // arbitrary text could become lines of the file.
        if (it == s.extra_settings.end() || !player_setting_valid(row, it->second)) continue;
        const std::string key = std::string(row.key) + " = ";
        switch (row.kind) {
            case PlayerSettingKind::Bool: w.line(key, it->second); break;
            case PlayerSettingKind::Text:
            case PlayerSettingKind::Choice:
            case PlayerSettingKind::Resolution: w.text(key, it->second); break;
            // Numbers are rewritten, not copied, since the stored text may use a form TOML does
            // not know.
            default: w.line(key, toml_number(row, it->second)); break;
        }
    }
}

// Writes only what is flagged as set, so settings the player never touched keep following
// game.toml. Paths are shortened relative to folder where relative_to_folder() allows it.
std::string settings_text(const UserSettings& s, const fs::path& folder, const fs::path& install_root, bool& lost) {
    SettingsText w;
    w.raw("# psxostrel user settings - written by the launcher. Safe to hand-edit.\n");
    w.raw("# Overrides the bundled game.toml; the command line overrides this file.\n");
    w.raw("\n");
    // The current format is written whatever format was loaded. It has to stand above the first
    // header, since TOML gives every key after a header to that table.
    w.number("settings_format = ", kSettingsFormat);
    w.raw("\n");

    w.raw("[video]\n");
    if (s.has_renderer)
        w.text("renderer          = ", s.renderer == 2 ? "vulkan" : s.renderer == 1 ? "opengl" : "software");
    if (s.has_window_width) w.number("window_width      = ", s.window_width);
    // Six significant digits are kept: 1.23456789 is written as 1.23457.
    if (s.has_fov_scale) w.line("fov_scale         = ", double_text(s.fov_scale, std::chars_format::general, 6));
    if (s.has_auto_skip_fmv) w.flag("auto_skip_fmv     = ", s.auto_skip_fmv);
    if (s.has_fast_boot) w.flag("fast_boot         = ", s.fast_boot);
    if (s.has_bios_hle) w.flag("bios_hle          = ", s.bios_hle);
    if (s.has_fullscreen) w.number("fullscreen        = ", s.fullscreen);
    if (s.has_low_latency_input) w.flag("low_latency_input = ", s.low_latency_input);
    if (s.has_render_thread) w.flag("render_thread = ", s.render_thread);
    if (s.has_present_thread) w.flag("present_thread = ", s.present_thread);
    if (s.has_frame_generation) w.flag("frame_generation = ", s.frame_generation);
    if (s.has_vsync) {
        // Covers every integer: 0, any negative number and 2 have their words, and whatever is
        // left is written as "on".
        const char* word = s.vsync == 0 ? "immediate" : s.vsync < 0 ? "adaptive" : s.vsync == 2 ? "vrr" : "on";
        w.text("vsync             = ", word);
    }
    if (s.has_frame_interpolation) w.flag("frame_interpolation = ", s.frame_interpolation);
    if (s.has_frame_interpolation_fps) w.number("frame_interpolation_fps = ", s.frame_interpolation_fps);
    if (s.has_aspect_ratio)
        w.text("aspect_ratio      = ", std::to_string(s.aspect_ratio_w) + ":" + std::to_string(s.aspect_ratio_h));
    if (s.has_adaptive_view) w.flag("adaptive_view     = ", s.adaptive_view);

    // These must be written while [video] is still the open table; the two calls after it open
    // tables of their own.
    write_extras(w, s, "video", false);
    write_extras(w, s, "runtime", true);
    write_extras(w, s, "audio", true);

    // The header appears only when at least one key will follow; the condition has to name each
    // key written in the block, or a key left out of it would be lost when it stands alone.
    if (s.has_rewind_pad || s.has_save_state_menu_pad || s.has_fast_forward_speed || s.has_fast_forward_mode ||
        s.has_fast_forward_pad || s.has_fast_forward_toggle_pad) {
        w.raw("\n[hotkeys]\n");
        if (s.has_rewind_pad) w.number("rewind_pad = ", s.rewind_pad);
        if (s.has_save_state_menu_pad) w.number("save_state_menu_pad = ", s.save_state_menu_pad);
        if (s.has_fast_forward_speed) {
            double v = s.fast_forward_speed;
            // The field may have been changed since loading, so the reader's limits are applied
            // again: 7 is written as 5, and a NaN or infinity as 4.
            v = std::isfinite(v) ? round_to_tenth(std::fmin(std::fmax(v, 1.0), 5.0)) : 4.0;
            w.line("fast_forward_speed = ", double_text(v, std::chars_format::general, 6));
        }
        if (s.has_fast_forward_mode) w.text("fast_forward_mode = ", s.fast_forward_toggle ? "toggle" : "hold");
        if (s.has_fast_forward_pad) w.number("fast_forward_pad = ", s.fast_forward_pad);
        if (s.has_fast_forward_toggle_pad) w.number("fast_forward_toggle_pad = ", s.fast_forward_toggle_pad);
    }

    if (s.has_skip_launcher) {
        w.raw("\n[launcher]\n");
        w.flag("skip_launcher = ", s.skip_launcher);
    }

    // Empty texts are not written, as the reader would treat them as absent anyway.
    const bool name = s.has_player_name && !s.player_name.empty();
    const bool lobby = s.has_lobby_url && !s.lobby_url.empty();
    if (name || lobby) {
        w.raw("\n[netplay]\n");
        if (name) w.text("player_name = ", s.player_name);
        if (lobby) w.text("lobby_url = ", s.lobby_url);
    }

    // BIOS and disc images are often shared between installations, so only
    // the memory cards are stored relative to the installation.
    if (s.has_bios_path) {
        w.raw("\n[bios]\n");
        // With an empty installation root only a path inside the settings folder becomes relative;
        // any other absolute path stays absolute.
        w.text("path = ", relative_to_folder(s.bios_path, folder, {}));
    }
    if (s.has_disc_path || s.has_disc_selected) {
        w.raw("\n[disc]\n");
        if (s.has_disc_path) w.text("path = ", relative_to_folder(s.disc_path, folder, {}));
        if (s.has_disc_selected) w.number("selected = ", s.disc_selected);
    }
    if (s.has_memcard_dir || s.has_memcard_card1 || s.has_memcard_card2 || s.has_memcard_enable1 ||
        s.has_memcard_enable2) {
        w.raw("\n[memcard]\n");
        if (s.has_memcard_dir) w.text("dir     = ", relative_to_folder(s.memcard_dir, folder, install_root));
        if (s.has_memcard_card1) w.text("card1   = ", relative_to_folder(s.memcard_card1, folder, install_root));
        if (s.has_memcard_card2) w.text("card2   = ", relative_to_folder(s.memcard_card2, folder, install_root));
        if (s.has_memcard_enable1) w.flag("enable1 = ", s.memcard_enable1);
        if (s.has_memcard_enable2) w.flag("enable2 = ", s.memcard_enable2);
    }

    // A single player's key is enough to need the [controller] header.
    bool any_player = false;
    for (int i = 0; i < kSettingsPlayers; ++i)
        any_player = any_player || s.has_pad_device[i] || s.has_pad_mode[i] || s.has_pad_deadzone[i];
    if (section_has_extras(s, "controller") || s.has_deadzone || s.has_multitap || s.has_multitap_analog ||
        s.has_jogcon_force_feedback || s.has_mouse_sensitivity || s.has_mouse_capture || any_player) {
        w.raw("\n[controller]\n");
        write_extras(w, s, "controller", false);
        for (int i = 0; i < kSettingsPlayers; ++i) {
            if (s.has_pad_device[i]) w.text(std::string(kDevKeys[i]) + " = ", s.pad_device[i]);
            // Only the mode word is written, not the boolean analog key, so after a save the two
            // cannot disagree.
            if (s.has_pad_mode[i]) w.text(std::string(kModeKeys[i]) + "   = ", pad_mode_to_string(s.pad_mode[i]));
            if (s.has_pad_deadzone[i]) w.number(std::string(kDzKeys[i]) + " = ", s.pad_deadzone[i]);
        }
        if (s.has_multitap) w.flag("multitap  = ", s.multitap);
        if (s.has_multitap_analog) w.flag("multitap_analog = ", s.multitap_analog);
        if (s.has_jogcon_force_feedback) w.flag("jogcon_force_feedback = ", s.jogcon_force_feedback);
        if (s.has_mouse_sensitivity)
            w.line("mouse_sensitivity = ", double_text(s.mouse_sensitivity, std::chars_format::fixed, 3));
        if (s.has_mouse_capture) w.flag("mouse_capture = ", s.mouse_capture);
        // The all-players key carries player 1's own dead zone when it has one.
        if (s.has_deadzone || s.has_pad_deadzone[0])
            w.number("deadzone  = ", s.has_pad_deadzone[0] ? s.pad_deadzone[0] : s.deadzone);
    }

    if (s.has_language) {
        w.raw("\n[localization]\n");
        w.text("language = ", s.language);
    }

    if (s.has_tamboro_mode || s.has_tamboro_extra_early || s.has_tamboro_extra_late) {
        w.raw("\n[tamboro_timing]\n");
        if (s.has_tamboro_mode) w.text("mode = ", s.tamboro_mode);
        if (s.has_tamboro_extra_early) w.number("extra_early = ", s.tamboro_extra_early);
        if (s.has_tamboro_extra_late) w.number("extra_late = ", s.tamboro_extra_late);
    }

    // Tells the caller that a value was dropped, although the text returned is complete otherwise.
    lost = w.lost();
    return w.str();
}

// The new text goes to a temporary file beside the target, reaches the disk,
// and only then replaces the old file: a crash or a full disc mid-write
// leaves the previous settings whole.
bool replace_file(const fs::path& target, const std::string& text) {
    // A new file gets 0644; an existing one keeps its permission bits, with the mask removing the
    // file type that st_mode also holds.
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    return replace_file_atomically(target, text, mode);
}

// Any exception counts as a failure, so a text that the loader would refuse is not written.
bool parses(const std::string& text, const fs::path& path) {
    try {
        (void)parse_toml_text(text, path.string());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

UserSettings load_user_settings(const fs::path& path, std::vector<std::string>* ignored_values) {
    try {
        // No path and no file both give plain defaults without a failure mark, as on a first
        // start.
        if (path.empty()) return {};
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) return {};
        // A folder, pipe or device is not a settings file; reading a pipe
        // could also block start-up for good.
        if (st.type() != fs::file_type::regular)
            return unreadable_settings(st.type() == fs::file_type::directory ? "it is a folder, not a file"
                                                                              : "it is not a regular file");

        const std::uintmax_t bytes = fs::file_size(path, ec);
        // parse_toml_file() has the same bound, but its syntax error would end in the catch-all
        // below; testing here lets the result carry too_large and the reason. If the size cannot
        // be had, that later check still applies.
        if (!ec && bytes > kTomlMaxFileBytes) {
            UserSettings s = failed_settings();
            s.too_large = true;
            s.read_error = toml_too_large_reason(bytes);
            return s;
        }
        const toml::value root = parse_toml_file(path);

        UserSettings s;
        std::vector<std::string> ignored;
        // Points at a local list, so it must be reset on both ways out of the reading; otherwise
        // the next read on this thread would write through a dangling pointer.
        t_ignored_values = &ignored;
        try {
            read_settings(root, s);
        } catch (...) {
            t_ignored_values = nullptr;
            throw;
        }
        t_ignored_values = nullptr;
        // The caller's list is replaced only after a complete read and stays as it was on a
        // failure or a missing file.
        if (ignored_values) *ignored_values = std::move(ignored);
        return s;
    } catch (const TomlFileUnreadable& e) {
        // Must stand before the catch-all, which would lose the reason that the message carries.
        return unreadable_settings(e.what());
    } catch (...) {
        // Half a file's settings would be worse than none: the player is told
        // and the file is set aside.
        return failed_settings();
    }
}

bool save_user_settings(const fs::path& path, const UserSettings& settings) {
    try {
        if (path.empty()) return false;
        const fs::path folder = path.parent_path();
        std::error_code ec;
        // The error is not looked at here; if the folder could not be made, writing the file fails
        // later and gives false.
        if (!folder.empty()) fs::create_directories(folder, ec);

        fs::path install_root;
        {
            // Held only for the copy, so no thread waits on the lock while files are written.
            std::lock_guard<std::mutex> lock(g_install_root_mutex);
            install_root = g_install_root;
        }
        bool lost = false;
        const std::string text = settings_text(settings, folder, install_root, lost);
        // The last check before the disk is touched: on failure the old settings file stays as it
        // was.
        if (!parses(text, path)) return false;

        // Replace the file a symlink points at, not the link.
        fs::path target = path;
        // If the link cannot be resolved, for instance because its target is gone, the link's own
        // path stays the target.
        if (fs::is_symlink(path, ec)) {
            fs::path resolved = fs::canonical(path, ec);
            if (!ec) target = std::move(resolved);
        }
        // The file is replaced even when a value was dropped; false then tells the caller that the
        // save was not complete.
        return replace_file(target, text) && !lost;
    } catch (...) {
        return false;
    }
}

// Only later saves use the new root; a save already under way keeps the copy it took.
void set_user_settings_install_root(const fs::path& root) {
    std::lock_guard<std::mutex> lock(g_install_root_mutex);
    g_install_root = root;
}

std::string relative_to_folder(const fs::path& p, const fs::path& folder, const fs::path& install_root) {
    // A path that is already relative is returned unchanged, and without a folder there is nothing
    // to be relative to.
    if (p.empty() || folder.empty() || !p.has_root_directory()) return p.string();
    std::error_code ec;
    // Resolves links in the part that exists and accepts a missing tail, so a memory card not yet
    // created can be stored too. Both sides need it, since the comparison below is purely textual.
    const fs::path cfolder = fs::weakly_canonical(folder, ec);
    if (ec) return p.string();
    const fs::path cp = fs::weakly_canonical(p, ec);
    if (ec) return p.string();

    // Accepts only a result that stays below its base: one that is empty, rooted or starts with
    // ".." is refused.
    const auto plain_relative = [](const fs::path& r) {
        return !r.empty() && !r.has_root_directory() && *r.begin() != "..";
    };
    // With folder /g/cfg, the path /g/cfg/cards/a gives cards/a and is returned by the next test.
    const fs::path r = cp.lexically_relative(cfolder);
    if (plain_relative(r)) return r.string();

    if (install_root.empty()) return p.string();
    const fs::path croot = fs::weakly_canonical(install_root, ec);
    // The second chance applies only when the settings folder lies directly in the installation
    // root, so one step up is enough to reach anything in it.
    if (ec || cfolder.parent_path() != croot) return p.string();
    // The root only decides whether the path belongs to the installation; what is returned is
    // still relative to the settings folder. With root /g and folder /g/cfg, /g/cards/a becomes
    // ../cards/a, while /other/a stays absolute.
    if (plain_relative(cp.lexically_relative(croot))) return r.string();
    return p.string();
}

} // namespace VAVAdadizV4
