// The debug layer's seam tables with their idle answers; the layers above fill them.
#include "debug/seams/frontend.h"

namespace psx {
namespace {
int32_t idle_switches[3];
uint64_t idle_counts[2];
} // namespace

int seam_no_json(char* buffer, size_t size) {
    if (size) buffer[0] = '\0';
    return 0;
}
int seam_no_json_count(char* buffer, size_t size, int) { return seam_no_json(buffer, size); }

constinit DebugFrontendSeams debug_frontend_seams = {
    .turbo_loads_enabled = &idle_switches[0],
    .turbo_loads_frames = &idle_counts[0],
    .turbo_audio_sink_enabled = &idle_switches[1],
    .turbo_audio_sink_active = &idle_switches[2],
    .turbo_audio_sink_frames = &idle_counts[1],
};
} // namespace psx
