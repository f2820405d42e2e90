// The one owner of the player's mod packages. Operations return a boolean and write an
// optional error text (the last argument) only when they fail.
#pragma once

#include <filesystem>
#include <string>

#include "mods/mod_records.h"

namespace VAVAdadizV4 {

class ModPackageManager {
  public:
    // Reads and validates one manifest.toml into `package`. On failure `*error` (when given)
    // is one line: the path as passed, ": ", the message. A file that does not parse leaves
    // `package` untouched; any later failure leaves it half filled, for the caller to drop.
    // Never throws.
    static bool read_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error = nullptr);
};

} // namespace VAVAdadizV4
