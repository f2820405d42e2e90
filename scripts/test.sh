#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# Programs the tests build at run time (BIOS modules, generated code) compile through the same
# compiler cache as the build when there is one.
if command -v ccache >/dev/null; then export VDZ_CC_LAUNCHER="${VDZ_CC_LAUNCHER:-ccache}"; fi
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
