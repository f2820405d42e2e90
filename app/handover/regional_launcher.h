// Regional builds of one package: a catalog ("regional-launch.toml") says which disc image
// belongs to which executable of the package, and the first thing a start does is decide
// whether this executable is the one for the disc to be played.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace VAVAdadizV4::regional {

struct Profile {
    std::string id;                // the disc's boot serial
    std::string sha256;            // lower-case hex of the disc's data file
    int64_t size = 0;              // the data file's size in bytes
    std::filesystem::path backend; // weakly canonical, inside root
};

// Filled once at the start of main and kept for the process.
extern std::filesystem::path self;
extern std::filesystem::path root; // empty when no catalog was found
extern std::vector<Profile> profiles;
extern bool disc_selection_locked;
extern std::string selected_disc;
// What starting another backend would need; nothing reads them back yet.
extern std::vector<std::string> launch_flags;
extern std::optional<Profile> pending;
extern std::string pending_disc;

// Reads the catalog found beside the program or up to three folders above it. A bad
// catalog throws std::runtime_error (or the TOML reader's error).
void load(const std::filesystem::path& program);
// The backend's weakly canonical path; throws when it is absolute or leaves root.
std::filesystem::path inside(const std::string& backend);
// The profile the disc matches (serial, size, SHA-256, and, when asked, an existing
// backend file); null when none does.
const Profile* identify(const std::filesystem::path& disc, bool backend_required);
// Writes the selection record in root; throws "Cannot save regional selection".
void remember(const Profile& profile, const std::string& disc);
// 0: this executable plays the disc (or there is no catalog); 1: another one does;
// -1: not a catalogued disc, or an error.
int picked(const std::string& disc);
// -1: continue the start; 0 or more: main ends with this status.
int startup(int argc, char** argv);

} // namespace VAVAdadizV4::regional
