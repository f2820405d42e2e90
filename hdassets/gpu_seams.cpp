// Hands the GPU the calls it makes through its seam table, as the program (or a test
// program linking this layer) starts.
#include "gpu/seams/hdassets.h"

namespace {
const bool filled = [] {
    psx::GpuHdassetsSeams& s = psx::gpu_hdassets_seams;
    s.gpu_hd_textures_set_vram = gpu_hd_textures_set_vram;
    s.gpu_hd_textures_active = gpu_hd_textures_active;
    s.gpu_hd_textures_dump_enabled = gpu_hd_textures_dump_enabled;
    s.gpu_hd_textures_invalidate = gpu_hd_textures_invalidate;
    s.gpu_hd_textures_begin_upload = gpu_hd_textures_begin_upload;
    s.gpu_hd_textures_track_upload = gpu_hd_textures_track_upload;
    s.gpu_hd_textures_begin_copy = gpu_hd_textures_begin_copy;
    s.gpu_hd_textures_end_copy = gpu_hd_textures_end_copy;
    s.gpu_hd_textures_observe_draw = gpu_hd_textures_observe_draw;
    return true;
}();
} // namespace
