// The renderer on a real device: Mesa's lavapipe under Xvfb, with the validation layer on
// (CTest fails the run on any "Validation Error" it prints).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "platform/platform.h"
#include "platform/platform_vulkan.h"
#include "render_vk/vk_backend_slots.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_presenter.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"
#include "vk_device_fixture.h"

using namespace psx;
using namespace psx::vk;

namespace {

const char* s_hidden_name = nullptr;
PFN_vkGetInstanceProcAddr s_real_get = nullptr;
PFN_vkGetDeviceProcAddr s_real_device_get = nullptr;

bool s_fail_allocations = false;
PFN_vkAllocateMemory s_real_allocate = nullptr;

VkResult VKAPI_PTR failing_allocate(VkDevice device, const VkMemoryAllocateInfo* info,
                                    const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory) {
    if (s_fail_allocations) return VK_ERROR_OUT_OF_HOST_MEMORY;
    return s_real_allocate(device, info, callbacks, memory);
}

bool s_fail_pipelines = false;
PFN_vkCreateGraphicsPipelines s_real_create_pipelines = nullptr;

VkResult VKAPI_PTR failing_create_pipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                            const VkGraphicsPipelineCreateInfo* infos,
                                            const VkAllocationCallbacks* callbacks, VkPipeline* pipelines) {
    if (s_fail_pipelines) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return s_real_create_pipelines(device, cache, count, infos, callbacks, pipelines);
}

PFN_vkVoidFunction VKAPI_PTR hiding_device_get(VkDevice device, const char* name) {
    if (std::strcmp(name, s_hidden_name) == 0) return nullptr;
    if (std::strcmp(name, "vkCreateGraphicsPipelines") == 0) {
        s_real_create_pipelines = reinterpret_cast<PFN_vkCreateGraphicsPipelines>(s_real_device_get(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&failing_create_pipelines);
    }
    if (std::strcmp(name, "vkAllocateMemory") == 0) {
        s_real_allocate = reinterpret_cast<PFN_vkAllocateMemory>(s_real_device_get(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&failing_allocate);
    }
    return s_real_device_get(device, name);
}

PFN_vkGetPhysicalDeviceFeatures s_real_features = nullptr;

void VKAPI_PTR features_without_extended_formats(VkPhysicalDevice device, VkPhysicalDeviceFeatures* features) {
    s_real_features(device, features);
    features->shaderStorageImageExtendedFormats = VK_FALSE;
}

PFN_vkVoidFunction VKAPI_PTR hiding_get(VkInstance instance, const char* name) {
    if (std::strcmp(name, s_hidden_name) == 0) return nullptr;
    if (std::strcmp(name, "vkGetPhysicalDeviceFeatures") == 0 && std::strcmp(s_hidden_name, "extended formats") == 0) {
        s_real_features = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures>(s_real_get(instance, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&features_without_extended_formats);
    }
    PFN_vkVoidFunction f = s_real_get(instance, name);
    if (f && std::strcmp(name, "vkGetDeviceProcAddr") == 0) {
        s_real_device_get = reinterpret_cast<PFN_vkGetDeviceProcAddr>(f);
        return reinterpret_cast<PFN_vkVoidFunction>(&hiding_device_get);
    }
    return f;
}

class VkRenderer : public VkDeviceTest {
  protected:
    void TearDown() override {
        set_instance_proc_override(nullptr);
        s_fail_allocations = false;
        s_fail_pipelines = false;
        VkDeviceTest::TearDown();
    }

    // Entry points from here on come through hiding_get, which hides the one named.
    static void wrap_loader(const char* hidden) {
        ASSERT_TRUE(platform::vulkan_load_library());
        s_real_get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(platform::vulkan_instance_proc_address());
        ASSERT_NE(s_real_get, nullptr);
        s_hidden_name = hidden;
        set_instance_proc_override(&hiding_get);
    }

};

TEST_F(VkRenderer, StartsOnLavapipeAndStartsAgainAfterShutdown) {
    int result = 0;
    std::string out = start(1, &result);
    EXPECT_EQ(result, 1) << out;
    EXPECT_NE(out.find("vavadadiz: vulkan: device = llvmpipe"), std::string::npos) << out;
    EXPECT_NE(out.find("vavadadiz: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready"),
              std::string::npos)
        << out;
    vk_renderer_shutdown();
    EXPECT_EQ(state().device, VK_NULL_HANDLE);
    out = start(1, &result);
    EXPECT_EQ(result, 1) << out;
}

TEST_F(VkRenderer, AMissingEntryPointFailsAndNamesIt) {
    for (const char* name : {"vkEnumerateInstanceLayerProperties", "vkGetDeviceProcAddr", "vkCmdClearAttachments"}) {
        wrap_loader(name);
        int result = 1;
        const std::string out = start(1, &result);
        EXPECT_EQ(result, 0) << name;
        EXPECT_NE(out.find(std::string("vavadadiz: vulkan: missing ") + name), std::string::npos) << out;
        // Nothing of the failed attempt is left behind.
        EXPECT_EQ(state().device, VK_NULL_HANDLE);
        EXPECT_EQ(state().instance, VK_NULL_HANDLE);
    }
    set_instance_proc_override(nullptr);
    start_ok(1);
}

TEST_F(VkRenderer, NoR16uiStorageMeansNoRenderer) {
    wrap_loader("extended formats");
    int result = 1;
    const std::string out = start(1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("vavadadiz: vulkan: r16ui storage images unsupported"), std::string::npos) << out;
    EXPECT_EQ(state().device, VK_NULL_HANDLE);
}

// The shadow's fill wraps at the VRAM's edges; the GPU's copy is queued the same words.
TEST_F(VkRenderer, FillsQueueWhatTheShadowGot) {
    start_ok(1);
    struct Case {
        int x, y, w, h;
        std::vector<std::vector<int>> queued; // empty: nothing queued
    } cases[] = {
        {16, 8, 32, 4, {{16, 8, 47, 11}}},
        {1020, 0, 10, 1, {{1020, 0, 1023, 0}, {0, 0, 5, 0}}},
        {0, 508, 2, 10, {{0, 508, 1, 511}, {0, 0, 1, 5}}},
        {-10, -10, 20, 20, {{1014, 502, 1023, 511}, {1014, 0, 1023, 9}, {0, 502, 9, 511}, {0, 0, 9, 9}}},
        {-20, 0, 10, 5, {{1004, 0, 1013, 4}}},
        {5, 5, 0, 5, {}},
    };
    for (const Case& c : cases) {
        state().uploads.clear();
        vkb_fill_rect(c.x, c.y, c.w, c.h, 0x7C1F);
        std::vector<std::vector<int>> queued;
        for (int i = 0; i < state().uploads.count(); ++i) {
            const UploadRect& r = state().uploads[i];
            queued.push_back({r.x0, r.y0, r.x1, r.y1});
        }
        EXPECT_EQ(queued, c.queued) << c.x << "," << c.y;
    }
}

TEST_F(VkRenderer, RestageAfterALoadBringsTheLoadedVramToTheGpu) {
    start_ok(1);
    gpu_write_gp1(0x08000011); // 24-bit display: the restage still uploads everything
    for (size_t i = 0; i < vram_.size(); ++i) vram_[i] = (uint16_t)(i * 7);
    vk_renderer_restage_vram_after_savestate();
    EXPECT_EQ(state().depth24_state, 1);
    std::fill(vram_.begin(), vram_.end(), 0);
    vk_renderer_sync_cpu();
    int wrong = 0;
    for (size_t i = 0; i < vram_.size(); ++i) wrong += vram_[i] != (uint16_t)(i * 7);
    EXPECT_EQ(wrong, 0);
    gpu_write_gp1(0x08000001);
}

// Memory for staging refused: uploads wait in the queue and read-backs wait for the next
// call; the CPU's words are never overwritten by older GPU ones.
TEST_F(VkRenderer, WithoutStagingNothingTheCpuWroteIsLost) {
    wrap_loader("nothing hidden");
    start_ok(1);
    flush_cpu_upload();
    gpu_sync();
    destroy_staging_pool();           // every later staging buffer must be allocated
    ASSERT_TRUE(state().gpu_changed); // the first upload changed the GPU's images
    s_fail_allocations = true;
    const uint64_t readbacks = state().counters.readback;
    std::vector<uint16_t> words(16 * 16, 0x4321);
    vkb_vram_transfer_in(32, 32, 16, 16, words.data());
    EXPECT_FALSE(flush_cpu_upload());
    EXPECT_EQ(state().uploads.count(), 1);
    EXPECT_EQ(vkb_vram_read(32, 32), 0x4321);
    EXPECT_EQ(state().counters.readback, readbacks);
    EXPECT_TRUE(state().gpu_changed);
    s_fail_allocations = false;
    EXPECT_EQ(vkb_vram_read(32, 32), 0x4321); // uploaded now, then read back from the GPU
    EXPECT_EQ(vkb_vram_read(47, 47), 0x4321);
    EXPECT_EQ(state().counters.readback, readbacks + 1);
    EXPECT_FALSE(state().gpu_changed);
    EXPECT_EQ(state().uploads.count(), 0);
}

TEST_F(VkRenderer, ScaledImagesAndNativeImages) {
    start_ok(2);
    const State& s = state();
    for (const TrackedImage* image : {&s.vram, &s.copy, &s.stencil}) {
        EXPECT_EQ(image->width, 2048);
        EXPECT_EQ(image->height, 1024);
    }
    for (const TrackedImage* image : {&s.raw, &s.upload}) {
        EXPECT_EQ(image->width, 1024);
        EXPECT_EQ(image->height, 512);
    }
    // The images are made: a scale change now is ignored.
    vkb_set_scale(3);
    EXPECT_EQ(state().scale, 2);
}

TEST_F(VkRenderer, OnePipelinePerKey) {
    start_ok(1);
    auto made = [] {
        int n = 0;
        for (VkPipeline p : state().pipelines) n += p != VK_NULL_HANDLE;
        return n;
    };
    const int before = made();
    VkPipeline a = get_pipeline(0, 1, 0, 0);
    ASSERT_NE(a, VK_NULL_HANDLE);
    EXPECT_EQ(get_pipeline(0, 1, 0, 0), a);
    EXPECT_EQ(made(), before + 1);
    VkPipeline on = get_pipeline(1, 0, 2, 0);
    VkPipeline off = get_pipeline(1, 0, 2, 1);
    ASSERT_NE(on, VK_NULL_HANDLE);
    ASSERT_NE(off, VK_NULL_HANDLE);
    EXPECT_NE(on, off);
    EXPECT_EQ(made(), before + 3);
}

// A draw whose pipeline cannot be made is dropped and counted, never recorded without one.
TEST_F(VkRenderer, ADrawWithoutAPipelineIsSkippedAndCounted) {
    wrap_loader("nothing hidden");
    start_ok(1);
    const GpuRendererBackend& b = backend_table();
    b.set_draw_area(0, 0, 1023, 511);
    s_fail_pipelines = true;
    b.set_semi_transparency(1, 3); // a pipeline nothing has asked for yet
    b.draw_flat_triangle(0, 0, 40, 0, 0, 40, 0x7FFF);
    b.set_semi_transparency(0, 0);
    b.set_mask_bits(1, 1);
    b.draw_textured_rect(100, 0, 16, 16, 0, 0, 0, 480, 8);
    ::testing::internal::CaptureStdout();
    vk_renderer_sync_cpu();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vavadadiz: vulkan: graphics pipeline create failed"), std::string::npos) << out;
    EXPECT_EQ(state().counters.skipped, 2u);
    EXPECT_EQ(vram_[0], 0); // nothing drawn
    s_fail_pipelines = false;
    b.draw_flat_triangle(0, 0, 40, 0, 0, 40, 0x7FFF); // the state is still usable
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[1 * 1024 + 1], 0xFFFF); // set-mask still on
}

class VkRoundTrip : public VkRenderer, public ::testing::WithParamInterface<int> {};

TEST_P(VkRoundTrip, EveryWordSurvivesUploadPackAndReadBack) {
    start_ok(GetParam());
    std::vector<uint16_t> words(256 * 256);
    for (int i = 0; i < 65536; ++i) words[i] = (uint16_t)i;
    vkb_vram_transfer_in(100, 50, 256, 256, words.data());
    flush_cpu_upload(); // as the next draw would
    // The shadow already holds the words: spoil it so only the GPU's copy can bring them back.
    std::fill(vram_.begin(), vram_.end(), 0x1234);
    const uint64_t readbacks = state().counters.readback;
    EXPECT_EQ(vkb_vram_read(100, 50), 0);
    EXPECT_EQ(state().counters.readback, readbacks + 1);
    std::vector<uint16_t> back(256 * 256, 0xDEAD);
    vkb_vram_transfer_out(100, 50, 256, 256, back.data());
    EXPECT_EQ(state().counters.readback, readbacks + 1); // nothing drawn since: no second read-back
    int wrong = 0;
    for (int i = 0; i < 65536; ++i) wrong += back[i] != words[i];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(vkb_vram_read(99, 50), 0); // outside the transfer: VRAM started cleared
}

INSTANTIATE_TEST_SUITE_P(Scales, VkRoundTrip, ::testing::Values(1, 2));

// A read-back brings every word the GPU drew since the last one, packed early for a texture
// read or at the read-back itself, and leaves the CPU's words elsewhere as they are.
TEST_F(VkRenderer, AReadBackBringsEveryDrawnWordAndNoOther) {
    start_ok(1);
    const GpuRendererBackend& b = backend_table();
    b.set_draw_area(0, 0, 1023, 511);
    vk_renderer_sync_cpu();
    const uint64_t packs = state().counters.pack;
    b.draw_flat_rect(0, 0, 8, 8, 0x001F);
    b.draw_textured_rect(300, 300, 8, 8, 0, 0, 0, 0, 0x100); // 15-bit page 0: the rectangle above
    EXPECT_EQ(state().counters.pack, packs + 1);
    b.draw_flat_rect(200, 200, 4, 4, 0x03E0);
    // Spoiled words: where the GPU drew they come back, elsewhere the CPU's stay.
    for (size_t at : {(size_t)0, (size_t)304 * 1024 + 304, (size_t)202 * 1024 + 202, (size_t)400 * 1024 + 900})
        vram_[at] = 0x1234;
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[0], 0x001F);
    EXPECT_EQ(vram_[304 * 1024 + 304], 0x001F);
    EXPECT_EQ(vram_[202 * 1024 + 202], 0x03E0);
    EXPECT_EQ(vram_[400 * 1024 + 900], 0x1234);
}

// Words outside what the GPU drew since the last read-back are the CPU's already: reading them
// waits for no read-back; reading a drawn one brings the drawing.
TEST_F(VkRenderer, AReadAwayFromTheDrawingNeedsNoReadBack) {
    start_ok(1);
    const GpuRendererBackend& b = backend_table();
    b.set_draw_area(0, 0, 1023, 511);
    vk_renderer_sync_cpu();
    b.draw_flat_rect(0, 0, 8, 8, 0x001F);
    vram_[300 * 1024 + 500] = 0x1234; // a CPU word no upload queued
    const uint64_t readbacks = state().counters.readback;
    std::vector<uint16_t> away(4 * 4, 0xDEAD);
    b.vram_transfer_out(500, 300, 4, 4, away.data());
    EXPECT_EQ(state().counters.readback, readbacks);
    EXPECT_EQ(away[0], 0x1234);
    EXPECT_EQ(b.vram_read(7, 7), 0x001F);
    EXPECT_EQ(state().counters.readback, readbacks + 1);
}

TEST_F(VkRenderer, TwentyFourBitMovieFramesStayInTheShadow) {
    gpu_write_gp1(0x08000011);                      // 320 wide, 24-bit colour
    gpu_write_gp1(0x05000000);                      // display at (0, 0)
    gpu_write_gp1(0x07000000 | (256u << 10) | 16u); // 240 lines
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_EQ(info.width, 320u);
    ASSERT_EQ(info.height, 240u);
    start_ok(1);
    const int before = state().uploads.count();
    std::vector<uint16_t> frame(480 * 240, 0x7FFF);
    vkb_vram_transfer_in(0, 0, 480, 240, frame.data());
    EXPECT_EQ(state().uploads.count(), before);
    vkb_vram_transfer_in(0, 0, 16, 16, frame.data());
    ASSERT_EQ(state().uploads.count(), before + 1);
    const UploadRect& r = state().uploads[state().uploads.count() - 1];
    EXPECT_EQ(r.x1, 15);
    EXPECT_EQ(r.y1, 15);
    gpu_write_gp1(0x08000001);
}

} // namespace
