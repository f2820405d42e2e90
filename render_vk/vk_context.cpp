// Bring-up and take-down: the loader, instance, device, queue, pools, swapchain and the two
// frame slots, then the resources; every step failing prints why and leaves nothing behind.
#include "platform/platform.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <new>

#include "platform/platform_vulkan.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_presenter.h"
#include "render_vk/vk_present_seam.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"

namespace psx::vk {

namespace {

// Kept outside State, so the reset in teardown does not clear it.
PFN_vkGetInstanceProcAddr s_proc_override = nullptr;

// Capacities of the stack arrays that the queries below fill. Entries past them are not
// considered: a ninth device is never a candidate.
constexpr uint32_t kMaxInstanceExtensions = 16;
constexpr uint32_t kMaxDevices = 8;
constexpr uint32_t kMaxFamilies = 16;
constexpr uint32_t kMaxFormats = 16;
constexpr uint32_t kMaxModes = 8;

// Without a window the size stays 0 by 0, which acquire_present does not take for a resize.
void window_pixels(int* w, int* h) {
    *w = *h = 0;
    if (state().window) platform::vulkan_drawable_size(state().window, w, h);
}

// Returns false so that a step can print its reason and leave in one statement; in a step
// returning int it becomes 0.
bool fail(const char* text) {
    say("%s", text);
    return false;
}

bool missing(const char* name) {
    say("missing %s", name);
    return false;
}

// Global functions must be loaded before vkCreateInstance, and instance functions need the
// finished instance. On failure, whatever was made stays in State for teardown to destroy.
bool create_instance(PFN_vkGetInstanceProcAddr get) {
    Procs& vk = procs();
    State& s = state();
    if (const char* name = load_global_procs(vk, get)) return missing(name);
    // A null list asks for the number of names only.
    unsigned count = 0;
    if (!platform::vulkan_instance_extensions(s.window, &count, nullptr))
        return fail("SDL_Vulkan_GetInstanceExtensions failed");
    const char* names[kMaxInstanceExtensions] = {};
    if (count > kMaxInstanceExtensions) count = kMaxInstanceExtensions;
    // The second call fails when the list was cut; the first names are there all the same.
    if (!platform::vulkan_instance_extensions(s.window, &count, names) && count < kMaxInstanceExtensions)
        return fail("SDL_Vulkan_GetInstanceExtensions failed");

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "vavadadiz";
    app.apiVersion = VK_MAKE_API_VERSION(0, 1, 1, 0);
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = count;
    info.ppEnabledExtensionNames = names;
    if (!made(vk.vkCreateInstance(&info, nullptr, &s.instance), s.instance, "vkCreateInstance failed")) return false;
    if (const char* name = load_instance_procs(vk, get, s.instance)) return missing(name);
    // The platform call delivers the surface as a plain 64-bit value, cast to the handle type
    // below.
    uint64_t surface = 0;
    if (!platform::vulkan_create_surface(s.window, s.instance, &surface))
        return fail("SDL_Vulkan_CreateSurface failed");
    s.surface = (VkSurfaceKHR)surface;
    return true;
}

// The first graphics family that can present, or -1.
int present_family(VkPhysicalDevice device) {
    Procs& vk = procs();
    // Goes in as the capacity of the array and comes back as the number of families written.
    uint32_t count = kMaxFamilies;
    VkQueueFamilyProperties families[kMaxFamilies];
    vk.vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families);
    for (uint32_t i = 0; i < count; ++i) {
        // Drawing and presenting share one queue, so a device that offers them only in separate
        // families does not qualify.
        if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
        VkBool32 supported = VK_FALSE;
        // Support is asked for this very surface, which is why create_instance makes the surface
        // before any device is chosen.
        vk.vkGetPhysicalDeviceSurfaceSupportKHR(device, i, state().surface, &supported);
        if (supported) return (int)i;
    }
    return -1;
}

// The three arrays run in parallel, so the index from choose_device also finds the handle and the
// queue family. With families -1, 0, 2 on a discrete, an integrated and a discrete device, the
// first is skipped, index 2 wins and queue family 2 is kept.
bool choose_physical_device() {
    Procs& vk = procs();
    State& s = state();
    uint32_t count = 0;
    vk.vkEnumeratePhysicalDevices(s.instance, &count, nullptr);
    if (count == 0) return fail("no Vulkan physical devices");
    if (count > kMaxDevices) count = kMaxDevices;
    VkPhysicalDevice devices[kMaxDevices];
    vk.vkEnumeratePhysicalDevices(s.instance, &count, devices);
    DeviceCandidate candidates[kMaxDevices];
    int families[kMaxDevices];
    for (uint32_t i = 0; i < count; ++i) {
        VkPhysicalDeviceProperties props;
        vk.vkGetPhysicalDeviceProperties(devices[i], &props);
        families[i] = present_family(devices[i]);
        candidates[i] = {families[i] >= 0, props.deviceType};
    }
    const int chosen = choose_device(candidates, (int)count);
    if (chosen < 0) return fail("no graphics+present queue family");
    s.physical = devices[chosen];
    s.queue_family = (uint32_t)families[chosen];
    vk.vkGetPhysicalDeviceMemoryProperties(s.physical, &s.memory_props);
    VkPhysicalDeviceProperties props;
    vk.vkGetPhysicalDeviceProperties(s.physical, &props);
    say("device = %s", props.deviceName);
    // These allocator settings hold for the whole process, and teardown does not undo them.
    if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
        // A software device allocates each pass's binned scene from the heap and frees it when
        // the pass is drawn; handed back to the kernel, those pages fault in again at every
        // pass, which costs more than the drawing. Freed heap is kept for reuse instead.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        // Each heap extension asks for 64 MiB more than needed, so a growing heap goes to the
        // kernel less often.
        mallopt(M_TOP_PAD, 64 << 20);
    }
    return true;
}

bool create_device() {
    Procs& vk = procs();
    State& s = state();
    // The pack pass stores words to an r16ui image, which needs the extended storage formats.
    VkPhysicalDeviceFeatures offered{};
    vk.vkGetPhysicalDeviceFeatures(s.physical, &offered);
    VkFormatProperties r16{};
    vk.vkGetPhysicalDeviceFormatProperties(s.physical, VK_FORMAT_R16_UINT, &r16);
    // Both tests are needed: the feature allows the extended formats in shaders, while the format
    // bit says that this format works as a storage image with optimal tiling.
    if (!offered.shaderStorageImageExtendedFormats ||
        !(r16.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
        return fail("r16ui storage images unsupported");
    // Every other feature stays off; code that comes to need one must enable it here.
    VkPhysicalDeviceFeatures enabled{};
    enabled.shaderStorageImageExtendedFormats = VK_TRUE;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = s.queue_family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // Not looked up beforehand: a device without the extension makes vkCreateDevice fail, which is
    // reported below.
    const char* extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
    info.pEnabledFeatures = &enabled;
    if (!made(vk.vkCreateDevice(s.physical, &info, nullptr, &s.device), s.device, "vkCreateDevice failed"))
        return false;
    if (const char* name = load_device_procs(vk, s.device)) return missing(name);
    // Set only once every device function is loaded. Teardown reads it to know whether it may call
    // them or can merely destroy the device.
    s.device_procs = true;
    vk.vkGetDeviceQueue(s.device, s.queue_family, 0, &s.queue);

    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool.queueFamilyIndex = s.queue_family;
    // acquire_present resets each slot's command buffer on its own, which a pool allows only with
    // this flag.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    if (!made(vk.vkCreateCommandPool(s.device, &pool, nullptr, &s.main_pool), s.main_pool,
              "vkCreateCommandPool failed"))
        return false;
    // The same structure serves the second pool, with the flag replaced: its buffers are
    // short-lived and cannot be reset one by one.
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    return made(vk.vkCreateCommandPool(s.device, &pool, nullptr, &s.work_pool), s.work_pool,
                "vkCreateCommandPool(work) failed");
}

// Gives each frame slot a command buffer, two semaphores and a fence. A failure halfway leaves the
// earlier handles in their slots, where teardown finds them.
int create_sync() {
    Procs& vk = procs();
    State& s = state();
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = s.main_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = kFrameSlots;
    VkCommandBuffer cmds[kFrameSlots] = {};
    if (vk.vkAllocateCommandBuffers(s.device, &alloc, cmds) != VK_SUCCESS)
        return fail("vkAllocateCommandBuffers failed");
    // These are never freed singly; destroying main_pool in teardown frees them.
    for (int i = 0; i < kFrameSlots; ++i) s.slots[i].cmd = cmds[i];
    VkSemaphoreCreateInfo sem{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // acquire_present waits on the fence before a slot's first use too. Created unsignalled, it
    // would block there for good, since nothing has been submitted yet.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (FrameSlot& slot : s.slots) {
        if (vk.vkCreateSemaphore(s.device, &sem, nullptr, &slot.image_available) != VK_SUCCESS ||
            vk.vkCreateSemaphore(s.device, &sem, nullptr, &slot.render_finished) != VK_SUCCESS ||
            vk.vkCreateFence(s.device, &fence, nullptr, &slot.fence) != VK_SUCCESS)
            return fail("sync object creation failed");
    }
    return 1;
}

// The device must be idle by now. The images belong to the swapchain and go with it, and the
// cleared handle tells acquire_present to make a new one.
void destroy_swapchain() {
    State& s = state();
    if (!s.swapchain) return;
    procs().vkDestroySwapchainKHR(s.device, s.swapchain, nullptr);
    s.swapchain = VK_NULL_HANDLE;
    s.image_count = 0;
}

// Everything that exists, in reverse order of making; safe on any partial bring-up.
void teardown() {
    Procs& vk = procs();
    State& s = state();
    // The device exists but its functions did not all load. Nothing has been made from it yet, so
    // destroying it is enough.
    if (s.device && !s.device_procs) {
        if (vk.vkDestroyDevice) vk.vkDestroyDevice(s.device, nullptr);
    } else if (s.device) {
        // Vulkan forbids destroying objects that the GPU is still using, so this wait comes before
        // any release.
        vk.vkDeviceWaitIdle(s.device);
        present_release_all();
        if (s.work_pool) gpu_sync();
        destroy_staging_pool();
        destroy_resources();
        for (FrameSlot& slot : s.slots) {
            if (slot.image_available) vk.vkDestroySemaphore(s.device, slot.image_available, nullptr);
            if (slot.render_finished) vk.vkDestroySemaphore(s.device, slot.render_finished, nullptr);
            if (slot.fence) vk.vkDestroyFence(s.device, slot.fence, nullptr);
            slot = FrameSlot{};
        }
        pp_release_swapchain();
        destroy_swapchain();
        if (s.work_pool) vk.vkDestroyCommandPool(s.device, s.work_pool, nullptr);
        if (s.main_pool) vk.vkDestroyCommandPool(s.device, s.main_pool, nullptr);
        vk.vkDestroyDevice(s.device, nullptr);
    }
    // The surface must outlive its swapchain and go before its instance. The function pointers are
    // tested because loading the instance functions may be the step that failed.
    if (s.surface && vk.vkDestroySurfaceKHR) vk.vkDestroySurfaceKHR(s.instance, s.surface, nullptr);
    if (s.instance && vk.vkDestroyInstance) vk.vkDestroyInstance(s.instance, nullptr);
    // Only the present request and the scale outlive a device; the next one starts clean.
    const int request = s.present_request;
    const int scale = s.scale;
    // Destroyed and rebuilt in place: every field returns to its default while the address stays
    // the same, so references from state() remain usable.
    s.~State();
    new (&s) State();
    s.present_request = request;
    s.scale = scale;
    // Cleared last, because everything above calls through this table. The next bring-up loads it
    // again.
    vk = Procs{};
}

// The frame is dropped; when the new swapchain cannot be made, none is left and the next
// acquisitions try again.
void remake_swapchain() {
    // Waits for the whole device, as a frame in flight may still use the old images.
    procs().vkDeviceWaitIdle(state().device);
    pp_release_swapchain();
    destroy_swapchain();
    create_swapchain();
}

bool bring_up(platform::Window* window) {
    State& s = state();
    // Stored first: create_instance and window_pixels read the window from State.
    s.window = window;
    if (!platform::vulkan_load_library()) return fail("SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)");
    auto get = s_proc_override ? s_proc_override
                               : reinterpret_cast<PFN_vkGetInstanceProcAddr>(platform::vulkan_instance_proc_address());
    if (!get) return fail("no vkGetInstanceProcAddr from SDL");
    // Each step relies on the ones before it, and the chain stops at the first that returns zero.
    // Cleaning up is left to the caller.
    return create_instance(get) && choose_physical_device() && create_device() && create_swapchain() && create_sync() &&
           create_vram_image() && create_render_targets();
}

} // namespace

// Takes effect at the next bring-up; null goes back to the platform's lookup.
void set_instance_proc_override(PFN_vkGetInstanceProcAddr get) { s_proc_override = get; }

State& state() {
    static State s;
    return s;
}

void say(const char* fmt, ...) {
    // Longer messages are cut to 511 characters and still terminated.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::printf("vavadadiz: vulkan: %s\n", text);
    // Flushed so that the line is out even if the process dies right after.
    std::fflush(stdout);
}

// Called at bring-up, from remake_swapchain and as a retry from acquire_present, each time with no
// swapchain in place. Returns 1 on success, 0 when the extent is empty or creation fails.
int create_swapchain() {
    Procs& vk = procs();
    State& s = state();
    VkSurfaceCapabilitiesKHR caps{};
    vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s.physical, s.surface, &caps);
    uint32_t format_count = kMaxFormats;
    VkSurfaceFormatKHR formats[kMaxFormats];
    // Only negative results are errors. VK_INCOMPLETE is positive, so a longer list is used as far
    // as the array holds it; an error counts as an empty list and gets the default format.
    if (vk.vkGetPhysicalDeviceSurfaceFormatsKHR(s.physical, s.surface, &format_count, formats) < 0) format_count = 0;
    s.surface_format = choose_surface_format(formats, format_count);
    // Recorded even when the surface dictates the extent, because acquire_present compares the
    // window against these values to notice a resize.
    window_pixels(&s.drawable_w, &s.drawable_h);
    VkExtent2D extent = caps.currentExtent;
    // This special value means that the surface takes its size from the swapchain, so the window's
    // pixel size is used.
    if (extent.width == 0xFFFFFFFFu) extent = {(uint32_t)s.drawable_w, (uint32_t)s.drawable_h};
    // A minimised window has no size to make a swapchain of; presents retry until it has.
    if (extent.width == 0 || extent.height == 0) return 0;
    s.extent_w = (int32_t)extent.width;
    s.extent_h = (int32_t)extent.height;
    uint32_t mode_count = kMaxModes;
    VkPresentModeKHR modes[kMaxModes];
    // An error leaves no modes, which makes choose_present_mode answer FIFO.
    if (vk.vkGetPhysicalDeviceSurfacePresentModesKHR(s.physical, s.surface, &mode_count, modes) < 0) mode_count = 0;

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = s.surface;
    info.minImageCount = swapchain_image_count(caps.minImageCount, caps.maxImageCount);
    info.imageFormat = s.surface_format.format;
    info.imageColorSpace = s.surface_format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // One queue family both draws and presents, so no sharing between families is needed.
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // The request is read here, so a changed one shows with the next swapchain.
    info.presentMode = choose_present_mode(s.present_request, modes, mode_count);
    info.clipped = VK_TRUE;
    // Said once for a run of failures: a re-creation is retried at every present.
    static bool failing = false;
    if (vk.vkCreateSwapchainKHR(s.device, &info, nullptr, &s.swapchain) != VK_SUCCESS) {
        // A null handle is what makes the next acquire_present try again.
        s.swapchain = VK_NULL_HANDLE;
        if (!failing) say("vkCreateSwapchainKHR failed");
        failing = true;
        return false;
    }
    failing = false;
    s.present_mode = info.presentMode;
    uint32_t count = kMaxSwapImages;
    // VK_INCOMPLETE leaves the first eight, which is all the renderer keeps.
    vk.vkGetSwapchainImagesKHR(s.device, s.swapchain, &count, s.swap_images);
    s.image_count = count;
    return 1;
}

// Opens a frame: waits for its slot, acquires an image and starts the slot's command buffer.
// Returns 0 when the frame is to be dropped, and writes the outputs only on success.
int acquire_present(VkImage* image, VkCommandBuffer* cmd, uint32_t* index, int* slot_out) {
    Procs& vk = procs();
    State& s = state();
    if (!s.initialised) return 0;
    if (!s.swapchain && !create_swapchain()) return 0; // a failed re-creation is retried here
    // Some presentation engines never report a resized window as out of date; a window
    // whose size changed since the swapchain was made is taken as the same news.
    int drawable_w = 0, drawable_h = 0;
    window_pixels(&drawable_w, &drawable_h);
    // A size of zero is ignored, so minimising the window does not tear down the swapchain.
    if (drawable_w > 0 && drawable_h > 0 && (drawable_w != s.drawable_w || drawable_h != s.drawable_h)) {
        remake_swapchain();
        return 0;
    }
    // The low bit alternates between the two slots: frame 6 uses slot 0, frame 7 slot 1.
    const int slot = (int)(s.frame_counter & 1);
    FrameSlot& f = s.slots[slot];
    // Once the fence signals, the GPU has finished the slot's last submission and its command
    // buffer may be reset. The clock starts after this wait, so acquire_us covers the acquisition
    // alone.
    vk.vkWaitForFences(s.device, 1, &f.fence, VK_TRUE, UINT64_MAX);
    const uint64_t t0 = platform::perf_counter();
    uint32_t i = 0;
    const VkResult r =
        vk.vkAcquireNextImageKHR(s.device, s.swapchain, UINT64_MAX, f.image_available, VK_NULL_HANDLE, &i);
    // Multiplied before dividing to keep the fraction: 2,500,000 ticks at 1,000,000,000 per second
    // give 2500 microseconds, where dividing first would give 0.
    s.acquire_us += (platform::perf_counter() - t0) * 1000000ull / platform::perf_frequency();
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        remake_swapchain();
        return 0;
    }
    // A suboptimal result still delivers an image, so the frame goes ahead.
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return 0;
    // Reset only with an image in hand. Had an early return above left the fence unsignalled with
    // nothing submitted, the next wait on this slot would never end.
    vk.vkResetFences(s.device, 1, &f.fence);
    vk.vkResetCommandBuffer(f.cmd, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk.vkBeginCommandBuffer(f.cmd, &begin);
    *image = s.swap_images[i];
    *cmd = f.cmd;
    *index = i;
    *slot_out = slot;
    return 1;
}

} // namespace psx::vk

using namespace psx::vk;

extern "C" {

// An existing context is torn down first, so a repeated call starts afresh. A failed bring-up is
// torn down as well, whatever step it reached.
int vk_renderer_init_context(void* window) {
    if (state().device || state().instance) teardown();
    if (!bring_up(static_cast<psx::platform::Window*>(window))) {
        teardown();
        return 0;
    }
    // Set only after every step has succeeded; acquire_present and vk_renderer_wait_idle do
    // nothing until then.
    state().initialised = true;
    present_start_counting();
    say("instance/device/swapchain/VRAM + raw mirror/pipelines ready");
    return 1;
}

void vk_renderer_shutdown(void) {
    // Teardown resets both handles, so a second call does nothing.
    if (state().device || state().instance) teardown();
}

void vk_renderer_wait_idle(void) {
    if (!state().initialised || !state().device) return;
    procs().vkDeviceWaitIdle(state().device);
}

// Any non-zero interval, negative ones included, becomes 1. Teardown carries the value over, so it
// may be set before a context exists.
void vk_renderer_set_present_mode(int swap_interval) { state().present_request = swap_interval != 0 ? 1 : 0; }

} // extern "C"
