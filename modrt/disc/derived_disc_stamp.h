// What made a derived disc in the cache, kept beside it as "<disc>.stamp": the plan's
// fingerprint, the decoder's digest, the output's size and digest, digests of its first and
// last hunks and its modification time. A cached disc is mounted only while its stamp still
// describes it, so a damaged file of the right size is rebuilt rather than read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace VAVAdadizV4 {

struct DerivedDiscStamp {
    std::string fingerprint;
    std::string decoder_sha256; // empty: not known (the decoder is not there to hash)
    uint64_t output_size = 0;
    std::string output_sha256;
    std::string head_sha256, tail_sha256;
    int64_t mtime_ns = 0;
};

constexpr uint64_t kDerivedDiscHunk = uint64_t(1) << 20;

std::filesystem::path derived_disc_stamp_path(const std::filesystem::path& disc);

// The file's own part of a stamp (size, hunk digests, time); nothing when it cannot be read.
std::optional<DerivedDiscStamp> measure_derived_disc(const std::filesystem::path& disc);

// Written through a temporary name and a rename; false with `why` when that failed.
bool write_derived_disc_stamp(const std::filesystem::path& disc, const DerivedDiscStamp& stamp, std::string& why);

// The stamp beside `disc` names what is expected (`want`: fingerprint, output size and digest,
// and the decoder's digest unless that is empty) and the file still is what it recorded.
bool derived_disc_stamp_matches(const std::filesystem::path& disc, const DerivedDiscStamp& want);

} // namespace VAVAdadizV4
