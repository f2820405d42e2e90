// A small CHD v5 writer for CD images, for tests: compressed map, CHT2 track
// metadata and both SHA-1s, with codecs the reader must handle but chdman of
// this system cannot write (cdzs, zstd) besides one it can check (cdzl).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace disc_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct ChdTrackSpec {
    std::string type; // "MODE2_RAW", "AUDIO", ...
    uint32_t frames = 0;
    uint32_t pregap = 0;
    std::string pregap_type = "MODE1"; // a leading "V": the pregap is inside frames
};

enum class ChdCodec { Cdzl, Cdzs, Zstd };

struct ChdWriteOptions {
    ChdCodec codec = ChdCodec::Cdzs;
    uint32_t hunk_frames = 8;
    // Sees each compressed hunk before it is written and may change it (the
    // map then records the changed length but the original data's CRC).
    std::function<void(uint32_t hunk, Bytes& compressed)> tamper;
};

// The frames of a CD CHD from a .bin: each track's sectors with 96 bytes of
// empty subcode, audio samples big-endian, every track padded to 4 frames.
Bytes chd_frames_from_bin(const Bytes& bin, const std::vector<ChdTrackSpec>& tracks);

void write_cd_chd(const fs::path& out, const Bytes& frames, const std::vector<ChdTrackSpec>& tracks,
                  const ChdWriteOptions& options);

} // namespace disc_test
