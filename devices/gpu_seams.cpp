// Hands the GPU the calls it makes into the other devices through its seam table, as the
// program starts and again from the motion decoder's and the serial port's attach.
#include "devices/console_devices.h"
#include "gpu/seams/devices.h"

void psx::devices_fill_gpu_seams() {
    psx::GpuDevicesSeams& s = psx::gpu_devices_seams;
    s.mdec_recently_active = mdec_recently_active;
    s.sio_hold_present_for_card = sio_hold_present_for_card;
    s.sio_source_survey_sizes = sio_source_survey_sizes;
}

namespace {
const bool filled = [] {
    psx::devices_fill_gpu_seams();
    return true;
}();
} // namespace
