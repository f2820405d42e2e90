/*
 * Judges a disc image for the launcher and turns a raw dump into a mountable image. A check first
 * lets the regional code claim the disc, then reads its identity, weighs serial, checksum and
 * required content into one verdict, and reports it. Conversion runs an external Python script and
 * looks for the files it leaves. The command-line check goes through the same verify function, so
 * both give the same verdict. Verdicts are 1 for accepted, 2 for a warning and 3 for refused.
 */
#include "app/handover/launcher_disc_callbacks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "app/disc/disc_choice.h"
#include "app/disc/disc_content.h"
#include "app/disc/disc_roster.h"
#include "app/disc/disc_validation.h"
#include "app/settings/game_config_apply.h"
#include "app/disc/netplay_disc_check.h"
#include "app/handover/regional_launcher.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "codegen/host/child_run.h"
#include "codegen/host/host_seams.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"
#include "machine/memory/bus_context.h"

namespace fs = std::filesystem;
using namespace VAVAdadizV4;

namespace {

// Cuts to fit and always terminates: "abcdef" into a four-byte field becomes "abc".
template <size_t N>
void copy_cut(char (&dst)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// The same for a caller's buffer, doing nothing when it is null or has no room, so error texts may
// be passed on unchecked.
void put_text(char* buf, int size, const std::string& text) {
    if (!buf || size <= 0) return;
    const size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

int fail(char* error, int error_size, const char* text) {
    put_text(error, error_size, text);
    return 0;
}

const char* program_path() {
    return psx::app::g_process_argc > 0 && psx::app::g_process_argv ? psx::app::g_process_argv[0] : nullptr;
}

// Anything but 1 or 2 reads as refused, an unset 0 included.
const char* verdict_word(uint32_t verdict) { return verdict == 1 ? "ok" : verdict == 2 ? "warning" : "refused"; }

// The error code form keeps an unreadable path from throwing; it simply counts as no file.
bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && !ec;
}

} // namespace

int ae_disc_verify(const char* disc_path, OstrelLauncherCDiscVerify* v) {
    if (!disc_path || !*disc_path || !v) return 0;
    *v = OstrelLauncherCDiscVerify{};
    const fs::path path = disc_path;

    // Only before the game starts can a pick be routed to another region. 1 accepts it as a
    // handoff and -1 refuses it; both return with the other fields zero and before the disc note
    // is written. Any other value goes on to the normal check.
    if (!fntrace_is_game_started()) {
        const int routed = regional::picked(disc_path);
        if (routed == 1) {
            v->verdict = 1;
            v->handoff = 1;
            return 1;
        }
        if (routed == -1) {
            v->verdict = 3;
            return 1;
        }
    }

    const psx::app::GameTitleState& title = psx::app::game_title_state();
    const DiscRosterValues roster = disc_roster_values();
    // An empty result means there is no single serial to compare, which opens the way to the list
    // judgement below.
    const std::string expected = disc_roster_expected_serial(roster.disc_set, roster.disc_serials, roster.program_discs,
                                                             path, roster.title_serial);
    // Another disc chosen in the launcher is a new value, made as start-up makes its own.
    const std::shared_ptr<psx::app::DiscChoice> disc = psx::app::resolve_disc_choice(
        path, {expected, title.disc_crc, title.disc_crc_required, title.disc_crc_required});
    const DiscIdentity& id = disc->identity;

    // A provisional value: the expected serial stands in when the disc shows none, and is taken
    // back below if the disc does not match.
    std::string serial = id.boot_serial.empty() ? expected : id.boot_serial;
    copy_cut(v->region, id.region);
    v->iso = id.has_iso9660 ? 1 : 0;

    int judgement = 0;
    std::string judged;
    // The list is consulted only when no serial is expected, the disc is readable and it is not
    // already in the roster. The judgement is 0 for not judged, 1 for listed and 2 for not listed.
    if (expected.empty() && id.readable && id.has_iso9660 && disc_roster_index(roster.disc_set, path) < 0) {
        judged = serial_for_list_judgement(path, id);
        judgement = disc_roster_judge_serial(roster.disc_serials, roster.disc_set.size(), judged);
    }
    if (judgement == 1 && id.boot_serial.empty()) serial = judged;

    const bool carried = !expected.empty() && id.serial_matches;
    const std::string serial_list = judgement != 0 ? disc_roster_serial_list(roster.disc_serials) : std::string();
    if (!expected.empty()) {
        // Never show the expected serial as if the disc carried it. With "A" expected and no boot
        // serial found, the field goes from "A" back to empty and serial_check becomes 2.
        if (!carried) serial = id.boot_serial;
        if (id.readable && id.has_iso9660) {
            v->serial_check = carried ? 1 : 2;
            copy_cut(v->expected, expected);
        }
    } else if (judgement != 0) {
        v->serial_check = judgement;
        copy_cut(v->expected, serial_list);
    }
    copy_cut(v->serial, serial);

    v->content_ok = 1;
    // Drops the previous disc's netplay result before the content check below may mark this one
    // invalid.
    psx::app::netplay_disc_check_forget();

    // Order matters: an unreadable disc or a wrong serial refuses outright, so a checksum mismatch
    // can only warn about a disc that passed those tests.
    const bool wrong_serial = (!expected.empty() && !carried) || judgement == 2;
    if (!id.readable || !id.has_iso9660 || wrong_serial)
        v->verdict = 3;
    else if (id.crc_check_requested && id.crc_computed && !id.crc_matches)
        v->verdict = 2;
    else
        v->verdict = 1;

    std::string content_error;
    // Required content overrides the verdict reached above, even an accepted one, and is the only
    // check that fills the note.
    if (!required_disc_content_matches(path, required_disc_sha256(), &content_error, required_disc_fps())) {
        v->verdict = 3;
        v->content_ok = 0;
        psx::app::netplay_disc_check().online_disc_valid = false;
        copy_cut(v->note, content_error);
    } else {
        // Text left by a passing check must not turn up as the reason in the report.
        content_error.clear();
    }

    const std::string shown_expected = !expected.empty() ? expected : serial_list;
    // The most specific reason wins: content first, then the identity error, then the serial. The
    // report is cut at 319 characters.
    std::string reason = content_error;
    if (reason.empty()) reason = id.error;
    if (reason.empty() && wrong_serial) reason = "the disc does not carry the expected serial";
    char report[320];
    std::snprintf(report, sizeof report, "verdict=%s serial=%s expected=%s tracks=%d%s%s", verdict_word(v->verdict),
                  id.boot_serial.c_str(), shown_expected.c_str(), int(id.track_count), reason.empty() ? "" : "; ",
                  reason.c_str());
    psx_start_note_launcher("disc", report);
    return 1;
}

// Bad arguments return 0 without an error text; later failures explain themselves. out is emptied
// first, so it holds a path only on success.
int ae_prepare_disc(const char* source, char* out, int out_size, char* error, int error_size) {
    if (!source || !out || out_size <= 0 || !*source) return 0;
    out[0] = '\0';
    put_text(error, error_size, "");
    if (!regular_file(source)) return fail(error, error_size, "Source dump not found.");

    // The search climbs from the executable's folder, and the folder found serves as the base for
    // both the script and its output.
    const fs::path folder = find_upward(exe_dir_from_argv(program_path()), "tools/prepare_disc.py");
    if (folder.empty()) return fail(error, error_size, "tools/prepare_disc.py not found near the executable.");
    const fs::path script = folder / "tools" / "prepare_disc.py";
    const fs::path out_dir = folder / "zarn";
    std::error_code ec;
    fs::create_directories(out_dir, ec); // the converter says so when it cannot write there

    // The dump's name goes to the converter as one argument, whatever it holds.
    int status = codegen_host::run_program({"python3", script.string(), source, "--out-dir", out_dir.string()},
                                           codegen_host::ChildOutput::Inherit);
    // Any failure, the converter's own included, is tried again under the other interpreter name.
    // The message below gives the status of that second run.
    if (status != 0)
        status = codegen_host::run_program({"python", script.string(), source, "--out-dir", out_dir.string()},
                                           codegen_host::ChildOutput::Inherit);
    if (status != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "prepare_disc.py failed (exit %d). Check the dump is 2448 bytes/sector.",
                      status);
        return fail(error, error_size, text);
    }

    fs::path image = out_dir / (std::string(psx::app::kPreparedDiscStem) + ".cue");
    // The cue sheet is preferred because it describes the tracks; the bare image is the fallback.
    if (!regular_file(image)) image = out_dir / (std::string(psx::app::kPreparedDiscStem) + ".bin");
    if (!regular_file(image)) return fail(error, error_size, "prepare_disc finished but no .cue/.bin was written.");
    const std::string mount = normalize_disc_path_for_launch(image).string();
    // The terminator needs a byte too, so a 10-character path needs out_size 11. Failing here
    // avoids handing back a cut path.
    if (mount.size() >= size_t(out_size))
        return fail(error, error_size, "prepare_disc finished but the image path does not fit.");
    put_text(out, out_size, mount);
    return 1;
}

namespace psx::app {

int run_launcher_disc_check(const StartupOptions& opts, const GameStartValues& start) {
    const GameTitleState& title = game_title_state();
    const std::string disc =
        opts.disc_path ? resolve_disc_path(opts.disc_path).mount.string() : start.default_disc_path;
    // Zeroed so that the line below prints sensible values when verify rejects an empty path and
    // fills nothing.
    OstrelLauncherCDiscVerify v{};
    const int ok = ae_disc_verify(disc.c_str(), &v);
    const std::string config = title.active_config_path ? title.active_config_path->string() : std::string();
    std::printf("launcher-disc-check expected=%s serial=%s verdict=%d iso=%d handoff=%d crc_required=%d config=%s\n",
                title.expected_serial.c_str(), v.serial, int(v.verdict), int(v.iso), int(v.handoff),
                title.disc_crc_required ? 1 : 0, config.c_str());
    std::fflush(stdout);
    // Stricter than the launcher: a checksum warning (verdict 2) or a handoff to another region
    // also exits with 1.
    return ok && v.verdict == 1 && v.iso && !v.handoff ? 0 : 1;
}

} // namespace psx::app
