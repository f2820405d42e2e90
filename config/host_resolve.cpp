/*
 * Gives relative paths a root, from a chosen base or the current directory, and returns paths that
 * already have a root directory unchanged.
 */
#include "config/host_resolve.h"

namespace VAVAdadizV4 {

std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& value) {
    if (value.has_root_directory()) return value;
    // An empty value names the base itself, not "base/".
    std::filesystem::path joined = value.empty() ? base : base / value;
    // Reached without a root only when base is itself relative.
    if (!joined.has_root_directory()) joined = std::filesystem::absolute(joined);
    return joined;
}

std::filesystem::path host_absolute(const std::filesystem::path& p, std::error_code& ec) {
    if (p.has_root_directory()) {
        ec.clear();
        return p;
    }
    return std::filesystem::absolute(p, ec);
}

} // namespace VAVAdadizV4
