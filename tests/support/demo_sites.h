// The lines of the demo's game.toml that name its mod hook, widescreen cull and background
// streaming sites, as the build filled them in. The configuration hash counts them, so a
// game.toml a test writes for the demo and its compiled code carries them too: the
// [ravedailer] keys, and the [widescreen.cull] and [widescreen.bg2d] tables, which go at the end.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vdz_test {

// The demo's site lines from the product's game.toml: keys of [ravedailer] (cull false) or
// the [widescreen.cull] and [widescreen.bg2d] tables with their headers (cull true).
inline std::string demo_site_lines(bool cull) {
    std::ifstream in(VDZ_BINARY_DIR "/vavadadiz.game.toml");
    std::string line, out;
    bool in_cull = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') in_cull = line == "[widescreen.cull]" || line == "[widescreen.bg2d]";
        if (cull ? in_cull : line.rfind("mod_", 0) == 0) out += line + "\n";
    }
    return out;
}

inline std::string demo_ravedailer_sites() { return demo_site_lines(false); }
inline std::string demo_cull_sites() { return demo_site_lines(true); }

// A demo symbol's address from the build's list ("name 0xADDRESS" lines); 0 when absent.
inline uint32_t demo_symbol(const std::string& list, const std::string& name) {
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + " ", 0) == 0) return uint32_t(std::stoul(line.substr(name.size() + 1), nullptr, 16));
    return 0;
}

} // namespace vdz_test
