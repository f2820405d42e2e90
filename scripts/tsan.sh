#!/usr/bin/env bash
# Builds the render thread's ring and the present thread's suites with ThreadSanitizer and
# runs them: every word the producer, the render thread and the present thread share is an
# atomic or behind the one mutex, and no record is read before it was published. Those two
# suites link the ring and the present thread alone, so nothing else is compiled here. The CHD
# reader's decode-ahead suite is built on the disc sources alone, for the same reason, and the
# Vulkan renderer's frame hand-off to its presenter thread on its own source.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVDZ_SANITIZE_THREAD=ON -DVDZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target render_ring_tests present_thread_tests devices_chd_decode_ahead_tests vk_handoff_tests
for suite in render_gl/render_ring_tests render_gl/present_thread_tests devices/devices_chd_decode_ahead_tests render_vk/vk_handoff_tests; do
  echo "tsan: $suite"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$BUILD_DIR/tests/$suite" --gtest_brief=1
done
