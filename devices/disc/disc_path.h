// Which image to mount for the disc file the player chose: a track file gives
// way to the cue sheet that lists it (so CD-audio tracks exist), and a cue
// sheet that cannot be mounted falls back to a payload beside it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "devices/disc/cue_sheet.h"

namespace VAVAdadizV4 {

struct DiscPathResolution {
    std::filesystem::path requested; // the chosen path, absolute
    std::filesystem::path mount;     // what the disc image reader opens
    std::filesystem::path data_file; // the file holding the first data track
    bool is_cue = false;
    bool redirected = false; // a track file was replaced by its cue sheet
    bool fell_back = false;  // an unusable cue sheet was replaced by a track file
    std::string message;     // notice or error text; empty when neither applies
    // The sheet as read when the mount is the sheet chosen, so the reader need not read it again.
    std::shared_ptr<const CueSheet> sheet;
};

// Never throws; problems end up in message.
DiscPathResolution resolve_disc_path(const std::filesystem::path& chosen);

std::filesystem::path absolute_or_self(const std::filesystem::path& p);
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);
// The cue sheet beside track that lists it; empty when there is none.
std::filesystem::path find_owning_cue(const std::filesystem::path& track);

} // namespace VAVAdadizV4
