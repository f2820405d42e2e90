/*
 * Fills the table of Vulkan pointers in three stages: global, instance, then device, whose lookup
 * function comes from the instance stage. Each stage stops at the first missing name.
 */
#include "render_vk/vk_procs.h"

namespace psx::vk {

// The return leaves the enclosing loader; FETCH is resolved where the list expands, so each loader
// supplies its own.
#define VDZ_VK_FETCH(name)                                   \
    procs.name = reinterpret_cast<PFN_##name>(FETCH(#name)); \
    if (!procs.name) return #name;

const char* load_global_procs(Procs& procs, PFN_vkGetInstanceProcAddr get) {
#define FETCH(name) get(VK_NULL_HANDLE, name)
    VDZ_VK_GLOBAL_PROCS(VDZ_VK_FETCH)
#undef FETCH
    return nullptr;
}

const char* load_instance_procs(Procs& procs, PFN_vkGetInstanceProcAddr get, VkInstance instance) {
#define FETCH(name) get(instance, name)
    VDZ_VK_INSTANCE_PROCS(VDZ_VK_FETCH)
#undef FETCH
    return nullptr;
}

const char* load_device_procs(Procs& procs, VkDevice device) {
#define FETCH(name) procs.vkGetDeviceProcAddr(device, name)
    VDZ_VK_DEVICE_PROCS(VDZ_VK_FETCH)
#undef FETCH
    return nullptr;
}

#undef VDZ_VK_FETCH

Procs& procs() {
    static Procs table;
    return table;
}

} // namespace psx::vk
