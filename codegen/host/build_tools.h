// Checks of the native build tools, the portable CMake/clang toolchain and its program
// directory, and the launcher's tool callbacks. Every tool is run from an argument
// vector with its output discarded; only its exit status counts.
#pragma once

#include <cstddef>

#include "codegen/seams/launcher.h"

namespace codegen_host {

extern const char* const kBuildToolsMissingText;
extern const char* const kCompilerMissingNote;

// All system build tools run: a C compiler builds a probe, then cmake, python3 (or
// python), ninja, a C and a C++ compiler answer "--version".
bool host_system_toolchain_ready();
// The system C compiler builds a probe; otherwise the toolchain note tells the player why.
bool host_system_compiler_ready();
// A CMake runs, the toolchain directory resolves, its version is recent enough and its
// own cmake (and clang with lld, when it ships one) work.
bool host_portable_cmake_ready();

bool resolve_toolchain_bin();
bool resolve_toolchain_bin_under(const char* dir);

// Dot-separated decimal versions, a leading "v" or "V" before a digit ignored.
bool toolchain_version_at_least(const char* installed, const char* minimum);
// The "version" string of root/"bramcor-toolchain.json" (at most 63 characters).
bool read_toolchain_version(const char* toolchain_root, char* out, size_t cap);

// Launcher callbacks.
int host_toolchain_is_ready();
int host_ensure_toolchain_with_progress(int mode, const char* option, char* error, int error_size,
                                        OstrelLauncherProgressFn progress, void* job);
int host_toolchain_update_available(char* current, int current_size, char* latest, int latest_size);
const char* host_toolchain_repair_note();

} // namespace codegen_host
