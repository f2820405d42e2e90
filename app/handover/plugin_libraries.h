// Native plugin libraries: the shared libraries in the folder "plugins" beside the program,
// whose constructors register their plugins. Packages only name plugin ids; code is never
// loaded from a package, its manifest or the mods folder.
#pragma once

#include <filesystem>

namespace psx::app {

// Opens every "*.so" in folder in byte order of the names; a library that fails to open is
// reported on standard error and skipped. Returns the number opened.
int load_plugin_libraries(const std::filesystem::path& folder);

} // namespace psx::app
