// The key names of the DuckStation layout ("texupload-P4-<hash>-<palette>-64x256-0-0-256x256-P0-15"),
// the rules a key must meet, and the word hash palettes and VRAM rectangles are keyed by.
// The streaming state lives on the stack, so hashing allocates nothing.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "hdassets/duck_texture_pack_internal.h"

namespace psx::duckpack {
namespace {

// Indexed by source_kind, as kFormatWords is by format, when a name is written; the parser pairs
// the same positions with the constants. The order must follow the constants' values.
constexpr const char* kKindWords[] = {"texupload", "texpage"};
constexpr const char* kFormatWords[] = {"P4", "P8", "C16"};
// Texels per VRAM word.
constexpr uint32_t kTexelsPerWord[] = {4, 2, 1};
// A page is 256 texels wide in each format: 64 words of 4, 128 of 2 or 256 of 1.
constexpr uint32_t kPageWidthWords[] = {64, 128, 256};
constexpr size_t kHashBlockWords = 1024;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Takes exactly sixteen hex digits in either case. They fill 64 bits, so the shift never pushes a
// digit out, and shorter hashes need their leading zeros.
std::optional<uint64_t> parse_hash(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        uint64_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<uint64_t>(c - 'A' + 10);
        else return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

constexpr uint32_t kU16 = std::numeric_limits<uint16_t>::max();

// Splits at the first x; a second one fails as a non-digit in parse_decimal. Zero passes here and
// is left for valid_key to refuse. The outputs are written only if both numbers parse.
bool parse_size(std::string_view text, uint16_t& w, uint16_t& h) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const auto a = parse_decimal(text.substr(0, x), kU16);
    const auto b = parse_decimal(text.substr(x + 1), kU16);
    if (!a || !b) return false;
    w = static_cast<uint16_t>(*a);
    h = static_cast<uint16_t>(*b);
    return true;
}

bool parse_offset(std::string_view text, uint16_t& out) {
    const auto v = parse_decimal(text, kU16);
    if (!v) return false;
    out = static_cast<uint16_t>(*v);
    return true;
}

} // namespace

// Digits only: signs, blanks and empty text fail, while leading zeros pass, so 007 is 7.
std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max) {
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Tested after every digit, so v is at most max before the next multiplication. With the
        // 16-bit and 32-bit limits used in this file v cannot wrap; a max near the 64-bit limit
        // would lose that guarantee.
        if (v > max) return std::nullopt;
    }
    return v;
}

// The dot must come after the last separator, so a dot in a folder name is not taken for an
// extension. Case is ignored.
bool image_extension(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos && slash > dot) return false;
    std::string ext(path.substr(dot));
    for (char& c : ext) c = ascii_lower(c);
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp";
}

// The rules that both the parser and the formatter enforce. Source sizes are in VRAM words across
// and rows down; region sizes and offsets are in texels.
bool valid_key(const DuckTextureKey& k) {
    if (k.source_kind > DUCK_TEXTURE_KIND_PAGE || k.format > DUCK_TEXTURE_C16 || k.semi_transparent > 1) return false;
    if (k.source_width < 1 || k.source_width > kVramWidth || k.source_height < 1 || k.source_height > kVramHeight)
        return false;
    if (k.region_width < 1 || k.region_height < 1) return false;
    const uint32_t t = kTexelsPerWord[k.format];
    const uint32_t align = k.format == DUCK_TEXTURE_C16 ? 1 : t;
    // A region must start and end on whole VRAM words, because only whole words can be hashed:
    // multiples of 4 texels for P4 and of 2 for P8.
    if (k.offset_x % align != 0 || k.region_width % align != 0) return false;
    // The source width is turned into texels first: a 64-word P4 source holds 256, so offset 128
    // with width 128 just fits. Widening to 32 bits keeps the sums from wrapping.
    if (uint32_t{k.offset_x} + k.region_width > uint32_t{k.source_width} * t) return false;
    if (uint32_t{k.offset_y} + k.region_height > k.source_height) return false;
    if (k.source_kind == DUCK_TEXTURE_KIND_PAGE) {
        // A page key must lie within 256x256 texels and name the full page of its format as its
        // source.
        if (uint32_t{k.offset_y} + k.region_height > 256 || uint32_t{k.offset_x} + k.region_width > 256) return false;
        if (k.source_height != 256 || k.source_width != kPageWidthWords[k.format]) return false;
    }
    // The name of a C16 key has no palette fields, so non-zero values here would be lost when it
    // is written and read back.
    if (k.format == DUCK_TEXTURE_C16) return k.palette_hash == 0 && k.palette_first == 0 && k.palette_last == 0;
    if (k.palette_first > k.palette_last) return false;
    return k.format != DUCK_TEXTURE_P4 || k.palette_last <= 15;
}

} // namespace psx::duckpack

using namespace psx::duckpack;

// Returns 1 and fills out only for a complete, valid name; on failure out is left untouched.
// Folders must be stripped beforehand, since a separator is refused.
extern "C" int duck_texture_parse_name(const char* name_arg, DuckTextureKey* out) {
    if (!name_arg || !out) return 0;
    std::string_view name(name_arg);
    if (name.size() > kNameBuffer || name.find_first_of("/\\") != std::string_view::npos) return 0;
    if (name.find('.') != std::string_view::npos) {
        if (!image_extension(name)) return 0;
        // The extension is judged from the last dot but the name is cut at the first, so anything
        // between the two is ignored.
        name = name.substr(0, name.find('.'));
    }
    std::array<std::string_view, 10> fields;
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t dash = name.find('-', start);
        // An eleventh field is refused before it could be written past the array.
        if (count == fields.size()) return 0;
        fields[count++] = name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // Seven fields without a palette; the palette hash and the two range ends make ten. Whether
    // the count suits the format is tested once the format is known.
    if (count != 7 && count != 10) return 0;

    DuckTextureKey key{};
    if (fields[0] == kKindWords[0]) key.source_kind = DUCK_TEXTURE_KIND_UPLOAD;
    else if (fields[0] == kKindWords[1]) key.source_kind = DUCK_TEXTURE_KIND_PAGE;
    else return 0;

    std::string_view format = fields[1];
    // The flag is a prefix of the format word: STP8 sets it and leaves P8 to be compared below.
    if (format.size() > 2 && format.substr(0, 2) == "ST") {
        key.semi_transparent = 1;
        format.remove_prefix(2);
    }
    if (format == kFormatWords[0]) key.format = DUCK_TEXTURE_P4;
    else if (format == kFormatWords[1]) key.format = DUCK_TEXTURE_P8;
    else if (format == kFormatWords[2]) key.format = DUCK_TEXTURE_C16;
    else return 0;

    const auto texture_hash = parse_hash(fields[2]);
    if (!texture_hash) return 0;
    key.texture_hash = *texture_hash;

    const bool paletted = key.format != DUCK_TEXTURE_C16;
    if (count != (paletted ? 10u : 7u)) return 0;
    size_t f = 3;
    if (paletted) {
        const auto palette_hash = parse_hash(fields[f++]);
        if (!palette_hash) return 0;
        key.palette_hash = *palette_hash;
    }
    if (!parse_size(fields[f++], key.source_width, key.source_height)) return 0;
    if (!parse_offset(fields[f++], key.offset_x) || !parse_offset(fields[f++], key.offset_y)) return 0;
    if (!parse_size(fields[f++], key.region_width, key.region_height)) return 0;
    if (paletted) {
        // Only the first end of the range carries the P, as in P0-15, because the dash has already
        // split the two.
        const std::string_view first = fields[f++];
        if (first.empty() || first.front() != 'P') return 0;
        const auto lo = parse_decimal(first.substr(1), std::numeric_limits<uint32_t>::max());
        const auto hi = parse_decimal(fields[f++], std::numeric_limits<uint32_t>::max());
        // Tested before narrowing to eight bits, where 256 would otherwise turn into 0.
        if (!lo || !hi || *lo > 255 || *hi > 255) return 0;
        key.palette_first = static_cast<uint8_t>(*lo);
        key.palette_last = static_cast<uint8_t>(*hi);
    }
    if (!valid_key(key)) return 0;
    *out = key;
    return 1;
}

// Writes the name that duck_texture_parse_name reads back, with hashes as sixteen zero-padded
// digits. The extension is left to the caller.
extern "C" int duck_texture_format_name(const DuckTextureKey* key, char* buf, size_t size) {
    if (!key || !buf || size == 0 || !valid_key(*key)) return 0;
    const char* st = key->semi_transparent ? "ST" : "";
    int n;
    if (key->format == DUCK_TEXTURE_C16) {
        n = std::snprintf(buf, size, "%s-%s%s-%016" PRIX64 "-%ux%u-%u-%u-%ux%u", kKindWords[key->source_kind], st,
                          kFormatWords[key->format], key->texture_hash, unsigned{key->source_width},
                          unsigned{key->source_height}, unsigned{key->offset_x}, unsigned{key->offset_y},
                          unsigned{key->region_width}, unsigned{key->region_height});
    } else {
        n = std::snprintf(buf, size, "%s-%s%s-%016" PRIX64 "-%016" PRIX64 "-%ux%u-%u-%u-%ux%u-P%u-%u",
                          kKindWords[key->source_kind], st, kFormatWords[key->format], key->texture_hash,
                          key->palette_hash, unsigned{key->source_width}, unsigned{key->source_height},
                          unsigned{key->offset_x}, unsigned{key->offset_y}, unsigned{key->region_width},
                          unsigned{key->region_height}, unsigned{key->palette_first}, unsigned{key->palette_last});
    }
    // snprintf returns the full length without the terminator, so n equal to size already means a
    // cut name. In that case 0 is returned and buf holds the shortened text.
    return n >= 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

// Hashes the words as little-endian bytes with XXH3. An impossible count, or null with a non-zero
// count, gives 0; a count of zero is valid and gives the hash of empty input.
extern "C" uint64_t duck_texture_hash_words_le(const uint16_t* words, size_t count) {
    if (count > kVramWords || (!words && count > 0)) return 0;
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    if constexpr (std::endian::native == std::endian::little) {
        if (count) XXH3_64bits_update(&state, words, count * 2);
        return XXH3_64bits_digest(&state);
    }
    // Byte pairs spelled out, so the hash is the same on a big-endian host.
    uint8_t block[kHashBlockWords * 2];
    // Feeds up to 1024 words at a time through the stack block. The split does not affect the
    // digest, so it equals that of the single update above.
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kHashBlockWords, count - done);
        for (size_t i = 0; i < n; ++i) {
            // Low byte first: 0x1234 goes in as 34 12.
            block[2 * i] = static_cast<uint8_t>(words[done + i]);
            block[2 * i + 1] = static_cast<uint8_t>(words[done + i] >> 8);
        }
        XXH3_64bits_update(&state, block, n * 2);
        done += n;
    }
    return XXH3_64bits_digest(&state);
}
