/*
 * Copies a parsed TOML document into a RuntimeConfig, one reader function per table.
 * parse_runtime_block creates a single record and hands it by reference to each reader in turn; a
 * missing table or key leaves the defaults alone, and keys that no reader asks for are ignored. A
 * bad value ends the whole parse with an exception, either a std::runtime_error naming the key or
 * the TOML library's own error for a wrong type, so a half-filled record is never returned. The
 * order of readers matters for the language, which both [localization] and [runtime] can set.
 */
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "config/host_resolve.h"
#include "config/pad_mode.h"
#include "config/toml_tables.h"

namespace VAVAdadizV4 {

namespace {

using toml::value;

// Callers rely on this not returning: after a failed check they go straight on to narrow or store
// the value. The message is final text, not a format string, so braces in it are harmless.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The pointer refers into the parsed tree and lasts only as long as root does; null means the
// table is absent.
const value* find_table(const value& root, const char* name) { return root.contains(name) ? &root.at(name) : nullptr; }

// Strict about type: a float such as 3.0 raises the library's type error instead of being rounded.
// Both this and str_at expect the key to exist, so optional keys are tested with contains first.
std::int64_t int_at(const value& t, const char* key) { return t.at(key).as_integer(); }
// Returns a reference into the tree, not a copy, so it must not outlive the document.
const std::string& str_at(const value& t, const char* key) { return t.at(key).as_string().str; }

void read_bool(const value& t, const char* key, bool& field) {
    if (t.contains(key)) field = t.at(key).as_boolean();
}

// The flag is raised after the conversion and is never cleared here, so a value of false still
// counts as present.
void read_bool(const value& t, const char* key, bool& field, bool& present) {
    if (!t.contains(key)) return;
    field = t.at(key).as_boolean();
    present = true;
}

// Range test on the 64-bit value as read, before narrowing to the field.
template <class Field>
bool read_ranged(const value& t, const char* key, std::int64_t lo, std::int64_t hi, const std::string& message,
                 Field& field) {
    // The result says whether the key was there, which callers fold into a has_ flag with |=. An
    // absent key leaves both the field and an already raised flag as they were.
    if (!t.contains(key)) return false;
    const std::int64_t v = int_at(t, key);
    // The message is itself a format string. A {} in it receives the rejected value; a message
    // without one simply ignores the argument.
    if (v < lo || v > hi) fail(fmt::format(fmt::runtime(message), v));
    // By now v fits lo..hi, so those bounds must fit Field. For debug_port, 65536 has already been
    // refused; narrowed first, it would have turned into port 0.
    field = static_cast<Field>(v);
    return true;
}

// Tables of these map accepted words to stored codes. Several words may share a code, and codes
// need not be consecutive.
struct Word {
    const char* text;
    std::int32_t code;
};

// N is deduced from the table, so adding a word needs no separate count. Matching is exact,
// including letter case.
template <class Field, std::size_t N>
void read_word(const value& t, const char* key, const Word (&words)[N], const std::string& message, Field& field) {
    if (!t.contains(key)) return;
    const std::string& text = str_at(t, key);
    for (const Word& w : words) {
        if (text == w.text) {
            field = static_cast<Field>(w.code);
            return;
        }
    }
    // Reached only when no word matched, so an unknown word stops the parse instead of falling
    // back to the default.
    fail(fmt::format(fmt::runtime(message), text));
}

// A float, or an integer taken as one; anything else is the cast error.
double number_at(const value& t, const char* key, std::string& as_read) {
    // Besides the number, it hands back the text for the caller's range error: an integer 3 is
    // reported as 3, with no decimal part added.
    const value& v = t.at(key);
    if (v.is_integer()) {
        as_read = fmt::format("{}", v.as_integer());
        return static_cast<double>(v.as_integer());
    }
    const double d = toml::get<double>(v);
    as_read = fmt::format("{}", d);
    return d;
}

// Takes its argument by value, so the caller's string, often one inside the TOML tree, is not
// changed. Only A to Z are altered, whatever the locale, and the bytes of UTF-8 characters pass
// through.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Keeps the low 32 bits of the parsed number, so a result of 0x180010000 would come back as
// 0x80010000.
std::uint32_t hex_low32(const std::string& text, const char* field) {
    return static_cast<std::uint32_t>(parse_hex(text, field));
}

// Appends in file order and keeps duplicates. An entry that is not a string raises the library's
// type error.
void read_hex_list(const value& t, const char* key, const char* field, std::vector<std::uint32_t>& out) {
    if (!t.contains(key)) return;
    for (const value& e : t.at(key).as_array()) out.push_back(hex_low32(e.as_string().str, field));
}

// ----------------------------------------------------------------- [localization]

void read_localization(const value& root, RuntimeConfig& rc) {
    const value* t = find_table(root, "localization");
    if (!t) return;
    // If both keys are given, "default" wins because it is read second. A language in [runtime]
    // later replaces either one.
    if (t->contains("language")) rc.language = str_at(*t, "language");
    if (t->contains("default")) rc.language = str_at(*t, "default");
    // A "languages" value that is not an array is passed over without an error, unlike most wrong
    // types in this reader.
    if (t->contains("languages") && t->at("languages").is_array()) {
        for (const value& e : t->at("languages").as_array()) {
            // Entries without a code are skipped, and so are those with an empty code further
            // down; neither stops the parse.
            if (!e.contains("code")) continue;
            RuntimeConfig::LanguageOption opt;
            opt.code = str_at(e, "code");
            // The code doubles as the label, so an option always has something to show unless the
            // file gives an empty label.
            opt.label = e.contains("label") ? str_at(e, "label") : opt.code;
            if (!opt.code.empty()) rc.languages.push_back(std::move(opt));
        }
    }
}

// ----------------------------------------------------------------- [runtime]

void read_warm_route(const std::string& name, const value& t, RuntimeConfig& rc) {
    // Largest value of a signed 32-bit integer, so accepted LBAs fit signed and unsigned 32-bit
    // types alike.
    constexpr std::int64_t kMaxLba = 0x7FFFFFFF;
    // The name is the caller's text for this entry, so that errors point to the right route among
    // several.
    if (!t.contains("arm_lba") || !t.contains("lbas")) fail(name + " arm_lba and lbas are required");
    RuntimeConfig::WarmCdRoute route;
    const std::int64_t arm = int_at(t, "arm_lba");
    if (arm < 0 || arm > kMaxLba) fail(fmt::format("{} arm_lba out of range: {}", name, arm));
    route.arm_lba = static_cast<std::uint32_t>(arm);
    const auto& lbas = t.at("lbas").as_array();
    // Refusing an empty list is also what makes the calls to front() in the duplicate test below
    // valid.
    if (lbas.empty() || lbas.size() > 64) fail(name + " lbas must contain 1..64 entries");
    for (const value& e : lbas) {
        const std::int64_t lba = e.as_integer();
        if (lba < 0 || lba > kMaxLba) fail(fmt::format("{} LBA out of range: {}", name, lba));
        route.lbas.push_back(static_cast<std::uint32_t>(lba));
    }
    // The name becomes part of a format string here, so it must not contain braces. Without the
    // key the route keeps its own default of 32; the [runtime] value of the same name is not
    // consulted.
    read_ranged(t, "instant_max_per_frame", 1, 4096, name + " instant_max_per_frame out of range (1..4096): {}",
                route.instant_max_per_frame);
    // Only the arm LBA and first target are compared. With arm 100, the lists 200, 201 and 200,
    // 300 collide, while a list starting at 201 is a separate route.
    for (const auto& other : rc.warm_cd_routes) {
        if (other.arm_lba == route.arm_lba && other.lbas.front() == route.lbas.front())
            fail(fmt::format("{} duplicates route arm {} / first LBA {}", name, route.arm_lba, route.lbas.front()));
    }
    rc.warm_cd_routes.push_back(std::move(route));
}

// A purely textual check that never touches the file system. An empty string passes.
void check_project_relative(const std::string& text, const char* name) {
    if (text.find('\0') != std::string::npos) fail(fmt::format("{} must not contain a NUL byte", name));
    // A drive letter counts even without a slash after it, so both C:/dir and C:dir are refused on
    // every platform.
    const bool drive = text.size() >= 2 && text[1] == ':' &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (!text.empty() && (text[0] == '/' || text[0] == '\\' || drive))
        fail(fmt::format("{} must be project-relative", name));
    std::size_t start = 0;
    // Walks the components between slashes of either kind. For "a/../b" it compares "a", then
    // finds ".." and fails. The <= lets a trailing slash yield one last empty component, after
    // which the loop breaks.
    while (start <= text.size()) {
        const std::size_t cut = text.find_first_of("/\\", start);
        const std::size_t end = cut == std::string::npos ? text.size() : cut;
        // Only a component that is exactly ".." is refused; names that merely contain two dots,
        // such as "a..b", pass.
        if (text.compare(start, end - start, "..") == 0) fail(fmt::format("{} must stay inside the project", name));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
}

void read_overlay_region_floor(const value& t, RuntimeConfig& rc) {
    if (!t.contains("overlay_region_floor")) return;
    static const char* kMessage =
        "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
    const value& v = t.at("overlay_region_floor");
    std::uint32_t floor = 0;
    // A string is read as hexadecimal, while a TOML integer is taken at its value, in whatever
    // base the file wrote it.
    if (v.is_string()) {
        floor = hex_low32(v.as_string().str, "runtime.overlay_region_floor");
    } else {
        const std::int64_t n = v.as_integer();
        // Checked in 64 bits, as the cast below would wrap a negative or oversized number into a
        // plausible address.
        if (n < 0 || n > 0xFFFFFFFFll) fail(fmt::format("{}{}", kMessage, n));
        floor = static_cast<std::uint32_t>(n);
    }
    // Drops the segment prefix and the low 16 bits before the range test. 0x80010000 gives
    // 0x00010000, the lowest page allowed, and 0x007FFFFF gives 0x007F0000, the highest;
    // 0x0000FFFF gives 0 and fails.
    const std::uint32_t phys_page = floor & 0x1FFF0000u;
    if (phys_page < 0x10000u || phys_page > 0x7F0000u) fail(fmt::format("{}0x{:08X}", kMessage, floor));
    // The full value is stored, not the masked page, so a user of this field meets the prefix and
    // low bits as written.
    rc.overlay_region_floor = floor;
    rc.has_overlay_region_floor = true;
}

void read_runtime(const value& root, const std::filesystem::path& project_root, RuntimeConfig& rc) {
    const value* tp = find_table(root, "runtime");
    if (!tp) return;
    const value& t = *tp;
    // Runs after the [localization] reader and so overrides its language.
    if (t.contains("language")) rc.language = str_at(t, "language");
    rc.has_debug_port |=
        read_ranged(t, "debug_port", 0, 65535, "[runtime] debug_port out of range (0..65535): {}", rc.debug_port);
    if (t.contains("window_title")) {
        rc.window_title = str_at(t, "window_title");
        rc.has_window_title = true;
    }
    if (t.contains("controller")) {
        // Lowered first, so any letter case is accepted and the stored value is always one of the
        // two lower-case words.
        const std::string c = ascii_lower(str_at(t, "controller"));
        if (c != "digital" && c != "dualshock")
            fail(fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", c));
        rc.controller = c;
        rc.has_controller = true;
    }
    if (t.contains("memcard_dir")) {
        // Resolved against the project root here, so the record holds the result and not the text
        // from the file.
        rc.memcard_dir = host_resolve(project_root, str_at(t, "memcard_dir")).string();
        rc.has_memcard_dir = true;
    }
    if (t.contains("disc_speed")) {
        rc.disc_speed = str_at(t, "disc_speed");
        rc.has_disc_speed = true;
    }
    rc.has_instant_max_per_frame |=
        read_ranged(t, "instant_max_per_frame", 1, 4096, "[runtime] instant_max_per_frame out of range (1..4096): {}",
                    rc.instant_max_per_frame);
    // The single-table form is still read, and before the array form. Both append to the same
    // list, so an array entry repeating this route is reported as the duplicate.
    if (t.contains("warm_cd_route")) {
        std::fputs("vavadadiz: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n",
                   stderr);
        read_warm_route("[runtime.warm_cd_route]", t.at("warm_cd_route"), rc);
    }
    if (t.contains("warm_cd_routes")) {
        const value& routes = t.at("warm_cd_routes");
        // The limit of 16 applies to the array alone; a route from the single-table form comes on
        // top of it.
        if (!routes.is_array() || routes.as_array().empty() || routes.as_array().size() > 16)
            fail("[[runtime.warm_cd_routes]] must contain 1..16 routes");
        std::size_t i = 0;
        for (const value& e : routes.as_array()) {
            if (!e.is_table()) fail("[[runtime.warm_cd_routes]] entries must be tables");
            // Entries are numbered from 0 in error messages.
            read_warm_route(fmt::format("[[runtime.warm_cd_routes]] entry {}", i++), e, rc);
        }
    }
    read_bool(t, "fast_boot", rc.fast_boot);
    read_bool(t, "openbios", rc.openbios);
    read_bool(t, "bios_hle", rc.bios_hle);
    read_bool(t, "bios_hle_keep_intro", rc.bios_hle_keep_intro);
    read_bool(t, "hide_hidden_mod_features", rc.hide_hidden_mod_features);
    read_bool(t, "hle_scheduler", rc.hle_scheduler);
    read_bool(t, "overlay_cache", rc.overlay_cache);
    read_bool(t, "overlay_capture_history", rc.overlay_capture_history);
    if (t.contains("overlay_capture_persist_dir")) {
        // Kept as relative text, unlike memcard_dir, but it must pass the check that follows.
        rc.overlay_capture_persist_dir = str_at(t, "overlay_capture_persist_dir");
        check_project_relative(rc.overlay_capture_persist_dir, "runtime.overlay_capture_persist_dir");
    }
    read_bool(t, "turbo_loads", rc.turbo_loads, rc.has_turbo_loads);
    read_bool(t, "offer_turbo_loads", rc.offer_turbo_loads, rc.has_offer_turbo_loads);
    read_bool(t, "turbo_audio_sink", rc.turbo_audio_sink);
    read_bool(t, "idle_skip_store_counters", rc.idle_skip_store_counters);
    read_hex_list(t, "idle_skip_store_counter_sites", "runtime.idle_skip_store_counter_sites",
                  rc.idle_skip_store_counter_sites);
    read_bool(t, "idle_skip", rc.idle_skip);
    if (t.contains("overlay_autocompile_cmd")) {
        rc.overlay_autocompile_cmd = str_at(t, "overlay_autocompile_cmd");
        // An empty command is a way to switch the feature off explicitly; there is no separate key
        // for the flag.
        rc.overlay_autocompile_enabled = !rc.overlay_autocompile_cmd.empty();
    }
    if (t.contains("overlay_autocompile_cmd_tcc")) {
        rc.overlay_autocompile_cmd_tcc = str_at(t, "overlay_autocompile_cmd_tcc");
        rc.overlay_autocompile_tcc_enabled = !rc.overlay_autocompile_cmd_tcc.empty();
    }
    if (t.contains("overlay_backend")) rc.overlay_backend = str_at(t, "overlay_backend");
    read_overlay_region_floor(t, rc);
    read_hex_list(t, "overlay_native_block", "runtime.overlay_native_block", rc.overlay_native_block);
}

// ----------------------------------------------------------------- timing tables

void read_tamboro_timing(const value& root, RuntimeConfig& rc) {
    const value* t = find_table(root, "tamboro_timing");
    if (!t) return;
    // Raised before any key is looked at, so an empty table is enough to mark the timing as given.
    rc.has_tamboro_timing = true;
    if (t->contains("mode")) rc.tamboro_mode = ascii_lower(str_at(*t, "mode"));
    read_ranged(*t, "extra_early", 0, 60, "[tamboro_timing] extra_early out of range (0..60): {}",
                rc.tamboro_extra_early);
    read_ranged(*t, "extra_late", 0, 60, "[tamboro_timing] extra_late out of range (0..60): {}", rc.tamboro_extra_late);
}

RuntimeConfig::GuestCycleScaleGatePred read_gate_predicate(const value& p) {
    static constexpr const char* kPrefix = "[timing] guest_cycle_scale_gate: ";
    // find throws when a key is missing, which makes addr and value mandatory; size and mask fall
    // back to a full 32-bit comparison.
    const std::int64_t addr = toml::find(p, "addr").as_integer();
    const std::int64_t val = toml::find(p, "value").as_integer();
    const std::int64_t size = p.contains("size") ? int_at(p, "size") : 4;
    const std::int64_t mask = p.contains("mask") ? int_at(p, "mask") : 0xFFFFFFFFll;
    // All four numbers are checked before any is narrowed, so the casts below cannot change a
    // value.
    for (const auto& [key, v] : {std::pair{"addr", addr}, {"value", val}, {"size", size}, {"mask", mask}}) {
        if (v < 0 || v > 0xFFFFFFFFll) fail(fmt::format("{}{} must be 0..0xFFFFFFFF", kPrefix, key));
    }
    // Removes the segment bits so that one test covers the cached, uncached and physical forms of
    // an address.
    const std::uint32_t phys = static_cast<std::uint32_t>(addr) & 0x1FFFFFFFu;
    const bool size_ok = size == 1 || size == 2 || size == 4;
    // One mask tests two things: bits 23 to 28 must be clear, keeping the address below 8 MB, and
    // so must the bits under the access size. For 0x80012346 the physical part ends in binary 10,
    // so size 2 passes and size 4 fails.
    if (!size_ok || (phys & (0x1F800000u | static_cast<std::uint32_t>(size - 1))) != 0)
        fail(fmt::format("{}addr must be an aligned main-RAM address and size 1, 2 or 4", kPrefix));
    RuntimeConfig::GuestCycleScaleGatePred pred;
    // Stores the address with its segment bits; the masked form served only the check.
    pred.addr = static_cast<std::uint32_t>(addr);
    pred.size = static_cast<std::uint32_t>(size);
    pred.mask = static_cast<std::uint32_t>(mask);
    pred.value = static_cast<std::uint32_t>(val);
    return pred;
}

void read_timing(const value& root, RuntimeConfig& rc) {
    const value* t = find_table(root, "timing");
    if (!t) return;
    read_ranged(*t, "guest_cycle_scale", 1, 64, "[timing] guest_cycle_scale must be 1..64", rc.guest_cycle_scale);
    read_bool(*t, "guest_cycle_scale_gated", rc.guest_cycle_scale_gated);
    read_bool(*t, "guest_cycle_scale_batch", rc.guest_cycle_scale_batch);
    if (t->contains("guest_cycle_scale_gate")) {
        const value& g = t->at("guest_cycle_scale_gate");
        // A lone table is shorthand for a list of one predicate.
        if (g.is_table()) {
            rc.guest_cycle_scale_gate.push_back(read_gate_predicate(g));
        } else {
            const auto& preds = g.as_array();
            // An empty array is accepted and adds no predicates.
            if (preds.size() > 8) fail("[timing] guest_cycle_scale_gate: at most 8 predicates");
            for (const value& p : preds) rc.guest_cycle_scale_gate.push_back(read_gate_predicate(p));
        }
    }
}

// ----------------------------------------------------------------- [video]

void read_resolution(const value& t, const char* key, bool allow_auto, const char* message, std::int32_t& field) {
    // Accepts an integer line count or a string, which may also be a preset word. Any other type
    // ends in the same fixed message because ok stays false.
    if (!t.contains(key)) return;
    const value& v = t.at(key);
    std::int32_t code = 0;
    bool ok = false;
    if (v.is_integer()) {
        const std::int64_t n = v.as_integer();
        // The integer 1 is refused just like the text "1", so it cannot be mistaken for the native
        // code.
        ok = n >= 2 && n <= kResolutionMaxLines;
        // May lose bits when n is out of range, but then ok is false and the result is never
        // stored.
        code = static_cast<std::int32_t>(n);
    } else if (v.is_string()) {
        ok = resolution_code_from_text(v.as_string().str, allow_auto, code);
    }
    if (!ok) fail(message);
    field = code;
}

void read_lines_cap(const value& t, const char* key, const char* message, std::uint32_t& field) {
    if (!t.contains(key)) return;
    const std::int64_t v = int_at(t, key);
    // Zero is let through as the off value, while 1..239 is refused: 0 and 240 pass, 200 does not.
    if (v != 0 && (v < 240 || v > kResolutionMaxLines)) fail(fmt::format(fmt::runtime(message), v));
    field = static_cast<std::uint32_t>(v);
}

void read_video(const value& root, const std::filesystem::path& project_root, RuntimeConfig& rc) {
    const value* tp = find_table(root, "video");
    if (!tp) return;
    const value& t = *tp;
    read_ranged(t, "supersampling", 1, 32, "[video] supersampling out of range (1..32): {}", rc.supersampling);
    rc.has_depth24_trailing_margin |=
        read_ranged(t, "depth24_trailing_margin", 0, 64, "[video] depth24_trailing_margin out of range (0..64): {}",
                    rc.depth24_trailing_margin);
    read_bool(t, "fmv_crop_to_picture", rc.fmv_crop_to_picture);
    // The only setting that allows "auto"; the minimum for dynamic resolution below passes false.
    read_resolution(t, "internal_resolution", true,
                    "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, "
                    "auto, or a number of lines",
                    rc.internal_resolution);
    read_bool(t, "dynamic_resolution", rc.dynamic_resolution);
    read_resolution(t, "dynamic_resolution_min", false,
                    "[video] dynamic_resolution_min must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, "
                    "display, or a number of lines",
                    rc.dynamic_resolution_min);
    read_ranged(t, "resolution_reference_lines", 120, 1024,
                "[video] resolution_reference_lines out of range (120..1024): {}", rc.resolution_reference_lines);
    read_lines_cap(t, "match_display_max_lines", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}",
                   rc.match_display_max_lines);
    read_lines_cap(t, "supersample_disable_at_lines", "[video] supersample_disable_at_lines must be 0 or 240..8640: {}",
                   rc.supersample_disable_at_lines);
    read_ranged(t, "window_width", 640, 7680, "[video] window_width out of range (640..7680): {}", rc.window_width);
    read_bool(t, "antialiasing", rc.antialiasing);
    static constexpr Word kAaModes[] = {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}};
    read_word(t, "antialiasing_mode", kAaModes,
              "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}", rc.antialiasing_mode);
    if (t.contains("bloom")) {
        std::string as_read;
        const double v = number_at(t, "bloom", as_read);
        // Written as a negated range so that NaN, which TOML can express, fails too: comparisons
        // with NaN are false.
        if (!(v >= 0.0 && v <= 2.0)) fail("[video] bloom out of range (0.0..2.0): " + as_read);
        rc.bloom = static_cast<float>(v);
    }
    if (t.contains("post_shader")) {
        const std::string& s = str_at(t, "post_shader");
        // An empty string leaves the field unset; resolving it would put a path there instead.
        if (!s.empty()) rc.post_shader = host_resolve(project_root, s).string();
    }
    if (t.contains("supersample")) {
        std::string as_read;
        const double v = number_at(t, "supersample", as_read);
        if (!(v >= 1.0 && v <= 4.0)) fail("[video] supersample out of range (1.0..4.0): " + as_read);
        // Adding 0.5 rounds to the nearest thousandth: 1.0006 becomes 1001.1 and is stored as
        // 1001. The bounds above limit the result to 1000..4000.
        rc.supersample_permille = static_cast<std::uint32_t>(v * 1000.0 + 0.5);
    }
    // The codes skip 2, so a stored value cannot be used as an index into this list.
    static constexpr Word kTexFilters[] = {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}};
    read_word(t, "texture_filtering", kTexFilters,
              "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}", rc.texture_filtering);
    if (t.contains("fmv_filter")) {
        const std::string& s = str_at(t, "fmv_filter");
        // Writes straight into the record, which is fine because the parser leaves the field alone
        // when it fails.
        if (!video_fmv_filter_parse(s, rc.fmv_filter))
            fail(fmt::format("[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}", s));
    }
    static constexpr Word kRenderers[] = {{"software", 0}, {"opengl", 1}, {"vulkan", 2}};
    read_word(t, "renderer", kRenderers, "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}",
              rc.renderer);
    read_bool(t, "offer_vulkan", rc.offer_vulkan);
    read_bool(t, "geometry_correction", rc.geometry_correction);
    read_bool(t, "perspective_texturing", rc.perspective_texturing);
    read_bool(t, "pgxp_cpu_mode", rc.pgxp_cpu_mode);
    if (t.contains("pgxp_tolerance")) {
        rc.pgxp_tolerance = toml_number(t, "pgxp_tolerance");
        rc.has_pgxp_tolerance = true;
    }
    read_bool(t, "pgxp_position_fallback", rc.pgxp_position_fallback, rc.has_pgxp_position_fallback);
    read_bool(t, "pgxp_preserve_projection", rc.pgxp_preserve_projection);
    read_bool(t, "fmv_chroma_smoothing", rc.fmv_chroma_smoothing);
    static constexpr Word kLod[] = {{"off", 0}, {"mipmap", 1}};
    read_word(t, "texture_lod", kLod, "[video] texture_lod must be \"off\" or \"mipmap\": {}", rc.texture_lod);
    read_ranged(t, "anisotropic_filtering", 1, 16, "[video] anisotropic_filtering must be 1..16: {}",
                rc.anisotropic_filtering);
    read_bool(t, "accurate_blending", rc.accurate_blending);
    // "scaled" is accepted as another word for "on" and cannot be told apart from it afterwards.
    static constexpr Word kDither[] = {{"off", 0}, {"on", 1}, {"scaled", 1}, {"fine", 2}};
    read_word(t, "dithering", kDither, "[video] dithering must be \"on\", \"fine\" or \"off\": {}", rc.dithering);
    read_bool(t, "pgxp_depth_buffer", rc.pgxp_depth_buffer);
    read_bool(t, "pgxp_color_correction", rc.pgxp_color_correction);
    if (t.contains("pgxp_depth_threshold")) rc.pgxp_depth_threshold = toml_number(t, "pgxp_depth_threshold");
    static constexpr Word kSeam[] = {{"off", 0}, {"fine", 1}, {"wide", 2}};
    read_word(t, "pgxp_seam", kSeam, "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"", rc.pgxp_seam);
    read_bool(t, "pgxp_mod_only", rc.pgxp_mod_only);
    static constexpr Word kCrt[] = {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}};
    read_word(t, "crt_filter", kCrt, "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}",
              rc.crt_filter);
    read_bool(t, "scanlines", rc.scanlines);
    if (t.contains("scanline_strength")) {
        const double v = toml_number(t, "scanline_strength");
        // Out-of-range numbers are clamped here, not refused as for bloom: 1.7 becomes 1.0 and
        // -0.2 becomes 0.0.
        rc.scanline_strength = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    }
    read_bool(t, "auto_skip_fmv", rc.auto_skip_fmv);
    read_bool(t, "offer_skip_fmv", rc.offer_skip_fmv);
    if (t.contains("fmv_skip_total_table"))
        rc.fmv_skip_total_table = static_cast<std::uint32_t>(int_at(t, "fmv_skip_total_table"));
    if (t.contains("fmv_skip_movie_id"))
        rc.fmv_skip_movie_id = static_cast<std::uint32_t>(int_at(t, "fmv_skip_movie_id"));
    if (t.contains("fmv_skip_end_total"))
        rc.fmv_skip_end_total = static_cast<std::uint32_t>(int_at(t, "fmv_skip_end_total"));
    read_bool(t, "fmv_skip_no_xa", rc.fmv_skip_no_xa);
    read_ranged(t, "fmv_skip_no_xa_hold", 4, 3600, "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks",
                rc.fmv_skip_no_xa_hold);
    read_bool(t, "low_latency_input", rc.low_latency_input);
    read_bool(t, "texture_window_batching", rc.texture_window_batching);
    read_bool(t, "render_thread", rc.render_thread);
    read_bool(t, "offer_render_pipeline", rc.offer_render_pipeline);
    read_bool(t, "present_thread", rc.present_thread);
    read_bool(t, "frame_generation", rc.frame_generation);
    static constexpr Word kFrameGen[] = {{"redraw", 0}, {"reprojection", 1}};
    read_word(t, "frame_generation_method", kFrameGen,
              "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}", rc.frame_generation_method);
    // Two pairs of words are synonyms: "on" and "vsync" give 1, "off" and "immediate" give 0. The
    // codes are signed, so the field has to be a signed type to hold -1.
    static constexpr Word kVsync[] = {{"on", 1},        {"vsync", 1},     {"off", 0},
                                      {"immediate", 0}, {"adaptive", -1}, {"vrr", 2}};
    read_word(t, "vsync", kVsync, "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}",
              rc.vsync);
    read_bool(t, "frame_interpolation", rc.frame_interpolation);
    if (t.contains("frame_interpolation_fps")) {
        const std::int64_t v = int_at(t, "frame_interpolation_fps");
        // The upper bound exists for the cast below, which then keeps the value intact.
        if (v != 0 && (v < 90 || v > INT32_MAX)) fail("[video] frame_interpolation_fps must be 0 (display) or >= 90");
        rc.frame_interpolation_fps = static_cast<std::int32_t>(v);
    }
    read_bool(t, "offer_frame_interpolation", rc.offer_frame_interpolation);
    if (t.contains("aspect_ratio")) {
        const std::string& s = str_at(t, "aspect_ratio");
        // On success both terms are replaced at once; on failure the 4:3 default is untouched,
        // though the parse ends anyway.
        if (!parse_aspect_ratio(s, rc.aspect_ratio_w, rc.aspect_ratio_h))
            fail(
                fmt::format("[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 "
                            "(e.g. \"4:3\", \"16:9\"): {}",
                            s));
    }
}

// ----------------------------------------------------------------- [launcher], [audio], [controller]

void read_launcher(const value& root, RuntimeConfig& rc) {
    if (const value* t = find_table(root, "launcher")) read_bool(*t, "quick_controls", rc.quick_controls);
}

void read_audio(const value& root, RuntimeConfig& rc) {
    const value* t = find_table(root, "audio");
    if (!t) return;
    read_ranged(*t, "buffer_ms", 30, 500, "[audio] buffer_ms out of range (30..500): {}", rc.buffer_ms);
    read_bool(*t, "spu_hq", rc.spu_hq);
}

void read_controller(const value& root, RuntimeConfig& rc) {
    const value* tp = find_table(root, "controller");
    if (!tp) return;
    const value& t = *tp;
    // Either target may be null, which lets one helper serve the shared default and the per-pad
    // keys. The flag rises even when the chosen mode equals the default.
    auto analog_flag = [&](const char* key, std::int32_t* a, std::int32_t* b) {
        if (!t.contains(key)) return;
        const std::int32_t mode = t.at(key).as_boolean() ? kPadModeAnalog : kPadModeDigital;
        if (a) *a = mode;
        if (b) *b = mode;
        rc.has_pad_modes = true;
    };
    auto mode_word = [&](const char* key, std::int32_t* a, std::int32_t* b) {
        if (!t.contains(key)) return;
        const std::int32_t mode = pad_mode_from_string(str_at(t, key), kPadModeAnalog);
        if (a) *a = mode;
        if (b) *b = mode;
        rc.has_pad_modes = true;
    };
    // Later calls overwrite earlier ones, so this order is the precedence. A per-pad key beats the
    // default of its own kind, but all the mode words come after the analog flags: default_mode
    // therefore replaces even a p1_analog setting.
    analog_flag("default_analog", &rc.p1_mode, &rc.p2_mode);
    analog_flag("p1_analog", &rc.p1_mode, nullptr);
    analog_flag("p2_analog", &rc.p2_mode, nullptr);
    mode_word("default_mode", &rc.p1_mode, &rc.p2_mode);
    mode_word("p1_mode", &rc.p1_mode, nullptr);
    mode_word("p2_mode", &rc.p2_mode, nullptr);
    if (t.contains("p1_device")) {
        rc.p1_device = str_at(t, "p1_device");
        // Assigned rather than only raised, so an empty string leaves the device marked as not
        // chosen.
        rc.has_p1_device = !rc.p1_device.empty();
    }
    if (t.contains("p2_device")) {
        rc.p2_device = str_at(t, "p2_device");
        rc.has_p2_device = !rc.p2_device.empty();
    }
    read_bool(t, "lock_mode", rc.lock_mode);
    read_bool(t, "lock_device", rc.lock_device);
    rc.has_deadzone |=
        read_ranged(t, "deadzone", 0, 32767, "[controller] deadzone out of range (0..32767): {}", rc.deadzone);
    rc.has_multitap_port |=
        read_ranged(t, "multitap_port", 1, 2, "[controller] multitap_port must be 1 or 2, got {}", rc.multitap_port);
    read_bool(t, "multitap", rc.multitap, rc.has_multitap);
    read_bool(t, "multitap_analog", rc.multitap_analog, rc.has_multitap_analog);
    read_bool(t, "legacy_pad_config", rc.legacy_pad_config);
    if (t.contains("direct_shortcut")) {
        rc.direct_shortcut = str_at(t, "direct_shortcut");
        const std::string& s = rc.direct_shortcut;
        // Matched exactly, with no lowering of case, and an empty string is refused like any
        // unknown word.
        if (s != "rewind" && s != "save_state_menu" && s != "fast_forward" && s != "fast_forward_toggle")
            fail(
                fmt::format("[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or "
                            "fast_forward_toggle, got '{}'",
                            s));
        // The button is looked at only inside this branch, so a direct_shortcut_button without a
        // direct_shortcut is ignored.
        if (!t.contains("direct_shortcut_button")) fail("[controller] direct_shortcut needs direct_shortcut_button");
        rc.direct_shortcut_button = str_at(t, "direct_shortcut_button");
    }
    read_bool(t, "select_shortcuts", rc.select_shortcuts);
    read_bool(t, "experimental_jogcon_force_feedback", rc.experimental_jogcon_force_feedback);
    read_bool(t, "experimental_jogcon_force_feedback_invert", rc.experimental_jogcon_force_feedback_invert);
    rc.has_anti_deadzone |= read_ranged(t, "anti_deadzone", 0, 32767,
                                        "[controller] anti_deadzone out of range (0..32767): {}", rc.anti_deadzone);
}

} // namespace

// TOML keeps 1 and 1.0 as different types, so a whole number written without a point needs its own
// branch. Other types raise the library's type error, and so does a missing key in its own way;
// callers here test for the key first.
double toml_number(const toml::value& table, const std::string& key) {
    const toml::value& v = table.at(key);
    if (v.is_integer()) return static_cast<double>(v.as_integer());
    return v.as_floating();
}

RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root) {
    RuntimeConfig rc;
    // Must stay ahead of the [runtime] reader, so that a language given there has the last word.
    read_localization(root, rc);
    read_runtime(root, project_root, rc);
    read_tamboro_timing(root, rc);
    read_timing(root, rc);
    read_video(root, project_root, rc);
    read_launcher(root, rc);
    read_audio(root, rc);
    read_controller(root, rc);
    return rc;
}

} // namespace VAVAdadizV4
