/*
 * Fills in a request record that asks for nothing, and holds the host's two appliers until a reset
 * drops them.
 */
#include "modrt/host_enhancements.h"

#include <cstring>

namespace {
struct HostEnhancements {
    PsxHostEnhApplier live_applier = nullptr;
    PsxHostEnhApplier resolution_applier = nullptr;
};
HostEnhancements s_enh;
} // namespace

extern "C" {

void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    // After the clear, 0 would switch scanlines and antialiasing off, so fields that can keep
    // their setting get -1.
    out->crt_screen_model = out->crt_scanlines = -1;
    out->image_antialiasing = out->image_texture_filter = out->image_fmv_filter = -1;
}

void psx_host_enh_set_live_applier(PsxHostEnhApplier applier) { s_enh.live_applier = applier; }
void psx_host_enh_set_resolution_applier(PsxHostEnhApplier applier) { s_enh.resolution_applier = applier; }

void psx_host_enh_reset(void) { s_enh = HostEnhancements{}; }
}
