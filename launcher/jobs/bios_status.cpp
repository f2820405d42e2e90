// Whether the chosen BIOS can run with this build, the player's BIOS choice with its
// confirmation for a retail image that needs a build, and what blocks a BIOS build or Play.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/model/launcher_model.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpenBios = "Using OpenBIOS.";
constexpr const char* kVerifyFailed = "BIOS verification failed.";

// Null and "" both count as absent, so optional host texts and paths need no separate null test.
bool given(const char* s) { return s && *s; }

bool host_verifies(const LauncherModel* m) { return m->profile && m->profile->host_verifies_media; }

// The loaded flag alone is not enough: while the size text still reads "--", the image counts as
// not loaded.
bool image_loaded(const LauncherModel* m) {
    return m->rom_loaded && std::strcmp(m->rom_size_text, "--") != 0;
}

// Verdicts 0 and 3 refuse the disc; any other value passes. The verdict is consulted after
// host_verifies, because it has no say when the host does not check media.
bool disc_not_accepted(const LauncherModel* m) { return m->verify.verdict == 0 || m->verify.verdict == 3; }

// The resolved path when the file is there, else the path made absolute.
void absolute_path(const char* path, char* out, size_t size) {
    if (!given(path)) {
        copy_str(out, size, "");
        return;
    }
    // realpath with a null buffer allocates its result, hence the free after the copy. It also
    // follows links, so two names of one existing file give the same text and compare equal in
    // launcher_model_request_bios_path.
    if (char* real = realpath(path, nullptr)) {
        copy_str(out, size, real);
        std::free(real);
        return;
    }
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    // The file need not exist here: "/roms/../bios/x.bin" becomes "/bios/x.bin" by text alone,
    // without following links. If even the absolute form fails, the path is kept as given.
    copy_str(out, size, ec ? path : abs.lexically_normal().c_str());
}

// The callback with user data wins when both are set, and it also gets the ROM path, or "" when no
// ROM is loaded. The record is zeroed first, so nothing from an earlier answer survives. The
// result says whether the host answered at all; whether the image can run is in the record.
// Without a callback it is false.
bool ask_host(const LauncherModel* m, const char* path, OstrelLauncherCBiosVerify* rec) {
    *rec = OstrelLauncherCBiosVerify{};
    bool ok = false;
    if (m->bios_verify_with_user)
        ok = m->bios_verify_with_user(m->bios_verify_user, path, m->rom_loaded ? m->rom_path : "", rec) != 0;
    else if (m->bios_verify)
        ok = m->bios_verify(path, rec) != 0;
    // The note is filled in by the host, so its last byte is forced to zero before set_status
    // reads it as a string.
    rec->note[sizeof rec->note - 1] = '\0';
    return ok;
}

void set_status(LauncherModel* m, const char* text) { copy_str(m->bios_status_text, sizeof m->bios_status_text, text); }

// Puts back the choice that was in force before an unbuilt image was tried, and does nothing if
// none was saved. The path must be back before the refresh, which derives every flag from it, and
// before the sidecars are written.
void restore_previous(LauncherModel* m) {
    if (!m->bios_previous_saved) return;
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_previous_path);
    m->bios_previous_saved = false;
    m->bios_previous_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

// Makes a choice final: the undo data is dropped, so a later lm_bios_revert_uncommitted leaves
// this path in place.
void take_choice(LauncherModel* m, const char* path) {
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, path);
    m->bios_previous_saved = false;
    m->bios_previous_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

} // namespace

bool launcher_model_bios_verifiable(const LauncherModel* m) {
    return m && (m->bios_verify || m->bios_verify_with_user);
}

// Rebuilds all BIOS flags and the status text from settings.bios_path and the host's answers, so
// call it after each change of that path. It wipes bios_status_text and bios_unusable first; a
// caller with a message of its own must set it afterwards.
void launcher_model_refresh_bios_status(LauncherModel* m) {
    if (!m) return;
    // 1
    m->bios_usable = m->bios_attention = m->bios_needs_rebuild = false;
    // Starts as true and is lowered by an actual answer from the host. With no verifier, or one
    // that fails, the bundled BIOS therefore stays on offer.
    m->bios_default_usable = true;
    m->bios_built_in = m->bios_unusable = false;
    m->bios_status_text[0] = '\0';
    // 2
    if (!m->bios_applies) {
        // Where no BIOS applies, usable is still set, so a reader of this flag alone is not held
        // up.
        m->bios_usable = true;
        return;
    }
    const bool chosen = m->settings.bios_path[0] != '\0';
    // 3
    OstrelLauncherCBiosVerify def{};
    bool default_ok = false;
    if (launcher_model_bios_verifiable(m)) {
        default_ok = ask_host(m, "", &def);
        if (default_ok) m->bios_default_usable = def.usable || def.openbios;
    } else if (!chosen) {
        m->bios_usable = true;
        set_status(m, kOpenBios);
        return;
    }
    // 4
    if (chosen) {
        if (!launcher_model_bios_verifiable(m)) {
            // With nobody to ask, being able to open the file is the whole test. Success leaves
            // the status text empty.
            if (lm_file_opens(m->settings.bios_path))
                m->bios_usable = true;
            else
                set_status(m, "BIOS file not found.");
            return;
        }
        OstrelLauncherCBiosVerify rec{};
        if (ask_host(m, m->settings.bios_path, &rec)) {
            m->bios_built_in = rec.openbios != 0;
            // An image built into the program counts as usable whatever the record's usable field
            // says. needs_build is kept separately: usable 0 with needs_build 1 means that a build
            // can still make the image run.
            m->bios_usable = m->bios_built_in || rec.usable;
            m->bios_attention = rec.crc_mismatch != 0;
            m->bios_needs_rebuild = rec.needs_build != 0;
            set_status(m, rec.note);
            return;
        }
    }
    // 5
    if (!default_ok) {
        set_status(m, kVerifyFailed);
        return;
    }
    m->bios_built_in = def.openbios != 0;
    m->bios_usable = m->bios_built_in || def.usable;
    m->bios_attention = def.crc_mismatch != 0;
    if (def.note[0])
        set_status(m, def.note);
    else if (m->bios_usable && !given(m->bios_fixed))
        set_status(m, kOpenBios);
}

// An image that merely waits for its build does not block setup. With usable false and
// needs_rebuild true this returns false, while launcher_model_bios_missing returns true for the
// same state.
bool launcher_model_bios_blocks_setup(const LauncherModel* m) {
    return m && m->bios_applies && !m->bios_usable && !m->bios_needs_rebuild;
}

bool launcher_model_bios_applies(const LauncherModel* m) { return m && m->bios_applies && !m->bios_built_in; }

bool launcher_model_bundled_bios_offered(const LauncherModel* m) { return m && m->bios_default_usable; }

bool launcher_model_bios_missing(const LauncherModel* m) {
    return m && m->bios_applies && !m->bios_built_in && !m->bios_usable;
}

// One way out is enough to allow generating: a usable default, a usable choice, or a choice that
// the build itself will add.
bool launcher_model_setup_bios_blocks_generate(const LauncherModel* m) {
    return m && m->bios_applies && !m->bios_default_usable && !m->bios_usable && !m->bios_needs_rebuild;
}

// Takes the path at once, whatever the host says about it; the refresh then merely reports the
// verdict. launcher_model_request_bios_path is the route that checks first.
void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char real[512];
    absolute_path(path, real, sizeof real);
    take_choice(m, real);
}

void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    // 1
    char real[512];
    absolute_path(path, real, sizeof real);
    // Both sides are compared in resolved form, so picking the current file again, or clearing an
    // already empty choice, neither asks the host nor rewrites anything.
    if (std::strcmp(real, m->settings.bios_path) == 0) return;
    // 6
    if (!real[0]) {
        take_choice(m, "");
        return;
    }
    // 2; without any verification the choice is taken as it is.
    if (!launcher_model_bios_verifiable(m)) {
        take_choice(m, real);
        return;
    }
    OstrelLauncherCBiosVerify rec{};
    bool usable = false, needs_build = true;
    const char* message = kVerifyFailed;
    if (ask_host(m, real, &rec)) {
        usable = rec.usable || rec.openbios;
        needs_build = rec.needs_build != 0;
        message = rec.note;
    }
    // 3
    if (!usable && !needs_build) {
        set_status(m, given(message) ? message : "That file is not a usable BIOS.");
        // The choice in force is left alone. Text and flag report the refusal until the next
        // refresh clears them, so no refresh may follow here.
        m->bios_unusable = true;
        return;
    }
    // 5
    if (!needs_build) {
        take_choice(m, real);
        return;
    }
    // 4
    copy_str(m->bios_pending_path, sizeof m->bios_pending_path, real);
    // Kept in a local buffer because the refresh further down clears bios_status_text. The text is
    // put back afterwards if the refresh left none.
    char status[256];
    copy_str(status, sizeof status,
             given(message) ? message
                            : "This retail BIOS is not compiled into the current build. Generate & rebuild to add it "
                              "(or Use OpenBIOS).");
    set_status(m, status);
    // Outside the wizard the player has to confirm first: settings.bios_path stays as it is and
    // the new path waits in bios_pending_path. Inside the wizard the choice takes effect at once,
    // with the old one saved for undo.
    if (!m->setup_wizard_shown) {
        m->bios_confirm_pending = true;
        return;
    }
    // Saved on the first pick alone. Going from A to unbuilt B and then to unbuilt C keeps A as
    // the previous path, so an undo returns to the last settled choice and not to B.
    if (!m->bios_previous_saved) {
        copy_str(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
        m->bios_previous_saved = true;
    }
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, real);
    launcher_model_refresh_bios_status(m);
    if (!m->bios_status_text[0]) set_status(m, status);
}

// Relies on bios_pending_path having been filled by launcher_model_request_bios_path. The old path
// is copied out before it is overwritten, so that a failed or impossible build can bring it back.
void launcher_model_bios_confirm_accept(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_confirm_pending = false;
    copy_str(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_pending_path);
    m->bios_previous_saved = true;
    launcher_model_refresh_bios_status(m);
    lm_bios_kick_generate(m);
}

// The pending path never reached the settings, so there is no choice to undo. The refresh replaces
// the message about the refused image with the status of the current one.
void launcher_model_bios_confirm_cancel(LauncherModel* m) {
    if (!m) return;
    m->bios_confirm_pending = false;
    if (m->bios_regen_from_setup) {
        m->bios_regen_from_setup = false;
        m->setup_wizard_shown = true;
    }
    launcher_model_refresh_bios_status(m);
}

// Chooses how the image in settings.bios_path gets into the build: the host's own BIOS preparation
// if there is one, otherwise a disc preparation that may lead on to a rebuild. The caller must
// already have put the new path in the settings.
void lm_bios_kick_generate(LauncherModel* m) {
    if (!m || m->job_running) return;
    if (!m->setup_offered) {
        restore_previous(m);
        m->bios_regen_from_setup = false;
        return;
    }
    m->setup_wizard_shown = false;
    m->bios_confirm_pending = false;
    m->play_prompt_shown = false;
    // Tried first because this way needs neither the toolchain nor a disc, so the checks below do
    // not concern it.
    if (m->bios_prepare && m->settings.bios_path[0]) {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (m->toolchain_managed) {
        if (m->toolchain_check && m->toolchain_check()) m->toolchain_ready = true;
        // Coming from the wizard, or with a build required, the player is sent back there to get
        // the tools and the new choice is kept. Otherwise the choice is undone.
        if (!m->toolchain_ready) {
            if (m->bios_regen_from_setup || m->setup_requires_build) {
                m->setup_wizard_shown = true;
                m->setup_continue_allowed = false;
            } else {
                lm_bios_revert_uncommitted(m);
            }
            m->bios_regen_from_setup = false;
            return;
        }
    }
    // The new path stays in the settings with the old one still saved; the handler of the job's
    // result later commits or reverts it.
    if (m->rom_loaded && (m->prepare_disc_job || m->prepare_disc)) {
        lm_persist_setup_sidecars(m);
        launcher_model_start_prepare_disc(m, m->rom_path);
        return;
    }
    // No job can start without a loaded image and a prepare callback, so the old choice returns
    // and the wizard opens.
    restore_previous(m);
    m->bios_regen_from_setup = false;
    m->setup_wizard_shown = true;
    m->setup_continue_allowed = true;
}

// Used when a job fails. Unlike restore_previous it also drops the pending path, and it refreshes
// and saves even when there was nothing to restore.
void lm_bios_revert_uncommitted(LauncherModel* m) {
    if (!m) return;
    if (m->bios_previous_saved) {
        copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_previous_path);
        m->bios_previous_saved = false;
        m->bios_previous_path[0] = '\0';
    }
    m->bios_pending_path[0] = '\0';
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

// The path itself is already in the settings; committing just forgets the way back. The flags are
// not recomputed here, so a caller that needs them fresh must refresh.
void lm_bios_commit_choice(LauncherModel* m) {
    if (!m) return;
    m->bios_previous_saved = false;
    m->bios_previous_path[0] = '\0';
    m->bios_pending_path[0] = '\0';
}

// A refused disc or an empty choice is not a BIOS matter and returns false. needs_rebuild is
// tested before bios_usable, so an image with both flags set still opens the prompt, although
// launcher_model_can_launch has no BIOS objection to it.
bool launcher_model_bios_blocks_play(const LauncherModel* m) {
    if (!m || !m->bios_applies || m->job_running || !image_loaded(m)) return false;
    if (host_verifies(m) && disc_not_accepted(m)) return false;
    if (!m->settings.bios_path[0]) return false;
    if (m->bios_needs_rebuild) return true;
    if (given(m->bios_fixed)) return false;
    return !m->bios_usable;
}

// Works the answer out anew on each call, so a prompt left open closes again once nothing blocks.
bool launcher_model_bios_play_prompt_open(LauncherModel* m) {
    if (!m) return false;
    m->play_prompt_shown = launcher_model_bios_blocks_play(m);
    return m->play_prompt_shown;
}

bool launcher_model_bios_play_prompt(const LauncherModel* m) { return m && m->play_prompt_shown; }

void launcher_model_bios_play_use_openbios(LauncherModel* m) {
    if (!m) return;
    m->play_prompt_shown = false;
    launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_generate(LauncherModel* m) {
    if (!m) return;
    m->play_prompt_shown = false;
    lm_bios_kick_generate(m);
}

void launcher_model_bios_play_cancel(LauncherModel* m) {
    if (m) m->play_prompt_shown = false;
}

bool launcher_model_setup_media_confirm_only(const LauncherModel* m) {
    return m && m->setup_offered && !m->setup_requires_build && (m->prepare_disc_job || m->prepare_disc);
}

bool launcher_model_setup_needs_bios_regen(const LauncherModel* m) {
    return m && m->setup_offered && m->bios_applies && m->settings.bios_path[0] && m->bios_needs_rebuild;
}

bool launcher_model_bios_prepare_available(const LauncherModel* m) {
    return m && m->setup_offered && m->bios_prepare;
}

const char* launcher_model_bios_prepare_title(const LauncherModel* m) {
    return m && given(m->bios_prepare_title) ? m->bios_prepare_title : "Prepare this BIOS";
}

const char* launcher_model_bios_prepare_note(const LauncherModel* m) {
    return m && given(m->bios_prepare_note)
               ? m->bios_prepare_note
               : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                 "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

const char* launcher_model_bios_prepare_button(const LauncherModel* m) {
    return m && given(m->bios_prepare_button) ? m->bios_prepare_button : "Prepare BIOS";
}

// Null means either that nothing is in the way or that no regeneration is needed, so it cannot be
// read alone; launcher_model_can_start_bios_regen tests both.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
    if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
    if (m->job_running) return "Wait for the current job to finish";
    // Preparing the BIOS alone takes no disc, which makes the disc checks below irrelevant.
    if (m->bios_prepare) return nullptr;
    if (!m->prepare_disc_job && !m->prepare_disc) return "Generate is unavailable (project/SDK not found)";
    if (!image_loaded(m)) return "Select a disc image first";
    if (m->disc_count > 0 && launcher_model_discs_ready_count(m) < m->disc_count)
        return "Locate every disc of the set first";
    if (host_verifies(m) && disc_not_accepted(m)) return "Disc image not accepted";
    return nullptr;
}

bool launcher_model_can_start_bios_regen(const LauncherModel* m) {
    return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel* m) {
    if (!launcher_model_can_start_bios_regen(m)) return;
    // Must be noted before the call, which hides the wizard. The flag is what later tells a
    // cancelled or blocked attempt to reopen it.
    if (m->setup_wizard_shown) m->bios_regen_from_setup = true;
    lm_bios_kick_generate(m);
}
