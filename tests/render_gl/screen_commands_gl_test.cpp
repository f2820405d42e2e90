// The debug server's scale check and VRAM peek with the OpenGL renderer up on Mesa llvmpipe:
// stepping the internal scale leaves the emulated VRAM as it was, and the peek reads the
// texels the GPU image holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "debug/server/debug_server.h"
#include "gl_egl_driver.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/scale/gl_scale.h"

namespace {

namespace g = psx::gl;

// Starts the OpenGL renderer on an EGL test window and talks to it through the debug server's text
// requests. SetUp binds a VRAM buffer and asks for scale 4 with dynamic resolution before the
// context is created, and TearDown undoes this in reverse, putting the saved GPU state back. Each
// request goes through ask(), which parses the JSON reply for the test to inspect.
class ScreenCommandsGl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        gl_renderer_set_swap_interval(0);
        saved_gpu_ = psx::gpu::g_gpu;
        // Static, so the buffer handed to gr_init stays alive after the fixture object is gone.
        static std::vector<uint16_t> vram(1024 * 512, 0x1234);
        gr_init(vram.data()); // the VRAM the hash reads through the active backend
        g::request_internal_scale(4);
        gl_renderer_set_dynamic_resolution(1);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
    }
    void TearDown() override {
        gl_renderer_shutdown();
        gl_renderer_set_dynamic_resolution(0);
        psx::gpu::g_gpu = saved_gpu_;
        egl_test::uninstall();
    }
    static nlohmann::json ask(const std::string& line) {
        const std::string reply = psx::debug::run_request(line.c_str());
        // Parsing with exceptions off gives a discarded value for a malformed reply, so the raw
        // text can be shown in the failure.
        const auto j = nlohmann::json::parse(reply, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << reply;
        return j;
    }
    psx::gpu::GpuState saved_gpu_{};
};

TEST_F(ScreenCommandsGl, ScaleStepsKeepVramAndThePeekReadsTheImage) {
    DynresStats st{};
    gl_renderer_dynres_stats(&st);
    ASSERT_EQ(st.ceiling, 4);
    // The starting level is not assumed to equal the ceiling of 4; the first check steps to
    // whatever level is current.
    const std::string current = std::to_string(st.level);
    auto j = ask(R"({"cmd":"dynres_check","id":1,"seq":")" + current + "\"}");
    ASSERT_EQ(j["ok"], true) << j;
    EXPECT_EQ(j["mismatches"], 0) << j;
    EXPECT_EQ(j["restored"], st.level) << j;
    ASSERT_EQ(j["steps"].size(), 1u) << j;
    EXPECT_EQ(j["steps"][0]["same"], 1) << j;
    EXPECT_EQ(j["steps"][0]["level"], st.level) << j;
    EXPECT_EQ(j["hash0"].get<std::string>().size(), 16u);

    j = ask(R"({"cmd":"dynres_check","id":2,"seq":"2,1"})");
    EXPECT_EQ(j["mismatches"], 0) << j;
    ASSERT_EQ(j["steps"].size(), 2u) << j;
    EXPECT_EQ(j["steps"][0]["level"], 2) << j;
    EXPECT_EQ(j["steps"][1]["level"], 1) << j;
    // The sequence ended at level 1, so matching the first reading proves that the command stepped
    // back itself.
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(std::to_string(st.level), current) << "stepped back to the scale it started at";

    j = ask(R"({"cmd":"gl_fbo_peek","id":3,"x":8,"y":4,"w":500,"h":2})");
    ASSERT_EQ(j["ok"], true) << j;
    EXPECT_EQ(j["w"], 128) << "the width is clamped to 128";
    // Four hex digits per 16-bit word: 128 * 2 * 4 = 1024 characters.
    EXPECT_EQ(j["hex"].get<std::string>().size(), 128u * 2 * 4);
    // Columns 1020 to 1027 would pass the last column, 1023. Such a rectangle is refused, unlike a
    // width that is merely too large, which is cut.
    EXPECT_EQ(ask(R"({"cmd":"gl_fbo_peek","id":4,"x":1020,"w":8})")["error"],
              "GL pipeline inactive or rect out of range");
}

} // namespace
