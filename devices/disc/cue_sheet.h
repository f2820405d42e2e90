// CD cue sheets: the FILE entries (resolved next to the sheet) and the tracks
// with their INDEX, PREGAP and POSTGAP positions in sectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

struct CueFileRef {
    std::string name;           // as written in the sheet
    std::filesystem::path path; // resolved against the sheet's folder
    bool binary = false;        // type word is BINARY
    bool exists = false;        // resolved path is an existing non-directory
};

struct CueTrackRef {
    int32_t number = 0;
    bool audio = false;
    uint64_t file_index = 0;
    uint32_t index1 = 0;
    uint32_t index0 = 0;
    bool has_index0 = false;
    uint32_t pregap = 0;
    uint32_t postgap = 0;
    uint32_t sector_size = 0; // 2048, 2336 or 2352; 0 when the mode does not say
};

// A CD numbers its tracks 01 to 99 (subchannel Q carries the number in BCD).
inline constexpr int32_t kMaxCueTracks = 99;

struct CueSheet {
    bool opened = false;
    std::vector<CueFileRef> files;
    std::vector<CueTrackRef> tracks;
    // Why a sheet that was read cannot describe a CD (more than 99 tracks, a track
    // number past 99, a time below zero); empty when nothing is wrong. Such a sheet is
    // not usable.
    std::string error;

    bool usable() const;
    bool has_non_binary_file() const;
    uint64_t data_file_index() const;
};

// Never throws: an unreadable sheet gives opened = false and no entries, a
// sheet no CD could have gives an error.
CueSheet parse_cue_sheet(const std::filesystem::path& sheet);

// A FILE name resolves inside the sheet's folder (subfolders included); an absolute name or
// one whose ".." parts climb out names no file of this disc, is never opened and counts as
// missing ("not next to it").
bool cue_name_inside_folder(const std::string& name);

std::filesystem::path resolve_cue_relative_file(const std::filesystem::path& dir, const std::string& name);

bool path_has_extension_ci(const std::filesystem::path& path, const std::string& ext);

} // namespace VAVAdadizV4
