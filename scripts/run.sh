#!/usr/bin/env bash
# Installs, builds and boots the project's own BIOS (bios/openbios.bin) to its shell,
# showing its tty; a PS-X EXE given as argument is handed to the BIOS to run.
# "--app" runs the program itself instead, with the remaining arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [[ "${1:-}" == "--app" ]]; then
  shift
  exec "./${BUILD_DIR:-build}/vavadadiz" "$@"
fi
exec "./${BUILD_DIR:-build}/openbios_boot" "$@"
