// PSX_POST_SHADER, once seen, overrides every later preset setting for the life of the
// process: its own program, as the variable latches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render_gl/context/gl_context.h"
#include "render_gl/postfx/postfx.h"
#include "support/temp_dir.h"

namespace {

TEST(PostShaderVariable, AnEmptyValueBlocksEveryLaterPreset) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "ok.pfx").string();
    vdz_test::write_file(path, "pfx 1\npass a\n  shader builtin:blur\n");
    ASSERT_EQ(setenv("PSX_POST_SHADER", "", 1), 0);
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(path.c_str());
    ASSERT_EQ(unsetenv("PSX_POST_SHADER"), 0);
    gl_renderer_set_post_shader(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "nothing is loaded";
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    char report[256];
    ASSERT_GT(gl_renderer_post_shader_debug(report, sizeof report), 0);
    EXPECT_EQ(std::string(report).rfind("\"path\":\"\",", 0), 0u) << report;
}

} // namespace
