// The title's disc set: which disc of the set an image is, serial keys, whether a serial
// belongs to the set, which serial an image must carry, and the sentence that tells the
// player an image is another disc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/disc/disc_identity.h"

namespace VAVAdadizV4 {

// The roster as start-up took it from game.toml; read-only once a disc is checked.
struct DiscRosterValues {
    const std::vector<std::string>& disc_set;     // disc n is entry n-1
    const std::vector<std::string>& disc_serials; // parallel to the set, may be shorter
    const std::vector<int32_t>& program_discs;    // disc numbers this build boots; empty: all
    const std::string& title_serial;
};
DiscRosterValues disc_roster_values();

// The absolute, lexically normal path without its extension: a .cue and the .bin of
// the same name in one folder share a key.
std::string disc_roster_key(std::filesystem::path path);
// Position in the set by key, else by a unique upper-cased stem; -1 when none.
int disc_roster_index(const std::vector<std::string>& disc_set, const std::filesystem::path& path);
// The first entry with the same upper-cased stem; -1 when none.
int roster_index_for_disc(const std::vector<std::string>& discs, const std::filesystem::path& path);
// The non-empty serials joined by ", ", each as its key when that has the usual shape.
std::string disc_roster_serial_list(const std::vector<std::string>& serials);
// 0 no judgement possible, 1 the serial is one of the set's, 2 it is not.
int disc_roster_judge_serial(const std::vector<std::string>& disc_serials, size_t disc_count,
                             const std::string& serial);
// The serial the image must carry; empty when the set as a whole judges it.
std::string disc_roster_expected_serial(const std::vector<std::string>& disc_set,
                                        const std::vector<std::string>& disc_serials,
                                        const std::vector<int32_t>& program_discs, const std::filesystem::path& path,
                                        const std::string& title_serial);
// "This disc is ...", or empty when neither serial is known.
std::string disc_roster_wrong_disc_sentence(const std::string& found_serial, const std::string& needed_list);
// The serial to judge an image by: for a disc with no serial of its own that lies outside
// the set, the first set serial its data carries.
std::string serial_for_list_judgement(const std::filesystem::path& path, const DiscIdentity& identity);

} // namespace VAVAdadizV4
