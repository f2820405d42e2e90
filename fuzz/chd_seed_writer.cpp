// Writes seed images for the CHD fuzz targets that chdman cannot make: a small
// disc as pressed (Mode 2 Form 1 and Form 2 sectors with EDC and parity, then
// audio) as pressed.bin/pressed.cue for chdman, and as cdzs.chd and zstd.chd
// from the tests' CHD writer.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "devices/chd_writer.h"
#include "devices/disc/cd_sector.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chd_seed_writer OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    constexpr uint32_t kForm1 = 40, kForm2 = 8, kAudio = 40;
    std::vector<uint8_t> bin(size_t(kForm1 + kForm2 + kAudio) * 2352);
    uint32_t seed = 1;
    std::vector<uint8_t> user(2324);
    for (uint32_t s = 0; s < kForm1 + kForm2; ++s) {
        for (uint8_t& b : user) {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t((seed >> 24) & 0x1F);
        }
        uint8_t* raw = &bin[size_t(s) * 2352];
        if (s < kForm1)
            PS1::cd::build_mode2_form1(s, user.data(), raw);
        else
            PS1::cd::build_mode2_form2(s, user.data(), raw);
    }
    for (size_t i = 0; i < size_t(kAudio) * 588; ++i) {
        const int v = int(8000 * std::sin(double(i) * 0.05));
        uint8_t* p = &bin[size_t(kForm1 + kForm2) * 2352 + i * 4];
        p[0] = p[2] = uint8_t(v);
        p[1] = p[3] = uint8_t(uint16_t(v) >> 8);
    }
    std::ofstream(dir + "/pressed.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), std::streamsize(bin.size()));
    std::ofstream(dir + "/pressed.cue") << "FILE \"pressed.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                           "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:48\n";
    const std::vector<disc_test::ChdTrackSpec> tracks = {{"MODE2_RAW", kForm1 + kForm2, 0, "MODE1"},
                                                         {"AUDIO", kAudio, 0, "MODE1"}};
    const auto frames = disc_test::chd_frames_from_bin(bin, tracks);
    disc_test::write_cd_chd(dir + "/cdzs.chd", frames, tracks, {disc_test::ChdCodec::Cdzs, 8, nullptr});
    disc_test::write_cd_chd(dir + "/zstd.chd", frames, tracks, {disc_test::ChdCodec::Zstd, 8, nullptr});

    // The small seeds: two Form 1 sectors, one Form 2 and two audio sectors, two frames a
    // hunk; tiny.cue also without and tiny_gaps.cue with gaps for chdman.
    std::vector<uint8_t> tiny;
    for (uint32_t s : {0u, 1u, kForm1, kForm1 + kForm2, kForm1 + kForm2 + 1})
        tiny.insert(tiny.end(), bin.begin() + ptrdiff_t(s) * 2352, bin.begin() + ptrdiff_t(s + 1) * 2352);
    std::ofstream(dir + "/tiny.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(tiny.data()), std::streamsize(tiny.size()));
    std::ofstream(dir + "/tiny.cue") << "FILE \"tiny.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                        "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:03\n";
    std::ofstream(dir + "/tiny_gaps.cue") << "FILE \"tiny.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                             "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:00:02\n"
                                             "    INDEX 00 00:00:03\n    INDEX 01 00:00:04\n    POSTGAP 00:00:01\n";
    const std::vector<disc_test::ChdTrackSpec> tiny_tracks = {{"MODE2_RAW", 3, 0, "MODE1"}, {"AUDIO", 2, 0, "MODE1"}};
    const auto tiny_frames = disc_test::chd_frames_from_bin(tiny, tiny_tracks);
    disc_test::write_cd_chd(dir + "/tiny_cdzs.chd", tiny_frames, tiny_tracks, {disc_test::ChdCodec::Cdzs, 2, nullptr});
    disc_test::write_cd_chd(dir + "/tiny_zstd.chd", tiny_frames, tiny_tracks, {disc_test::ChdCodec::Zstd, 2, nullptr});
    return 0;
}
