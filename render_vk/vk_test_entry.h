// Test-only entry: the loader function the renderer fetches its entry points through, so a
// test can hide one. Null goes back to the platform's.
#pragma once

#include "render_vk/vk_procs.h"

namespace psx::vk {

void set_instance_proc_override(PFN_vkGetInstanceProcAddr get);

} // namespace psx::vk
