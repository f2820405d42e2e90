// Test-only entries: the loader function the renderer fetches its entry points through, so a
// test can hide one (null goes back to the platform's); the operations table; a present pass
// that fails to be made; the performance ring emptied.
#pragma once

#include "gpu/renderer_backend.h"
#include "render_vk/vk_procs.h"

namespace psx::vk {

void set_instance_proc_override(PFN_vkGetInstanceProcAddr get);
const GpuRendererBackend& backend_table();
void fail_present_pass_for_test(bool on);
void clear_perf_for_test();

} // namespace psx::vk
