/*
 * Finds the running program's folder and file from the environment and the first argument. The
 * folder search tries its sources in order, each only while the result is still empty, so a source
 * that fails hands on to the next.
 */
#include "startup/program_folder.h"

#include <cstring>

#include "config/host_resolve.h"
#include "startup/startup_switches.h"

namespace fs = std::filesystem;

namespace {
// An error becomes an empty path, which the caller reads as "try the next source".
fs::path parent_of_absolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = VAVAdadizV4::host_absolute(p, ec);
    if (ec) return {};
    return abs.parent_path();
}
} // namespace

fs::path exe_dir_from_argv(const char* argv0) {
    fs::path dir;
    if (const char* appimage = psx::startup::kStartupSwitches.appimage.get()) dir = parent_of_absolute(appimage);
    if (dir.empty() && argv0 && *argv0) {
        // A bare name was found through PATH: its folder is not the working directory.
        if (!std::strchr(argv0, '/')) {
            std::error_code ec;
            fs::path self = fs::read_symlink("/proc/self/exe", ec);
            if (!ec && self.has_root_directory()) dir = self.parent_path();
        }
        // Reached for an argument that carries a folder, or when the /proc link gave nothing
        // usable.
        if (dir.empty()) dir = parent_of_absolute(argv0);
    }
    return dir.empty() ? fs::path(".") : dir;
}

fs::path exe_file_from_argv(const char* argv0) {
    if (!argv0 || !*argv0) return {};
    fs::path p(argv0);
    return p.has_root_directory() ? p : fs::absolute(p);
}
