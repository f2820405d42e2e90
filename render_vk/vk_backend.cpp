// The Vulkan renderer is not built: its backend table is never available.
#include "gpu/seams/render_vk.h"

extern "C" const GpuRendererBackend* vk_backend_get(void) { return nullptr; }
