#!/usr/bin/env bash
# The README's pictures, made by the real program: the launcher, and the demo playing in
# its window. Each run gets an X server of its own (xvfb-run) and a fresh copy of what the
# build puts beside the executable, so the pictures show a first run and the player's files
# in the build folder stay as they were. The window is read off the X server with
# ImageMagick's import. Writes docs/images/launcher.png and docs/images/demo.png.
#
# Usage: bash scripts/screenshots.sh        (after bash scripts/build.sh; CI does not run it)
# SHOT_DEMO_SECONDS (default 12) is how long the demo plays before its picture.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${BUILD_DIR:-build}"
out="$root/docs/images"
demo_seconds="${SHOT_DEMO_SECONDS:-12}"

if [[ "${1:-}" == "--inside" ]]; then
  # Under xvfb-run: $2 the program folder, $3 the picture, $4 seconds to wait once the
  # window shows, the rest the program's arguments.
  tree=$2 picture=$3 settle=$4
  shift 4
  cd "$tree"
  env -u PSX_HEADLESS -u PSX_NO_LAUNCHER -u SDL_VIDEODRIVER -u VAV_SCRIPT \
    SDL_AUDIODRIVER=dummy VAVADADIZ_NO_FORWARD=1 ./vavadadiz "$@" >"$tree/program.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1 || true)
    [[ -n "$window" ]] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "screenshots: the program ended before it showed a window:" >&2
      tail -n 20 "$tree/program.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "screenshots: no window after 60 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep "$settle"
  import -window "$window" "$picture"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

if [[ ! -x "$build/vavadadiz" ]]; then
  echo "screenshots: no $build/vavadadiz; run bash scripts/build.sh first" >&2
  exit 1
fi
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool missing; run bash scripts/install-deps.sh" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the build places beside the executable (the program, its BIOS, assets, bundled mods,
# the demo's disc, game.toml and compiled code); the player's own files are left behind.
fresh_tree() {
  local tree="$work/$1"
  mkdir -p "$tree"
  local name
  for name in vavadadiz bios assets mods cache overlay_toolchain plugins xdelta3 \
    vavadadiz.game.toml demo.cue demo.bin demo.chd overlay_codegen_hash.h; do
    [[ -e "$build/$name" ]] && cp -a "$build/$name" "$tree/"
  done
  rm -rf "$tree/mods/installed" "$tree/mods/state.toml" "$tree/mods/cache" "$tree/mods/texture-packs"
  echo "$tree"
}

shoot() {
  local picture=$1 settle=$2
  shift 2
  local tree
  tree=$(fresh_tree "$(basename "$picture" .png)")
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$tree" "$picture" "$settle" "$@"
  echo "screenshots: wrote ${picture#"$root"/}"
}

shoot "$out/launcher.png" 4 --launcher
shoot "$out/demo.png" "$demo_seconds" --no-launcher
