// Hands the machine the render-pass calls it makes through its seam table, as the program
// (or a test program linking this layer) starts.
#include "machine/seams/render.h"

namespace {
const bool filled = [] {
    psx::MachineRenderSeams& s = psx::machine_render_seams;
    s.render_pass_mmio_read_allowed = render_pass_mmio_read_allowed;
    s.render_pass_store_to = render_pass_store_to;
    return true;
}();
} // namespace
