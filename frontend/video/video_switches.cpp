/*
 * Turns the text of the video environment variables into typed values. Each table entry pairs a
 * variable name with the parser for its text. The parsers defined here accept null and answer bad
 * text with a neutral value, not an error.
 */
#include "frontend/video/video_switches.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "frontend/video/internal_resolution.h"

namespace psx::switches {

namespace {

int32_t resolution_word(const char* t) {
    int32_t code = 0;
    return t && psx_ir_parse(t, &code) ? code : 0;
}

uint32_t supersample_word(const char* t) { return t ? psx_ss_parse_milli(t) : 0; }

int dynres_wish(const char* t) {
    if (!t) return -1;
    // Only the first character decides: "0" and "01" give 0, "1" gives 1.
    return t[0] != '\0' && t[0] != '0' ? 1 : 0;
}

// Keeps a parsed code of 0 distinct from no value, which resolution_word merges.
std::optional<int32_t> floor_word(const char* t) {
    int32_t code = 0;
    if (t && psx_ir_parse(t, &code)) return code;
    return std::nullopt;
}

int positive_level(const char* t) {
    // strtol would skip blanks and take a sign; demanding a leading digit refuses both, and empty
    // text too.
    if (!t || *t < '0' || *t > '9') return 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(t, &end, 10);
    // "8" gives 8; "8x", "0" and "1025" give 0.
    if (*end != '\0' || errno == ERANGE || v <= 0 || v > 1024) return 0;
    return static_cast<int>(v);
}

double exclusive_refresh(const char* t) {
    if (!t || !*t) return 0;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t, &end);
    // strtod also reads "inf" and "nan", hence the finite check.
    if (end == t || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return 0;
    return v >= 30.0 && v <= 1000.0 ? v : 0;
}

} // namespace

const psx::env::Switch<int32_t> kInternalResolution{"PSX_INTERNAL_RESOLUTION", resolution_word};
const psx::env::Switch<uint32_t> kSupersample{"PSX_SUPERSAMPLE", supersample_word};
const psx::env::Switch<int> kDynres{"PSX_DYNRES", dynres_wish};
const psx::env::Switch<std::optional<int32_t>> kDynresMin{"PSX_DYNRES_MIN", floor_word};
const psx::env::Switch<int> kDynresForce{"PSX_DYNRES_FORCE", positive_level};
const psx::env::Switch<std::optional<std::string>> kDynresTrace{"PSX_DYNRES_TRACE", psx::env::optional_text};
const psx::env::Switch<double> kExclusiveRefreshHz{"PSX_EXCLUSIVE_REFRESH_HZ", exclusive_refresh};

} // namespace psx::switches
