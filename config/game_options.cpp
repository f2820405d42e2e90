#include "config/game_options.h"

#include <stdexcept>
#include <system_error>

#include <fmt/core.h>
#include <toml.hpp>

#include "config/game_config.h"
#include "config/toml_text.h"

namespace VAVAdadizV4 {

GameOptions load_game_options(const std::filesystem::path& path) {
    GameOptions out;
    if (path.empty()) return out;
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (st.type() == std::filesystem::file_type::not_found) return out;
    // A file that is there but cannot be looked at is not "no options":
    // carrying on would drop the player's persisted values unnoticed.
    if (ec) throw std::runtime_error(fmt::format("game_options: cannot read {}: {}", path.string(), ec.message()));

    const toml::value root = parse_toml_file(path);
    if (!root.contains("option")) return out;
    for (const toml::value& e : root.at("option").as_array()) {
        GameOption opt;
        opt.name = e.at("name").as_string().str;
        opt.addr = static_cast<std::uint32_t>(
            parse_hex(e.at("addr").as_string().str, fmt::format("game_options [[option]] '{}' addr", opt.name)));
        // Judged on the value as written: 0x100000001 must not pass as 1.
        const std::int64_t size = e.at("size").as_integer();
        if (size != 1 && size != 2)
            throw std::runtime_error(
                fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", opt.name, size));
        opt.size = static_cast<std::uint32_t>(size);
        if (e.contains("init_store_pc")) {
            opt.init_store_pc = static_cast<std::uint32_t>(parse_hex(
                e.at("init_store_pc").as_string().str, fmt::format("game_options '{}' init_store_pc", opt.name)));
        }
        if (e.contains("max")) {
            opt.max = e.at("max").as_integer();
            opt.min = e.contains("min") ? e.at("min").as_integer() : 0;
            if (opt.max < opt.min)
                throw std::runtime_error(
                    fmt::format("game_options '{}' max ({}) < min ({})", opt.name, opt.max, opt.min));
            opt.has_range = true;
        }
        out.options.push_back(std::move(opt));
    }
    return out;
}

std::vector<std::uint32_t> game_option_store_sites(const GameOptions& options) {
    std::vector<std::uint32_t> sites;
    for (const GameOption& o : options.options)
        if (o.init_store_pc != 0 && sites.size() < kMaxGameOptionStoreSites) sites.push_back(o.init_store_pc);
    return sites;
}

std::vector<std::uint32_t> game_option_store_sites_beside(const std::filesystem::path& game_toml) {
    try {
        return game_option_store_sites(load_game_options(game_toml.parent_path() / "game_options.toml"));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace VAVAdadizV4
