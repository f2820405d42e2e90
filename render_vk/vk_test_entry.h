// Test-only entries: the loader function the renderer fetches its entry points through, so a
// test can hide one (null goes back to the platform's); and the operations table, which the
// product reaches only once presentation is in place.
#pragma once

#include "gpu/renderer_backend.h"
#include "render_vk/vk_procs.h"

namespace psx::vk {

void set_instance_proc_override(PFN_vkGetInstanceProcAddr get);
const GpuRendererBackend& backend_table();

} // namespace psx::vk
