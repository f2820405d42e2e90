// The field-of-view scale of a TOML settings file ([video] fov_scale).
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <toml.hpp>

#include "machine/gte/gte_precision.h"

namespace {

// Gives a rejected setting one warning and the neutral scale, so a caller needs no error path.
double faithful(const std::string& why) {
    std::fprintf(stderr, "vavadadiz: [video] fov_scale ignored (%s); using 1.0 (faithful)\n", why.c_str());
    return 1.0;
}

} // namespace

extern "C" double psx_projection_scale_load_config(const char* path) {
    if (!path) return faithful("no file");
    toml::value root;
    try {
        root = toml::parse(std::string(path));
    } catch (const std::exception& e) {
        std::string what = e.what();
        const size_t nl = what.find('\n');
        // Only the first line of the parser's message is kept, so the warning stays on one line.
        return faithful(nl == std::string::npos ? what : what.substr(0, nl));
    }
    // A missing table or key is an ordinary file without the setting and yields 1.0 silently.
    if (!root.is_table() || !root.contains("video")) return 1.0;
    const toml::value& video = root.at("video");
    if (!video.is_table()) return faithful("[video] is not a table");
    if (!video.contains("fov_scale")) return 1.0;
    const toml::value& v = video.at("fov_scale");
    double s;
    if (v.is_integer())
        s = (double)v.as_integer();
    else if (v.is_floating())
        s = v.as_floating();
    else
        return faithful("must be a number");
    // NaN compares false with both bounds, so the finite test is what stops it.
    if (!std::isfinite(s) || s <= 0.0 || s > 8.0) return faithful("must be > 0 and <= 8");
    return s;
}
