// Verified donor media: a file the player owns (another disc, an N64 ROM, any file),
// turned into one canonical byte form per format and checked against the size and
// SHA-256 a package declares. The bytes are shared and never change once loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/exported.h"
#include "mods/mod_records.h"

namespace VAVAdadizV4 {

using ModMediaBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Largest donor of "psx-mode2" (450,000 sectors of 2336 bytes), and of every other format.
inline constexpr std::uint64_t kMode2DonorLimit = 1'051'200'000;
inline constexpr std::uint64_t kDonorLimit = 512ull << 20;

// Formats: "file" (as stored), "n64-rom" (big-endian, whatever order the file is in),
// "psx-disc" (2048 bytes of user data per sector of the data track) and "psx-mode2" (the
// 2336 bytes after sync and header of each raw sector of the data track). `out` is empty
// and `*error` says why unless it succeeds; only the first failing check is reported.
PSX_EXPORT bool load_mod_media(const std::filesystem::path& path, const std::string& format, std::uint64_t size,
                               const std::string& sha256, ModMediaBytes& out, std::string* error = nullptr);

// Verified resources of one package version, each loaded at most once while the loader
// lives; a failed load is tried again at the next request.
class ModResourceLoader {
  public:
    // Both are kept by reference.
    ModResourceLoader(const ModPackage& package, const ModSelection& selection)
        : package_(package), selection_(selection) {}

    // The player's binding, else the package's own default, loaded as the resource's
    // format declares.
    bool load(const ModResource& resource, ModMediaBytes& out, std::string& error);

  private:
    const ModPackage& package_;
    const ModSelection& selection_;
    std::map<std::pair<std::string, std::string>, ModMediaBytes> cache_; // (feature, resource)
};

} // namespace VAVAdadizV4
