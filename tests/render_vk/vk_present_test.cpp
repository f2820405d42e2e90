// Wide surfaces, presentation and the performance ring on lavapipe under Xvfb, with the
// validation layer on (CTest fails the run on any "Validation Error").
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "debug/timing/video_telemetry.h"
#include "platform/platform_vulkan.h"
#include "platform/platform_window.h"
#include "gpu/renderer_backend.h"
#include "render_vk/vk_backend_slots.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_draw.h"
#include "render_vk/vk_perf.h"
#include "render_vk/vk_presenter.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"
#include "render_vk/vk_wide.h"
#include "vk_device_fixture.h"

using namespace psx;
using namespace psx::vk;

namespace {

constexpr uint16_t kRed = 0x001F;     // 15-bit red
constexpr uint32_t kRedArgb = 0xFFFF0000u; // 31 of 31: full red, drawn or uploaded
constexpr uint32_t kBlack = 0xFF000000u;

// Swapchain creation refused while the flag is set; which thread acquires and presents, how
// often, and a step the test runs as the next acquisition returns; device waits counted;
// everything else is the loader's.
bool s_refuse_swapchains = false;
PFN_vkGetInstanceProcAddr s_loader_get = nullptr;
PFN_vkGetDeviceProcAddr s_loader_device_get = nullptr;
PFN_vkCreateSwapchainKHR s_real_create_swapchain = nullptr;
PFN_vkAcquireNextImageKHR s_real_acquire = nullptr;
PFN_vkQueuePresentKHR s_real_present = nullptr;
PFN_vkDeviceWaitIdle s_real_device_wait = nullptr;
// Only FIFO offered while the flag is set.
bool s_fifo_only = false;
PFN_vkGetPhysicalDeviceSurfacePresentModesKHR s_real_modes = nullptr;

VkResult VKAPI_PTR fifo_only_modes(VkPhysicalDevice device, VkSurfaceKHR surface, uint32_t* count,
                                   VkPresentModeKHR* modes) {
    if (!s_fifo_only) return s_real_modes(device, surface, count, modes);
    if (modes && *count >= 1) modes[0] = VK_PRESENT_MODE_FIFO_KHR;
    *count = 1;
    return VK_SUCCESS;
}

struct Calls {
    int acquires = 0, presents = 0, device_waits = 0;
    std::thread::id acquire_thread, present_thread;
    std::function<void()> inside_acquire; // run once, by the next acquisition
} s_calls;

VkResult VKAPI_PTR watched_acquire(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout, VkSemaphore semaphore,
                                   VkFence fence, uint32_t* index) {
    ++s_calls.acquires;
    s_calls.acquire_thread = std::this_thread::get_id();
    const VkResult r = s_real_acquire(device, swapchain, timeout, semaphore, fence, index);
    if (s_calls.inside_acquire) {
        const std::function<void()> step = std::move(s_calls.inside_acquire);
        s_calls.inside_acquire = nullptr;
        step();
    }
    return r;
}

VkResult VKAPI_PTR watched_present(VkQueue queue, const VkPresentInfoKHR* info) {
    ++s_calls.presents;
    s_calls.present_thread = std::this_thread::get_id();
    return s_real_present(queue, info);
}

VkResult VKAPI_PTR counted_device_wait(VkDevice device) {
    ++s_calls.device_waits;
    return s_real_device_wait(device);
}

VkResult VKAPI_PTR refusing_create_swapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                             const VkAllocationCallbacks* callbacks, VkSwapchainKHR* swapchain) {
    if (s_refuse_swapchains) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return s_real_create_swapchain(device, info, callbacks, swapchain);
}

PFN_vkVoidFunction VKAPI_PTR swapchain_device_get(VkDevice device, const char* name) {
    if (std::string(name) == "vkCreateSwapchainKHR") {
        s_real_create_swapchain = reinterpret_cast<PFN_vkCreateSwapchainKHR>(s_loader_device_get(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&refusing_create_swapchain);
    }
    if (std::string(name) == "vkAcquireNextImageKHR") {
        s_real_acquire = reinterpret_cast<PFN_vkAcquireNextImageKHR>(s_loader_device_get(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&watched_acquire);
    }
    if (std::string(name) == "vkQueuePresentKHR") {
        s_real_present = reinterpret_cast<PFN_vkQueuePresentKHR>(s_loader_device_get(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&watched_present);
    }
    if (std::string(name) == "vkDeviceWaitIdle") {
        s_real_device_wait = reinterpret_cast<PFN_vkDeviceWaitIdle>(s_loader_device_get(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&counted_device_wait);
    }
    return s_loader_device_get(device, name);
}

PFN_vkVoidFunction VKAPI_PTR swapchain_instance_get(VkInstance instance, const char* name) {
    PFN_vkVoidFunction f = s_loader_get(instance, name);
    if (f && std::string(name) == "vkGetPhysicalDeviceSurfacePresentModesKHR") {
        s_real_modes = reinterpret_cast<PFN_vkGetPhysicalDeviceSurfacePresentModesKHR>(f);
        return reinterpret_cast<PFN_vkVoidFunction>(&fifo_only_modes);
    }
    if (f && std::string(name) == "vkGetDeviceProcAddr") {
        s_loader_device_get = reinterpret_cast<PFN_vkGetDeviceProcAddr>(f);
        return reinterpret_cast<PFN_vkVoidFunction>(&swapchain_device_get);
    }
    return f;
}

class VkPresent : public VkDeviceTest {
  protected:
    // Presents of every kind with the present mode asked for.
    void each_call_presents_and_records(int request, VkPresentModeKHR mode);
    // The loader's entry points, some of them watched.
    void watch_calls() {
        ASSERT_TRUE(platform::vulkan_load_library());
        s_loader_get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(platform::vulkan_instance_proc_address());
        set_instance_proc_override(&swapchain_instance_get);
        s_calls = Calls{};
    }
    void TearDown() override {
        fail_present_pass_for_test(false);
        set_instance_proc_override(nullptr);
        vk_renderer_set_present_mode(1);
        s_fifo_only = false;
        s_refuse_swapchains = false;
        s_calls = Calls{};
        VkDeviceTest::TearDown();
    }

    // Rows [y, y + rows) of the surface for key, one row of W*S pixels each.
    std::vector<uint32_t> wide_rows(int key, int y, int rows, int* written) {
        const int width = state().wide.width * state().scale;
        std::vector<uint32_t> out((size_t)width * rows * state().scale, 0);
        *written = vkb_render_wide_display(out.data(), width * 4, key, y, rows);
        return out;
    }

    // A 640x480 window on screen, whose picture the test reads back from the X server, and
    // VRAM holding a blue picture with a red top-left quarter; null once a step failed.
    // A 640x480 window made for Vulkan, kept in window_ (null when it cannot be made).
    void open_window(const char* title) {
        psx::platform::WindowRequest request;
        request.title = title;
        request.vulkan = true;
        request.width = 640;
        request.height = 480;
        window_ = psx::platform::window_create(request);
    }

    Display* window_with_quartered_picture(const char* title) {
        vkb_init(vram_.data());
        open_window(title);
        if (!window_ || vk_renderer_init_context(window_) != 1) {
            ADD_FAILURE() << "no Vulkan window";
            return nullptr;
        }
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            ADD_FAILURE() << "no X display";
            return nullptr;
        }
        vkb_fill_rect(0, 0, 320, 240, 0x7C00); // blue
        vkb_fill_rect(0, 0, 160, 120, kRed);   // red top-left quarter
        return d;
    }

    // The newest records, as the ring holds them now.
    nlohmann::json perf(int wanted) {
        std::vector<char> buffer(1 << 20);
        vk_perf_json(buffer.data(), buffer.size(), wanted);
        return nlohmann::json::parse(buffer.data());
    }
};

// A vertex outside the display buffer lands in the left margin; the VRAM keeps its clip.
TEST_F(VkPresent, WideSurfacesKeepWhatTheDisplayEdgeClips) {
    start_ok(1);
    vkb_wide_configure(424, 32);
    vkb_wide_set_view(1, 0, 0, 0);
    vkb_wide_set_target(0);
    ASSERT_EQ(state().wide.current, 0);
    const uint64_t passes = state().counters.wide;
    vkb_draw_flat_triangle(-20, 10, 40, 10, -20, 70, kRed);
    flush_geometry();
    EXPECT_EQ(state().counters.wide, passes + 1);
    int written = 0;
    std::vector<uint32_t> rows = wide_rows(0, 0, 40, &written);
    ASSERT_EQ(written, 424 * 40);
    // Wide x = VRAM x - key + margin + shift: -20 lands at 12.
    EXPECT_EQ(rows[20 * 424 + 13], kRedArgb);
    EXPECT_EQ(rows[20 * 424 + 11], kBlack);
    EXPECT_EQ(rows[20 * 424 + 32 + 10], kRedArgb); // VRAM x 10
    EXPECT_EQ(rows[5 * 424 + 40], kBlack);

    // A new margin alone keeps the surface and what it holds.
    vkb_wide_configure(424, 16);
    EXPECT_EQ(wide_find(0), 0);
    std::vector<uint32_t> again = wide_rows(0, 0, 40, &written);
    EXPECT_EQ(again, rows);

    // A margin clear with no margin does nothing.
    vkb_wide_configure(424, 0);
    const uint64_t clears = state().counters.wclr;
    vkb_wide_clear_margins(0, 0, 512, 0x7FFF, 3);
    EXPECT_EQ(state().counters.wclr, clears);
    EXPECT_EQ(wide_rows(0, 0, 40, &written), rows);
    // With one, only the margins change.
    vkb_wide_configure(424, 32);
    vkb_wide_clear_margins(0, 0, 512, 0x7FFF, 3);
    EXPECT_EQ(state().counters.wclr, clears + 1);
    rows = wide_rows(0, 0, 40, &written);
    EXPECT_EQ(rows[20 * 424 + 13], 0xFFFFFFFFu);
    EXPECT_EQ(rows[20 * 424 + 423], 0xFFFFFFFFu);
    EXPECT_EQ(rows[20 * 424 + 32 + 10], kRedArgb);
}

// A rectangle as wide as the display buffer clears the margins of the wide surface too.
TEST_F(VkPresent, AFullWidthRectangleFillsTheWholeWideRow) {
    start_ok(1);
    vkb_wide_configure(424, 32);
    vkb_wide_set_target(0);
    const uint64_t passes = state().counters.wide;
    vkb_draw_flat_rect(0, 100, 360, 20, kRed); // inner width 424 - 2 * 32
    flush_geometry();
    EXPECT_EQ(state().counters.wide, passes + 1);
    int written = 0;
    std::vector<uint32_t> rows = wide_rows(0, 100, 20, &written);
    ASSERT_EQ(written, 424 * 20);
    for (int x : {0, 31, 32, 391, 392, 423}) {
        EXPECT_EQ(rows[0 * 424 + x], kRedArgb) << x;
        EXPECT_EQ(rows[19 * 424 + x], kRedArgb) << x;
    }
    rows = wide_rows(0, 99, 1, &written);
    EXPECT_EQ(rows[200], kBlack);
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[100 * 1024 + 0], kRed);
    EXPECT_EQ(vram_[119 * 1024 + 359], kRed);
    EXPECT_EQ(vram_[100 * 1024 + 360], 0);
    // Narrower than the display buffer: an ordinary rectangle, drawn in both at its place.
    vkb_draw_flat_rect(10, 200, 50, 10, kRed);
    flush_geometry();
    rows = wide_rows(0, 200, 1, &written);
    EXPECT_EQ(rows[32 + 10], kRedArgb);
    EXPECT_EQ(rows[5], kBlack);
}

TEST_F(VkPresent, AFifthKeyGetsNoSurfaceAndDrawsGoToVramAlone) {
    start_ok(1);
    vkb_wide_configure(424, 32);
    for (int key : {0, 320, 640, 960}) {
        vkb_wide_set_target(key);
        EXPECT_GE(state().wide.current, 0) << key;
    }
    vkb_wide_set_target(100);
    EXPECT_EQ(state().wide.current, -1);
    EXPECT_EQ(wide_find(0), 0); // none was evicted
    const uint64_t passes = state().counters.wide;
    vkb_draw_flat_triangle(0, 0, 50, 0, 0, 50, kRed);
    flush_geometry();
    EXPECT_EQ(state().counters.wide, passes);
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[10 * 1024 + 10], kRed);
    // Switching wide rendering off frees every surface.
    vkb_wide_configure(0, 0);
    EXPECT_EQ(wide_find(0), -1);
}

TEST_F(VkPresent, ReadingASurfaceThatIsNotThereMakesNone) {
    start_ok(2);
    vkb_wide_configure(424, 32);
    int written = -1;
    wide_rows(0, 0, 16, &written);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(wide_find(0), -1);
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0);
    // At scale 2 a row is 848 pixels.
    vkb_wide_clear(0, 0, 512, kRed);
    std::vector<uint32_t> rows = wide_rows(0, 8, 16, &written);
    EXPECT_EQ(written, 848 * 32);
    EXPECT_EQ(rows[31 * 848 + 847], 0xFFFF0000u);
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 1);
}

TEST_F(VkPresent, EachPresentLeavesOneRecordWithTheFramesCounts) {
    start_ok(1);
    vk_renderer_present_blank();
    clear_perf_for_test();
    char tiny[8];
    EXPECT_EQ(vk_perf_json(tiny, sizeof tiny, 10), 2);
    EXPECT_STREQ(tiny, "[]");
    PsxVideoTelemetry before{}, after{};
    psx_video_telemetry_snapshot(&before);

    // One upload flush of three rectangles and one geometry flush.
    std::vector<uint16_t> words(8 * 8, 0x7FFF);
    vkb_vram_transfer_in(0, 0, 8, 8, words.data());
    vkb_vram_transfer_in(100, 0, 8, 8, words.data());
    vkb_vram_transfer_in(200, 0, 8, 8, words.data());
    vkb_draw_flat_triangle(0, 100, 50, 100, 0, 150, kRed);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    nlohmann::json records = perf(1000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["upload"], 1);
    EXPECT_EQ(records[0]["blit"], 3);
    EXPECT_EQ(records[0]["geo"], 1);
    EXPECT_GE(records[0]["submit"], 1);

    // The other presents, and pictures with nothing in them, which present black.
    vk_renderer_present_blank();
    std::vector<uint32_t> picture(320 * 224, 0xFF3060C0u);
    vk_renderer_present_cpu(picture.data(), 320, 224, 0, 1);
    vk_renderer_present_cpu(nullptr, 320, 224, 0, 1);
    vk_renderer_present_cpu(picture.data(), 0, 0, 0, 1);
    vkb_wide_configure(424, 32);
    vkb_wide_set_target(0);
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 1);
    records = perf(1000);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5]["f"].get<int>(), records[0]["f"].get<int>() + 5);
    psx_video_telemetry_snapshot(&after);
    EXPECT_EQ(after.presents - before.presents, 6u);
    EXPECT_EQ(after.failed_presents, before.failed_presents);
    EXPECT_EQ(perf(0).size(), 0u);
}

// The largest viewable top-level window's w x h pixels from (x, y), each 0xRRGGBB; empty
// when unreadable.
std::vector<long> window_pixels(Display* d, int x, int y, int w, int h) {
    ::Window root = 0, parent = 0, *children = nullptr, best = 0;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return {};
    int area = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width * a.height > area) {
            area = a.width * a.height;
            best = children[i];
        }
    }
    if (children) XFree(children);
    if (!best) return {};
    XImage* image = XGetImage(d, best, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<long> out;
    out.reserve((size_t)w * h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            auto channel = [&](unsigned long mask) { return (long)((p & mask) >> __builtin_ctzl(mask)); };
            out.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                          channel(image->blue_mask));
        }
    XDestroyImage(image);
    return out;
}

// The largest viewable top-level window's pixel at (x, y) as 0xRRGGBB; -1 when unreadable.
long window_pixel(Display* d, int x, int y) {
    const std::vector<long> p = window_pixels(d, x, y, 1, 1);
    return p.empty() ? -1 : p[0];
}

TEST_F(VkPresent, AFailedPresentPassSaysSoOnceAndBlitsFromThenOn) {
    // A window on screen, so the picture can be read back from the X server.
    Display* d = window_with_quartered_picture("vk present");
    ASSERT_NE(d, nullptr);
    // The picture through the present pass, then (its top-left quarter turned green)
    // through the blit.
    for (bool failing : {false, true}) {
        fail_present_pass_for_test(failing);
        if (failing) vkb_fill_rect(0, 0, 160, 120, 0x03E0);
        const long quarter = failing ? 0x00FF00 : 0xFF0000;
        long top_left = -1, bottom_right = -1;
        for (int i = 0; i < 200 && !(top_left == quarter && bottom_right == 0x0000FF); ++i) {
            vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
            XSync(d, False);
            top_left = window_pixel(d, 100, 100);
            bottom_right = window_pixel(d, 500, 400);
        }
        EXPECT_EQ(top_left, quarter) << failing;
        EXPECT_EQ(bottom_right, 0x0000FF) << failing;
    }
    XCloseDisplay(d);
    vk_renderer_shutdown();
    fail_present_pass_for_test(false);
    start_ok(1);
    fail_present_pass_for_test(true);
    PsxVideoTelemetry before{}, after{};
    psx_video_telemetry_snapshot(&before);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::fputs(out.c_str(), stdout);
    const std::string line = "vavadadiz: vulkan: present pass unavailable, using blit\n";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
    psx_video_telemetry_snapshot(&after);
    EXPECT_EQ(after.presents - before.presents, 3u);
}

// A resized window drops the frame it is found in and gets a new swapchain; when that
// cannot be made, no swapchain is left and each later present tries once more, dropping its
// frame, until one is made.
TEST_F(VkPresent, AResizeDropsOneFrameAndAFailedRemakeIsRetried) {
    ASSERT_NO_FATAL_FAILURE(watch_calls());
    start_ok(1);
    vk_renderer_present_blank();
    clear_perf_for_test();
    PsxVideoTelemetry before{}, after{};
    psx_video_telemetry_snapshot(&before);

    platform::window_set_size(window_, 400, 300);
    vk_renderer_present_blank(); // dropped: no record
    EXPECT_EQ(perf(10).size(), 0u);
    vk_renderer_present_blank();
    EXPECT_EQ(perf(10).size(), 1u);
    EXPECT_EQ(state().extent_w, 400);
    EXPECT_EQ(state().extent_h, 300);

    s_refuse_swapchains = true;
    platform::window_set_size(window_, 320, 240);
    for (int i = 0; i < 3; ++i) {
        vk_renderer_present_blank();
        vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
        EXPECT_EQ(state().swapchain, VK_NULL_HANDLE);
    }
    EXPECT_EQ(perf(10).size(), 1u);
    s_refuse_swapchains = false;
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_NE(state().swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(state().extent_w, 320);
    EXPECT_EQ(perf(10).size(), 2u);
    psx_video_telemetry_snapshot(&after);
    EXPECT_EQ(after.presents - before.presents, 2u);
}

// With mailbox or immediate presentation each present call acquires, presents and appends
// its record on the calling thread before it returns: after every call the ring holds one
// record more with nothing waited for, the driver saw one acquisition and one present more
// from this thread, and the screen's count (the video telemetry's presents) agrees. The
// swapchain was made in the mode asked for (lavapipe offers both).
TEST_F(VkPresent, WithMailboxOrImmediatePresentationEachCallPresentsAndRecordsOnTheCallingThread) {
    const struct {
        int request;
        VkPresentModeKHR mode;
    } kCases[] = {{1, VK_PRESENT_MODE_MAILBOX_KHR}, {0, VK_PRESENT_MODE_IMMEDIATE_KHR}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        ASSERT_NO_FATAL_FAILURE(each_call_presents_and_records(c.request, c.mode));
    }
}

void VkPresent::each_call_presents_and_records(int request, VkPresentModeKHR mode) {
    ASSERT_NO_FATAL_FAILURE(watch_calls());
    vk_renderer_shutdown(); // the last request's device
    vk_renderer_set_present_mode(request);
    start_ok(1);
    ASSERT_EQ(state().present_mode, mode);
    vkb_wide_configure(424, 32);
    vkb_wide_set_target(0);
    clear_perf_for_test();
    s_calls = Calls{};
    PsxVideoTelemetry before{}, after{};
    psx_video_telemetry_snapshot(&before);
    std::vector<uint32_t> picture(64 * 64, 0xFF00FF00u);
    const std::function<void()> kPresents[] = {
        [] { vk_renderer_present_blank(); },
        [&] { vk_renderer_present_cpu(picture.data(), 64, 64, 0, 1); },
        [] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); },
        [] { EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 1); },
    };
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int kCalls = 24;
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        kPresents[i % 4]();
        EXPECT_EQ(perf(1000).size(), (size_t)i + 1);
        EXPECT_EQ(s_calls.acquires, i + 1);
        EXPECT_EQ(s_calls.presents, i + 1);
        EXPECT_EQ(s_calls.acquire_thread, caller);
        EXPECT_EQ(s_calls.present_thread, caller);
    }
    const nlohmann::json records = perf(1000);
    psx_video_telemetry_snapshot(&after);
    EXPECT_EQ(after.presents - before.presents, (uint64_t)kCalls);
    ASSERT_EQ(records.size(), (size_t)kCalls);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i]["f"].get<uint64_t>(), records[i - 1]["f"].get<uint64_t>() + 1);
}

// A device that offers FIFO alone: asked for immediate presentation, it presents with FIFO,
// and every call still presents and leaves its record before it returns.
TEST_F(VkPresent, WithFifoEveryCallPresentsAndRecordsInTurn) {
    ASSERT_NO_FATAL_FAILURE(watch_calls());
    s_fifo_only = true;
    vk_renderer_set_present_mode(0);
    start_ok(1);
    EXPECT_EQ(state().present_mode, VK_PRESENT_MODE_FIFO_KHR);
    clear_perf_for_test();
    for (int i = 0; i < 10; ++i) {
        vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
        EXPECT_EQ(perf(1000).size(), (size_t)i + 1) << i;
    }
    s_fifo_only = false;
}

// A planned exit asks the device to go idle, so no frame's work or present is in the driver
// when exit() runs; the context stays and a frame after it presents and records as before.
// Without a context it does nothing.
TEST_F(VkPresent, TheExitsWaitIdlesTheDeviceAndKeepsTheContext) {
    ASSERT_NO_FATAL_FAILURE(watch_calls());
    start_ok(1);
    clear_perf_for_test();
    vk_renderer_present_blank();
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    const int waits = s_calls.device_waits;
    vk_renderer_wait_idle();
    EXPECT_EQ(s_calls.device_waits, waits + 1);
    for (const FrameSlot& slot : state().slots)
        EXPECT_EQ(procs().vkWaitForFences(state().device, 1, &slot.fence, VK_TRUE, 0), VK_SUCCESS);
    vk_renderer_present_blank();
    EXPECT_EQ(perf(10).size(), 3u);
    vk_renderer_shutdown();
    const int after_shutdown = s_calls.device_waits;
    vk_renderer_wait_idle();
    EXPECT_EQ(s_calls.device_waits, after_shutdown);
}

// The window resized while a present is under way (inside its acquisition, after the size
// was looked at): that frame shows in the old swapchain, the next one makes the swapchain
// again at the new size and the picture shows in the new letterbox.
TEST_F(VkPresent, AResizeWhileAPresentIsInFlightShowsThePictureInTheNewBox) {
    ASSERT_NO_FATAL_FAILURE(watch_calls());
    Display* d = window_with_quartered_picture("vk resize");
    ASSERT_NE(d, nullptr);
    clear_perf_for_test();
    s_calls.inside_acquire = [this] { platform::window_set_size(window_, 800, 400); };
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_FALSE(s_calls.inside_acquire);
    EXPECT_EQ(perf(10).size(), 1u);
    // 800 x 400 at 4:3: the box is 533 x 400 at x = 133. Left of it black; its top-left
    // quarter red, the rest blue.
    long left = -1, quarter = -1, rest = -1;
    for (int i = 0; i < 200 && !(left == 0 && quarter == 0xFF0000 && rest == 0x0000FF); ++i) {
        vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
        XSync(d, False);
        left = window_pixel(d, 100, 100);
        quarter = window_pixel(d, 200, 100);
        rest = window_pixel(d, 600, 300);
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(quarter, 0xFF0000);
    EXPECT_EQ(rest, 0x0000FF);
    EXPECT_EQ(state().extent_w, 800);
    EXPECT_EQ(state().extent_h, 400);
    XCloseDisplay(d);
}

// The picture is its display area alone, filtered or not: linear filtering at the edges
// takes nothing from the VRAM just outside (white here), and an area past VRAM's right and
// bottom edges wraps round to its left and top, as the console scans out (and the software
// renderer shows). The 640 x 480 window is a 2 x magnification of the 320 x 240 area.
TEST_F(VkPresent, ThePictureIsTheDisplayAreaAloneEvenUnderLinearFiltering) {
    constexpr uint16_t kWhite = 0x7FFF, kBlue = 0x7C00, kGreen = 0x03E0, kYellow = 0x03FF;
    struct Case {
        int scale, x, y;
        bool linear;
    };
    const Case kCases[] = {{1, 100, 50, true}, {2, 100, 50, true}, {1, 100, 50, false}, {1, 900, 400, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.x << "," << c.y << " linear " << c.linear);
        vk_renderer_shutdown();
        vkb_init(vram_.data());
        vkb_set_scale(c.scale);
        if (!window_) {
            open_window("vk exact");
            ASSERT_NE(window_, nullptr);
        }
        ASSERT_EQ(vk_renderer_init_context(window_), 1);
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        // The area's quarters in the window: blue top left, green top right, red bottom
        // left, yellow bottom right; where they meet is (dx, dy) of the area.
        const int dx = std::min(1024 - c.x, 320) < 320 ? 1024 - c.x : 160;
        const int dy = std::min(512 - c.y, 240) < 240 ? 512 - c.y : 120;
        vkb_fill_rect(0, 0, 1024, 512, kWhite);
        const auto quarter = [&](int ax, int ay, int w, int h, uint16_t colour) {
            vkb_fill_rect((c.x + ax) % 1024, (c.y + ay) % 512, w, h, colour);
        };
        quarter(0, 0, dx, dy, kBlue);
        quarter(dx, 0, 320 - dx, dy, kGreen);
        quarter(0, dy, dx, 240 - dy, kRed);
        quarter(dx, dy, 320 - dx, 240 - dy, kYellow);
        const auto expected = [&](int wx, int wy) -> long {
            const bool right = wx >= 2 * dx, below = wy >= 2 * dy;
            return below ? (right ? 0xFFFF00 : 0xFF0000) : (right ? 0x00FF00 : 0x0000FF);
        };
        // Every pixel of the four edges, and the middle of each quarter; away from where the
        // quarters meet, where filtering blends them.
        std::vector<std::pair<int, int>> points;
        for (int wx = 0; wx < 640; ++wx)
            if (std::abs(wx - 2 * dx) > 2) points.push_back({wx, 0}), points.push_back({wx, 479});
        for (int wy = 0; wy < 480; ++wy)
            if (std::abs(wy - 2 * dy) > 2) points.push_back({0, wy}), points.push_back({639, wy});
        for (int wx : {dx, 320 + dx})
            for (int wy : {dy, 240 + dy}) points.push_back({wx, wy});
        std::vector<long> shown;
        const auto all_as_expected = [&] {
            if (shown.size() != 640u * 480u) return false;
            for (const auto& [wx, wy] : points)
                if (shown[(size_t)wy * 640 + wx] != expected(wx, wy)) return false;
            return true;
        };
        for (int i = 0; i < 200 && !all_as_expected(); ++i) {
            vk_renderer_present_vram(c.x, c.y, 320, 240, c.linear ? 1 : 0, 1);
            XSync(d, False);
            shown = window_pixels(d, 0, 0, 640, 480);
        }
        ASSERT_EQ(shown.size(), 640u * 480u);
        int wrong = 0;
        for (const auto& [wx, wy] : points) {
            const long got = shown[(size_t)wy * 640 + wx];
            if (got != expected(wx, wy) && ++wrong <= 8)
                ADD_FAILURE() << "(" << wx << "," << wy << ") is " << std::hex << got << ", not " << expected(wx, wy);
        }
        EXPECT_EQ(wrong, 0);
        XCloseDisplay(d);
    }
}

// A wide picture's rows are the surface's rows y to y + height - 1: under linear filtering
// its first and last rows take nothing from the rows beyond (white), and rows past the
// surface's bottom repeat its last row, as the software renderer's wide picture does. The
// 424-wide surface with 32-pixel margins fills a 640 x 407 box at y = 36 of the 640 x 480
// window.
TEST_F(VkPresent, AWidePictureShowsItsRowsAndNoneBeyond) {
    constexpr uint16_t kWhite = 0x7FFF, kBlue = 0x7C00, kGreen = 0x03E0;
    struct Case {
        int y;
        int last_source_row; // the surface row the picture's last row shows
    };
    const Case kCases[] = {{100, 339}, {400, 511}};
    vkb_init(vram_.data());
    open_window("vk wide rows");
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(vk_renderer_init_context(window_), 1);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    vkb_wide_configure(424, 32);
    vkb_wide_set_target(0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.y);
        // White all round; the picture's rows blue, its first green and its last red.
        vkb_wide_clear(0, 0, 512, kWhite);
        const int bottom = std::min(c.y + 240, 512);
        vkb_wide_clear(0, c.y, bottom - c.y, kBlue);
        vkb_wide_clear(0, c.y, 1, kGreen);
        vkb_wide_clear(0, c.last_source_row, 1, kRed);
        // Box rows 36 to 442; the last row shows the red row, the first the green one.
        const auto right = [&](const std::vector<long>& col) {
            return col.size() == 480u && col[35] == 0 && col[36] == 0x00FF00 &&
                   col[442] == 0xFF0000 && col[443] == 0;
        };
        std::vector<long> column;
        for (int i = 0; i < 200 && !right(column); ++i) {
            ASSERT_EQ(vk_renderer_present_wide(0, c.y, 240, 1), 1);
            XSync(d, False);
            column = window_pixels(d, 320, 0, 1, 480);
        }
        ASSERT_EQ(column.size(), 480u);
        EXPECT_EQ(column[35], 0) << "above the box";
        EXPECT_EQ(column[36], 0x00FF00) << std::hex << column[36];
        EXPECT_EQ(column[442], 0xFF0000) << std::hex << column[442];
        EXPECT_EQ(column[443], 0) << "below the box";
        if (c.last_source_row == 511) {
            // Source rows 511 to 639 are all row 511: the box's lowest ~216 rows red.
            EXPECT_EQ(column[300], 0xFF0000) << std::hex << column[300];
            EXPECT_EQ(column[200], 0x0000FF) << std::hex << column[200];
        }
    }
    XCloseDisplay(d);
}

// A held frame shows the last picture again, not what VRAM holds by then, and the last CPU
// picture likewise; after black (or before any picture) there is none to hold.
TEST_F(VkPresent, AHeldFrameShowsTheLastPictureAgain) {
    Display* d = window_with_quartered_picture("vk hold");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(vk_renderer_present_hold_last(), 0);
    const auto shows = [&](long quarter, long rest) {
        long top_left = -1, bottom_right = -1;
        for (int i = 0; i < 200 && !(top_left == quarter && bottom_right == rest); ++i) {
            if (vk_renderer_present_hold_last() != 1) return false;
            XSync(d, False);
            top_left = window_pixel(d, 100, 100);
            bottom_right = window_pixel(d, 500, 400);
        }
        return top_left == quarter && bottom_right == rest;
    };
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    vkb_fill_rect(0, 0, 320, 240, 0x03E0); // green, never presented
    EXPECT_TRUE(shows(0xFF0000, 0x0000FF)) << "the last VRAM picture";
    // A CPU picture: white with a black top-left quarter.
    std::vector<uint32_t> cpu(64 * 240, 0xFFFFFFFFu);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 32; ++x) cpu[y * 64 + x] = kBlack;
    vk_renderer_present_cpu(cpu.data(), 64, 240, 0, 1);
    EXPECT_TRUE(shows(0x000000, 0xFFFFFF)) << "the last CPU picture";
    vk_renderer_present_blank();
    EXPECT_EQ(vk_renderer_present_hold_last(), 0);
    XCloseDisplay(d);
}

} // namespace
