// Shared by the presentation suites: every module the hotkeys, the setters and the present
// paths keep, back to process start around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "frame_test_support.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/present/present_paths.h"

namespace present_test {

inline void fresh(bool headless) {
    frame_test::fresh_session(headless);
    psx::frontend::hotkeys_reset();
    psx::frontend::frame_pacing_reset();
    psx::frontend::mod_presentation_reset();
    psx::frontend::projection_neighbours_reset();
    psx::frontend::present_paths_reset();
    psx::frontend::present_neighbours_reset();
    ::host_keymap_load(nullptr);
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace present_test
