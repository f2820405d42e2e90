/*
 * Runs Generate, rebuild and FMV optimisation by building argument lists for the Python CLI, and
 * fills the launcher's record with the callbacks that lead here. vavadadiz_codegen_host_apply has
 * to run first: it resets the shared CodegenHostState, finds the paths and installs the callbacks,
 * which later read those paths from the state. A successful Generate leaves a time stamp in the
 * project root; a later apply removes it when the sources are present, or uses it to warn that
 * Generate is looping. Disc and BIOS choices are kept both in the state and in side files.
 */
#include "codegen/host/generator_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "codegen/host/bios_adoption.h"
#include "codegen/host/build_tools.h"
#include "codegen/host/child_run.h"
#include "codegen/host/cli_runner.h"
#include "codegen/host/host_seams.h"
#include "codegen/host/host_state.h"
#include "codegen/host/host_text.h"

namespace codegen_host {
namespace {

constexpr const char* kGenerateStamp = ".vavadadiz_last_generate";
constexpr const char* kWriteProbe = ".vavadadiz_write_probe";
// Six hours. A Generate that finished longer ago is not taken as a sign of a loop.
constexpr int64_t kLoopNoteWindowSeconds = 21600;

constexpr const char* kNoPythonText =
    "No usable Python. Install the portable toolchain step (includes CPython under python/), or set BRAMCOR_PYTHON.";
constexpr const char* kNoRootText = "Project root is not available.";
constexpr const char* kCheckingToolsText = "Checking native build tools…";

int64_t system_clock_seconds() { return (int64_t)std::time(nullptr); }
// Read both when the stamp is written and when its age is checked, so a replaced clock governs the
// two together.
int64_t (*s_clock)() = system_clock_seconds;

// Returns 0 in every case, so a caller can report and leave with one "return fail(...)". The text
// may be cut at size in the middle of a UTF-8 character, hence the trim after formatting. A null
// or zero-sized buffer just drops the text.
int fail(char* error, int size, const char* fmt, ...) {
    if (error && size > 0) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(error, (size_t)size, fmt, ap);
        va_end(ap);
        trim_partial_utf8(error);
    }
    return 0;
}

void report(OstrelLauncherProgressFn progress, void* user, const char* text, float fraction) {
    if (progress) progress(user, text, fraction);
}

void copy_out(char* out, int size, const char* text) {
    if (out && size > 0) copy_text(out, (size_t)size, text);
}

// Writes a side file into the project root, the current directory, beside the product and
// beside build_dir/exe_basename.
void write_setup_sidecar(const char* name, const char* text, bool root_too) {
    // The writes do not depend on each other and their results are not looked at, so one folder
    // that cannot be written does not keep the others from getting their copy. Where two places
    // are the same folder, the same text is written again.
    const CodegenHostState& s = host_state();
    char path[1100];
    if (root_too && s.project_root[0] && join_path(path, s.project_root, name)) write_line_file(path, text);
    write_line_file(name, text);
    write_sidecar_near_exe(s.product_exe, name, text);
    char exe[1400];
    if (s.build_dir[0] && s.exe_basename[0] && join_path(exe, s.build_dir, s.exe_basename))
        write_sidecar_near_exe(exe, name, text);
}

// Both kinds of slash compare equal, letter case does not: "D:\a.cue" matches "D:/a.cue" but not
// "D:/A.cue". The last comparison is true only when both strings end together, so a mere prefix is
// no match.
bool same_disc_path(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a == '\\' ? '/' : *a, cb = *b == '\\' ? '/' : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// Accepts a leading slash of either kind or a drive letter with a colon. p[1] is read only after a
// letter was found in p[0], so an empty string is fine and counts as relative.
bool is_absolute_disc_path(const char* p) {
    if (p[0] == '/' || p[0] == '\\') return true;
    return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

// Python, the CLI and the tool check before a Generate or rebuild; 0 with a text when not ready.
int require_python_after_tool_check(char* error, int error_size, OstrelLauncherProgressFn progress, void* user) {
    // The build tools are checked before Python, so when both are missing the user reads about the
    // tools first. On success s.python holds the interpreter for the argument lists built
    // afterwards.
    CodegenHostState& s = host_state();
    report(progress, user, kCheckingToolsText, 0.02f);
    if (!host_system_toolchain_ready()) return fail(error, error_size, "%s", kBuildToolsMissingText);
    s.toolchain_bin[0] = '\0';
    if (!find_python(s.python, sizeof s.python)) return fail(error, error_size, "%s", kNoPythonText);
    return 1;
}

void fill_disc_table(OstrelLauncherCGameInfo* info) {
    CodegenHostState& s = host_state();
    info->disc_count = 0;
    // A single disc needs no table: the launcher then gets a count of 0 and no callback for
    // several discs.
    if (s.configured_disc_count < 2) return;
    for (int i = 0; i < s.configured_disc_count; ++i)
        s.disc_table[i] = OstrelLauncherCDisc{i + 1, nullptr, s.configured_discs[i]};
    // The table lies in the host state and its entries point to the configured paths there, so
    // reading the configuration again changes what the launcher sees. Disc numbers start at 1:
    // configured_discs[0] is disc 1.
    info->discs = s.disc_table;
    info->disc_count = s.configured_disc_count;
    info->persist_setup_discs = host_persist_setup_discs;
}

} // namespace

void set_host_clock(int64_t (*now)()) { s_clock = now ? now : system_clock_seconds; }

int read_configured_discs(const char* game_toml, const char* root) {
    CodegenHostState& s = host_state();
    // Reset before the file is opened, so a file that cannot be read gives 0 discs and not those
    // of an earlier call.
    s.configured_disc_count = 0;
    for (auto& d : s.configured_discs) d[0] = '\0';
    FILE* f = std::fopen(game_toml, "rb");
    if (!f) return 0;
    char line[1600];
    bool in_game = false, in_list = false, list_done = false;
    while (!list_done && std::fgets(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (!in_list) {
            if (*p == '#') continue;
            if (*p == '[') {
                // Any other table header ends the section, "[game.extra]" included, because the
                // closing bracket is part of the comparison.
                in_game = std::strncmp(p, "[game]", 6) == 0;
                continue;
            }
            if (!in_game || std::strncmp(p, "discs", 5) != 0) continue;
            const char* q = p + 5;
            while (*q == ' ' || *q == '\t') ++q;
            // The test before this one matches only a prefix; a key such as "discs_old" is turned
            // away here, since no "=" follows the five letters.
            if (*q != '=') continue;
            in_list = true;
            // Scanning goes on behind the "=" in the same pass, so a list on one line and a list
            // spread over several lines take the same path. The opening "[" is skipped like any
            // other character outside quotes.
            p = q + 1;
        }
        // Inside the list: quoted strings are paths, "#" ends the line, "]" ends the list.
        while (*p && *p != '\n') {
            if (*p == '#') break;
            if (*p == ']') {
                list_done = true;
                break;
            }
            if (*p != '"') {
                ++p;
                continue;
            }
            // The quoted string is taken whole, so "#" and "]" inside a path do not count: "Game
            // [1].cue" stays one entry. Escapes are not decoded. Without a closing quote the rest
            // of the line is dropped.
            const char* end = std::strchr(p + 1, '"');
            if (!end) break;
            std::string value(p + 1, end);
            p = end + 1;
            // p already stands behind the string, so skipping an empty, overlong or surplus entry
            // still moves the scan forward. 1023 bytes and the terminator just fill a slot.
            if (s.configured_disc_count >= kMaxDiscs || value.empty() || value.size() > 1023) continue;
            char* slot = s.configured_discs[s.configured_disc_count];
            bool ok = is_absolute_disc_path(value.c_str()) ? copy_text(slot, 1024, value.c_str())
                                                           : join_path(slot, 1024, root, value.c_str());
            // The count grows only when the path was stored; otherwise the next entry reuses the
            // slot, and the list has no gaps.
            if (ok) ++s.configured_disc_count;
        }
    }
    std::fclose(f);
    return s.configured_disc_count;
}

void host_clear_generate_stamp() {
    char path[1100];
    const CodegenHostState& s = host_state();
    if (s.project_root[0] && join_path(path, s.project_root, kGenerateStamp)) ::unlink(path);
}

// Gives a text only if a Generate completed recently and sources are missing all the same;
// otherwise null. The text lies in the host state and is overwritten by the next call.
const char* host_loop_breaker_note() {
    CodegenHostState& s = host_state();
    s.loop_note[0] = '\0';
    if (!s.config || !s.project_root[0]) return nullptr;
    char path[1100], line[64];
    if (!join_path(path, s.project_root, kGenerateStamp) || !read_first_line(path, line, sizeof line)) return nullptr;
    trim_trailing(line, " \t\r\n");
    char* end = nullptr;
    long long stamp = std::strtoll(line, &end, 10);
    // Turns away an empty line, text without a leading number, and zero or negative times.
    if (!line[0] || end == line || stamp <= 0) return nullptr;
    int64_t now = s_clock();
    // A stamp from the future, as after the clock was set back, is ignored. With now = 100000,
    // stamps from 78400 to 100000 count as recent.
    if (stamp > now || now - stamp > kLoopNoteWindowSeconds) return nullptr;

    bool game_missing = !game_dispatch_present();
    bool bios_missing = bios_backends_missing();
    if (!game_missing && !bios_missing) return nullptr;

    std::vector<std::string> names;
    char gen_dir[1100];
    if (join_path(gen_dir, s.project_root, "generated")) {
        if (DIR* d = ::opendir(gen_dir)) {
            while (struct dirent* e = ::readdir(d)) {
                size_t n = std::strlen(e->d_name);
                // The suffix has 11 characters, so 12 asks for at least one in front of it:
                // "boot_dispatch.c" is listed, a bare "_dispatch.c" is not.
                if (n >= 12 && std::strcmp(e->d_name + n - 11, "_dispatch.c") == 0) names.emplace_back(e->d_name);
            }
            ::closedir(d);
        }
    }
    // readdir promises no order; sorting keeps the message the same from run to run.
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) {
        std::string next = list.empty() ? name : list + ", " + name;
        // Ends the list before the name that would take it past 511 bytes, so that no file name is
        // shown cut in half.
        if (next.size() > 511) break;
        list = next;
    }
    // When game and BIOS sources are both missing, both are named, but the advice is the one for
    // the missing game dispatch. The BIOS advice appears only when the BIOS backends alone are
    // missing.
    std::snprintf(s.loop_note, sizeof s.loop_note,
                  "A Generate completed here recently, yet the launcher still cannot find %s%s%s. generated/ contains: "
                  "%s. Running Generate again will very likely loop — %s.",
                  game_missing ? cfg_game_dispatch(s.config) : "", game_missing && bios_missing ? " and " : "",
                  bios_missing ? "the BIOS backends under vavadadiz/generated/" : "",
                  list.empty() ? "no *_dispatch.c at all" : list.c_str(),
                  game_missing
                      ? "please report this to the port maintainer: the project's boot-EXE names disagree"
                      : "Generate produced the game code but no BIOS backend, which normally means it had no retail "
                        "BIOS to work from. Select the PlayStation BIOS dump this port requires (named in the README; "
                        "it must be exactly 512 KB) in the launcher, then run Generate again");
    trim_partial_utf8(s.loop_note);
    std::fprintf(stderr, "vavadadiz-codegen: %s\n", s.loop_note);
    return s.loop_note;
}

// Null and empty mean different things for bios. Null leaves the earlier choice alone; an empty
// string, or a path that does not resolve to a file, is recorded as a decision for none:
// staged_bios becomes empty and bios_decided keeps Generate from searching by itself. For disc,
// null and empty both leave disc.cfg untouched.
int host_persist_setup(void* user, const char* disc, const char* bios) {
    CodegenHostState& s = host_state();
    if (bios) {
        s.bios_decided = true;
        char resolved[1100];
        if (!(*bios && absolutize_existing_file(resolved, sizeof resolved, bios) && copy_text(s.staged_bios, resolved)))
            s.staged_bios[0] = '\0';
        write_setup_sidecar("bios.cfg", s.staged_bios, true);
    }
    if (disc && *disc) write_setup_sidecar("disc.cfg", disc, true);
    return 0;
}

int host_persist_setup_discs(void* user, const char* const* discs, int count, const char* bios) {
    CodegenHostState& s = host_state();
    // Passes no disc, so that only the BIOS is stored here; disc.cfg is written below with the
    // whole list.
    host_persist_setup(nullptr, nullptr, bios);
    // Leaves before the reset below, so a call without discs keeps the set chosen earlier.
    if (count < 1 || !discs) return 0;
    int n = std::min(count, kMaxDiscs);
    s.wizard_disc_count = 0;
    for (auto& d : s.wizard_discs) d[0] = '\0';
    std::string joined;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const char* d = discs[i] ? discs[i] : "";
        // The count is the position of the last disc given, not the number of discs: "a", "", "c"
        // gives 3. The joined text keeps the empty line as well, so each disc stays at its own
        // number.
        if (copy_text(s.wizard_discs[i], d) && d[0]) s.wizard_disc_count = i + 1;
        if (i) joined += '\n';
        joined += d;
        if (d[0]) any = true;
    }
    // An all-empty or overlong list leaves disc.cfg as it was, although the discs in the state
    // have already been replaced.
    if (!any || joined.size() > 8237) return 0;
    write_setup_sidecar("disc.cfg", joined.c_str(), true);
    return 0;
}

// Other failures, such as exit code 1, change nothing: they do not tell whether the disc itself
// was refused.
void psx_setup_refusal_after_prepare_impl(const char* disc, int exit_code, int refused) {
    CodegenHostState& s = host_state();
    if (exit_code == 0)
        s.refused_disc[0] = '\0';
    else if (exit_code == 3 && refused && disc && *disc)
        copy_text(s.refused_disc, disc);
}

// Stands in front of the launcher's own check, which apply saved in saved_verify. The saved
// check's return value is passed on unchanged; for a disc the generator refused, only the verdict
// in result is replaced.
int host_disc_verify(const char* disc_path, OstrelLauncherCDiscVerify* result) {
    CodegenHostState& s = host_state();
    if (!s.saved_verify) return 0;
    int r = s.saved_verify(disc_path, result);
    if (r && disc_path && *disc_path && s.refused_disc[0]) {
        if (same_disc_path(disc_path, s.refused_disc)) {
            if (result) {
                result->verdict = OSTREL_LAUNCHER_VERDICT_REFUSED;
                char note[512];
                std::snprintf(note, sizeof note,
                              "verdict=refused serial=%s expected=%s tracks=%d; setup refused the selected disc",
                              result->serial, result->expected, result->tracks);
                psx::codegen_start_seams.psx_start_note_launcher("disc", note);
            }
        } else {
            // Checking another disc forgets the refusal, so the first disc gets the ordinary
            // verdict again until the generator refuses it anew.
            s.refused_disc[0] = '\0';
        }
    }
    return r;
}

// Done on a best-effort basis before Generate: with fewer than two discs, a missing path or no
// helper script it does nothing, and a failed run is only reported as progress. It needs s.python,
// so the interpreter must have been found before the call.
void host_update_disc_set(OstrelLauncherProgressFn progress, void* user) {
    CodegenHostState& s = host_state();
    if (s.wizard_disc_count < 2 || !s.python[0] || !s.cli_path[0] || !s.config_path[0]) return;
    char cli_dir[1100], script[1400];
    if (!dir_of(cli_dir, sizeof cli_dir, s.cli_path) ||
        !join_path(script, cli_dir, "tools/new_project_layout/update_disc_set.py") || !is_regular_file(script))
        return;
    std::vector<std::string> argv = {s.python, script, "--game-toml", s.config_path};
    // Stops at the first empty slot. The arguments carry no disc numbers, so a disc behind a gap
    // would move up a place.
    for (int i = 0; i < s.wizard_disc_count && s.wizard_discs[i][0]; ++i) argv.emplace_back(s.wizard_discs[i]);
    // The helper once took one command line of at most 4095 bytes; keep that bound.
    size_t length = 0;
    // Each argument counts as its length plus 3: five arguments with 4080 characters in all make
    // 4095 and pass, one character more makes 4096 and nothing is run.
    for (const std::string& a : argv) length += a.size() + 3;
    if (length >= 4096) return;
    report(progress, user, "Recording the disc set…", 0.03f);
    if (run_program(argv, ChildOutput::Inherit) != 0)
        report(progress, user, "Could not record every disc — continuing with the boot disc.", 0.03f);
}

int host_prepare_generate(const char* disc, char* out, int out_size, char* error, int error_size,
                          OstrelLauncherProgressFn progress, void* user) {
    CodegenHostState& s = host_state();
    if (!s.local_tools) return fail(error, error_size, "Local codegen tools are not available.");
    if (!disc || !*disc) return fail(error, error_size, "No disc selected.");

    // Creating a file shows whether the folder can really be written before any long work starts.
    // O_NOFOLLOW makes the open fail on a symbolic link of that name, so the link's target is not
    // truncated. A path too long to join is reported the same way.
    char probe[1100];
    int fd = join_path(probe, s.project_root, kWriteProbe)
                 ? ::open(probe, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666)
                 : -1;
    if (fd < 0)
        return fail(error, error_size,
                    "The install folder is not writable: %s. Move the game folder somewhere writable (e.g. your user "
                    "folder) or fix its permissions, then retry.",
                    s.project_root);
    ::close(fd);
    ::unlink(probe);

    s.toolchain_bin[0] = '\0';
    // The tool check runs only if Python is not found at once; it then supplies the text for what
    // is missing.
    if (!find_python(s.python, sizeof s.python)) {
        if (!s.project_root[0]) return fail(error, error_size, "%s", kNoRootText);
        if (!require_python_after_tool_check(error, error_size, progress, user)) return 0;
    }

    report(progress, user, "Starting psxostrel generate…", 0.02f);
    host_update_disc_set(progress, user);

    // A staged BIOS comes first and must still exist, otherwise Generate stops. Only if no
    // decision was recorded is one searched for. An empty result means that no "--bios" argument
    // is passed. Storing the result below also marks it as decided, so a second Generate uses the
    // same BIOS without a new search.
    char bios[1100] = "";
    if (s.staged_bios[0]) {
        if (!absolutize_existing_file(bios, sizeof bios, s.staged_bios))
            return fail(error, error_size, "Staged BIOS not found: %s", s.staged_bios);
    } else if (!s.bios_decided) {
        resolve_bios_arg(bios, sizeof bios);
    }
    // Persist the BIOS actually handed to the generator, wherever it was found.
    host_persist_setup(nullptr, disc, bios);
    std::fprintf(stderr, "vavadadiz-codegen: generate disc=%s bios=%s\n", disc, bios[0] ? bios : "(OpenBIOS)");

    std::vector<std::string> argv = {
        s.python, s.cli_path, "generate", "--project-root", s.project_root, "--config", s.config_path, "--disc", disc};
    if (bios[0]) {
        argv.insert(argv.end(), {"--bios", bios});
        char stem[512];
        if (first_bios_stem(stem, sizeof stem)) argv.insert(argv.end(), {"--bios-stem", stem});
    }
    // The marker is the file name of the game dispatch source without its folders.
    argv.insert(argv.end(), {"--gen-marker", file_name_part(cfg_game_dispatch(s.config)), "--json-progress"});

    // A negative error_size becomes 0 here; cast directly to size_t it would turn into a huge
    // buffer length.
    if (!run_cli_posix(argv, progress, user, error, error_size > 0 ? (size_t)error_size : 0, "vavadadiz generate")) {
        // The exit code and the refused flag were left in the state by run_cli_posix, so they have
        // to be used before another run through it replaces them.
        psx_setup_refusal_after_prepare(disc, s.last_exit_code, s.refused_given_disc ? 1 : 0);
        return 0;
    }
    s.refused_disc[0] = '\0';
    // Written only after the CLI succeeded, because host_loop_breaker_note takes the stamp as
    // proof that a Generate completed. It holds plain decimal seconds, the form strtoll reads back
    // there.
    char stamp_path[1100], stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld", (long long)s_clock());
    if (join_path(stamp_path, s.project_root, kGenerateStamp)) write_line_file(stamp_path, stamp);
    copy_out(out, out_size, disc);
    report(progress, user, "Generate complete", 1.0f);
    return 1;
}

// Shared by plain rebuild, FMV optimisation and the diagnostic build. If pgo and diagnostic are
// both set, the checks and texts are those of pgo but the arguments are the diagnostic ones.
int host_rebuild_game_ex(const char* disc, bool pgo, bool diagnostic, char* out, int out_size, char* error,
                         int error_size, OstrelLauncherProgressFn progress, void* user) {
    CodegenHostState& s = host_state();
    if (!s.local_tools || !s.build_dir[0]) return fail(error, error_size, "CMake build environment is not available.");
    // Only the optimisation insists on generated sources and an existing disc image. For the other
    // builds the disc is optional and is left out of the arguments when null or empty.
    if (pgo) {
        if (vavadadiz_codegen_host_sources_missing(s.config))
            return fail(error, error_size,
                        "Generated game C is missing — finish Generate & rebuild in the setup wizard first.");
        if (!disc || !is_regular_file(disc))
            return fail(error, error_size, "Select a playable disc image before optimizing FMV.");
    }
    if (!s.project_root[0]) return fail(error, error_size, "%s", kNoRootText);
    if (!require_python_after_tool_check(error, error_size, progress, user)) return 0;
    report(progress, user, pgo ? "Starting FMV PGO optimize…" : "Starting rebuild (cmake)…", 0.05f);

    // Built after the tool check, because that check fills s.python and the vector copies the text
    // as it is now.
    std::vector<std::string> argv = {s.python,   s.cli_path,       "rebuild",     "--project-root", s.project_root,
                                     "--config", s.config_path,    "--build-dir", s.build_dir,      "--target",
                                     s.target,   "--exe-basename", s.exe_basename};
    if (disc && *disc) argv.insert(argv.end(), {"--disc", disc});
    if (diagnostic) {
        char dir[1100];
        if (!join_path(dir, s.project_root, kDiagnosticDir))
            return fail(error, error_size, "Failed to form the diagnostic build path.");
        argv.insert(argv.end(), {"--diagnostic-only", "--diagnostic-dir", dir});
    } else if (pgo) {
        argv.insert(argv.end(), {"--force-pgo", "--pgo-video"});
    } else {
        argv.insert(argv.end(), {"--no-pgo", "--prune-after", "build-intermediates"});
    }
    argv.emplace_back("--json-progress");

    const char* label = pgo ? "vavadadiz PGO optimize" : "vavadadiz rebuild";
    if (!run_cli_posix(argv, progress, user, error, error_size > 0 ? (size_t)error_size : 0, label)) return 0;
    // Exit status 0 alone is not enough: out hands the path of the product to the launcher, so the
    // file has to be there.
    if (!is_regular_file(s.product_exe))
        return fail(error, error_size, "Build succeeded but binary missing: %s", s.product_exe);
    copy_out(out, out_size, s.product_exe);
    report(progress, user, pgo ? "FMV optimize complete" : "Build complete", 1.0f);
    return 1;
}

int host_rebuild_game(const char* disc, char* out, int out_size, char* error, int error_size,
                      OstrelLauncherProgressFn progress, void* user) {
    return host_rebuild_game_ex(disc, false, false, out, out_size, error, error_size, progress, user);
}

// The disc is required here: null or a path that is no regular file ends with a text before
// anything is started.
int host_pgo_optimize(const char* disc, char* out, int out_size, char* error, int error_size,
                      OstrelLauncherProgressFn progress, void* user) {
    return host_rebuild_game_ex(disc, true, false, out, out_size, error, error_size, progress, user);
}

} // namespace codegen_host

using namespace codegen_host;

extern "C" void psx_setup_refusal_after_prepare(const char* disc, int exit_code, int refused_given_disc) {
    psx_setup_refusal_after_prepare_impl(disc, exit_code, refused_given_disc);
}

// Works in stages, and each early return leaves the launcher with what was established so far.
// Without a project root or CLI no action is offered, though setup may be required; without the
// generator configuration it returns 0 and requires nothing, even when forced. The result is 1
// only when Generate is offered.
extern "C" int vavadadiz_codegen_host_apply(OstrelLauncherCGameInfo* info, const VavadadizCodegenConfig* config) {
    if (!info || !config_usable(config)) return 0;
    CodegenHostState& s = host_state();
    s.config = config;
    s.local_tools = false;
    // Clears what an earlier call left behind, so that no path or refusal from it survives an
    // early return below.
    for (char* text :
         {s.project_root, s.cli_path, s.config_path, s.python, s.build_dir, s.product_exe, s.toolchain_bin,
          s.reported_toolchain_bin, s.cmake_path, s.toolchain_note, s.staged_bios, s.refused_disc, s.loop_note})
        text[0] = '\0';
    for (auto& d : s.wizard_discs) d[0] = '\0';
    for (auto& d : s.configured_discs) d[0] = '\0';
    s.wizard_disc_count = s.configured_disc_count = 0;
    copy_text(s.display_name, cfg_display_name(config));
    copy_text(s.target, config->cmake_target);
    copy_text(s.exe_basename, config->exe_basename);

    bool forced = force_setup_requested(config);
    auto require_setup = [&] { info->setup_required = info->setup_requires_generate = 1; };
    info->codegen_host_present = 1;

    if (!discover_project_root()) {
        if (forced) require_setup();
        return 0;
    }
    if (!resolve_cli_path(s.project_root, s.cli_path, sizeof s.cli_path)) {
        if (forced || vavadadiz_codegen_host_sources_missing(config)) require_setup();
        return 0;
    }
    if (!join_path(s.config_path, s.project_root, cfg_generator_config(config)) || !is_regular_file(s.config_path))
        return 0;

    // Set only once the root, the CLI and the configuration have been found; Generate and rebuild
    // refuse to start without it.
    s.local_tools = true;
    s.toolchain_bin[0] = '\0';
    // Not finding Python is no error yet: Generate and rebuild search again when they start.
    find_python(s.python, sizeof s.python);
    info->persist_setup = host_persist_setup;
    info->persist_setup_user = nullptr;

    read_configured_discs(s.config_path, s.project_root);
    fill_disc_table(info);

    // The second test matters when apply runs twice on the same record: host_disc_verify would
    // otherwise be saved as its own predecessor and call itself without end.
    if (info->verify_disc && info->verify_disc != host_disc_verify) {
        s.saved_verify = info->verify_disc;
        info->verify_disc = host_disc_verify;
    }

    info->generate_offered = 1;
    info->generate_title = "Generate BIOS + game C & rebuild";
    info->generate_progress_text = "Generating BIOS + game sources…";
    info->prepare_generate = host_prepare_generate;
    // Without a build directory only Generate is offered. The rebuild, relaunch, optimisation and
    // toolchain fields stay as the caller set them, and the texts ask for a manual rebuild.
    if (resolve_build_paths()) {
        info->generate_done_text = "Sources ready — building…";
        info->setup_button_label = "Generate & rebuild…";
        // The record keeps the pointer to the configuration's text, so the configuration must live
        // as long as the record.
        info->setup_help_text = config->help_generate && *config->help_generate
                                    ? config->help_generate
                                    : "Uses your disc with the local psxostrel SDK to regenerate generated/, then "
                                      "runs cmake --build and restarts.";
        info->rebuild = host_rebuild_game;
        info->rebuild_after_generate = 1;
        info->relaunch_after_build = 1;
        info->building_text = "Building…";
        info->build_complete_text = "Build complete — restarting…";
        info->pgo_optimize = host_pgo_optimize;
        info->pgo_progress_text = "Optimizing FMV (instrument → train → rebuild)…";
        info->pgo_complete_text = "FMV optimize complete — restarting…";
        info->toolchain_offered = 1;
        info->toolchain_is_ready = host_toolchain_is_ready;
        info->ensure_toolchain = host_ensure_toolchain_with_progress;
        info->toolchain_update_available = host_toolchain_update_available;
        info->toolchain_repair_note = host_toolchain_repair_note;
    } else {
        info->generate_done_text = "Sources generated. Rebuild manually, then relaunch.";
        info->setup_button_label = "Generate sources…";
        info->setup_help_text = config->help_build_dir_unknown && *config->help_build_dir_unknown
                                    ? config->help_build_dir_unknown
                                    : "Regenerates generated/ with the local psxostrel SDK. Build dir could not be "
                                      "resolved — rebuild manually, then relaunch.";
    }

    // Sources in place mean that the last Generate worked, so its stamp goes; otherwise a later
    // loss of the sources could be mistaken for a loop. When setup is forced the stamp stays and
    // the loop note is not shown.
    if (!vavadadiz_codegen_host_sources_missing(config) && !forced) {
        host_clear_generate_stamp();
    } else {
        require_setup();
        if (!forced)
            if (const char* note = host_loop_breaker_note()) info->setup_help_text = note;
    }
    return 1;
}
