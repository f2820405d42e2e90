// The debug layer's seam tables with their idle answers; the layers above fill them.
#include "debug/seams/frontend.h"
#include "debug/seams/mods.h"

namespace psx {
namespace {
// Zero at start, so the pointers in the table below lead to switches that read off and counts that
// read 0.
int32_t idle_switches[3];
uint64_t idle_counts[2];
} // namespace

// With size 0 the buffer is not touched, so it may then be null.
int seam_no_json(char* buffer, size_t size) {
    if (size) buffer[0] = '\0';
    return 0;
}
int seam_no_json_count(char* buffer, size_t size, int) { return seam_no_json(buffer, size); }

// constinit fills the table before any constructor runs, so start-up code elsewhere can read or
// replace entries.
constinit DebugFrontendSeams debug_frontend_seams = {
    .turbo_loads_enabled = &idle_switches[0],
    .turbo_loads_frames = &idle_counts[0],
    .turbo_audio_sink_enabled = &idle_switches[1],
    .turbo_audio_sink_active = &idle_switches[2],
    .turbo_audio_sink_frames = &idle_counts[1],
};

int seam_no_command(const char*, const char*, char* reply, int reply_size) {
    if (reply && reply_size > 0) reply[0] = '\0';
    return -1;
}
// Returns 1 where seam_no_json returns 0, even for size 0.
int seam_empty_json_fits(char* buffer, size_t size) {
    seam_no_json(buffer, size);
    return 1;
}
int seam_no_resident_events(char* buffer, size_t size, int64_t, int64_t, int) {
    return seam_empty_json_fits(buffer, size);
}

constinit DebugModsSeams debug_mods_seams;
} // namespace psx
