// Disc images for the start-up disc tests: discs of a set told apart by the serial their
// SYSTEM.CNF boots, the two-track disc of the fingerprint example, and digests taken by
// sha256sum rather than by our own code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "devices/disc_fixtures.h"

namespace app_disc_test {

namespace fs = std::filesystem;

// An ISO whose SYSTEM.CNF boots the executable named `boot` ("ABCD_000.01"); an empty
// name gives a disc with no SYSTEM.CNF.
fs::path make_serial_iso(const fs::path& out, const std::string& boot);
// 900 raw sectors: a Mode 2 data track (the ISO of make_serial_iso) up to 600, then an
// audio track with INDEX 00 at 600 and INDEX 01 at 750. Returns the cue sheet.
fs::path make_example_disc(const fs::path& dir, const std::string& boot);
// Audio sectors alone, in a folder of their own (no cue sheet claims them).
fs::path make_audio_only(const fs::path& out);
// The hex digest sha256sum prints for the file.
std::string sha256sum(const fs::path& file);
// The same for text, through a scratch file.
std::string sha256sum_text(const std::string& text);

} // namespace app_disc_test
