// Internal resolution: the resolution and supersample words, the display's height, the
// pure resolver from a request to an internal scale, the session's scale at start and its
// live change, and the applied values the menu and the debug server report.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 and the code in *out when the word is accepted, else 0 and *out untouched. */
PSX_EXPORT int psx_ir_parse(const char* word, int32_t* out);
/* The factor in thousandths (1000..4000), 0 when rejected. */
PSX_EXPORT uint32_t psx_ss_parse_milli(const char* word);
/* The preset label of a code, null for codes without a row. */
PSX_EXPORT const char* psx_ir_label_for(int32_t code);
PSX_EXPORT int psx_resolve_internal_scale_ss_cap(int32_t request, int reference_lines, int display_lines, int max_scale,
                                                 uint32_t supersample, int cap_lines);
PSX_EXPORT void psx_video_resolution_applied(int32_t* code, uint32_t* supersample, int* live_capable,
                                             int* needs_relaunch);
PSX_EXPORT int psx_video_resolution_info(int32_t* request, int* reference_lines, int* start_scale,
                                         int* display_measured, int* window_w, int* window_h, int* pixels_w,
                                         int* pixels_h);

typedef struct PsxVideoConfigTelemetry {
    int32_t path;    /* 0 headless, 1 SDL software, 2 OpenGL, 3 Vulkan */
    int32_t request; /* effective request, automatic reported as -1 */
    int32_t aspect_w;
    int32_t aspect_h;
    int32_t widescreen;
} PsxVideoConfigTelemetry;
PSX_EXPORT void psx_video_config_telemetry(PsxVideoConfigTelemetry* out);

PSX_END_DECLS

namespace psx::frontend {

inline constexpr int32_t kResolutionNative = 1;
inline constexpr int32_t kResolutionDisplay = -1;
inline constexpr int32_t kResolutionAuto = -2;

// What start-up settles from game.toml [video] and the player's settings.
struct ResolutionConfig {
    int32_t code = 0;       // [video] internal_resolution
    bool automatic = false; // [video] dynamic_resolution, or the code -2
    int scale = 1;          // [video] supersampling: the scale when nothing asks for a resolution
    uint32_t supersample = 1000;
    int reference_lines = 240;
    int display_cap_lines = 0;     // 0: no cap
    int supersample_off_lines = 0; // 0: never
    int32_t dynres_min = 720;      // floor of dynamic resolution, a resolution code
    int renderer = 1;              // 0 software, 1 OpenGL, 2 Vulkan
    bool gl_scale_authority = true;
};

void resolution_configure(const ResolutionConfig& config);
const ResolutionConfig& resolution_config();

// Start of a session, after the GPU: the host-enhancement request, the configured scale.
void session_internal_resolution();
// Start-up's whole sequence: the session request, the environment overrides, the scale
// for the primary display.
void start_internal_resolution();
// Resolves the effective request for a display of that many lines into the scale.
void apply_internal_resolution(int display_lines);
// 1 when applied live, 0 when a relaunch is needed.
int video_resolution_apply_live(int32_t code, bool automatic, uint32_t supersample);
// The host-enhancement resolution applier.
int host_resolution_apply_live();

int match_display_px_h(const platform::Window* window);
uint32_t display_supersample(const platform::Window* window);
// The display's height in pixels, uncapped; 0 when its mode cannot be read.
int display_height_px(const platform::Window* window);

// First nonzero of the environment, the mod request and the session code.
int32_t effective_resolution_request();
int32_t session_resolution_code();
bool session_resolution_automatic();
int internal_scale();
int start_scale();
uint32_t current_supersample();
int max_internal_scale();

// Computes whether the scale can change live now and stores it.
bool refresh_live_capable();
void store_applied_resolution(int32_t code, uint32_t supersample);
void applied_resolution(int32_t* code, uint32_t* supersample);

// Session start: nothing applied yet (code 0, factor 1000, under the video-settings lock)
// and no change pending.
void session_applied_video_reset();

void internal_resolution_reset(); // tests

} // namespace psx::frontend
