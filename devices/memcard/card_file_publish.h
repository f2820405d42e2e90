// Writing a card file so that no crash or failed write leaves a cut card behind: the new
// contents go to a temporary file beside it, are synced, and replace the file by a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace psx::memcard {

enum class IfExists : uint8_t {
    Replace, // the card file is rewritten
    Keep,    // only a file that does not exist is created; one that appeared meanwhile stays
};

enum class PublishOutcome : int8_t {
    Published = 0,
    Failed = -1,
    AlreadyExists = -3, // IfExists::Keep found a file at the path
};

struct PublishResult {
    PublishOutcome outcome;
    int error;        // errno of the step that failed
    const char* step; // what failed, for messages
};

// Publishes image (MEMCARD_IMAGE_BYTES) followed by the trailer at path. On any failure the
// temporary file is removed and whatever was at path is untouched.
PublishResult publish_card_file(const std::string& path, const uint8_t* image, const uint8_t* trailer,
                                size_t trailer_length, IfExists if_exists);

// Removes what writers killed mid-write left beside the card at path: temporary files of
// its name whose process is gone. Those of a process that still runs are kept. Returns
// how many went.
int clear_stale_card_temporaries(const std::string& path);

} // namespace psx::memcard
