// Where the runtime finds the files it keeps beside itself: paths anchored on the
// executable's folder (startup/program_folder.h), the upward search, and the one-line
// sidecar path files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "machine/exported.h"
#include "startup/program_folder.h"

PSX_BEGIN_DECLS
/* Sets the launcher's config.ini and keybinds.ini paths to the executable's folder;
 * a null argument counts as empty. */
PSX_EXPORT void ae_oui_set_sidecar_paths(const char* argv0);
PSX_END_DECLS

// Empty for an empty path, else the path resolved against the executable's folder.
std::filesystem::path anchor_on_exe_dir(const char* argv0, const std::filesystem::path& p);
// A relative memory-card path anchored and made lexically normal; others unchanged.
std::filesystem::path anchor_card_path(const char* argv0, const std::filesystem::path& p);
// First folder from start upwards (root included) in which rel exists; empty when none.
std::filesystem::path find_upward(const std::filesystem::path& start, const std::filesystem::path& rel);
// An existing runtime file beside the program or in a folder above it, as an absolute
// path; never looked for in the working directory. Empty when there is none.
std::filesystem::path resolve_existing_runtime_path(const char* name, const char* argv0);

std::filesystem::path sidecar_cfg_path(const char* argv0, const std::string& file_name);
// The path a sidecar file's first line holds, anchored on the executable's folder.
std::filesystem::path read_cached_path(const char* argv0, const std::string& file_name);
// Stores p, relative to the executable's folder when inside it; failures are skipped.
void write_cached_path(const char* argv0, const std::string& file_name, const std::filesystem::path& p);

// The launcher's sidecar paths as ae_oui_set_sidecar_paths left them; empty until then.
const std::string& launcher_config_ini_path();
const std::string& launcher_keybinds_ini_path();

// "(USA)", "(Europe)", "(Japan)" from a boot serial's prefix; empty when unknown.
std::string region_label_from_serial(std::string_view serial);
