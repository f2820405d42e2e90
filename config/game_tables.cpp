// game.toml tables after the program table's own keys, up to [load_accel].
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "config/host_resolve.h"
#include "config/toml_tables.h"

namespace VAVAdadizV4 {

namespace {

using toml::value;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// A required key: at() throws when it is missing and as_string() when it is no string. The
// reference points into the parsed table, so copy it if it must outlive that.
const std::string& str_at(const value& t, const char* key) { return t.at(key).as_string().str; }

// An absent key leaves the field as it was, so the default in GameConfig stands; a value that is
// not a boolean throws.
void read_bool(const value& t, const char* key, bool& field) {
    if (t.contains(key)) field = t.at(key).as_boolean();
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "required_disc_sha256" and "required_disc_fps": present means at least one
// full 64-digit hash.
void read_hash_list(const value& program, const char* key, std::vector<std::string>& out) {
    // Absent means no requirement and leaves the list alone, while a present but empty array is
    // refused below, so a requirement can't be written that names no hash.
    if (!program.contains(key)) return;
    const auto& items = program.at(key).as_array();
    if (items.empty()) fail(fmt::format("game.{} must not be empty", key));
    for (const value& item : items) {
        std::string hash = item.as_string().str;
        bool ok = hash.size() == 64;
        for (char c : hash) ok = ok && is_hex_digit(c);
        if (!ok) fail(fmt::format("game.{} requires 64 hexadecimal characters per hash", key));
        // Kept in lower case, so two spellings of one hash compare equal.
        out.push_back(to_lower_ascii(std::move(hash)));
    }
}

// Reads the split-screen keys of [netplay]. The order matters: local_viewport comes first because
// the aspect, renderer and state keys are refused without it, and the renderer must be known
// before the width sites are checked.
void read_local_viewport_keys(const value& t, GameConfig& cfg) {
    if (t.contains("local_viewport")) {
        cfg.local_viewport = to_lower_ascii(str_at(t, "local_viewport"));
        // An empty string passes and counts as unset in the checks further down.
        if (!cfg.local_viewport.empty() && cfg.local_viewport != "vertical_split")
            fail(fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", cfg.local_viewport));
    }
    if (t.contains("local_viewport_aspect")) {
        cfg.local_viewport_aspect = to_lower_ascii(str_at(t, "local_viewport_aspect"));
        const std::string& a = cfg.local_viewport_aspect;
        // An empty aspect skips both checks, so it may stand without local_viewport.
        if (!a.empty()) {
            if (a != "16:9" && a != "21:9" && a != "fixed" && a != "adaptive")
                fail(
                    fmt::format("[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or "
                                "\"adaptive\", got '{}'",
                                a));
            if (cfg.local_viewport.empty()) fail("[netplay] local_viewport_aspect requires local_viewport");
        }
    }
    // Read here but checked only after the renderer key, since a non-empty list is valid with
    // "projection" alone.
    cfg.local_viewport_width_sites =
        hex32_list_at(t, "local_viewport_width_sites", "netplay.local_viewport_width_sites");
    if (t.contains("local_viewport_renderer")) {
        cfg.local_viewport_renderer = to_lower_ascii(str_at(t, "local_viewport_renderer"));
        const std::string& r = cfg.local_viewport_renderer;
        // Unlike the two keys above, an empty string is refused here; leave the key out to keep
        // the default.
        if (r != "native_wide" && r != "projection")
            fail(fmt::format("[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got '{}'",
                             r));
        if (cfg.local_viewport.empty()) fail("[netplay] local_viewport_renderer requires local_viewport");
    }
    const auto& sites = cfg.local_viewport_width_sites;
    if (!sites.empty()) {
        if (cfg.local_viewport_renderer != "projection")
            fail("[netplay] local_viewport_width_sites requires projection renderer");
        if (sites.size() > 16) fail("[netplay] local_viewport_width_sites supports at most 16 sites");
        std::set<std::uint32_t> seen;
        for (std::uint32_t a : sites) {
            // Drops the segment bits and the two alignment bits, so 0x80012340 and 0xA0012340 both
            // give 0x00012340 and the second is reported as a duplicate. The limit of 0x800000
            // applies to this physical address.
            const std::uint32_t phys = a & 0x1FFFFFFCu;
            // Alignment is tested on the address as written, because the mask has already cleared
            // those bits in phys.
            if ((a & 3u) != 0 || phys >= 0x800000u)
                fail("[netplay] local_viewport_width_sites requires aligned main RAM addresses");
            if (!seen.insert(phys).second) fail("[netplay] duplicate local_viewport_width_sites address");
        }
    }
    const bool has_addr = t.contains("local_viewport_state_addr");
    const bool has_values = t.contains("local_viewport_state_values");
    // Both or neither: an address without values, or values without an address, is an error, and
    // having neither ends the function normally.
    if (has_addr != has_values)
        fail("[netplay] local_viewport_state_addr and local_viewport_state_values must be set together");
    if (!has_addr) return;
    if (cfg.local_viewport.empty()) fail("[netplay] local_viewport_state_addr requires local_viewport");
    cfg.local_viewport_state_addr = hex32_at(t, "local_viewport_state_addr", "netplay.local_viewport_state_addr");
    cfg.local_viewport_state_values =
        hex32_list_at(t, "local_viewport_state_values", "netplay.local_viewport_state_values");
    // The pair test above looks only at whether the key exists, so an empty array gets this far
    // and has to be refused here.
    if (cfg.local_viewport_state_values.empty()) fail("[netplay] local_viewport_state_values must not be empty");
}

// Reads one [[ravedailer.patch]] entry and appends it to cfg.patches once every check has passed.
// The id, address, expected and replacement keys are required; note is optional. Each entry is
// compared with those accepted before it, so a clash is reported at the later of the two.
void read_patch(const value& e, const GameTomlContext& ctx, GameConfig& cfg) {
    RavedailerPatch p;
    p.id = str_at(e, "id");
    p.address = hex32_at(e, "address", "ravedailer.patch.address");
    p.expected = hex32_at(e, "expected", "ravedailer.patch.expected");
    p.replacement = hex32_at(e, "replacement", "ravedailer.patch.replacement");
    if (e.contains("note")) p.note = str_at(e, "note");
    if (p.id.empty()) fail("ravedailer.patch.id must not be empty");
    if ((p.address & 3u) != 0)
        fail(fmt::format("{}ravedailer patch '{}' address 0x{:08X} is not instruction-aligned", ctx.prefix(), p.id,
                         p.address));
    // Compares sites without their segment bits: 0x80010000 and 0xA0010000 both become 0x00010000,
    // so they can't both be patched.
    const std::uint32_t phys = p.address & 0x1FFFFFFFu;
    for (const RavedailerPatch& other : cfg.patches) {
        if (other.id == p.id) fail(fmt::format("{}duplicate [[ravedailer.patch]] id '{}'", ctx.prefix(), p.id));
        if ((other.address & 0x1FFFFFFFu) == phys)
            fail(
                fmt::format("{}duplicate [[ravedailer.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one "
                            "site)",
                            ctx.prefix(), phys));
    }
    cfg.patches.push_back(std::move(p));
}

// The [ravedailer] table, or an empty one in set mode; null means missing.
const value* ravedailer_table(const value& root, const GameTomlContext& ctx) {
    // Static because the function returns its address, which must stay valid after the call. In
    // the other case the pointer leads into root, so root has to outlive its use.
    static const value kEmpty = value(toml::table());
    if (root.contains("ravedailer")) return &root.at("ravedailer");
    return ctx.set_mode ? &kEmpty : nullptr;
}

} // namespace

// The value must be a TOML string holding hex text; a bare integer makes as_string() throw. The
// field name is handed to parse_hex along with the text, and the cast keeps the low 32 bits of its
// result.
std::uint32_t hex32_at(const value& table, const char* key, const std::string& field) {
    return static_cast<std::uint32_t>(parse_hex(str_at(table, key), field));
}

// An absent key and an empty array both give an empty list. A caller that must tell them apart
// tests contains() itself, as the local_viewport_state_values check does.
std::vector<std::uint32_t> hex32_list_at(const value& table, const char* key, const std::string& field) {
    std::vector<std::uint32_t> out;
    if (!table.contains(key)) return out;
    for (const value& e : table.at(key).as_array())
        out.push_back(static_cast<std::uint32_t>(parse_hex(e.as_string().str, field)));
    return out;
}

// Changes only the bytes A to Z, whatever the locale, so UTF-8 text keeps its other bytes and its
// length.
std::string to_lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Drops the folders and a final .bin or .exe in any letter case, keeping the case of the rest:
// "disc/MAIN.EXE" gives "MAIN", while "MAIN.01" stays whole.
std::string derive_out_stem(std::string_view exe_text) {
    std::string name = std::filesystem::path(std::string(exe_text)).filename().string();
    // With a shorter name, size() - 4 would wrap around and substr would throw.
    if (name.size() >= 4) {
        const std::string ext = to_lower_ascii(name.substr(name.size() - 4));
        if (ext == ".bin" || ext == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

// Reads what identifies the title's discs. The disc list has to be filled first, because
// program_discs is checked against its length. When both "discs" and "disc" are present, "discs"
// wins and the other is not read.
void read_disc_identity_keys(const value& program, const GameTomlContext& ctx, GameConfig& cfg) {
    if (program.contains("discs")) {
        for (const value& d : program.at("discs").as_array())
            cfg.discs.push_back(host_resolve(ctx.project_root, d.as_string().str));
    } else if (program.contains("disc")) {
        cfg.discs.push_back(host_resolve(ctx.project_root, str_at(program, "disc")));
    }
    if (program.contains("disc_serials")) {
        for (const value& s : program.at("disc_serials").as_array()) cfg.disc_serials.push_back(s.as_string().str);
    }
    if (program.contains("program_discs")) {
        const auto count = static_cast<std::int64_t>(cfg.discs.size());
        for (const value& item : program.at("program_discs").as_array()) {
            // Kept at 64 bits until the range check has passed, so a huge number can't be narrowed
            // into a valid position. With two discs, [2, 1] is accepted, [2, 2] fails at its
            // second entry and 3 fails as beyond the count; with no discs every entry fails.
            const std::int64_t v = item.as_integer();
            bool repeated = false;
            for (std::int32_t earlier : cfg.program_discs) repeated = repeated || earlier == v;
            if (v < 1 || v > count || repeated)
                fail(
                    fmt::format("[game] program_discs must list distinct 1-based positions in [game] discs; got {} "
                                "with {} disc(s)",
                                v, count));
            cfg.program_discs.push_back(static_cast<std::int32_t>(v));
        }
    }
    if (program.contains("disc_crc")) {
        cfg.disc_crc = hex32_at(program, "disc_crc", "game.disc_crc");
        // The flag, not the value, says that a CRC was given, so zero remains a usable CRC.
        cfg.has_disc_crc = true;
    }
    if (program.contains("disc_sha1")) cfg.disc_sha1 = to_lower_ascii(str_at(program, "disc_sha1"));
    read_hash_list(program, "required_disc_sha256", cfg.required_disc_sha256);
    read_hash_list(program, "required_disc_fps", cfg.required_disc_fps);
}

void read_netplay_table(const value& root, const GameTomlContext&, GameConfig& cfg) {
    if (!root.contains("netplay")) return;
    const value& t = root.at("netplay");
    read_bool(t, "content_negotiation", cfg.content_negotiation);
    read_bool(t, "require_cue", cfg.require_cue);
    // The casts keep the low 32 bits and read them as signed, so 4294967295 is stored as -1.
    if (t.contains("required_tracks"))
        cfg.required_tracks =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(t.at("required_tracks").as_integer()));
    if (t.contains("required_leadout_lba")) {
        cfg.required_leadout_lba = static_cast<std::uint32_t>(t.at("required_leadout_lba").as_integer());
        // Tells a given value of 0 from no value.
        cfg.has_required_leadout_lba = true;
    }
    if (t.contains("required_disc_fp")) cfg.required_disc_fp = to_lower_ascii(str_at(t, "required_disc_fp"));
    // Goes to a list of its own, apart from cfg.required_disc_fps, which read_disc_identity_keys
    // fills from the key of the same name in the program table.
    if (t.contains("required_disc_fps")) {
        for (const value& fp : t.at("required_disc_fps").as_array())
            cfg.netplay_required_disc_fps.push_back(to_lower_ascii(fp.as_string().str));
    }
    read_local_viewport_keys(t, cfg);
}

// Outside set mode the [ravedailer] table and its seeds key are both required. In set mode a
// missing table reads as an empty one, so the defaults below still get applied.
void read_ravedailer_generator_keys(const value& root, const GameTomlContext& ctx, GameConfig& cfg) {
    const value* tp = ravedailer_table(root, ctx);
    if (!tp) fail(ctx.prefix() + "missing [ravedailer] block");
    const value& t = *tp;
    if (t.contains("seeds")) {
        cfg.seeds = host_resolve(ctx.project_root, str_at(t, "seeds"));
    } else if (!ctx.set_mode) {
        fail(ctx.prefix() + "[ravedailer] missing 'seeds' field");
    }
    if (t.contains("bios_thunks")) cfg.bios_thunks = host_resolve(ctx.project_root, str_at(t, "bios_thunks"));
    if (t.contains("bios_config")) cfg.bios_config = host_resolve(ctx.project_root, str_at(t, "bios_config"));
    // The default goes through host_resolve too, so it lands in "generated" under the project
    // root.
    cfg.out_dir = host_resolve(ctx.project_root, t.contains("out_dir") ? str_at(t, "out_dir") : "generated");
    read_bool(t, "strict", cfg.strict);
    if (t.contains("discovery")) {
        cfg.discovery = str_at(t, "discovery");
        // Compared exactly, with no lower-casing, so "Reachable" is refused.
        if (cfg.discovery != "whole-image" && cfg.discovery != "reachable")
            fail(ctx.prefix() + "[ravedailer].discovery must be 'whole-image' or 'reachable'");
    }
    // A given out_stem is taken as written; only the name derived from the executable loses its
    // extension.
    cfg.out_stem = t.contains("out_stem") ? str_at(t, "out_stem") : derive_out_stem(ctx.exe_text);
    if (t.contains("patch")) {
        for (const value& e : t.at("patch").as_array()) read_patch(e, ctx, cfg);
    }
}

void read_video_offer_vulkan(const value& root, const GameTomlContext&, GameConfig& cfg) {
    if (root.contains("video")) read_bool(root.at("video"), "offer_vulkan", cfg.offer_vulkan);
}

void read_data_shards_table(const value& root, const GameTomlContext&, GameConfig& cfg) {
    // A table without funcs assigns an empty list; without the table the field is left alone.
    if (root.contains("data_shards"))
        cfg.data_shard_funcs = hex32_list_at(root.at("data_shards"), "funcs", "data_shards.funcs");
}

void read_ravedailer_function_lists(const value& root, const GameTomlContext& ctx, GameConfig& cfg) {
    const value* tp = ravedailer_table(root, ctx);
    if (!tp) return; // the first half has already refused this
    const value& t = *tp;
    cfg.mod_instruction_sites = hex32_list_at(t, "mod_instruction_sites", "ravedailer.mod_instruction_sites");
    for (std::uint32_t v : cfg.mod_instruction_sites) {
        // Refuses anything from 0xC0000000 up, then any address with bits 0-1 or 23-28 set. That
        // leaves word-aligned addresses whose physical part is below 0x800000: 0x80012340 and
        // 0xA0012340 pass, 0x80012342 and 0x1F800000 do not.
        if (v >= 0xC0000000u || (v & 0x1F800003u) != 0) fail("mod instruction site must be aligned main RAM");
    }
    cfg.mod_function_entry_funcs = hex32_list_at(t, "mod_function_entry_funcs", "ravedailer.mod_function_entry_funcs");
    cfg.hot_funcs = hex32_list_at(t, "hot_funcs", "ravedailer.hot_funcs");
    read_bool(t, "load_charge_batch", cfg.load_charge_batch);
    cfg.load_charge_batch_funcs = hex32_list_at(t, "load_charge_batch_funcs", "ravedailer.load_charge_batch_funcs");
    // Batching switched on without functions of its own falls back to the hot ones, so hot_funcs
    // must be read before this line. An explicitly empty list counts as none given.
    if (cfg.load_charge_batch && cfg.load_charge_batch_funcs.empty()) cfg.load_charge_batch_funcs = cfg.hot_funcs;
}

// Reads [load_accel.vsync_query], whose five address keys work as one group. The event_horizon
// keys are read only once that group is complete; without it they are ignored.
void read_load_accel_table(const value& root, const GameTomlContext& ctx, GameConfig& cfg) {
    if (!root.contains("load_accel")) return;
    const value& accel = root.at("load_accel");
    if (!accel.contains("vsync_query")) return;
    const value& q = accel.at("vsync_query");
    static const char* const kKeys[] = {"func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr",
                                        "timer1_cache_addr"};
    int present = 0;
    // None present means the feature isn't configured, one to four is an error, and five goes on.
    // The 5 below is the length of kKeys, so the two must change together.
    for (const char* k : kKeys) present += q.contains(k) ? 1 : 0;
    if (present == 0) return;
    if (present != 5)
        fail(ctx.prefix() +
             "[load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and timer1_cache_addr "
             "must be set together");
    cfg.vsync_query_func = hex32_at(q, "func", "load_accel.vsync_query.func");
    cfg.vsync_query_counter_addr = hex32_at(q, "counter_addr", "load_accel.vsync_query.counter_addr");
    cfg.vsync_query_gpustat_ptr_addr = hex32_at(q, "gpustat_ptr_addr", "load_accel.vsync_query.gpustat_ptr_addr");
    cfg.vsync_query_timer1_ptr_addr = hex32_at(q, "timer1_ptr_addr", "load_accel.vsync_query.timer1_ptr_addr");
    cfg.vsync_query_timer1_cache_addr = hex32_at(q, "timer1_cache_addr", "load_accel.vsync_query.timer1_cache_addr");
    cfg.event_horizon_sites = hex32_list_at(q, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites");
    cfg.event_horizon_extra_sites =
        hex32_list_at(q, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites");
    read_bool(q, "event_horizon_any", cfg.event_horizon_any);
}

} // namespace VAVAdadizV4
