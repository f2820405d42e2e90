#!/usr/bin/env bash
# Builds the render thread's ring and the present thread's suites with ThreadSanitizer and
# runs them: every word the producer, the render thread and the present thread share is an
# atomic or behind the one mutex, and no record is read before it was published. Those two
# suites link the ring and the present thread alone, so nothing else is compiled here. The CHD
# reader's decode-ahead suite is built on the disc sources alone, for the same reason. Then the whole
# program: one session of the demo (launcher, PLAY, OpenGL, audio, a state saved and loaded,
# debug clients) on an X server of its own, which fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVDZ_SANITIZE_THREAD=ON -DVDZ_BUILD_BENCH=OFF >/dev/null
JOBS="${TSAN_JOBS:-$(nproc)}"
cmake --build "$BUILD_DIR" -j"$JOBS" --target render_ring_tests present_thread_tests devices_chd_decode_ahead_tests
for suite in render_gl/render_ring_tests render_gl/present_thread_tests devices/devices_chd_decode_ahead_tests; do
  echo "tsan: $suite"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$BUILD_DIR/tests/$suite" --gtest_brief=1
done
cmake --build "$BUILD_DIR" -j"$JOBS" --target vavadadiz threads_session_tests
echo "tsan: whole-program session"
started=$(date +%s)
TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  env VDZ_TEST=1 "$BUILD_DIR/tests/app/launcher/threads_session_tests" --gtest_brief=1
echo "tsan: whole-program session took $(( $(date +%s) - started )) s"
