#!/usr/bin/env bash
# Builds the machine-core and software-renderer suites with AddressSanitizer and UBSan and
# runs them: guest addresses of every shape must never touch host memory outside the guest
# arrays, and primitives of every shape must never write outside VRAM and its copies.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ASAN_BUILD_DIR:-build-asan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVDZ_SANITIZE=ON -DVDZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target machine_core_tests gpu_sw_tests
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/machine/machine_core_tests" --gtest_brief=1
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/gpu/gpu_sw_tests" --gtest_brief=1
