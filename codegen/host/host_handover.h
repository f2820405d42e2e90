// The early hand-over to the built product, the self-check and diagnostics switches, the
// side files kept in step with the product, and the relaunch after a build.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace codegen_host {

// "--launcher" goes to the product unless the player asked for a launcher-less,
// headless or replay start.
bool handover_adds_launcher(int argc, char** argv);
// product, the host's own arguments without "--diagnostic", then "--launcher" when added.
std::vector<std::string> handover_argv(const char* product_exe, int argc, char** argv);

// A product disc.cfg holding a path is kept; a missing or empty one takes the project's.
void sync_project_disc_cfg_to_product(const char* product_exe);
// The project's settings.toml is copied to a product that has none; an existing one is
// never replaced.
void sync_project_settings_to_product(const char* product_exe);

bool host_build_diagnostic_on_demand(char* out_exe, size_t cap, char* error, size_t error_cap);

// root/"game.toml" asks for the overlay cache: the last "overlay_cache = ..." line decides.
bool overlay_cache_configured();
// A JSON string: quote and backslash escaped, control characters as \uXXXX.
void host_json_str(FILE* out, const char* text);
// The "--setup-selfcheck" report; returns the exit status.
int print_setup_selfcheck(int argc, char** argv, FILE* out);

} // namespace codegen_host
