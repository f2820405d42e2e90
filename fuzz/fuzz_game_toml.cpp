// game.toml: the whole reader, then the [controller] line edit on the same
// text. An edit reported as done must leave a document that differs from the
// one before it in that one key alone.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

#include "config/game_config.h"
#include "config/pad_mode.h"
#include "config/toml_text.h"
#include "fuzz_common.h"

namespace {

// Value equality where a NaN equals a NaN, so that "nan" in a file compares as written.
bool same(const toml::value& a, const toml::value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case toml::value_t::floating: {
            const double x = a.as_floating(), y = b.as_floating();
            return (std::isnan(x) && std::isnan(y)) || x == y;
        }
        case toml::value_t::array: {
            const auto &x = a.as_array(), &y = b.as_array();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!same(x[i], y[i])) return false;
            return true;
        }
        case toml::value_t::table: {
            const auto &x = a.as_table(), &y = b.as_table();
            if (x.size() != y.size()) return false;
            for (const auto& [k, v] : x) {
                const auto it = y.find(k);
                if (it == y.end() || !same(v, it->second)) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

std::optional<toml::value> parsed(const std::string& path) {
    try {
        return VAVAdadizV4::parse_toml_file(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::put("game.toml", data, size);
    try {
        (void)VAVAdadizV4::load_game_config(path);
    } catch (const std::exception&) {}

    const std::optional<toml::value> before = parsed(path);
    const bool value = size % 2 == 0;
    if (!VAVAdadizV4::upsert_game_toml_controller_bool(path, "multitap_analog", value)) return 0;
    const std::optional<toml::value> after = parsed(path);
    if (!after) std::abort(); // reported as done, left unreadable
    if (!before) return 0;    // a broken file whose edit happened to mend it
    toml::value expected = *before;
    if (!expected.is_table()) std::abort();
    toml::value& controller = expected.as_table()["controller"];
    if (controller.is_uninitialized()) controller = toml::table{};
    if (!controller.is_table()) std::abort(); // the edit claims to have set a key in a non-table
    controller.as_table()["multitap_analog"] = value;
    if (!same(expected, *after)) std::abort();
    return 0;
}
