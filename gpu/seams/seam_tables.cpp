// The GPU's seam tables with their idle answers; the layers above fill them.
#include "gpu/display_state.h"
#include "gpu/seams/devices.h"
#include "gpu/seams/enhance.h"
#include "gpu/seams/hdassets.h"
#include "gpu/seams/mods.h"
#include "gpu/seams/netplay.h"
#include "gpu/seams/render_gl.h"
#include "gpu/seams/render_vk.h"

namespace psx {
namespace {
// These two objects supply addresses for the table below, so they need static storage; kOff stands
// behind both bd_stretch pointers at once.
const WsViewSample kNoViewSample = {{}, -1};
const int kOff = 0;
} // namespace

// A reported width of 0 becomes 320, so the answer is never zero.
int32_t seam_display_width(void) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? static_cast<int32_t>(info.width) : 320;
}
void seam_unsquashed(int32_t* n, int32_t* d) { *n = *d = 1; }
void seam_no_ui_prepass(ws::UiPrepassState* out) { out->count = 0, out->rank = -1, out->stale_address = 0; }
const ws::Switches& seam_no_switches() {
    static const ws::Switches none{};
    return none;
}
const ws::ViewRange& seam_unset_view_range(int) {
    static const ws::ViewRange unset{};
    return unset;
}
// Unlike the const answers above, this object is writable and shared: what one caller writes, the
// next one reads.
ws::TagCounters& seam_idle_tag_counters() {
    static ws::TagCounters counters{};
    return counters;
}

// constinit fixes these tables before any dynamic initialiser runs, so a layer that fills one
// during start-up cannot have its entries overwritten by a later construction here.
constinit GpuEnhanceSeams gpu_enhance_seams = {
    .view_sample = &kNoViewSample,
    .bd_stretch_on = &kOff,
    .bd_stretch_pct = &kOff,
};
constinit GpuHdassetsSeams gpu_hdassets_seams;
constinit GpuRenderGlSeams gpu_render_gl_seams;
constinit GpuRenderVkSeams gpu_render_vk_seams;
constinit GpuNetplaySeams gpu_netplay_seams;
constinit GpuModsSeams gpu_mods_seams;
constinit GpuDevicesSeams gpu_devices_seams;
} // namespace psx
