// What the mod runtime asks start-up about the title's disc: the content digest of an image
// and whether the image is a dump this build accepts. Start-up fills the table before it
// initialises the runtime (it owns the title's required digests); tests fill their own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace VAVAdadizV4 {

struct ModDiscIdentity {
    // SHA-256 of the image's content as lower-case hex; an empty path gives true and "".
    std::function<bool(const std::filesystem::path& image, std::string& digest, std::string* error)> content_sha256;
    // True when the image is one the title accepts (always true without requirements).
    std::function<bool(const std::filesystem::path& image, std::string* error)> required_content_matches;
    // True when the title names the exact disc contents it accepts.
    std::function<bool()> requires_disc_digest;
};

void mod_runtime_set_disc_identity(ModDiscIdentity identity);
const ModDiscIdentity& mod_runtime_disc_identity();

} // namespace VAVAdadizV4
