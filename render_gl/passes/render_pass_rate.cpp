/*
 * Sets the frame-interpolation rate from a plugin's option, then for each guest frame plans the
 * phases and runs one render pass for each. Activation puts the blend in hold mode and clears
 * s_crossfade; the per-frame call compares the pass status with that flag and sets the blend mode
 * only when the two differ. Activation therefore comes first, so that the flag agrees with the
 * mode in force.
 */
#include "render_gl/passes/render_pass_rate.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "render_gl/passes/render_pairs.h"
#include "render_gl/seams/host_frontend.h"
#include "render_gl/seams/mod_guest.h"

namespace {

constexpr uint32_t kBlendAdaptive = 1;
constexpr uint32_t kBlendHold = 2;
constexpr uint32_t kSourceFlips = 1;
constexpr uint32_t kMaxPhases = 16;

// Whether the frames show the change-adaptive cross-fade because passes cannot run.
bool s_crossfade = false;

// A plain decimal number; anything else (also "display") means the display's refresh.
uint32_t rate_from_option(const char* plugin, const char* feature, const char* option) {
    if (!plugin || !feature || !option) return 0;
    char value[16];
    if (!psx::gl_mod_guest_seams.psx_mod_option_value(plugin, feature, option, value, sizeof value)) return 0;
    if (std::strcmp(value, "display") == 0) return 0;
    const char* end = value + std::strlen(value);
    uint32_t rate = 0;
    const auto [ptr, ec] = std::from_chars(value, end, rate);
    // The digits must reach the end of the value: "60" gives 60, but "60hz" gives 0.
    if (ptr != end) return 0;
    // Too many digits is still a number, and no rate: the setter refuses it.
    if (ec == std::errc::result_out_of_range) return UINT32_MAX;
    return ec == std::errc() ? rate : 0;
}

} // namespace

extern "C" {

int psx_mod_activate_render_pass_rate(const char* plugin, const char* feature, const char* option, int flip_shown) {
    const uint32_t rate = rate_from_option(plugin, feature, option);
    // Cleared to match the hold blend set below. The first setter to fail ends the sequence, and
    // those before it stay in effect.
    s_crossfade = false;
    int ok = psx::gl_host_seams.psx_mod_set_frame_interpolation_source(kSourceFlips);
    if (!ok) return ok;
    ok = psx_mod_set_render_pass_flip(flip_shown);
    if (!ok) return ok;
    ok = psx::gl_host_seams.psx_mod_set_frame_interpolation_blend(kBlendHold);
    if (!ok) return ok;
    return psx::gl_host_seams.psx_mod_set_frame_interpolation(rate);
}

int psx_mod_render_pass_frame(CPUState* ctx, const PsxRenderPassFrameRequest* request, RenderPassGuestFn callback,
                              void* user) {
    const int status = psx_mod_render_pass_status();
    const bool crossfade = status == PSX_RT_GL_REFUSED || status == PSX_RT_DISABLED;
    // Comes before the argument checks, so the blend mode follows the status even when the request
    // is then turned down.
    if (crossfade != s_crossfade) {
        s_crossfade = crossfade;
        psx::gl_host_seams.psx_mod_set_frame_interpolation_blend(crossfade ? kBlendAdaptive : kBlendHold);
    }
    if (!ctx || !request || !callback || request->size < sizeof(PsxRenderPassFrameRequest) ||
        request->pass_count == 0 || request->w == 0 || request->h == 0)
        return 0;
    uint32_t phases[kMaxPhases];
    const int planned = psx_mod_render_pass_plan(request->pass_count, request->plan_mode, phases, kMaxPhases);
    int drawn = 0;
    // A plan of 0 or less skips the loop and returns 0.
    for (int i = 0; i < planned; ++i) {
        RenderPassRequest pass{};
        pass.size = sizeof(RenderPassRequest);
        pass.argument = (int32_t)phases[i];
        pass.x = request->x;
        pass.y = request->y;
        pass.w = request->w;
        pass.h = request->h;
        // A pass that fails is left out of the count and does not stop the ones after it.
        drawn += psx_mod_render_pass(ctx, &pass, callback, user) ? 1 : 0;
    }
    return drawn;
}

} // extern "C"
