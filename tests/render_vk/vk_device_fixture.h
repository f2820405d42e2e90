// A renderer on lavapipe for one test: a hidden Vulkan window, the GPU core's VRAM as its
// shadow, and start-up with what it printed passed on to CTest's validation check.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render_vk/vk_backend_slots.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_state.h"

class VkDeviceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(psx::platform::video_start()) << psx::platform::last_error(); }

    void SetUp() override { vram_.assign(1024 * 512, 0); }

    void TearDown() override {
        vk_renderer_shutdown();
        psx::vk::vkb_set_scale(1);
        if (window_) psx::platform::window_destroy(window_);
    }

    psx::platform::Window* open_window() {
        if (window_) psx::platform::window_destroy(window_);
        psx::platform::WindowRequest request;
        request.title = "vk test";
        request.vulkan = true;
        request.hidden = true;
        window_ = psx::platform::window_create(request);
        return window_;
    }

    // Initialises on a fresh window; returns what it printed.
    std::string start(int scale, int* result) {
        psx::vk::vkb_init(vram_.data());
        psx::vk::vkb_set_scale(scale);
        psx::platform::Window* window = open_window();
        EXPECT_NE(window, nullptr) << psx::platform::last_error();
        ::testing::internal::CaptureStdout();
        *result = vk_renderer_init_context(window);
        std::string out = ::testing::internal::GetCapturedStdout();
        // Passed on, so a validation message printed during start-up reaches CTest's check.
        std::fputs(out.c_str(), stdout);
        return out;
    }

    void start_ok(int scale) {
        int result = 0;
        const std::string out = start(scale, &result);
        ASSERT_EQ(result, 1) << out;
    }

    std::vector<uint16_t> vram_;
    psx::platform::Window* window_ = nullptr;
};
