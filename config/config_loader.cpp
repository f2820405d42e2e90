#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fmt/core.h>
#include <toml.hpp>

#include "config/game_config.h"
#include "config/host_resolve.h"
#include "config/ps1_exe.h"
#include "config/toml_tables.h"
#include "config/toml_text.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

fs::path make_absolute(const fs::path& p) { return p.has_root_directory() ? p : fs::absolute(p); }

std::uint32_t hex32(const toml::value& table, const char* key, const char* field) {
    return static_cast<std::uint32_t>(parse_hex(table.at(key).as_string().str, field));
}

// Header values that stand in for absent address keys.
struct ExeDefaults {
    std::uint32_t load = 0;
    std::uint32_t entry = 0;
    std::uint32_t size = 0;
    std::uint32_t stack = 0;
};

std::optional<ExeDefaults> read_exe_defaults(const fs::path& exe_path) {
    if (exe_path.empty()) return std::nullopt;
    std::string ignored;
    const auto exe = VAVAdadiz::PS1ExeParser::parse_file(exe_path, ignored);
    if (!exe) return std::nullopt;
    ExeDefaults d;
    d.load = exe->header.load_address();
    d.entry = exe->header.entry_pc();
    d.size = (exe->header.program_size() + 0xFFFu) & ~0xFFFu;
    d.stack = exe->header.stack_base();
    return d;
}

void read_program_table(const toml::value& root, const toml::value& program, GameTomlContext& ctx, GameConfig& cfg) {
    if (program.contains("name")) {
        cfg.name = program.at("name").as_string().str;
    } else if (ctx.set_mode && root.at("set").contains("title")) {
        cfg.name = root.at("set").at("title").as_string().str;
    } else {
        cfg.name = toml::find<std::string>(program, "name"); // the reader's key-not-found error
    }
    if (program.contains("id")) cfg.id = program.at("id").as_string().str;
    if (program.contains("region")) cfg.region = program.at("region").as_string().str;
    if (program.contains("players"))
        cfg.players = static_cast<std::int32_t>(static_cast<std::uint32_t>(program.at("players").as_integer()));

    if (program.contains("exe")) {
        ctx.exe_text = program.at("exe").as_string().str;
    } else if (program.contains("rom")) {
        ctx.exe_text = program.at("rom").as_string().str;
    } else if (!ctx.set_mode) {
        throw std::runtime_error(ctx.prefix() + "[game] missing 'exe' or 'rom' field");
    }
    if (!ctx.exe_text.empty()) cfg.exe_path = host_resolve(ctx.project_root, ctx.exe_text);

    const bool has_load = program.contains("load_address");
    const bool has_entry = program.contains("entry_pc");
    const bool has_size = program.contains("text_size");
    const bool has_stack = program.contains("stack_base");
    std::optional<ExeDefaults> header;
    if (!(has_load && has_entry && has_size && has_stack)) header = read_exe_defaults(cfg.exe_path);

    if (has_load) {
        cfg.load_address = hex32(program, "load_address", "game.load_address");
    } else if (header) {
        cfg.load_address = header->load;
    } else if (ctx.set_mode) {
        cfg.load_address = 0x80010000u;
    } else {
        throw std::runtime_error(
            "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
    }

    if (has_entry) {
        cfg.entry_pc = hex32(program, "entry_pc", "game.entry_pc");
    } else {
        cfg.entry_pc = header ? header->entry : cfg.load_address;
    }

    if (has_size) {
        cfg.text_size = hex32(program, "text_size", "game.text_size");
    } else if (header) {
        cfg.text_size = header->size;
    } else if (ctx.set_mode) {
        cfg.text_size = 0;
    } else {
        throw std::runtime_error("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
    }

    if (has_stack) {
        cfg.stack_base = hex32(program, "stack_base", "game.stack_base");
    } else if (header && header->stack != 0) {
        cfg.stack_base = header->stack;
    } else {
        cfg.stack_base = 0x801FFFF0u;
    }
}

} // namespace

std::uint64_t parse_hex(std::string_view text, std::string_view field) {
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(begin, &end, 16);
    const char* reason = nullptr;
    if (end == begin) {
        reason = "no hexadecimal digits";
    } else if (errno == ERANGE) {
        reason = "value does not fit in 64 bits";
    }
    if (reason)
        throw std::runtime_error(
            fmt::format("config field '{}': expected hex string, got '{}' ({})", field, s, reason));
    return v;
}

fs::path find_project_root(const fs::path& config_file) {
    const fs::path start = make_absolute(config_file).parent_path();
    if (entry_exists(start / "licenses" / "vavadadiz-LICENSE")) return start;
    fs::path dir = start;
    for (int visited = 0; visited < 8; ++visited) {
        for (const char* marker : {".gitignore", ".git", "CMakeLists.txt"}) {
            if (entry_exists(dir / marker)) return dir;
        }
        fs::path parent = dir.parent_path();
        if (parent == dir) break;
        dir = std::move(parent);
    }
    return start;
}

GameConfig load_game_config(const fs::path& path) {
    GameTomlContext ctx;
    ctx.config_path = make_absolute(path);
    const fs::file_status st = fs::status(ctx.config_path);
    if (st.type() == fs::file_type::not_found)
        throw std::runtime_error("game config not found: " + ctx.config_path.string());
    // The TOML reader would try to swallow a folder or a device whole.
    if (st.type() != fs::file_type::regular) throw std::runtime_error(ctx.prefix() + "not a regular file");
    ctx.project_root = find_project_root(ctx.config_path);

    toml::value root;
    try {
        root = parse_toml_file(ctx.config_path);
    } catch (const toml::syntax_error& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", ctx.config_path.string(), e.what()));
    }

    const toml::value* program = nullptr;
    if (root.contains("game")) {
        program = &root.at("game");
    } else if (root.contains("program")) {
        program = &root.at("program");
    } else {
        throw std::runtime_error(ctx.prefix() + "missing [game] (or [program]) block");
    }
    ctx.set_mode = root.contains("set");

    GameConfig cfg;
    cfg.config_path = ctx.config_path;
    cfg.project_root = ctx.project_root;
    read_program_table(root, *program, ctx, cfg);
    read_disc_identity_keys(*program, ctx, cfg);
    read_netplay_table(root, ctx, cfg);
    read_ravedailer_generator_keys(root, ctx, cfg);
    read_video_offer_vulkan(root, ctx, cfg);
    read_data_shards_table(root, ctx, cfg);
    read_ravedailer_function_lists(root, ctx, cfg);
    read_load_accel_table(root, ctx, cfg);
    read_widescreen_tables(root, ctx, cfg);
    cfg.runtime = parse_runtime_block(root, ctx.project_root);
    read_draw_distance_quality_mod_immediate(root, ctx, cfg);
    return cfg;
}

} // namespace VAVAdadizV4
