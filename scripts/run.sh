#!/usr/bin/env bash
# Installs, builds and runs the program on its built-in default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec "./${BUILD_DIR:-build}/vavadadiz" "$@"
