/*
 * Turns the file the player chose into a path to mount, plus the data file and any message to
 * show. resolve_disc_path first fills the result with the choice itself, then goes by extension:
 * resolve_cue checks a sheet and may fall back to a track file, resolve_track looks for a sheet to
 * mount in the track's place, and other paths stay as chosen. Both helpers leave the mount alone
 * unless they find a replacement. File system checks use error codes, so a missing file is an
 * ordinary answer instead of an exception.
 */
#include "devices/disc/disc_path.h"

#include <system_error>
#include <vector>

#include "devices/disc/cue_sheet.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// This is also the order of preference when choose_payload swaps the extension of a sheet's name:
// game.cue tries game.bin, then game.img, game.iso and game.car.
const char* const kTrackExtensions[] = {".bin", ".img", ".iso", ".car"};

bool is_track_extension(const fs::path& p) {
    for (const char* e : kTrackExtensions)
        if (path_has_extension_ci(p, e)) return true;
    return false;
}

// Status errors count as "not there".
bool is_file_like(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec) && !ec;
}

fs::path dir_of(const fs::path& p) {
    // A bare file name has an empty parent, which could not be walked, so it becomes the current
    // folder.
    fs::path d = p.parent_path();
    return d.empty() ? fs::path(".") : d;
}

std::string quoted(const fs::path& p) { return "\"" + p.filename().string() + "\""; }

// Entries of dir in directory order; a failing walk ends with what it has.
std::vector<fs::path> entries_of(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    const fs::directory_iterator end;
    while (!ec && it != end) {
        out.push_back(it->path());
        it.increment(ec);
    }
    return out;
}

// Only a usable sheet counts as an owner, so a track does not give way to a sheet that could not
// be mounted.
bool cue_lists(const fs::path& cue, const fs::path& track) {
    const CueSheet sheet = parse_cue_sheet(cue);
    if (!sheet.usable()) return false;
    for (const CueFileRef& f : sheet.files)
        if (same_file_path(f.path, track)) return true;
    return false;
}

fs::path data_path_of(const CueSheet& sheet, const fs::path& fallback) {
    // An index at or past the file count means the sheet has no data file to offer.
    const uint64_t i = sheet.data_file_index();
    return i < sheet.files.size() ? sheet.files[i].path : fallback;
}

// A track file to boot from when the sheet itself cannot be mounted.
fs::path choose_payload(const CueSheet& sheet, const fs::path& requested) {
    // Tries the sheet's own data file, then its first BINARY file that exists, then files named
    // like the sheet. An empty result tells resolve_cue that nothing can stand in.
    const uint64_t di = sheet.data_file_index();
    if (di < sheet.files.size() && sheet.files[di].binary && sheet.files[di].exists) return sheet.files[di].path;
    for (const CueFileRef& f : sheet.files)
        if (f.binary && f.exists) return f.path;
    for (const char* e : kTrackExtensions) {
        fs::path p = requested;
        p.replace_extension(e);
        if (is_file_like(p)) return p;
    }
    const fs::path dir = dir_of(requested);
    if (is_dir(dir)) {
        const fs::path stem = requested.stem();
        for (const fs::path& e : entries_of(dir)) {
            // A folder that happens to carry the name is no payload.
            if (e.stem() == stem && is_track_extension(e) && is_file_like(e)) return e;
        }
    }
    return {};
}

void resolve_cue(DiscPathResolution& r) {
    auto read = std::make_shared<CueSheet>(parse_cue_sheet(r.requested));
    const CueSheet& sheet = *read;
    if (sheet.usable()) {
        r.is_cue = true;
        r.data_file = data_path_of(sheet, r.requested);
        // Only the pointer moves, so the reference above stays valid; the mount is already the
        // sheet itself.
        r.sheet = std::move(read);
        return;
    }
    const std::string name = quoted(r.requested);
    // No CD is laid out like this sheet, so no track file of it stands in either.
    if (!sheet.error.empty()) {
        r.message = "The cue sheet " + name + " cannot be mounted: " + sheet.error + ".";
        return;
    }
    const fs::path payload = choose_payload(sheet, r.requested);
    if (!payload.empty()) {
        r.mount = r.data_file = absolute_or_self(payload);
        r.fell_back = true;
        r.message = "The cue sheet " + name + " does not resolve to a usable BINARY payload; falling back to " +
                    quoted(payload) + ". CD audio tracks described by the cue will not be available.";
        return;
    }
    if (!sheet.opened) {
        r.message = "The cue sheet " + name + " could not be read.";
    } else if (sheet.has_non_binary_file()) {
        r.message = "The cue sheet " + name +
                    " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and "
                    "cannot be mounted.";
    } else if (!sheet.files.empty()) {
        std::string names;
        for (const CueFileRef& f : sheet.files) {
            if (f.exists) continue;
            if (!names.empty()) names += ", ";
            names += "\"" + f.name + "\"";
        }
        r.message = "The cue sheet " + name + " references files that are not next to it: " + names + ".";
    } else {
        r.message = "The cue sheet " + name + " names no FILE.";
    }
}

void resolve_track(DiscPathResolution& r) {
    const fs::path cue = find_owning_cue(r.requested);
    // Without an owner the track stays both mount and data file, with no message.
    if (cue.empty()) return;
    // cue_lists gave only a yes or no, so the sheet is read again for its data file and tracks. If
    // an audio track was chosen, data_file can now name a different file.
    const CueSheet sheet = parse_cue_sheet(cue);
    r.mount = absolute_or_self(cue);
    r.data_file = data_path_of(sheet, r.requested);
    r.is_cue = true;
    r.redirected = true;
    if (sheet.tracks.size() >= 2)
        r.message = "Mounting " + quoted(cue) + " instead of " + quoted(r.requested) + " so the disc's " +
                    std::to_string(sheet.tracks.size()) + " tracks (including CD audio) are available.";
}

} // namespace

fs::path absolute_or_self(const fs::path& p) {
    // On Windows a path with a root directory but no drive letter also comes back unchanged.
    if (p.has_root_directory()) return p;
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a;
}

bool same_file_path(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // When both exist the file system decides, so links and different spellings of one file match.
    // Otherwise only the normalised text is compared: a/../b.bin equals b.bin.
    if (fs::exists(a, ec) && !ec && fs::exists(b, ec) && !ec) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) return same;
    }
    return a.lexically_normal() == b.lexically_normal();
}

fs::path find_owning_cue(const fs::path& track) {
    fs::path first = track;
    first.replace_extension(".cue");
    // The sheet with the track's own name is tried first, which can spare parsing every other
    // sheet in the folder.
    if (is_file_like(first) && cue_lists(first, track)) return first;
    const fs::path dir = dir_of(track);
    if (!is_dir(dir)) return {};
    for (const fs::path& e : entries_of(dir)) {
        if (!path_has_extension_ci(e, ".cue") || same_file_path(e, first)) continue;
        if (cue_lists(e, track)) return e;
    }
    return {};
}

DiscPathResolution resolve_disc_path(const fs::path& chosen) {
    DiscPathResolution r;
    try {
        // Set before the helpers run, so a failure inside them still leaves a path to mount.
        r.requested = r.mount = r.data_file = absolute_or_self(chosen);
        if (r.requested.empty() || path_has_extension_ci(r.requested, ".chd")) return r;
        if (path_has_extension_ci(r.requested, ".cue"))
            resolve_cue(r);
        else if (is_track_extension(r.requested))
            resolve_track(r);
    } catch (const std::exception&) {
        // Allocation or path conversion failures: keep the choice as it is.
    }
    return r;
}

} // namespace VAVAdadizV4
