// The Vulkan renderer is not built: there is no swap chain to configure.
#include "render_vk/vk_presenter.h"

extern "C" void vk_renderer_set_present_mode(int) {}
