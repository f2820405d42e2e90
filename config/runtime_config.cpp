/*
 * Turns the text forms of resolutions, FMV filters and aspect ratios into numbers, and holds the
 * preset table in which resolution words are looked up. Each parser returns false on a mismatch
 * and writes its outputs only once the text is accepted, so a caller can pass a field that already
 * holds its default.
 */
#include "config/runtime_config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// The rows must number exactly k_psx_ir_preset_count; a short table would leave null keys for the
// lookup to compare with. Scale rows follow -(100 + N), so 3x is -103.
extern "C" const PsxIrPreset k_psx_ir_presets[k_psx_ir_preset_count] = {
    {"1x", "1x (Native)", -101}, {"2x", "2x", -102},    {"3x", "3x", -103},       {"4x", "4x", -104},
    {"5x", "5x", -105},          {"6x", "6x", -106},    {"7x", "7x", -107},       {"8x", "8x", -108},
    {"9x", "9x", -109},          {"10x", "10x", -110},  {"11x", "11x", -111},     {"12x", "12x", -112},
    {"13x", "13x", -113},        {"14x", "14x", -114},  {"15x", "15x", -115},     {"16x", "16x", -116},
    {"17x", "17x", -117},        {"18x", "18x", -118},  {"19x", "19x", -119},     {"20x", "20x", -120},
    {"21x", "21x", -121},        {"22x", "22x", -122},  {"23x", "23x", -123},     {"24x", "24x", -124},
    {"25x", "25x", -125},        {"26x", "26x", -126},  {"27x", "27x", -127},     {"28x", "28x", -128},
    {"29x", "29x", -129},        {"30x", "30x", -130},  {"31x", "31x", -131},     {"32x", "32x", -132},
    {"native", "Native", 1},     {"720p", "720p", 720}, {"1080p", "1080p", 1080}, {"1440p", "1440p", 1440},
    {"4k", "4K", 2160},          {"5k", "5K", 2880},    {"8k", "8K", 4320},       {"display", "Match display", -1},
    {"auto", "Auto", -2},
};

namespace VAVAdadizV4 {

namespace {

std::string ascii_lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whole-text base-10 conversion that the aspect terms use; leading blanks
// and a sign are the C library's to accept.
bool whole_int(const std::string& s, long& out) {
    if (s.empty()) return false;
    // strtol sets errno only on failure, so a stale ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || end != s.c_str() + s.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = v;
    return true;
}

} // namespace

bool resolution_code_from_text(const std::string& text, bool allow_auto, std::int32_t& code) {
    const std::string lower = ascii_lower(text);
    for (const PsxIrPreset& row : k_psx_ir_presets) {
        if (lower == row.key) {
            if (row.code == kResolutionAuto && !allow_auto) return false;
            code = row.code;
            return true;
        }
    }
    if (text.empty()) return false;
    long lines = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        lines = lines * 10 + (c - '0');
        if (lines > kResolutionMaxLines) return false; // also keeps long digit runs from overflowing
    }
    // A bare "1" is refused here; native is spelled "native" (code 1) or "1x" (code -101).
    if (lines < 2) return false;
    code = static_cast<std::int32_t>(lines);
    return true;
}

bool video_fmv_filter_parse(const std::string& text, std::int32_t& code) {
    // The position in this list is the code, so reordering the words changes what they mean.
    static constexpr const char* kWords[] = {"nearest", "bilinear", "sharp", "bicubic"};
    for (std::int32_t i = 0; i < 4; ++i) {
        if (text == kWords[i]) {
            code = i;
            return true;
        }
    }
    return false;
}

bool parse_aspect_ratio(const std::string& text, std::int32_t& w, std::int32_t& h) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    long W = 0, H = 0;
    if (!whole_int(text.substr(0, colon), W) || !whole_int(text.substr(colon + 1), H)) return false;
    // Runs before the products below, which could overflow a 32-bit long for large terms.
    if (W < 1 || W > 99 || H < 1 || H > 99) return false;
    // Cross-multiplied to stay in integers: 5:4 gives 15 < 16 and is too narrow, while 32:9 gives
    // 288 on both sides and passes.
    if (3 * W < 4 * H || 9 * W > 32 * H) return false;
    w = static_cast<std::int32_t>(W);
    h = static_cast<std::int32_t>(H);
    return true;
}

} // namespace VAVAdadizV4
