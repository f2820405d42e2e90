// What a disc image is, found without starting the machine: its track list
// and fingerprint, ISO9660 volume, boot serial and region, an optional
// content CRC-32 and the verdict of a netplay disc expectation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/disc/disc_path.h"

namespace PS1 {
class ISOReader;
}

namespace VAVAdadizV4 {

struct DiscIdentity {
    bool readable = false; // the content source (data file or CHD) opened
    bool has_iso9660 = false;
    std::string volume_id;
    std::string boot_serial; // "ABCD-12345"; empty when not found
    std::string region;      // "NTSC-U", "PAL", "NTSC-J" or empty
    bool expected_serial_given = false;
    bool serial_matches = false;
    bool crc_computed = false;
    uint32_t content_crc32 = 0;
    bool crc_check_requested = false;
    bool crc_matches = false;
    bool is_cue = false;
    bool is_chd = false;
    bool cue_fell_back = false;
    bool cue_redirected = false;
    bool toc_mounted = false;
    uint32_t track_count = 0;
    uint32_t sector_count = 0; // lead-out LBA
    std::string toc_fingerprint;
    bool netplay_ok = true;
    std::string netplay_message;
    std::string error; // the last problem met; empty when none
    // What the track list lacks though it mounted (a cut-off last sector), or a damaged
    // image whose data does not match its own checksum; empty when nothing is.
    std::string notice;
};

struct NetplayDiscExpect {
    bool require_full_cue = false;
    int32_t track_count = 0; // 0 or less: no requirement
    bool require_leadout = false;
    uint32_t leadout_lba = 0;
    std::string toc_fingerprint; // empty: no requirement
};

// Never throws; every problem lands in the identity's error field.
DiscIdentity identify_disc(const std::filesystem::path& chosen, const std::string& expected_serial,
                           uint32_t expected_crc32, bool compare_crc, bool compute_crc,
                           const NetplayDiscExpect* netplay);

// The same for an image already resolved, over the reader opened on its mount path (or
// one that would not open), so that the image is opened once.
DiscIdentity identify_opened_disc(const DiscPathResolution& where, PS1::ISOReader& reader,
                                  const std::string& expected_serial, uint32_t expected_crc32, bool compare_crc,
                                  bool compute_crc, const NetplayDiscExpect* netplay);

void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& expect);
std::string scan_boot_serial(const std::vector<uint8_t>& bytes);
std::string region_from_serial(const std::string& serial);

// "ABCD-12345" from serial-like text (SLUS_000.01, slus-00001, SCESX12345 ...);
// text without that shape comes back upper-cased as it is.
std::string disc_roster_serial_key(const std::string& text);
// SHA-256 (lower-case hex) of the reader's track table in a fixed text form.
std::string disc_toc_fingerprint(const PS1::ISOReader& reader);
// The text that disc_toc_fingerprint hashes.
std::string disc_toc_text(const PS1::ISOReader& reader);

} // namespace VAVAdadizV4
