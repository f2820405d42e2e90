#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "debug/reports/crash_trace.h"
#include "frame_test_support.h"

namespace {

using namespace psx::frontend;

void stop_render_thread() { std::printf("[render stopped, origin %s]", psx_crash_trace_exit_origin()); }
void stop_audio() { std::printf("[audio stopped]"); }

// Child: a render thread's stop registered before the audio's (twice, as a renderer started
// again registers it); then a planned exit with unflushed output pending.
TEST(HostExitChild, DISABLED_ExitsThroughTheOneExit) {
    frame_test::fresh_session(true);
    host_exit_add_thread_stop(stop_render_thread);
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
    EXPECT_EQ(child.out.find("[render stopped", child.out.find("[render stopped") + 1), std::string::npos) << child.out;
}

void shut_runtime_down() { std::printf("[runtime shut down, origin so far '%s']", psx_crash_trace_exit_origin()); }

// Child: the soft-exit handler is installed, SIGTERM arrives (the handler only notes it),
// and the host frame's poll serves it: the runtime's shutdown, then the exit with 0.
TEST(HostExitChild, DISABLED_SoftExitServedAtThePoll) {
    frame_test::fresh_session(true);
    psx_crash_trace_install_handlers();
    psx_soft_exit_startup_done(); // the run is past its start-up
    host_exit_set_runtime_shutdown(shut_runtime_down);
    host_soft_exit_poll();
    std::printf("[no signal yet]");
    std::raise(SIGTERM);
    std::printf("[handler returned]");
    host_soft_exit_poll();
    std::printf("[not reached]");
}

TEST(HostExit, ASoftExitSignalEndsTheRunAtThePollWithZero) {
    const auto child = frame_test::run_child_test("HostExitChild.DISABLED_SoftExitServedAtThePoll");
    EXPECT_EQ(child.exit_status, 0) << child.err;
    EXPECT_NE(child.out.find("[no signal yet][handler returned][runtime shut down, origin so far 'unknown']"),
              std::string::npos)
        << child.out;
    EXPECT_EQ(child.out.find("[not reached]"), std::string::npos) << child.out;
    // The exit that follows does not shut the runtime down a second time.
    const size_t first = child.out.find("[runtime shut down");
    EXPECT_EQ(child.out.find("[runtime shut down", first + 1), std::string::npos) << child.out;
}

// Child: the runtime's shutdown installed, then an exit that does not come from a signal
// (the timed exit, a closed window, a replay's end): the runtime's threads are stopped
// before the host's and before the process ends.
TEST(HostExitChild, DISABLED_PlannedExitShutsTheRuntimeDown) {
    frame_test::fresh_session(true);
    host_exit_set_runtime_shutdown(shut_runtime_down);
    host_exit_set_audio_stop(stop_audio);
    host_exit("exit_after_ms", 0);
}

TEST(HostExit, EveryExitShutsTheRuntimeDownOnceBeforeTheHostThreads) {
    const auto child = frame_test::run_child_test("HostExitChild.DISABLED_PlannedExitShutsTheRuntimeDown");
    EXPECT_EQ(child.exit_status, 0) << child.err;
    EXPECT_NE(child.out.find("[runtime shut down, origin so far 'exit_after_ms'][audio stopped]"), std::string::npos)
        << child.out;
}

} // namespace
