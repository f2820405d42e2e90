// The setup host's environment switches. Every one is read at each use: the host runs a
// few times per session, and the generator driver itself sets VAVADADIZ_TOOLCHAIN_DIR
// for the checks that follow.
#pragma once

#include <vector>

namespace codegen_host::env {

// A variable whose name comes from the title's configuration record; null when unset.
const char* named(const char* name);
// Set, non-empty and not starting with "0".
bool named_flag(const char* name);

bool no_forward();                   // VAVADADIZ_NO_FORWARD
bool diagnostic();                   // VAVADADIZ_DIAGNOSTIC
bool no_launcher();                  // PSX_NO_LAUNCHER, set to anything
bool headless();                     // PSX_HEADLESS
const char* appimage();              // APPIMAGE
const char* python_override();       // BRAMCOR_PYTHON
const char* python();                // PYTHON
const char* cmake();                 // CMAKE
const char* toolchain_min_version(); // BRAMCOR_TOOLCHAIN_MIN_VERSION
const char* tmpdir();                // TMPDIR
const char* path();                  // PATH
const char* home();                  // HOME
const char* xdg_data_home();         // XDG_DATA_HOME
const char* bramcor_data_home();     // BRAMCOR_DATA_HOME
const char* toolchain_cache();       // BRAMCOR_TOOLCHAIN_CACHE

// The set, non-empty toolchain directory variables in search order: BRAMCOR_TOOLCHAIN_DIR,
// VAVADADIZ_TOOLCHAIN_DIR, TOOLCHAIN_DIR.
std::vector<const char*> toolchain_dirs();

// The directory the generator reported, for the checks that follow it.
void set_reported_toolchain_dir(const char* dir);

} // namespace codegen_host::env
