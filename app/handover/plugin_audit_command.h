// --audit-mod-plugins: checks the native mod plugins against the packages' manifests.
#pragma once

#include <cstdio>

namespace psx::app {

// True when some argument after the program name is --audit-mod-plugins.
bool audit_requested(int argc, char** argv);
// Runs the audit over the folders after the option (up to the next "--" option) and
// prints the report to out. Returns the exit status: 0 PASS, 1 FAIL.
int run_plugin_audit(int argc, char** argv, std::FILE* out);

} // namespace psx::app
