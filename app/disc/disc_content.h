// Which dump of the title's disc an image is: the SHA-256 of its content, and the
// decision whether it is one of the dumps (content and track layout) this build accepts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

// The title's accepted content digests and track-table fingerprints (lower-case hex);
// start-up fills them from game.toml, an empty list places no requirement.
std::vector<std::string>& required_disc_sha256();
std::vector<std::string>& required_disc_fps();

// SHA-256 of the disc's content as lower-case hex: the decoded raw sectors of a CHD, else
// the bytes of the file that carries the data track. An empty path gives true with an
// empty digest. Never throws.
bool disc_content_sha256(const std::filesystem::path& image, std::string& digest, std::string* error = nullptr);

// True when the image is one the lists accept; the track layout is checked first, so a
// wrong layout is refused without reading the whole image.
bool required_disc_content_matches(const std::filesystem::path& image, const std::vector<std::string>& sha256s,
                                   std::string* error, const std::vector<std::string>& fingerprints);
// The same over the title's own lists.
bool required_original_disc_matches(const std::filesystem::path& image, std::string* error = nullptr);

} // namespace VAVAdadizV4
