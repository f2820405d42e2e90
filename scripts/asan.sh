#!/usr/bin/env bash
# Builds the machine-core, configuration, GPU and SPU suites with
# AddressSanitizer and UBSan and runs them: guest addresses of every shape must
# never touch host memory outside the guest arrays, no configuration file, however
# malformed, may make a reader touch memory it does not own, and primitives of
# every shape must never write outside VRAM and its copies, random GP0/GP1 words must
# never touch memory outside VRAM and the GPU's own buffers, and no SPU register value may
# index outside sound RAM or a table, and no device state section, busy or one byte off,
# may make a reader touch memory it does not own, and no broken machine-state container may
# make the loader read outside the container or the blocks it inflated, no mod manifest
# may make the manifest reader do so either, and no translation table or text in guest
# RAM may make text translation read or write outside RAM, and no native-text catalog,
# message or font atlas may make the reader, the encoder or the composition do so.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ASAN_BUILD_DIR:-build-asan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVDZ_SANITIZE=ON -DVDZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target machine_core_tests config_tests gpu_sw_tests gpu_core_tests devices_spu_tests \
  devices_sections_tests savestate_container_tests enhance_text_xlate_tests enhance_native_text_tests
for suite in machine/machine_core_tests config/config_tests gpu/gpu_sw_tests gpu/gpu_core_tests devices/devices_spu_tests \
  devices/devices_sections_tests savestate/savestate_container_tests enhance/enhance_text_xlate_tests \
  enhance/enhance_native_text_tests; do
  echo "asan: $suite"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$BUILD_DIR/tests/$suite" --gtest_brief=1
done
# Route files of every shape, cue sheets and digest cache lines read by hand-made files,
# and the digest prefetch thread stopped and joined across disc changes.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target savestate_route_tests
echo "asan: savestate/savestate_route_tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/savestate/savestate_route_tests" --gtest_brief=1
# Save-state slots with truncated, foreign and corrupt state files, thumbnails and residency
# files: no read outside a file's bytes, every refused load put back from its rollback.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target savestate_slot_tests
echo "asan: savestate/savestate_slot_tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/savestate/savestate_slot_tests" --gtest_brief=1
# State digests grow their scratch buffers for every device section; the self-check holds a
# raw snapshot per window: no read past a section, nothing freed touched again.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target savestate_selfcheck_tests
echo "asan: savestate/savestate_selfcheck_tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/savestate/savestate_selfcheck_tests" --gtest_brief=1
# Rewind's circle of thumbnails, its cut after a load and a failed load put back, and the
# panel's text, glyphs and cards drawn up to and past its edges: nothing written outside
# the strip or the panel.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target savestate_rewind_tests
echo "asan: savestate/savestate_rewind_tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/savestate/savestate_rewind_tests" --gtest_brief=1
# The host's draw hooks are swapped on one thread while others draw: no draw may touch a
# hook record after its setter freed it.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target frontend_hooks_tests
echo "asan: frontend/hooks/frontend_hooks_tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/frontend/hooks/frontend_hooks_tests" --gtest_brief=1
# The OpenGL renderer's start, its failed starts and its shutdown on Mesa's software
# rasteriser: nothing it frees is touched again, nothing it makes is written out of bounds.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target render_gl_tests
echo "asan: render_gl/render_gl_tests"
# The resize case needs a half-second generated sequence still running when the window grows,
# which instrumented llvmpipe cannot keep up with; the plain suite runs it.
LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/render_gl/render_gl_tests" --gtest_brief=1 \
  --gtest_filter=-FgSequenceGl.AWindowResizedDuringASequenceShowsTheHeldFrameAtItsOldSizeOnBlack
# The launcher's suite in one process: no ROM patch, however broken or hostile, may read
# outside the patch or the source or make a large allocation; icons, new cards and the
# model's cases leave nothing behind for the next case.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target launcher_tests
echo "asan: launcher/launcher_tests"
# An allocation above 512 MiB (twice the patch output bound) stops the run.
ASAN_OPTIONS=detect_leaks=0:max_allocation_size_mb=512 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/launcher/launcher_tests" --gtest_brief=1
# Mod manifests of every shape, their payload files and package-relative names: the reader
# may refuse them, never touch memory it does not own.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target mods_tests
echo "asan: mods/mods_tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/mods/mods_tests" --gtest_brief=1
# Resident packs prepared from inside another preparation's derive callback, damaged and
# foreign pack files: no record written after it moved, no read outside a pack file.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target modrt_resident_tests
echo "asan: modrt/modrt_resident_tests"
# A case each, as CTest runs them: the status cases read the process's whole list of residents.
# One case refuses allocations on purpose, so a refused one returns null here.
for case in $("$BUILD_DIR/tests/modrt/modrt_resident_tests" --gtest_list_tests |
  awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}'); do
  ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$BUILD_DIR/tests/modrt/modrt_resident_tests" --gtest_brief=1 --gtest_filter="$case"
done
# Texture packs written by the tests, hand-made tracking states of every refused shape and long
# runs of uploads and writes: no pack scan, cut or state load may touch memory it does not own.
# Broken and hostile images, the decode worker stopped mid-decode and leases read after
# eviction: nothing decoded is touched after it is freed, and no header buys a big allocation.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target hdassets_texture_pack_tests hdassets_texture_image_alloc_tests
for suite in hdassets_texture_pack_tests hdassets_texture_image_alloc_tests; do
  echo "asan: hdassets/$suite"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$BUILD_DIR/tests/hdassets/$suite" --gtest_brief=1
done
# Render transactions: a hundred escapes from guest code (watchdog and device reads) out of
# the interpreter at any depth leave nothing allocated behind, so leaks are looked for here.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target render_transaction_tests
echo "asan: render_gl/render_transaction_tests"
PSX_RENDER_PASS_VERIFY=1 PSX_RENDER_PASS_WATCHDOG=5000 ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$BUILD_DIR/tests/render_gl/render_transaction_tests" --gtest_brief=1
