#!/usr/bin/env bash
# Installs, builds and runs the program. With no retail BIOS or game here, its default run
# is the project's own BIOS (bios/openbios.bin) and the demo disc, both placed beside the
# executable by the build. A display (DISPLAY or WAYLAND_DISPLAY) gets a window; without
# one the run is headless. Arguments pass on to the program (--disc, --bios, --game, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
args=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  args+=(--headless)
fi
exec "./${BUILD_DIR:-build}/vavadadiz" "${args[@]}" "$@"
