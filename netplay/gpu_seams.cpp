// Hands the GPU the calls it makes through its seam table, as the program (or a test
// program linking this layer) starts.
#include "gpu/seams/netplay.h"

namespace {
const bool filled = [] {
    psx::GpuNetplaySeams& s = psx::gpu_netplay_seams;
    s.psx_netplay_rb_sticky_bb_pc = psx_netplay_rb_sticky_bb_pc;
    return true;
}();
} // namespace
