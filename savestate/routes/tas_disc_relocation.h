// Resuming a tool-assisted run from a saved state may find the route's discs at other paths
// than when the route was made. A "PSX-ROSTER-RELOCATION-1" file maps each recorded disc
// path to its current path; it must name this configuration and route, and every current
// disc must carry the recorded digest. A file that breaks any rule is refused whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace psx_tas_disc_relocation {

// Maps a disc path to its digest as 64 lower-case hex digits (empty when it has none).
using DigestFunction = std::function<std::string(const std::string& path)>;

// On success out receives the current paths of all discs in roster order (made lexically
// normal); on failure out is left as it was.
bool load(const std::string& file, const std::string& first_identity, const std::string& second_identity,
          const std::vector<std::string>& recorded_roster, const std::string& current_disc_path,
          const DigestFunction& digest, std::vector<std::string>& out);

// Exactly 64 characters, each a digit or "a".."f".
bool hex64(const std::string& text);

} // namespace psx_tas_disc_relocation
