// The disc a start runs, resolved once: the file chosen, the image it mounts and its kind,
// what the image is (its identity) and the reader opened on it. Validation, the session
// disc's region, the drive and the launcher's check read this one value instead of
// resolving, opening and identifying the image again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"
#include "devices/disc/iso_reader.h"

namespace psx::app {

enum class DiscKind { None, Cue, Chd, SingleFile };

struct DiscChoice {
    std::filesystem::path chosen;
    VAVAdadizV4::DiscPathResolution where; // where.mount is what the reader opened
    DiscKind kind = DiscKind::None;
    std::string expected_serial; // what the identity judged the image against
    VAVAdadizV4::DiscIdentity identity;
    // Open on where.mount, or null when it did not open or the drive took it.
    std::unique_ptr<PS1::ISOReader> reader;
};

// What the identity judges the image against.
struct DiscCheck {
    std::string expected_serial;
    uint32_t expected_crc32 = 0;
    bool compare_crc = false;
    bool compute_crc = false;
};

// The one way to a disc value: resolves, opens and identifies `chosen` once. `resolved`,
// when given, is the resolution of `chosen` the caller already made. The last value made is
// kept: asked again for the same image with the same check while its reader is still open
// and its files unchanged (the launcher's check, then admission), it is that value again.
std::shared_ptr<DiscChoice> resolve_disc_choice(const std::filesystem::path& chosen, const DiscCheck& check,
                                                const VAVAdadizV4::DiscPathResolution* resolved = nullptr);

// The value the start admitted (null before one is, or after a refusal).
const std::shared_ptr<DiscChoice>& admitted_disc_choice();
void set_admitted_disc_choice(std::shared_ptr<DiscChoice> choice);
// The admitted value when it is the image at `mount`; else null.
DiscChoice* admitted_disc_choice_for(const std::filesystem::path& mount);

} // namespace psx::app
