// A GL side for render transactions without GL: it opens every pass, captures nothing and
// reports the leaks a test says happened. Not product code.
#pragma once

#include <cstdint>

#include "render_gl/passes/render_pass_gl.h"

namespace vdz_test {

struct FakeRenderPassGl {
    int begins = 0, ends = 0, last_commit = -1;
    uint64_t leaks = 0;
    // Stereo stages: eyes committed since the last stage reset, pairs published.
    uint32_t staged = 0;
    int publishes = 0, readbacks = 0, presentation = 0;
    uint64_t published_id = 0, published_cycle = 0;
    int status = 0; // what every kind answers
};
// What the installed fake saw; tests reset and read it.
FakeRenderPassGl& fake_render_pass_gl();
// Installs the fake (and clears what it saw); render_pass_set_gl_side(nullptr) removes it.
void install_fake_render_pass_gl();

} // namespace vdz_test
