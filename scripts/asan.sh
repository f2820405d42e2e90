#!/usr/bin/env bash
# Builds the machine-core suite with AddressSanitizer and UBSan and runs it:
# guest addresses of every shape must never touch host memory outside the guest arrays.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ASAN_BUILD_DIR:-build-asan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVDZ_SANITIZE=ON -DVDZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target machine_core_tests
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/machine/machine_core_tests" --gtest_brief=1
