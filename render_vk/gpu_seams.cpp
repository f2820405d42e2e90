// Hands the GPU the calls it makes through its seam table, as the program (or a test
// program linking this layer) starts.
#include "gpu/seams/render_vk.h"

namespace {
const bool filled = [] {
    psx::GpuRenderVkSeams& s = psx::gpu_render_vk_seams;
    s.vk_backend_get = vk_backend_get;
    return true;
}();
} // namespace
