// The small CD images of the CHD suite: a handful of sectors each, so a short last hunk and
// a map of a few hunks. Their .bin files are ours; the build has chdman make a CHD of each
// once (make_chd_small_images) and the suite reads those back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "devices/disc/cd_sector.h"
#include "support/child_process.h"

namespace chd_small {

enum class Fill { Zeros, Pattern, Noise, Sectors };

inline const char* fill_name(Fill f) {
    switch (f) {
        case Fill::Zeros: return "zeros";
        case Fill::Pattern: return "pattern";
        case Fill::Noise: return "noise";
        case Fill::Sectors: return "sectors";
    }
    return "?";
}

// Sectors: valid sectors of the track's mode with EDC and parity around noise,
// which the CD codecs store without sync and parity.
inline std::vector<uint8_t> make_bin(uint32_t sectors, Fill fill, bool mode1) {
    std::vector<uint8_t> bin(size_t(sectors) * 2352, 0);
    uint32_t seed = sectors * 2654435761u + uint32_t(fill);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    uint8_t user[2048];
    for (uint32_t s = 0; s < sectors; ++s) {
        uint8_t* raw = &bin[size_t(s) * 2352];
        switch (fill) {
            case Fill::Zeros: break;
            case Fill::Pattern:
                for (uint32_t i = 0; i < 2352; ++i) raw[i] = uint8_t(s * 7 + i);
                break;
            case Fill::Noise:
                for (uint32_t i = 0; i < 2352; ++i) raw[i] = next();
                break;
            case Fill::Sectors:
                for (uint8_t& b : user) b = next();
                if (mode1)
                    PS1::cd::build_mode1(s, user, raw);
                else
                    PS1::cd::build_mode2_form1(s, user, raw);
                break;
        }
    }
    return bin;
}

struct SmallCase {
    uint32_t sectors;
    Fill fill;
    bool mode1;
    const char* codec; // "" keeps chdman's default set
};

inline std::string case_name(const SmallCase& c) {
    return std::string(c.mode1 ? "mode1_" : "mode2_") + fill_name(c.fill) + "_" + std::to_string(c.sectors) + "_" +
           (*c.codec ? c.codec : "default");
}

inline void PrintTo(const SmallCase& c, std::ostream* os) { *os << case_name(c); }

inline std::vector<SmallCase> small_cases() {
    std::vector<SmallCase> cases;
    for (bool mode1 : {false, true})
        for (Fill fill : {Fill::Zeros, Fill::Pattern, Fill::Noise, Fill::Sectors})
            for (uint32_t n : {1u, 7u, 8u, 9u, 40u, 100u})
                for (const char* codec : {"", "cdlz", "cdzl", "cdfl", "cdzs", "none"})
                    cases.push_back({n, fill, mode1, codec});
    return cases;
}

inline std::string cue_text(const std::string& bin_name, bool mode1) {
    return "FILE \"" + bin_name + "\" BINARY\n  TRACK 01 " + (mode1 ? "MODE1" : "MODE2") +
           "/2352\n    INDEX 01 00:00:00\n";
}

// This chdman also writes past its map buffer on images of one or two hunks,
// and whether the heap damage kills it depends on the layout that the lengths
// of its paths give the heap. It runs inside dir on bare names, so where the
// build tree lies changes nothing; a run it does not survive is made again
// with the sheet and the image under names a character longer each time (runs
// die in windows of several characters of length). Returns the last run and
// the image it made.
inline std::pair<vdz_test::ChildResult, std::filesystem::path> chdman_createcd(const std::filesystem::path& cue,
                                                                               const std::filesystem::path& dir,
                                                                               const std::string& name,
                                                                               const char* codec) {
    vdz_test::ChildResult r;
    std::string out;
    for (size_t longer = 0; longer < 24; ++longer) {
        const std::string pad(longer, '_');
        const std::string sheet = longer ? name + pad + ".cue" : cue.filename().string();
        std::error_code ec;
        if (longer) std::filesystem::copy_file(cue, dir / sheet, std::filesystem::copy_options::overwrite_existing, ec);
        out = name + pad + ".chd";
        std::vector<std::string> argv = {"chdman", "createcd", "-i", sheet, "-o", out, "-f"};
        if (*codec) argv.insert(argv.end(), {"-c", codec});
        r = vdz_test::run_child(argv, {}, "", dir.string());
        if (longer) std::filesystem::remove(dir / sheet, ec);
        if (r.exit_status != -1) break;
        std::filesystem::remove(dir / out, ec);
    }
    return {r, dir / out};
}

// chdman's own reader over the image: verify exits 0 even when a check fails,
// so read what it says. It has nothing to check in an uncompressed image. Run on the
// bare name inside the image's folder, like createcd above.
inline bool chdman_reads(const std::filesystem::path& chd) {
    const vdz_test::ChildResult r =
        vdz_test::run_child({"chdman", "verify", "-i", chd.filename().string()}, {}, "", chd.parent_path().string());
    const std::string said = r.out + r.err;
    const bool checked = said.find("Overall SHA1 verification successful") != std::string::npos ||
                         said.find("CHD is uncompressed") != std::string::npos;
    return r.exit_status == 0 && checked && said.find("Error") == std::string::npos;
}

// What the build recorded of chdman's run for one case, beside its image: the exit
// status, whether chdman's reader takes the image, and what chdman said.
struct Made {
    int exit_status = -1;
    bool chdman_reads = false;
    std::string said;
};

inline std::filesystem::path made_path(const std::filesystem::path& dir, const std::string& name) {
    return dir / (name + ".made");
}
inline std::filesystem::path chd_path(const std::filesystem::path& dir, const std::string& name) {
    return dir / (name + ".chd");
}

} // namespace chd_small
