/*
 * Turns the text of PSX_ environment variables into typed settings and ties each variable to its
 * parser in a Switch constant. Every parser accepts null, meaning unset, and many treat a set but
 * empty variable differently. Unusable text falls back to the default, is pulled into a range or
 * yields a neutral value, depending on the parser, so check the one concerned before reusing it
 * for another variable.
 */
#include "render_gl/context/render_gl_switches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace psx::gl::switches {

namespace {
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kDefaultBudgetMiB = 2048;
} // namespace

int parse_max_dim(const char* text) {
    if (!text) return 0;
    // Text without a leading number reads as 0, so it ends up the same as unset or negative text:
    // 0.
    const int value = std::atoi(text);
    return value > 0 ? value : 0;
}

uint64_t parse_vram_budget(const char* text) {
    if (!text || !*text) return kDefaultBudgetMiB * kMiB;
    uint64_t mib = 0;
    for (const char* p = text; *p; ++p) {
        // One character that is not a digit, a sign or space included, discards the whole text for
        // the default. A plain "0" is accepted and returns 0.
        if (*p < '0' || *p > '9') return kDefaultBudgetMiB * kMiB;
        // More MiB than any GPU has: no limit worth keeping, and no overflow.
        if (mib > (uint64_t{1} << 40)) return 0;
        // The check above runs before each multiplication, so mib ends at 10 * 2^40 + 9 at most.
        // Times 2^20 that is about 10 * 2^60, still below 2^64.
        mib = mib * 10 + static_cast<uint64_t>(*p - '0');
    }
    return mib * kMiB;
}

int parse_hires_window(const char* text) {
    if (!text || !*text) return -1;
    // Only the first character decides, so "10" counts as 1; -1 means neither was chosen.
    if (*text == '0') return 0;
    if (*text == '1') return 1;
    return -1;
}

uint64_t parse_hd_gl_cache_mib(const char* text) {
    constexpr uint64_t kLow = 64, kHigh = 16384, kDefault = 2048;
    if (!text || !*text) return kDefault * kMiB;
    uint64_t mib = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return kDefault * kMiB;
        // Saturates at one past the upper limit, so a long number cannot overflow while the loop
        // still checks the remaining characters. "20000" stops at 16385 and is clamped to 16384
        // below; "0" becomes 64.
        mib = std::min<uint64_t>(mib * 10 + static_cast<uint64_t>(*p - '0'), kHigh + 1);
    }
    return std::clamp(mib, kLow, kHigh) * kMiB;
}

// Unset and empty both mean on; anything beginning with 0, such as "0.5", means off.
bool parse_on_unless_zero(const char* text) { return !text || *text != '0'; }

// Unset means off, but set and empty means on, since the terminator is not '0'.
bool parse_set_and_not_zero(const char* text) { return text && *text != '0'; }

// Differs from the parser above only for empty text, which is off here.
bool parse_nonempty_and_not_zero(const char* text) { return text && *text && *text != '0'; }

int parse_present_shot_burst(const char* text) {
    if (!text) return 0;
    const int value = std::atoi(text);
    return value < 0 ? 0 : value > 240 ? 240 : value;
}

// The whole text must be "1"; "10" and "true" are both off.
bool parse_exactly_one(const char* text) { return text && text[0] == '1' && text[1] == '\0'; }

int parse_vr_desktop_mirror(const char* text) {
    if (!text || !*text) return 1;
    if (*text == '0') return 0;
    // Words are compared whole and in lower case, so "SBS" falls through to 1, the same as unset.
    if (!std::strcmp(text, "sbs") || !std::strcmp(text, "both") || !std::strcmp(text, "2")) return 2;
    if (!std::strcmp(text, "right") || !std::strcmp(text, "3") || !std::strcmp(text, "r")) return 3;
    return 1;
}

// Looser than parse_exactly_one: "10" is on here.
bool parse_starts_with_one(const char* text) { return text && text[0] == '1'; }

namespace {
// The fallback covers only unset or empty text; text that is no number gives strtof's 0.
float float_or(const char* text, float fallback) { return text && *text ? std::strtof(text, nullptr) : fallback; }
} // namespace

// "2" becomes 0.5, and a negative value becomes 0.
float parse_pgxp_depth_tol(const char* text) { return std::clamp(float_or(text, 0.02f), 0.0f, 0.5f); }
float parse_pgxp_depth_near(const char* text) { return float_or(text, 1024.0f); }
float parse_pgxp_seam_px(const char* text) { return std::max(float_or(text, 1.0f), 0.0f); }

std::string parse_pgxp_tri_log(const char* text) {
    if (!text) return {};
    // A path cut to fit would name some other file: refuse it whole.
    if (std::strlen(text) > 399) {
        std::printf("vavadadiz: PSX_PGXP_TRI_LOG is longer than 399 characters; triangle log off\n");
        return {};
    }
    return text;
}

std::optional<std::string> parse_post_shader(const char* text) {
    // Keeps unset apart from set but empty, which gives a present, empty string.
    if (!text) return std::nullopt;
    return std::string(text);
}

float parse_bloom(const char* text) {
    // NaN marks unset so that 0 stays a usable setting; test it with isnan, because NaN compares
    // unequal even to itself.
    if (!text || !*text) return __builtin_nanf("");
    return std::strtof(text, nullptr);
}

const psx::env::Switch<std::optional<std::string>> kPostShader{"PSX_POST_SHADER", parse_post_shader,
                                                               psx::env::ReadAt::EachUse};
const psx::env::Switch<float> kBloom{"PSX_BLOOM", parse_bloom, psx::env::ReadAt::EachUse};
const psx::env::Switch<bool> kInterpDiag{"PSX_GL_INTERP_DIAG", parse_nonempty_and_not_zero,
                                         psx::env::ReadAt::EachUse};
uint32_t parse_frame_trace_cap(const char* text) {
    if (!text || !*text) return 0;
    // Base 0 also takes hexadecimal and octal: "0x100" is 256 and "010" is 8. Values over 32 bits
    // saturate instead of losing their high bits.
    const unsigned long long value = std::strtoull(text, nullptr, 0);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

uint32_t parse_render_pass_watchdog(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Out of range gives 0 instead of the nearest limit: "999" is 0, while "1000" is kept.
    return value >= 1000 && value <= 7999999 ? static_cast<uint32_t>(value) : 0;
}

const psx::env::Switch<bool> kFrameTrace{"PSX_FRAME_TRACE", parse_nonempty_and_not_zero, psx::env::ReadAt::EachUse};
const psx::env::Switch<uint32_t> kFrameTraceCap{"PSX_FRAME_TRACE_CAP", parse_frame_trace_cap,
                                                psx::env::ReadAt::EachUse};
const psx::env::Switch<uint32_t> kRenderPassWatchdog{"PSX_RENDER_PASS_WATCHDOG", parse_render_pass_watchdog};
const psx::env::Switch<bool> kRenderPassVerify{"PSX_RENDER_PASS_VERIFY", parse_nonempty_and_not_zero};
const psx::env::Switch<bool> kRenderPassRefuse{"PSX_RENDER_PASS_REFUSE", parse_nonempty_and_not_zero,
                                               psx::env::ReadAt::EachUse};
// Its parser is defined further down, as are those of the shed switches, so they must stay
// declared in the header.
const psx::env::Switch<int> kRenderPassBudget{"PSX_RENDER_PASS_BUDGET", parse_render_pass_budget};
const psx::env::Switch<bool> kStereoShed{"PSX_STEREO_SHED", parse_set_nonempty_not_zero_or_unset,
                                         psx::env::ReadAt::EachUse};
const psx::env::Switch<double> kStereoShedProbeMs{"PSX_STEREO_SHED_PROBE_MS", parse_shed_probe_ms,
                                                  psx::env::ReadAt::EachUse};
const psx::env::Switch<uint32_t> kStereoShedMaxStreak{"PSX_STEREO_SHED_MAX_STREAK", parse_shed_max_streak,
                                                      psx::env::ReadAt::EachUse};
const psx::env::Switch<double> kStereoShedHysteresis{"PSX_STEREO_SHED_HYSTERESIS", parse_shed_hysteresis,
                                                     psx::env::ReadAt::EachUse};
const psx::env::Switch<double> kStereoShedBudgetMs{"PSX_STEREO_SHED_BUDGET_MS", parse_shed_budget_ms};
const psx::env::Switch<bool> kStereoBaseline{"PSX_STEREO_BASELINE", parse_on_unless_zero, psx::env::ReadAt::EachUse};
double parse_fg_max_unplaced(const char* text) {
    if (!text || !*text) return 0.02;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Text without a number, infinity and NaN take the default; a finite value is not limited, so
    // negative ones pass through.
    return end == text || !std::isfinite(v) ? 0.02 : v;
}
const psx::env::Switch<double> kFgMaxUnplaced{"PSX_FG_MAX_UNPLACED", parse_fg_max_unplaced,
                                              psx::env::ReadAt::FirstUse};
const psx::env::Switch<int> kRpDebug{"PSX_RP_DEBUG", [](const char* text) { return text ? std::atoi(text) : 0; },
                                     psx::env::ReadAt::EachUse};
const psx::env::Switch<bool> kRpNoPrev{"PSX_RP_NOPREV", parse_nonempty_and_not_zero, psx::env::ReadAt::EachUse};
const psx::env::Switch<bool> kFrameGenForce{"PSX_FRAME_GEN_FORCE", parse_starts_with_one, psx::env::ReadAt::EachUse};
int parse_render_pass_budget(const char* text) {
    if (!text || !*text) return 80;
    char* end = nullptr;
    const long pct = std::strtol(text, &end, 10);
    // Out of range returns to 80 and is not clamped: "3" gives 80. Trailing text is ignored, so
    // "50%" gives 50.
    return end != text && pct >= 5 && pct <= 100 ? static_cast<int>(pct) : 80;
}

// On when unset but off when empty, unlike parse_on_unless_zero, where empty is on.
bool parse_set_nonempty_not_zero_or_unset(const char* text) { return !text || (*text && *text != '0'); }

namespace {
// A number clamped to lo..hi; not a number gives lo.
double clamped_number(const char* text, double unset, double lo, double hi) {
    if (!text) return unset;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // NaN has to be caught first, as std::clamp would hand it back unchanged. Empty text also
    // lands here and gives lo, not the unset value.
    if (end == text || std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}
} // namespace

// Unset gives 250, but "abc" gives 10 and "9000" gives 5000.
double parse_shed_probe_ms(const char* text) { return clamped_number(text, 250, 10, 5000); }

uint32_t parse_shed_max_streak(const char* text) {
    if (!text) return 8;
    const unsigned long long n = std::strtoull(text, nullptr, 0);
    // Never returns 0: "0", "1" and text without a number all give 1, and anything over 240 gives
    // 240.
    return n > 240 ? 240u : n < 2 ? 1u : static_cast<uint32_t>(n);
}

double parse_shed_hysteresis(const char* text) { return clamped_number(text, 0.9, 0.5, 1); }

double parse_shed_budget_ms(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    const double ms = std::strtod(text, &end);
    // Both limits are exclusive, so "1000" gives 0, as does NaN, which fails both comparisons.
    return end != text && ms > 0 && ms < 1000 ? ms : 0;
}

const psx::env::Switch<int> kMaxDim{"PSX_GL_MAX_DIM", parse_max_dim};
const psx::env::Switch<uint64_t> kVramBudget{"PSX_GL_VRAM_BUDGET_MB", parse_vram_budget};
const psx::env::Switch<int> kHiresWindow{"PSX_GL_HIRES_WINDOW", parse_hires_window};
const psx::env::Switch<int> kVrDesktopMirror{"PSX_VR_DESKTOP_MIRROR", parse_vr_desktop_mirror};
const psx::env::Switch<bool> kPboUpload{"PSX_GL_PBO_UPLOAD", parse_on_unless_zero};
const psx::env::Switch<bool> kDynresGpuTimer{"PSX_DYNRES_GPU_TIMER", parse_on_unless_zero};
const psx::env::Switch<bool> kDynresTiming{"PSX_DYNRES_TIMING", parse_nonempty_and_not_zero};
// Setting this variable to empty text turns it on, unlike the diagnostic switch above it.
const psx::env::Switch<bool> kPerfDiag{"PSX_RUNTIME_PERF_DIAG", parse_set_and_not_zero};
const psx::env::Switch<bool> kPresentShotGenerated{"PSX_PRESENT_SHOT_GENERATED", parse_nonempty_and_not_zero};
const psx::env::Switch<int> kPresentShotBurst{"PSX_PRESENT_SHOT_BURST", parse_present_shot_burst};
const psx::env::Switch<bool> kPresentTiming{"PSX_PRESENT_TIMING", parse_exactly_one};
const psx::env::Switch<bool> kPresentProbe{"PSX_GL_PRESENT_PROBE", parse_exactly_one};
const psx::env::Switch<float> kPgxpDepthTol{"PSX_PGXP_DEPTH_TOL", parse_pgxp_depth_tol};
const psx::env::Switch<float> kPgxpDepthNear{"PSX_PGXP_DEPTH_NEAR", parse_pgxp_depth_near};
const psx::env::Switch<float> kPgxpSeamPx{"PSX_PGXP_SEAM_PX", parse_pgxp_seam_px};
const psx::env::Switch<std::string> kPgxpTriLog{"PSX_PGXP_TRI_LOG", parse_pgxp_tri_log};
const psx::env::Switch<bool> kWideQueue{"PSX_GL_WIDE_QUEUE", parse_on_unless_zero};
const psx::env::Switch<bool> kWideStencilFull{"PSX_GL_WIDE_STENCIL_FULL", parse_exactly_one};
const psx::env::Switch<uint64_t> kHdGlCacheBytes{"PSX_HD_GL_CACHE_MIB", parse_hd_gl_cache_mib};

} // namespace psx::gl::switches
