/*
 * Matches image paths against the title's disc list and serials against its serial list. Most
 * functions work only on the lists passed to them; disc_roster_values and
 * serial_for_list_judgement read the title state, and the latter also identifies the image. A
 * disc's position is looked up first, its expected serial follows from that position, and the set
 * as a whole is the judge when no single serial applies.
 */
#include "app/disc/disc_roster.h"

#include <algorithm>
#include <system_error>

#include "app/settings/game_config_apply.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string upper_stem(const fs::path& p) { return upper(p.stem().string()); }

// Ten characters with a hyphen fifth, as in "SLUS-01234".
bool usual_key_shape(const std::string& key) { return key.size() == 10 && key[4] == '-'; }

} // namespace

DiscRosterValues disc_roster_values() {
    const psx::app::GameTitleState& t = psx::app::game_title_state();
    // The members are references, so the result is a view of the title state and not a snapshot.
    return {t.all_discs, t.disc_serials, t.program_discs, t.expected_serial};
}

std::string disc_roster_key(fs::path path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    // Lexical normal form keeps a trailing separator as an empty name; drop it.
    fs::path normal = absolute.lexically_normal();
    if (!normal.empty() && !normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    // Only the last extension goes: "/g/Game.v1.cue" becomes "/g/Game.v1".
    return normal.replace_extension().string();
}

// Full keys are compared before stems, so two images of the same name in different folders are
// still told apart.
int disc_roster_index(const std::vector<std::string>& disc_set, const fs::path& path) {
    if (path.empty()) return -1;
    const std::string key = disc_roster_key(path);
    for (size_t i = 0; i < disc_set.size(); ++i)
        if (disc_roster_key(disc_set[i]) == key) return int(i);
    const std::string stem = upper_stem(path);
    int found = -1;
    for (size_t i = 0; i < disc_set.size(); ++i) {
        if (upper_stem(disc_set[i]) != stem) continue;
        // A second stem match makes the name ambiguous: with a/game.cue and b/game.cue in the set,
        // c/game.bin gives -1.
        if (found >= 0) return -1;
        found = int(i);
    }
    return found;
}

// Unlike disc_roster_index, this ignores folders altogether and settles duplicates by taking the
// first.
int roster_index_for_disc(const std::vector<std::string>& discs, const fs::path& path) {
    if (path.empty()) return -1;
    const std::string stem = upper_stem(path);
    for (size_t i = 0; i < discs.size(); ++i)
        if (upper_stem(discs[i]) == stem) return int(i);
    return -1;
}

std::string disc_roster_serial_list(const std::vector<std::string>& serials) {
    std::string out;
    for (const std::string& s : serials) {
        if (s.empty()) continue;
        if (!out.empty()) out += ", ";
        const std::string key = disc_roster_serial_key(s);
        out += usual_key_shape(key) ? key : s;
    }
    return out;
}

int disc_roster_judge_serial(const std::vector<std::string>& disc_serials, size_t disc_count,
                             const std::string& serial) {
    // With fewer serials than discs, or a blank one among them, an unknown serial could belong to
    // the unlisted disc, so nothing is judged: two discs and one serial give 0.
    if (disc_serials.empty() || disc_serials.size() < disc_count) return 0;
    for (const std::string& s : disc_serials)
        if (s.empty()) return 0;
    if (serial.empty()) return 2;
    const std::string key = disc_roster_serial_key(serial);
    for (const std::string& s : disc_serials)
        if (disc_roster_serial_key(s) == key) return 1;
    return 2;
}

std::string disc_roster_expected_serial(const std::vector<std::string>& disc_set,
                                        const std::vector<std::string>& disc_serials,
                                        const std::vector<int32_t>& program_discs, const fs::path& path,
                                        const std::string& title_serial) {
    if (disc_serials.empty()) return title_serial;
    const int position = disc_roster_index(disc_set, path);
    // An image of the set that this build does not boot is held to the title's serial: with
    // program_discs {1}, position 1 is disc 2 and takes this branch.
    if (!program_discs.empty() && position >= 0 &&
        std::find(program_discs.begin(), program_discs.end(), position + 1) == program_discs.end())
        return title_serial;
    if (position < 0 || size_t(position) >= disc_serials.size()) return {};
    return disc_serials[size_t(position)];
}

std::string disc_roster_wrong_disc_sentence(const std::string& found, const std::string& needed) {
    if (!found.empty() && !needed.empty()) return "This disc is " + found + ". This build needs " + needed + ".";
    if (!found.empty()) return "This disc is " + found + ". This build is made for another disc.";
    if (!needed.empty()) return "No serial was found on this disc. This build needs " + needed + ".";
    return {};
}

std::string serial_for_list_judgement(const fs::path& path, const DiscIdentity& identity) {
    const DiscRosterValues roster = disc_roster_values();
    // The search below is only for a readable ISO disc without a boot serial, outside the set and
    // not already held to one serial.
    if (!identity.boot_serial.empty() || identity.expected_serial_given || !identity.readable ||
        !identity.has_iso9660 || roster.disc_serials.empty() || disc_roster_index(roster.disc_set, path) >= 0)
        return identity.boot_serial;
    for (const std::string& serial : roster.disc_serials) {
        if (serial.empty()) continue;
        // Each listed serial is tried as the expected one, at the cost of one identification per
        // try.
        const DiscIdentity again = identify_disc(path, serial, 0, false, false, nullptr);
        if (again.serial_matches) return upper(serial);
    }
    return {};
}

} // namespace VAVAdadizV4
