// Environment switches of the OpenGL renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::gl::switches {

// PSX_GL_MAX_DIM: a smaller GPU limit to plan with; 0 when unset or not a positive integer.
extern const psx::env::Switch<int> kMaxDim;
// PSX_GL_VRAM_BUDGET_MB: the GPU memory the surfaces may take, in bytes; 0 means no budget.
extern const psx::env::Switch<uint64_t> kVramBudget;
// PSX_GL_HIRES_WINDOW: -1 unset, 0 never a high-resolution window, 1 whenever one fits.
extern const psx::env::Switch<int> kHiresWindow;
// PSX_VR_DESKTOP_MIRROR: what the window shows of a headset pair: 0 off, 1 left eye (unset,
// empty or unknown), 2 both side by side ("sbs", "both", "2"), 3 right eye ("right", "r", "3").
extern const psx::env::Switch<int> kVrDesktopMirror;
// PSX_GL_PBO_UPLOAD: HD-mode uploads go through a pixel-unpack buffer unless it starts with "0".
extern const psx::env::Switch<bool> kPboUpload;
// PSX_DYNRES_GPU_TIMER: render-thread frames are timed on the GPU too unless it starts with "0".
extern const psx::env::Switch<bool> kDynresGpuTimer;
// PSX_DYNRES_TIMING: each phase of a live scale step ends with glFinish, so that its time is
// the GPU's work, when set, non-empty and not starting with "0".
extern const psx::env::Switch<bool> kDynresTiming;
// PSX_RUNTIME_PERF_DIAG: upload statistics are kept when set to anything not starting with "0".
extern const psx::env::Switch<bool> kPerfDiag;
// PSX_PRESENT_SHOT_GENERATED: single shots wait for a generated frame when set, non-empty
// and not starting with "0".
extern const psx::env::Switch<bool> kPresentShotGenerated;
// PSX_PRESENT_SHOT_BURST: frames a shot request captures in a row, 0..240 (0: one frame).
extern const psx::env::Switch<int> kPresentShotBurst;
// PSX_PRESENT_TIMING: "1" keeps the histogram of gaps between window swaps.
extern const psx::env::Switch<bool> kPresentTiming;
// PSX_GL_PRESENT_PROBE: "1" reads pixels back into every present record.
extern const psx::env::Switch<bool> kPresentProbe;
// PSX_GL_WIDE_QUEUE: wide mirrors may be deferred into the draw queue unless it starts with "0".
extern const psx::env::Switch<bool> kWideQueue;
// PSX_GL_WIDE_STENCIL_FULL: "1" rebuilds wide surfaces' whole stencil, never only the margins.
extern const psx::env::Switch<bool> kWideStencilFull;
// PSX_HD_GL_CACHE_MIB: the GL HD-texture cache's budget in bytes, 64..16384 MiB [2048 MiB
// unset, empty or not a decimal number].
extern const psx::env::Switch<uint64_t> kHdGlCacheBytes;

// PSX_PGXP_DEPTH_TOL: the colour pass's relative near bias, 0..0.5 [0.02 unset or empty].
extern const psx::env::Switch<float> kPgxpDepthTol;
// PSX_PGXP_DEPTH_NEAR: the smallest depth a depth-tested triangle may have [1024 unset or empty].
extern const psx::env::Switch<float> kPgxpDepthNear;
// PSX_PGXP_SEAM_PX: the seam width of seam mode 1 in surface pixels, at least 0 [1].
extern const psx::env::Switch<float> kPgxpSeamPx;
// PSX_PGXP_TRI_LOG: the triangle log's path; empty when unset or refused (over 399 characters).
extern const psx::env::Switch<std::string> kPgxpTriLog;

// PSX_POST_SHADER: the player preset path, overriding every setting once read; nullopt when
// unset (an empty value is kept: it blocks every preset). Read at each use: the renderer
// latches it itself and refuses a path too long to keep.
extern const psx::env::Switch<std::optional<std::string>> kPostShader;
// PSX_BLOOM: a bloom strength replacing the setting's; NaN when unset or empty.
extern const psx::env::Switch<float> kBloom;
// PSX_GL_INTERP_DIAG: temporal-blending cadence reports when set, non-empty and not "0...".
extern const psx::env::Switch<bool> kInterpDiag;

// PSX_FRAME_TRACE: the frame trace records pair attempts when set, non-empty and not "0...".
// Read at each use: every session reset reads it again.
extern const psx::env::Switch<bool> kFrameTrace;
// PSX_FRAME_TRACE_CAP: the ring capacity wanted (base prefixes allowed); 0 when unset or not a
// number. Read at each use, like PSX_FRAME_TRACE.
extern const psx::env::Switch<uint32_t> kFrameTraceCap;
// PSX_RENDER_PASS_WATCHDOG: a lower guest-cycle budget for one render pass, 1000..7999999;
// 0 when unset or outside that range (the budget stays 8000000).
extern const psx::env::Switch<uint32_t> kRenderPassWatchdog;
// PSX_RENDER_PASS_VERIFY: render passes prove their restore by state hashes when set,
// non-empty and not "0...".
extern const psx::env::Switch<bool> kRenderPassVerify;
// PSX_STEREO_BASELINE: the second eye of a pair may reuse the first eye's checkpoint unless
// it starts with "0". Read at each use: each session reads it again.
extern const psx::env::Switch<bool> kStereoBaseline;
// PSX_RENDER_PASS_REFUSE (debug): every render transaction is refused when set, non-empty and
// not "0...". Read at each use; the GL side keeps its first answer.
extern const psx::env::Switch<bool> kRenderPassRefuse;
// PSX_RENDER_PASS_BUDGET: the percentage of spare time render passes may use, 5..100 [80].
extern const psx::env::Switch<int> kRenderPassBudget;
// PSX_STEREO_SHED: stereo pairs are shed over budget unless it is empty or starts with "0".
// The shed variables are read at each use: every session reset reads them again.
extern const psx::env::Switch<bool> kStereoShed;
// PSX_STEREO_SHED_PROBE_MS: longest shed streak before a probe pair, 10..5000 ms [250].
extern const psx::env::Switch<double> kStereoShedProbeMs;
// PSX_STEREO_SHED_MAX_STREAK: most pairs shed in a row, 1..240 [8].
extern const psx::env::Switch<uint32_t> kStereoShedMaxStreak;
// PSX_STEREO_SHED_HYSTERESIS: shedding ends below budget x this, 0.5..1 [0.9].
extern const psx::env::Switch<double> kStereoShedHysteresis;
// PSX_STEREO_SHED_BUDGET_MS: a pair's budget when 0 < ms < 1000, else 0 (none).
extern const psx::env::Switch<double> kStereoShedBudgetMs;
// PSX_FRAME_GEN_FORCE: generated frames skip every gate but the record checks when it starts
// with "1"; read at each frame-generation switch.
extern const psx::env::Switch<bool> kFrameGenForce;
// PSX_FG_MAX_UNPLACED: the share of a generated frame's view left unplaced above which the
// frame is skipped; 0.02 when unset, empty or not a number. Read once.
extern const psx::env::Switch<double> kFgMaxUnplaced;
// PSX_RP_DEBUG: reprojected frames paint their warp grid (1) or pixel classes (2); 0 default.
// Read each time the reprojection programs are built.
extern const psx::env::Switch<int> kRpDebug;
// PSX_RP_NOPREV: matched 2D elements never come from the other real frame when set, non-empty
// and not starting with "0". Read each time the reprojection programs are built.
extern const psx::env::Switch<bool> kRpNoPrev;

// The parsers, for the scale choice's tests.
int parse_max_dim(const char* text);
uint64_t parse_vram_budget(const char* text);
int parse_hires_window(const char* text);
uint64_t parse_hd_gl_cache_mib(const char* text);
bool parse_on_unless_zero(const char* text);
bool parse_set_and_not_zero(const char* text);
bool parse_nonempty_and_not_zero(const char* text);
int parse_present_shot_burst(const char* text);
bool parse_exactly_one(const char* text);
double parse_fg_max_unplaced(const char* text);
bool parse_starts_with_one(const char* text);
float parse_pgxp_depth_tol(const char* text);
float parse_pgxp_depth_near(const char* text);
float parse_pgxp_seam_px(const char* text);
std::string parse_pgxp_tri_log(const char* text);
std::optional<std::string> parse_post_shader(const char* text);
float parse_bloom(const char* text);
int parse_render_pass_budget(const char* text);
int parse_vr_desktop_mirror(const char* text);
bool parse_set_nonempty_not_zero_or_unset(const char* text);
double parse_shed_probe_ms(const char* text);
uint32_t parse_shed_max_streak(const char* text);
double parse_shed_hysteresis(const char* text);
double parse_shed_budget_ms(const char* text);

} // namespace psx::gl::switches
