#!/usr/bin/env bash
# Applies .clang-format to every tracked C and C++ source.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i
