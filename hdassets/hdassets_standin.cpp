// Stand-in for HD movie frames and texture-pack restaging: no movie set or texture pack is
// ever loaded, so there are no decode workers to stop, no movie frame to replace and no
// tracking to rebuild or keep in a save state. The HD asset code replaces this file as a whole.
#include "hdassets/fmv_hd.h"
#include "hdassets/hd_textures.h"

extern "C" void gpu_fmv_hd_shutdown(void) {}
extern "C" int gpu_fmv_hd_lookup(const uint32_t*, int, int, int, const GpuFmvMovieContext*, GpuFmvHdFrame*) {
    return 0;
}
extern "C" void gpu_fmv_hd_reset_tracking(void) {}
extern "C" int gpu_fmv_hd_debug_json(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = '\0';
    return 0;
}
extern "C" void gpu_hd_textures_restage(void) {}
extern "C" void gpu_hd_textures_suppress_dumps(int) {}
extern "C" int gpu_hd_textures_residency_save(void** out, size_t* out_size) {
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    return 0;
}
extern "C" int gpu_hd_textures_residency_load(const void*, size_t) { return 0; }
