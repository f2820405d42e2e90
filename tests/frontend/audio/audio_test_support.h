// Shared by the audio output suites: a bare SPU on a hand-moved guest clock whose rendered
// blocks a test may overwrite with frames of its own, and a clean audio path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "frontend/audio/audio_output.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/env_switches.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace audio_test {

// Frame k (counted from the SPU's reset) as the test wants it rendered.
using FrameSource = std::function<void(uint64_t k, int16_t* left, int16_t* right)>;

inline FrameSource& frame_source() {
    static FrameSource source;
    return source;
}
inline uint64_t& rendered_frames() {
    static uint64_t n = 0;
    return n;
}

inline void overlay(int16_t* frames, int32_t count) {
    for (int32_t f = 0; f < count; ++f) {
        const uint64_t k = rendered_frames()++;
        if (frame_source()) frame_source()(k, &frames[2 * f], &frames[2 * f + 1]);
    }
}

// A fresh SPU at cycle 0 with the overlay in place, and an audio path that never started.
inline void fresh_machine() {
    psx::frontend::audio_output_reset_for_tests();
    psx_cycles_reset_for_boot();
    psx_cycle_count = 0;
    spu_set_output_gate(nullptr);
    spu_set_pcm_overlay(overlay);
    spu_init();
    frame_source() = nullptr;
    rendered_frames() = 0;
}

inline void release_machine() {
    psx::frontend::audio_output_reset_for_tests();
    spu_set_pcm_overlay(nullptr);
    frame_source() = nullptr;
}

// Moves the guest clock on by whole output frames; the next catch-up renders them.
inline void advance_frames(uint32_t frames) { psx_cycle_count += uint64_t{frames} * 768; }

inline std::vector<AudioTraceEvent> trace_events() {
    const uint64_t total = audio_trace_events_total();
    const uint64_t capacity = AUDIO_TRACE_EVENT_CAPACITY;
    std::vector<AudioTraceEvent> ev(total < capacity ? total : capacity);
    ev.resize(audio_trace_events_get(ev.data(), static_cast<uint32_t>(ev.size())));
    return ev;
}

// Runs one disabled test of this binary in a child process.
inline vdz_test::ChildResult run_child_test(const std::string& name, const std::vector<std::string>& env = {}) {
    return vdz_test::run_child({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + name}, env);
}

// What the disk driver wrote (SDL_DISKAUDIOFILE), as 16-bit stereo frames.
inline constexpr int kPeriodFrames = 1024; // the device period the output path asks for

struct Played {
    std::vector<int16_t> left, right;
    size_t frames() const { return left.size(); }
};

inline Played read_played() {
    const char* path = psx::env::text("SDL_DISKAUDIOFILE");
    EXPECT_NE(path, nullptr);
    const std::vector<uint8_t> bytes = vdz_test::read_bytes(path ? path : "");
    EXPECT_EQ(bytes.size() % (kPeriodFrames * 4), 0u) << "whole device periods";
    Played p;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        p.left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        p.right.push_back(static_cast<int16_t>(bytes[i + 2] | bytes[i + 3] << 8));
    }
    return p;
}

inline size_t first_sounding(const Played& p) {
    for (size_t i = 0; i < p.frames(); ++i)
        if (p.left[i] || p.right[i]) return i;
    return p.frames();
}

// Spins until the device's thread has made `done` true; false if it never does.
template <typename Done>
bool device_reaches(Done done) {
    for (uint64_t spins = 0; spins < 200'000'000; ++spins) {
        if (done()) return true;
        std::this_thread::yield();
    }
    return false;
}

} // namespace audio_test
