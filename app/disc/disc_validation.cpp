/*
 * Decides which image the drive mounts, at launch and when a save state needs another disc. At
 * launch a candidate path is resolved to its mount path, then passes the content check, the serial
 * judgement and the track check before it becomes the admitted disc choice. A save-state mount
 * takes two calls: the first picks an image and starts the mount, the second reports the outcome
 * and commits or drops it. Both routes share s_choice, which holds the last wrong-disc sentence,
 * the images mounted earlier and the mount in progress.
 */
#include "app/disc/disc_validation.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include "app/disc/disc_content.h"
#include "app/disc/disc_roster.h"
#include "app/settings/game_config_apply.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "config/host_resolve.h"
#include "devices/cdrom/cdrom.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"
#include "frontend/menus/host_menus.h"
#include "machine/seams/netplay.h"
#include "modrt/plan/mod_runtime.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_identity.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// Carries the image from psx_frontend_savestate_mount_disc to psx_frontend_savestate_mount_result;
// active is true only between a started mount and its result.
struct PendingMount {
    bool active = false;
    fs::path mount;
    std::string serial;
};

struct DiscChoiceState {
    std::string wrong_disc_explanation;
    std::map<int, fs::path> remembered; // by disc number, from save-state mounts
    PendingMount pending;
    SaveStateMountProbes probes{psx_netplay_active, replay_session_state};
};
DiscChoiceState s_choice;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A path whose existence cannot be determined counts as absent.
bool present(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec) && !ec;
}

// A start warning whose box only a run with the launcher shows: a wrong disc is news to
// a player who chose it there, while a headless or scripted run reads standard error.
void warn_with_launcher_box(const std::string& title, const std::string& text) {
    StartWarnings& w = start_warnings();
    ++w.count;
    w.last_title = title;
    w.last_text = text;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    if (g_launcher_runs && !g_headless) psx::app::show_warning_box(title.c_str(), text.c_str());
}

// Cuts the text to fit and always terminates it: size 4 turns "netplay" into "net". A null buffer
// or a size below 1 is left alone.
void put_reason(char* reason, int size, const std::string& text) {
    if (!reason || size <= 0) return;
    const size_t n = std::min(text.size(), size_t(size) - 1);
    text.copy(reason, n);
    reason[n] = '\0';
}

} // namespace

// There are two ways to judge the serial. When the roster yields one expected serial, the
// identification compares it; when that is empty, the image is judged against all serials of the
// set.
DiscValidation validate_disc_image(const fs::path& image, const std::string& title_serial,
                                   const DiscPathResolution* resolved) {
    const DiscRosterValues roster = disc_roster_values();
    const std::string expected =
        disc_roster_expected_serial(roster.disc_set, roster.disc_serials, roster.program_discs, image, title_serial);
    std::shared_ptr<psx::app::DiscChoice> disc = psx::app::resolve_disc_choice(image, {expected}, resolved);
    const DiscIdentity& id = disc->identity;
    int judgement = 0;
    // The judgement stays 0, which passes, for an image that belongs to the set, cannot be read or
    // has no ISO volume; those cases are reported by other fields.
    if (!id.expected_serial_given && id.readable && id.has_iso9660 && disc_roster_index(roster.disc_set, image) < 0)
        judgement =
            disc_roster_judge_serial(roster.disc_serials, roster.disc_set.size(), serial_for_list_judgement(image, id));
    DiscValidation v;
    v.opened = id.readable;
    v.iso_volume = id.has_iso9660;
    v.serial_ok = expected.empty() ? judgement != 2 : id.serial_matches;
    v.error = id.error;
    v.tracks_mounted = id.toc_mounted;
    v.notice = id.notice;
    // Without a readable ISO volume a failed serial match says nothing about which disc this is,
    // so no wrong-disc sentence is made.
    if (v.opened && v.iso_volume && !v.serial_ok) {
        const std::string needed = expected.empty() ? disc_roster_serial_list(roster.disc_serials)
                                                    : disc_roster_serial_list({upper(expected)});
        // The sentence cannot be empty here: needed holds either the expected serial or the set's
        // list, and judgement 2 requires a list without blanks. validate_disc_for_launch relies on
        // this, since it refuses by the sentence and not by serial_ok.
        v.wrong_disc = disc_roster_wrong_disc_sentence(id.boot_serial, needed);
    }
    // id refers into the object disc owns, so it must not be read through disc after this move; v
    // keeps the object alive.
    v.disc = std::move(disc);
    return v;
}

bool validate_disc_for_launch(const fs::path& image, const std::string& title_serial,
                              const DiscPathResolution* resolved) {
    // Both results of an earlier call are dropped first, so each refusal below leaves no admitted
    // disc, and the explanation is set only by a wrong-disc refusal.
    s_choice.wrong_disc_explanation.clear();
    psx::app::set_admitted_disc_choice(nullptr);
    std::string why;
    // The content check comes before identification; its refusal goes to standard error only.
    if (!required_original_disc_matches(image, &why)) {
        std::fprintf(stderr, "vavadadiz: %s\n", why.c_str());
        return false;
    }
    const DiscValidation v = validate_disc_image(image, title_serial, resolved);
    if (!v.opened) {
        show_start_warning("Disc Image Not Found", (v.error + "\n\nSelected path:\n" + image.string()).c_str());
        return false;
    }
    if (!v.wrong_disc.empty()) {
        s_choice.wrong_disc_explanation = v.wrong_disc;
        warn_with_launcher_box("Disc verification failed", v.wrong_disc);
        return false;
    }
    // Readable bytes the drive cannot mount (a cue sheet whose files are cut short or
    // missing) would boot an empty drive.
    if (!v.tracks_mounted) {
        show_start_warning("Disc Could Not Be Mounted", (v.error + "\n\nSelected path:\n" + image.string()).c_str());
        return false;
    }
    if (!v.notice.empty()) show_start_warning("Disc Image Warning", v.notice.c_str());
    // A missing ISO volume is a warning and not a refusal, so an image with mountable tracks still
    // launches.
    if (!v.iso_volume)
        show_start_warning("Disc Image Warning",
                           (v.error + "\n\nThis may be the wrong game or a corrupt image. The runtime will try to "
                                      "run it anyway.")
                               .c_str());
    psx::app::set_admitted_disc_choice(v.disc);
    return true;
}

const std::string& disc_wrong_disc_explanation() { return s_choice.wrong_disc_explanation; }

fs::path normalize_disc_path_for_launch(const fs::path& path) { return resolve_disc_path(path).mount; }

// If anchoring on the base throws, the path is resolved as it was remembered instead.
fs::path resolve_persisted_disc_path(const fs::path& remembered, const fs::path& base) {
    if (remembered.empty()) return {};
    try {
        return normalize_disc_path_for_launch(host_resolve(base, remembered));
    } catch (const std::exception&) {
        return normalize_disc_path_for_launch(remembered);
    }
}

fs::path resolve_selected_disc(const std::vector<std::string>& discs, int selected, const fs::path& chosen) {
    // A list of fewer than two discs or a selection out of range leaves the chosen path as it is.
    if (discs.size() < 2 || selected < 1 || size_t(selected) > discs.size()) return chosen;
    const fs::path entry = discs[size_t(selected) - 1];
    if (chosen.empty()) return entry;
    // The same stem, whatever its case, folder or extension, counts as the same disc. With disc 2
    // listed as d/Game 2.cue, a chosen x/game 2.bin is kept, while x/Game 1.bin gives way to the
    // list entry.
    if (upper(chosen.stem().string()) == upper(entry.stem().string())) return chosen;
    return entry;
}

namespace {

// The image to mount for a disc the player chose, telling them what the mount changes: a
// cue sheet whose tracks cannot all be used falls back to its data file without the CD
// audio; a track file gives way to the sheet that lists it.
DiscPathResolution mount_path_telling(const fs::path& chosen) {
    const DiscPathResolution where = resolve_disc_path(chosen);
    if (where.fell_back)
        show_start_warning("Disc Image Warning", where.message.c_str());
    else if (where.redirected && !where.message.empty())
        std::printf("vavadadiz: %s\n", where.message.c_str());
    return where;
}

// The resolution of the mount path itself, when resolving it again would give the same.
const DiscPathResolution* same_resolution(const DiscPathResolution& where) {
    // A differing mount path gives null, so the resolution of one path is not passed off as that
    // of another. The pointer refers to the caller's object, which must outlive its use.
    return where.mount == where.requested ? &where : nullptr;
}

} // namespace

fs::path resolve_disc_for_runtime(const fs::path& chosen, const char* disc_option, const std::string& title_serial,
                                  const char* program_path) {
    if (disc_option && *disc_option) {
        const DiscPathResolution where = mount_path_telling(disc_option);
        // A disc option is final: when its image is refused the result is empty, and neither the
        // chosen path nor disc.cfg is tried.
        return validate_disc_for_launch(where.mount, title_serial, same_resolution(where)) ? where.mount : fs::path();
    }
    if (!chosen.empty()) {
        fs::path c = chosen;
        if (c.is_relative()) {
            // A relative path that is not found this way stays relative and is tested as it stands
            // below.
            const fs::path found = resolve_existing_runtime_path(c.string().c_str(), program_path);
            if (!found.empty()) c = found;
        }
        // The messages about fallback or redirection are given only for a file that exists.
        const DiscPathResolution where = present(c) ? mount_path_telling(c) : resolve_disc_path(c);
        const fs::path& candidate = where.mount;
        if (present(candidate) && validate_disc_for_launch(candidate, title_serial, same_resolution(where)))
            return candidate;
    }
    // Reached when no path was chosen and also when the chosen one was missing or refused. A
    // validation here replaces the explanation the earlier one left.
    const fs::path cached = read_cached_path(program_path, "disc.cfg");
    if (!cached.empty()) {
        const fs::path candidate = resolve_persisted_disc_path(cached, exe_dir_from_argv(program_path));
        if (present(candidate) && validate_disc_for_launch(candidate, title_serial)) return candidate;
    }
    const std::string prompt =
        "Select " + psx::app::game_title_state().title_name + " disc image (.cue / .bin / .img / .iso / .car / .chd)";
    psx::app::explain_unpromptable_file(prompt, "--disc");
    return {};
}

fs::path session_disc_path(const fs::path& chosen) {
    const fs::path modded = mod_runtime_effective_disc_path();
    if (modded.empty()) return chosen;
    std::printf("vavadadiz: stock disc remains %s; mounting private mod cache %s\n", chosen.c_str(), modded.c_str());
    return modded;
}

void savestate_disc_mounts_reset() { s_choice.remembered.clear(); }

void savestate_disc_mount_remember(int disc, const fs::path& image) { s_choice.remembered[disc] = image; }

// Returns the previous probes so that the caller can put them back.
SaveStateMountProbes set_savestate_mount_probes(SaveStateMountProbes probes) {
    const SaveStateMountProbes old = s_choice.probes;
    s_choice.probes = probes;
    return old;
}

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

// Returns 1 once the drive has begun the mount, which psx_frontend_savestate_mount_result must
// then conclude; 0 means no mount was begun, with the cause in reason.
int psx_frontend_savestate_mount_disc(int disc, char* reason, int reason_size) {
    put_reason(reason, reason_size, "");
    const DiscRosterValues roster = disc_roster_values();
    const bool in_set = disc >= 1 && size_t(disc) <= roster.disc_set.size();
    const bool booted =
        roster.program_discs.empty() ||
        std::find(roster.program_discs.begin(), roster.program_discs.end(), disc) != roster.program_discs.end();
    if (!in_set || !booted) {
        put_reason(reason, reason_size, "it is not a disc of this game");
        return 0;
    }
    // A null probe counts as inactive, here and for the replay below.
    if (s_choice.probes.netplay_active && s_choice.probes.netplay_active()) {
        put_reason(reason, reason_size, "the disc cannot change during netplay");
        return 0;
    }
    if (s_choice.probes.replay_state && s_choice.probes.replay_state() != 0) {
        put_reason(reason, reason_size, "the disc cannot change while a replay records or plays");
        return 0;
    }
    // The serial list may be shorter than the set; a disc without an entry gets an empty serial,
    // and then a mountable track list is enough for acceptance.
    const std::string serial =
        size_t(disc) <= roster.disc_serials.size() ? roster.disc_serials[size_t(disc) - 1] : std::string();
    std::vector<fs::path> candidates;
    // An image that was mounted for this disc before is tried ahead of the roster's own path.
    if (auto it = s_choice.remembered.find(disc); it != s_choice.remembered.end()) candidates.push_back(it->second);
    candidates.push_back(roster.disc_set[size_t(disc) - 1]);

    bool any_usable = false;
    for (const fs::path& candidate : candidates) {
        const fs::path mount = resolve_disc_path(candidate).mount;
        const DiscIdentity id = identify_disc(candidate, serial, 0, false, false, nullptr);
        if (!id.toc_mounted || mount.empty()) continue;
        any_usable = true;
        const bool accepted = serial.empty() || (id.readable && id.has_iso9660 && id.serial_matches);
        // The drive is asked last, so a rejected image never starts a mount; if the drive
        // declines, the next candidate is tried.
        if (!accepted || !cdrom_restore_mount_begin(mount.c_str())) continue;
        s_choice.pending = {true, mount, id.boot_serial};
        return 1;
    }
    const std::string named = serial.empty() ? std::string() : " (" + serial + ")";
    put_reason(reason, reason_size,
               any_usable ? "the image at its path is not that disc" + named : "its image" + named + " was not found");
    return 0;
}

void psx_frontend_savestate_mount_result(int disc, int success) {
    // The drive is told of the end on success and on failure alike.
    cdrom_restore_mount_end(success);
    const PendingMount pending = s_choice.pending;
    // Cleared before the early return, so a failed mount cannot be committed by a later result.
    s_choice.pending = {};
    if (!success || !pending.active) return;
    // Only a successful mount is remembered. The number comes from the caller and the path from
    // the pending mount, so disc must be the one the mount was started for.
    s_choice.remembered[disc] = pending.mount;
    replay_identity_follow_disc(pending.serial.c_str(), pending.mount.c_str());
    std::printf("vavadadiz: disc %d mounted for a save state (%s)\n", disc, pending.mount.c_str());
    psx_savestate_menu_note_slots_changed();
}
