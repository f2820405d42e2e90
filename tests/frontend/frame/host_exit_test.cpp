#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debug/crash_trace.h"
#include "frame_test_support.h"

namespace {

using namespace psx::frontend;

void stop_render_thread() { std::printf("[render stopped, origin %s]", psx_crash_trace_exit_origin()); }
void stop_audio() { std::printf("[audio stopped]"); }

// Child: a render thread's stop registered before the audio's; then a planned exit with
// unflushed output pending.
TEST(HostExitChild, DISABLED_ExitsThroughTheOneExit) {
    frame_test::fresh_session(true);
    host_exit_add_thread_stop(stop_render_thread);
    host_exit_set_audio_stop(stop_audio);
    std::printf("pending line without a newline");
    host_exit("sdl_window_close", 3);
}

TEST(HostExit, RecordsTheOriginFlushesAndStopsTheAudioFirstThenExitsWithTheCode) {
    const auto child = frame_test::run_child_test("HostExitChild.DISABLED_ExitsThroughTheOneExit");
    EXPECT_EQ(child.exit_status, 3) << child.err;
    EXPECT_NE(child.out.find("pending line without a newline[audio stopped][render stopped, origin sdl_window_close]"),
              std::string::npos)
        << child.out;
}

} // namespace
