// The setup host's one state record, the title configuration's defaults, and how the
// project root, the build directory and the product are found.
#pragma once

#include <cstddef>

#include "codegen/host/codegen_host.h"
#include "codegen/seams/launcher.h"

namespace codegen_host {

constexpr int kMaxDiscs = 8;
constexpr const char* kDiagnosticDir = "build-diagnostic";
constexpr const char* kDiagnosticMarker = "diagnostic-mode.txt";

// Filled lazily by the entry points, read by the driver and the tool checks. Texts are
// NUL-terminated; a value that does not fit is treated as absent.
struct CodegenHostState {
    const VavadadizCodegenConfig* config;
    char project_root[1024];
    char cli_path[1100];
    char config_path[1100];
    char python[512];
    char build_dir[1100];
    char product_exe[1100];
    char display_name[128];
    char target[256];
    char exe_basename[256];
    bool local_tools;
    char toolchain_bin[1400];
    char reported_toolchain_bin[1400];
    char cmake_path[512];
    char toolchain_note[256];
    char staged_bios[1100];
    bool bios_decided;
    char refused_disc[1024];
    int last_exit_code;
    bool refused_given_disc;
    char wizard_discs[kMaxDiscs][1024];
    int wizard_disc_count;
    char configured_discs[kMaxDiscs][1024];
    int configured_disc_count;
    OstrelLauncherCDisc disc_table[kMaxDiscs];
    OstrelLauncherVerifyDiscFn saved_verify;
    char loop_note[1024];
};

CodegenHostState& host_state();
// Tests only: a fresh record.
void reset_host_state();

// Configuration fields, each with its default for a null or empty value.
bool config_usable(const VavadadizCodegenConfig* c); // carries a CMake target and a product name
const char* cfg_display_name(const VavadadizCodegenConfig* c);
const char* cfg_project_root_env(const VavadadizCodegenConfig* c);
const char* cfg_build_dir_env(const VavadadizCodegenConfig* c);
const char* cfg_force_setup_env(const VavadadizCodegenConfig* c);
const char* cfg_cli_relpath(const VavadadizCodegenConfig* c);
const char* cfg_root_marker(const VavadadizCodegenConfig* c);
const char* cfg_generator_config(const VavadadizCodegenConfig* c);
const char* cfg_game_dispatch(const VavadadizCodegenConfig* c);
const char* cfg_build_dir_name(const VavadadizCodegenConfig* c);
bool force_setup_requested(const VavadadizCodegenConfig* c);

// The first BIOS stem the generator can be given ("OpenBIOS" is not one).
bool first_bios_stem(char* out, size_t cap);

// Discovery, using the active configuration. Each fills the state and answers yes or no.
bool discover_project_root();
bool looks_like_project_root(const char* dir);
bool resolve_cli_path(const char* root, char* out, size_t cap);
bool find_python(char* out, size_t size);
bool resolve_build_paths();
bool bios_backends_missing();
bool game_dispatch_present();

bool diagnostic_requested(int argc, char** argv);
bool resolve_diagnostic_exe_path(char* out, size_t cap);
bool diagnostic_build_present();

bool host_self_exe_path(char* out, size_t cap);
bool resolve_host_exe_dir(char* out, size_t cap);

} // namespace codegen_host
