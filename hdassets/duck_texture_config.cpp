// The small part of YAML a pack's "config.yaml" may use: flat "Key: value" options and an
// "Aliases" block naming an existing image for another key. Anything else becomes a note.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "hdassets/duck_texture_pack_internal.h"

namespace fs = std::filesystem;

namespace psx::duckpack {
namespace {

// The first two limits are in bytes, for the whole file and for one line; the third caps the
// MaxHashCacheEntries value.
constexpr uint64_t kConfigLimit = 1048576;
constexpr size_t kLineLimit = 4096;
constexpr uint64_t kHashCacheLimit = 4096;

std::string_view trim(std::string_view s) {
    // The file is read in binary mode, so a CRLF line still ends in '\r' here and has to lose it.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Quotes are tested before the comment cut, so a quoted value with a comment keeps both.
std::string_view unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\'')))
        return s.substr(1, s.size() - 2);
    // The hash must follow a space to start a comment: "a.png # old" gives "a.png", while
    // "a#1.png" stays whole.
    if (const size_t hash = s.find(" #"); hash != std::string_view::npos) return trim(s.substr(0, hash));
    return s;
}

std::optional<bool> parse_bool(std::string_view text) {
    // Works on a lowered copy, so "Yes" and "TRUE" match. An unknown word gives nullopt rather
    // than false, which lets option() keep the field's present value.
    std::string v(text);
    for (char& c : v)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "no" || v == "off" || v == "false") return false;
    return std::nullopt;
}

struct IntOption {
    std::string_view key;
    // A pointer to member, so one loop in option() can serve each field of this type; a new option
    // needs just a table row.
    uint16_t DuckTexturePackConfig::*field;
};
constexpr IntOption kIntOptions[] = {
    {"MaxVRAMWriteSplits", &DuckTexturePackConfig::max_vram_write_splits},
    {"MaxVRAMWriteCoalesceWidth", &DuckTexturePackConfig::max_vram_write_coalesce_width},
    {"MaxVRAMWriteCoalesceHeight", &DuckTexturePackConfig::max_vram_write_coalesce_height},
    {"DumpTextureWidthThreshold", &DuckTexturePackConfig::dump_texture_width_threshold},
    {"DumpTextureHeightThreshold", &DuckTexturePackConfig::dump_texture_height_threshold},
    {"DumpVRAMWriteWidthThreshold", &DuckTexturePackConfig::dump_vram_write_width_threshold},
    {"DumpVRAMWriteHeightThreshold", &DuckTexturePackConfig::dump_vram_write_height_threshold},
};

struct BoolOption {
    std::string_view key;
    uint8_t DuckTexturePackConfig::*field;
};
constexpr BoolOption kBoolOptions[] = {
    {"DumpTexturePages", &DuckTexturePackConfig::dump_texture_pages},
    {"DumpFullTexturePages", &DuckTexturePackConfig::dump_full_texture_pages},
    {"DumpTextureForceAlphaChannel", &DuckTexturePackConfig::dump_texture_force_alpha_channel},
    {"DumpVRAMWriteForceAlphaChannel", &DuckTexturePackConfig::dump_vram_write_force_alpha_channel},
    {"DumpC16Textures", &DuckTexturePackConfig::dump_c16_textures},
    {"ReducePaletteRange", &DuckTexturePackConfig::reduce_palette_range},
    {"ConvertCopiesToWrites", &DuckTexturePackConfig::convert_copies_to_writes},
    {"ReplacementScaleLinearFilter", &DuckTexturePackConfig::replacement_scale_linear_filter},
};

// An alias value must name an image inside the replacements folder.
bool safe_alias_path(std::string_view value) {
    if (value.empty()) return false;
    const fs::path p{std::string(value)};
    // Both tests are needed, because a Windows path such as "C:a.png" has a root name but no root
    // directory.
    if (p.has_root_directory() || p.has_root_name()) return false;
    // Compares whole path components, so "../a.png" is refused while "a..b.png" passes this test.
    for (const fs::path& part : p)
        if (part == "..") return false;
    return image_extension(value);
}

class ConfigReader {
public:
    // Keeps references to both arguments, so the pack and the stream must outlive the reader.
    ConfigReader(DuckTexturePack& pack, std::istream& in) : pack_(pack), in_(in) {}

    void run() {
        std::string raw;
        while (std::getline(in_, raw)) line(raw);
    }

private:
    // Indentation is judged on the raw line and content on the trimmed one. A bad line leaves a
    // note and reading goes on with the next.
    void line(const std::string& raw) {
        const std::string_view text = trim(raw);
        if (text.empty() || text.front() == '#') return;
        // Tested after blank and comment lines have left, so a long comment causes no note.
        if (raw.size() > kLineLimit) {
            pack_.note("oversized config.yaml line");
            return;
        }
        // Splits at the first colon, so a value may contain further colons.
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            pack_.note("unsupported config.yaml syntax");
            return;
        }
        const std::string_view key = unquote(text.substr(0, colon));
        const std::string_view value = unquote(text.substr(colon + 1));
        // The raw line cannot be empty here, since its trimmed text is not. A leading blank makes
        // it an entry of the open block; a line starting in the first column is a top-level
        // option.
        if (raw.front() == ' ' || raw.front() == '\t') {
            if (in_aliases_) alias(key, value);
            else pack_.note("unsupported nested config.yaml option: " + std::string(key));
            return;
        }
        if (key == "Aliases") {
            in_aliases_ = true;
            return;
        }
        // A further top-level option closes the block, whereas blank lines and comments leave it
        // open.
        in_aliases_ = false;
        option(key, value);
    }

    void alias(std::string_view key_text, std::string_view value) {
        DuckTextureKey key{};
        if (!duck_texture_parse_name(std::string(key_text).c_str(), &key)) {
            pack_.note("invalid alias key");
            return;
        }
        // Declared outside the branch because value may become a view into it and is used until
        // the end of the method.
        std::string block_line;
        if (value == "|" || value == "|-" || value == ">" || value == ">-") {
            // One continuation line, indented deeper than the alias itself.
            if (!std::getline(in_, block_line)) {
                pack_.note("unsupported alias block");
                return;
            }
            // The index counts from 0, so at least four blanks must precede the text. The line has
            // been taken from the stream even when it is refused, so run() will not see it.
            const size_t first = block_line.find_first_not_of(" \t");
            if (first == std::string::npos || first <= 3) {
                pack_.note("unsupported alias block");
                return;
            }
            value = trim(block_line);
        }
        // Must come before the join below: appending an absolute path to a std::filesystem path
        // replaces the folder instead of extending it.
        if (!safe_alias_path(value)) {
            pack_.note("unsupported alias path");
            return;
        }
        const fs::path target = fs::path(pack_.replacements_dir) / std::string(value);
        std::error_code ec;
        // The error_code overload turns a failed lookup into false, so it ends as a note and not
        // as an exception.
        if (!fs::is_regular_file(target, ec)) {
            pack_.note("alias target missing");
            return;
        }
        char stem[kNameBuffer];
        // The stem is formatted from the parsed key, not copied from the file, so it can be
        // compared with the stems the pack holds. A stem already present keeps its image and the
        // alias is dropped.
        if (!duck_texture_format_name(&key, stem, sizeof stem)) stem[0] = '\0';
        if (!pack_.stems.contains(stem)) pack_.add_entry(key, target.string());
    }

    void option(std::string_view key, std::string_view value) {
        // A key found in a table returns even when its value is bad: the field keeps its earlier
        // value and only a note is left.
        for (const IntOption& o : kIntOptions) {
            if (key != o.key) continue;
            if (const auto v = parse_decimal(value, UINT16_MAX)) pack_.config.*o.field = static_cast<uint16_t>(*v);
            else pack_.note("invalid config.yaml integer: " + std::string(key));
            return;
        }
        for (const BoolOption& o : kBoolOptions) {
            if (key != o.key) continue;
            if (const auto v = parse_bool(value)) pack_.config.*o.field = *v ? 1 : 0;
            else pack_.note("invalid config.yaml boolean: " + std::string(key));
            return;
        }
        // Selects the pack member to set; the same pointer later decides whether the value is a
        // count of entries or an amount in MiB.
        uint64_t* limit = nullptr;
        if (key == "MaxHashCacheEntries") limit = &pack_.hash_cache_capacity;
        else if (key == "MaxHashCacheVRAMUsageMB") limit = &pack_.snapshot_budget;
        else if (key == "MaxReplacementCacheVRAMUsage") limit = &pack_.decode_budget;
        if (!limit) {
            pack_.note("unsupported config.yaml option: " + std::string(key));
            return;
        }
        // The bound passed is 32 bits wide and the multiplication by kMiB is done in 64. Values
        // that are too large are lowered rather than refused: 9999 hash cache entries become 4096.
        const auto v = parse_decimal(value, UINT32_MAX);
        if (!v) {
            pack_.note("invalid config.yaml cache limit: " + std::string(key));
            return;
        }
        *limit = limit == &pack_.hash_cache_capacity ? std::min(*v, kHashCacheLimit)
                                                     : std::min(*v * kMiB, kBudgetBytes);
    }

    DuckTexturePack& pack_;
    std::istream& in_;
    bool in_aliases_ = false;
};

} // namespace
} // namespace psx::duckpack

void DuckTexturePack::read_config(const std::string& path) {
    using namespace psx::duckpack;
    std::error_code ec;
    // The file is optional, so its absence leaves no note and the configuration stays as it was.
    if (!fs::exists(path, ec)) return;
    // On failure file_size returns the largest uintmax_t and sets ec, so ec is tested along with
    // the size.
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kConfigLimit) {
        note("config.yaml exceeds 1 MiB");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    ConfigReader(*this, in).run();
}
