// The host enhancement requests that built-in plugins file and the front end reads, and the
// parsers of the option texts behind them.
#include "modrt/hooks/host_enhancements.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "config/runtime_config.h"

namespace {
// Each kind of request has its own present flag and fields, so a reader checks the flag before
// using the values. A later request of the same kind overwrites the earlier one whole: a -1 is
// stored as it is, not merged with what was there.
PsxHostEnhRequests s_req{};
PsxHostEnhApplier s_look_applier = nullptr;
PsxHostEnhApplier s_resolution_applier = nullptr;
// Kept apart from s_req, so psx_host_enh_reset does not clear it;
// psx_mod_internal_resolution_reset does.
uint32_t s_requested_lines = 0;

// A base-10 number that takes the whole text (leading blanks and a sign allowed).
bool whole_number(const char* text, long& out) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // "12x" stops at the x and "abc" consumes nothing, so both fail. out is written only on
    // success, and callers keep their own default otherwise.
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

bool same(const char* text, const char* word) { return text && std::strcmp(text, word) == 0; }

// Exact, case-sensitive match in table order; a null text matches no word and gives otherwise.
int pick(const char* text, std::initializer_list<std::pair<const char*, int>> table, int otherwise) {
    for (const auto& [word, value] : table)
        if (same(text, word)) return value;
    return otherwise;
}
} // namespace

extern "C" {

void psx_host_enh_reset(void) { s_req = PsxHostEnhRequests{}; }

void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (out) *out = s_req;
}

void psx_host_enh_request_crt(int screen_kind, int scanlines, int strength) {
    s_req.crt_present = 1;
    s_req.crt_screen_model = screen_kind;
    s_req.crt_scanlines = scanlines;
    s_req.crt_scanline_strength = strength;
}

void psx_host_enh_request_image(int smoothing, int texture_filter, int movie_filter) {
    s_req.image_present = 1;
    s_req.image_antialiasing = smoothing;
    s_req.image_texture_filter = texture_filter;
    s_req.image_fmv_filter = movie_filter;
}

void psx_host_enh_request_audio(void) { s_req.audio_present = 1; }

void psx_host_enh_request_rewind(int depth, int interval) {
    s_req.rewind_present = 1;
    s_req.rewind_depth = depth;
    s_req.rewind_interval = interval;
}

void psx_host_enh_request_resolution(int value) {
    s_req.resolution_present = 1;
    s_req.resolution_code = value;
}

void psx_host_enh_set_live_applier(PsxHostEnhApplier applier) { s_look_applier = applier; }
void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier) { s_resolution_applier = applier; }

// The applier's own result is dropped here, unlike in psx_host_enh_apply_resolution_live, where a
// 0 from the applier is passed on as 0.
int psx_host_enh_apply_live(void) {
    if (!s_look_applier) return 0;
    s_look_applier();
    return 1;
}

int psx_host_enh_apply_resolution_live(void) { return s_resolution_applier && s_resolution_applier() ? 1 : 0; }

int psx_mod_set_internal_resolution(uint32_t lines) {
    // A refused value such as 100 leaves the earlier request in place.
    if (lines != 0 && (lines < 120 || lines > 8192)) return 0;
    s_requested_lines = lines;
    return 1;
}

int psx_mod_internal_resolution_request(void) { return static_cast<int>(s_requested_lines); }
void psx_mod_internal_resolution_reset(void) { s_requested_lines = 0; }

int psx_host_enh_parse_screen_kind(const char* text) {
    return pick(text, {{"crt", 1}, {"composite", 2}, {"trinitron", 3}}, -1);
}

int psx_host_enh_parse_tristate(const char* text) { return pick(text, {{"on", 1}, {"off", 0}}, -1); }

// "75" gives 75; "0", "101", "7x" and null all give 50. Values out of range are not clamped to the
// nearest limit.
int psx_host_enh_parse_strength(const char* text) {
    long v = 0;
    return whole_number(text, v) && v >= 1 && v <= 100 ? static_cast<int>(v) : 50;
}

int psx_host_enh_parse_smoothing(const char* text) { return pick(text, {{"smooth", 1}, {"sharp", 0}}, -1); }

// These codes are not those of psx_host_enh_parse_fmv_filter: 3 is xbr here and bicubic there.
int psx_host_enh_parse_texture_filter(const char* text) {
    return pick(text, {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}}, -1);
}

int psx_host_enh_parse_fmv_filter(const char* text) {
    return pick(text, {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}}, -1);
}

int psx_host_enh_parse_rewind_depth(const char* text) {
    long v = 0;
    // Only the four listed depths pass; "120" is not rounded to a neighbour but becomes 50.
    return whole_number(text, v) && (v == 50 || v == 100 || v == 150 || v == 200) ? static_cast<int>(v) : 50;
}

int psx_host_enh_parse_rewind_interval(const char* text) {
    long v = 0;
    // "8" gives 8, while "5" falls back to 15, a value outside the listed choices.
    return whole_number(text, v) && (v == 1 || v == 4 || v == 8 || v == 12) ? static_cast<int>(v) : 15;
}

int psx_host_enh_parse_internal_resolution(const char* text) {
    // 0 already stands for "default", so a null or unknown text needs a value of its own.
    if (!text) return -104;
    if (std::strcmp(text, "default") == 0) return 0;
    for (const PsxIrPreset& row : k_psx_ir_presets)
        if (std::strcmp(text, row.key) == 0) return row.code;
    return -104;
}

} // extern "C"
