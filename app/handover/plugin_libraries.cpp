/*
 * Collects the shared libraries of one folder, sorts them and opens them one by one, so a library
 * that fails does not stop those after it.
 */
#include "app/handover/plugin_libraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace psx::app {
namespace fs = std::filesystem;

int load_plugin_libraries(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    std::vector<fs::path> libraries;
    // The error-code forms do not throw; a failed read ends the walk and keeps what was found so
    // far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status_ec;
        // Only the last extension counts: "libx.so.1" has ".1" and is skipped.
        if (it->path().extension() == ".so" && fs::is_regular_file(it->path(), status_ec))
            libraries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the libraries' constructors run in a
    // repeatable order.
    std::sort(libraries.begin(), libraries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    int opened = 0;
    for (const fs::path& library : libraries) {
        // Kept open for the process's life: its registered callbacks point into it.
        if (dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            ++opened;
            continue;
        }
        const char* why = dlerror();
        std::fprintf(stderr, "vavadadiz: plugin library %s not loaded: %s\n", library.c_str(),
                     why ? why : "unknown error");
    }
    return opened;
}

} // namespace psx::app
