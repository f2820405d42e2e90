// Disc images made during the tests: an ISO from genisoimage, the same data
// wrapped into Mode 2 raw sectors with audio tracks and cue sheets, and CHD
// images of those sheets from chdman.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace disc_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct DiscSet {
    fs::path iso;              // 2048-byte sectors
    fs::path bin, cue;         // one file: Mode 2 data, audio with INDEX 00, audio with PREGAP
    fs::path multi_cue;        // the same tracks, one file each
    fs::path mode1_cue;        // Mode 1 raw sectors with valid parity, then audio
    fs::path mode1_cooked_cue; // the ISO as a MODE1/2048 track
    // As a pressed PS1 disc has it: the ISO as Mode 2 Form 1 sectors and then
    // Form 2 sectors, all with EDC and (Form 1) parity, then the two audio
    // tracks of bin/cue.
    fs::path pressed_bin, pressed_cue;
    uint32_t pressed_form2_sectors = 24;
    uint32_t data_sectors = 0;
    uint32_t audio2_pregap = 150, audio2_sectors = 300, audio3_pregap = 150, audio3_sectors = 200;
    std::string system_cnf, exe, intro;
};

// Built once per process under a temporary folder.
const DiscSet& discs();
fs::path scratch_dir();

// chdman createcd; codec "" keeps chdman's default set, hunk_bytes 0 its default
// hunk size. Returns the .chd path.
fs::path make_chd(const fs::path& cue, const std::string& name, const std::string& codec, uint32_t hunk_bytes = 0);

// chdman createcd -op: a delta CHD of cue over parent.
fs::path make_child_chd(const fs::path& cue, const std::string& name, const fs::path& parent,
                        const std::string& codec = "");

Bytes read_bytes(const fs::path& p);
void write_bytes(const fs::path& p, const Bytes& b);
void write_text(const fs::path& p, const std::string& s);
std::string msf(uint32_t sectors);

// genisoimage image whose root holds the given files (name, contents).
fs::path make_iso(const fs::path& out, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& volume = "TEST DISC");
// A 2048-byte image wrapped sector by sector into raw Mode 2 Form 1 sectors.
Bytes raw_from_iso(const Bytes& iso);

// Raw Mode 2 Form 1 sector around 2048 user bytes (parity left zero).
Bytes wrap_mode2(uint32_t lba, const uint8_t* user);
// Little-endian 16-bit stereo samples, a tone with noise, sectors * 2352 bytes.
Bytes audio(uint32_t sectors, uint32_t seed);

} // namespace disc_test
