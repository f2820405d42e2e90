// Which disc image the drive mounts: validation of one image against the serial it must
// carry, the launch-time check with its warnings, the order in which candidate images are
// tried, and the mount of another disc of the set that a save state needs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/disc/disc_choice.h"
#include "machine/exported.h"
#include "savestate/seams/frontend.h" /* psx_frontend_savestate_mount_disc, _result */


namespace VAVAdadizV4 {

struct DiscValidation {
    bool opened = false;
    bool iso_volume = false;
    bool serial_ok = false;
    std::string error;      // the identification's explanation, else empty
    std::string wrong_disc; // readable but another disc: the sentence for the player
    bool tracks_mounted = false; // the drive can mount its track list
    std::string notice;          // what the mounted image lacks, for the player; else empty
    std::shared_ptr<psx::app::DiscChoice> disc; // the image as resolved, opened and identified
};

// `resolved`: the resolution of image when the caller made it already.
DiscValidation validate_disc_image(const std::filesystem::path& image, const std::string& title_serial,
                                   const DiscPathResolution* resolved = nullptr);
// Runs the required-content check and the validation and warns the player about what
// fails; true when the image may be mounted, which then is the admitted disc value.
bool validate_disc_for_launch(const std::filesystem::path& image, const std::string& title_serial,
                              const DiscPathResolution* resolved = nullptr);
// Why the last validate_disc_for_launch refused an image as another disc; else empty.
const std::string& disc_wrong_disc_explanation();

// The path the drive mounts for a chosen file (its cue sheet for a track file).
std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path& path);
// A remembered path anchored on base, as its mount path; empty for an empty path.
std::filesystem::path resolve_persisted_disc_path(const std::filesystem::path& remembered,
                                                  const std::filesystem::path& base);
// Disc `selected` (1-based) of the list unless the chosen path names the same disc.
std::filesystem::path resolve_selected_disc(const std::vector<std::string>& discs, int selected,
                                            const std::filesystem::path& chosen);
// The disc to mount from --disc (alone when given), the chosen path and disc.cfg; empty,
// with the prompt on standard error, when none is accepted.
std::filesystem::path resolve_disc_for_runtime(const std::filesystem::path& chosen, const char* disc_option,
                                               const std::string& title_serial, const char* program_path);
// The disc the drive mounts: the mod runtime's private disc when it built one.
std::filesystem::path session_disc_path(const std::filesystem::path& chosen);

// The images save states mounted, by disc number: emptied when a session prepares its
// save states, which then enters its own disc.
void savestate_disc_mounts_reset();
void savestate_disc_mount_remember(int disc, const std::filesystem::path& image);

// What the save-state mount asks of netplay and the replay session; tests replace them.
struct SaveStateMountProbes {
    int (*netplay_active)();
    int (*replay_state)();
};
SaveStateMountProbes set_savestate_mount_probes(SaveStateMountProbes probes);

} // namespace VAVAdadizV4
