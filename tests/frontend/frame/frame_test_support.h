// Shared by the host-frame suites: a clean session before each test and child runs of the
// suite's own binary for paths that exit or read switches once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/session/host_exit.h"
#include "frontend/frame/host_frame.h"
#include "frontend/session/host_window.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_records.h"
#include "startup/session_values.h"
#include "support/child_process.h"

namespace frame_test {

inline void no_wait(double) {}

// Start-up's part, as a test driver plays it: a fresh session record and frame state.
inline void fresh_session(bool headless) {
    psx::startup::session_values_reset();
    psx::startup::session_values().headless = headless;
    psx::frontend::host_frame_reset();
    psx::frontend::present_records_reset();
    psx::frontend::present_cadence_reset();
    psx::frontend::host_exit_clear_thread_stops();
    psx::frontend::set_host_window(nullptr);
    psx::frontend::frame_neighbours().pacer_wait = no_wait;
}

// Runs one disabled test of this binary in a child process.
inline vdz_test::ChildResult run_child_test(const std::string& name, const std::vector<std::string>& env = {}) {
    return vdz_test::run_child({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + name}, env);
}

} // namespace frame_test
