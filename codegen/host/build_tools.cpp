/*
 * Finds out whether the machine can build natively, by running the tools instead of trusting that
 * they exist. The system check looks tools up on PATH, while the portable check works on a
 * toolchain directory that resolve_toolchain_bin locates and stores in the shared host state. Both
 * rely on build_probe, which compiles and links a tiny program. The launcher callbacks at the end
 * wrap the system check and turn its result into return codes and messages.
 */
#include "codegen/host/build_tools.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/host/child_run.h"
#include "codegen/host/host_state.h"
#include "codegen/host/host_switches.h"
#include "codegen/host/host_text.h"

namespace codegen_host {

const char* const kBuildToolsMissingText =
    "Native build tools are missing. Install CMake, Ninja, Python 3, and C/C++ compilers with your package manager, "
    "then check tools again.";
const char* const kCompilerMissingNote =
    "A C compiler is required to build the game. Install your distribution's build tools (on Debian: sudo apt "
    "install build-essential), then reopen this app.";

namespace {

constexpr const char* kProbeSource = "int main(void){return 0;}\n";

bool runs_with_version(const char* program) { return run_program({program, "--version"}) == 0; }

// Finds the first of the names on PATH and checks that it answers "--version".
bool first_found_runs(std::initializer_list<const char*> names) {
    // The first name present on PATH decides; a later name is tried only when the earlier ones are
    // not found.
    for (const char* name : names) {
        char found[256];
        if (find_on_path(name, found, sizeof found)) return runs_with_version(found);
    }
    return false;
}

const char* temp_root() {
    const char* t = env::tmpdir();
    return t ? t : "/tmp";
}

// Builds the probe program with the compiler in a private directory that nobody else can
// predict or pre-create, and removes everything afterwards.
bool build_probe(const std::vector<std::string>& compiler_and_flags, const char* path_prefix) {
    std::string tmpl = std::string(temp_root()) + "/vavadadiz-probe-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> dir(tmpl.begin(), tmpl.end());
    dir.push_back('\0');
    if (!::mkdtemp(dir.data())) return false;
    std::string src = std::string(dir.data()) + "/probe.c";
    std::string exe = std::string(dir.data()) + "/probe";
    // From here on each outcome only sets ok and falls through to the cleanup, because rmdir
    // removes the directory only once both files are gone.
    bool ok = false;
    int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        size_t len = std::strlen(kProbeSource);
        bool written = ::write(fd, kProbeSource, len) == (ssize_t)len;
        // The source is closed before the compiler reads it, and a failed or short write means
        // that no compiler is started.
        if (::close(fd) == 0 && written) {
            std::vector<std::string> argv = compiler_and_flags;
            argv.insert(argv.end(), {src, "-o", exe});
            ok = run_program(argv, ChildOutput::Discard, path_prefix) == 0;
        }
    }
    ::unlink(exe.c_str());
    ::unlink(src.c_str());
    ::rmdir(dir.data());
    return ok;
}

bool system_cc_builds_probe() {
    std::string cc;
    return path_lookup("cc", &cc) && build_probe({cc}, nullptr);
}

// A directory counts as a toolchain's program directory when it holds a regular file named cmake;
// whether that file runs is tested later, in host_portable_cmake_ready.
bool has_cmake_in(const char* bin_dir) {
    char cmake[1500];
    return join_path(cmake, bin_dir, "cmake") && is_regular_file(cmake);
}

bool min_version_disabled(const char* v) {
    return std::strcmp(v, "0") == 0 || strcasecmp(v, "off") == 0 || strcasecmp(v, "none") == 0;
}

const char* skip_version_prefix(const char* v) {
    // The digit is required so that a word such as "vendor" is left as it is.
    if ((v[0] == 'v' || v[0] == 'V') && v[1] >= '0' && v[1] <= '9') return v + 1;
    return v;
}

// Next dot-separated number; false when the list has ended.
bool next_version_number(const char*& p, bool& ended, unsigned long long& value) {
    // ended is sticky: after the first character that is neither a digit nor a dot following a
    // number, later calls return false. "1.0-rc2" therefore yields 1 and 0, and the suffix is
    // ignored.
    if (ended || !(*p >= '0' && *p <= '9')) {
        ended = true;
        return false;
    }
    value = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits beyond this bound are consumed but not added, which keeps value below 10^13 and
        // rules out overflow.
        if (value < 1000000000000ull) value = value * 10 + (unsigned long long)(*p - '0');
        ++p;
    }
    if (*p == '.')
        ++p;
    else
        ended = true;
    return true;
}

} // namespace

bool toolchain_version_at_least(const char* installed, const char* minimum) {
    const char* i = skip_version_prefix(installed ? installed : "");
    const char* m = skip_version_prefix(minimum ? minimum : "");
    bool i_end = false, m_end = false;
    for (;;) {
        unsigned long long iv = 0, mv = 0;
        // Both lists advance together before anything is compared. Installed 1.0.9 against minimum
        // 1.0.14 is equal twice, then 9 < 14 gives false; comparing as text would have put 9 above
        // 14. An empty or null minimum is met at once, while an empty installed version fails any
        // minimum that starts with a number.
        bool have_m = next_version_number(m, m_end, mv);
        bool have_i = next_version_number(i, i_end, iv);
        if (!have_m) return true;
        if (!have_i) return false;
        if (iv != mv) return iv > mv;
    }
}

bool read_toolchain_version(const char* toolchain_root, char* out, size_t cap) {
    char path[1500];
    if (!join_path(path, toolchain_root, "bramcor-toolchain.json")) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    // Only the first 4095 bytes are searched, and one byte is kept for the terminator that strstr
    // needs.
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // A plain text search, not a JSON parse: the first "version" in quotes must be followed by a
    // colon and a string, or the read fails. Escapes inside the string are not decoded.
    const char* p = std::strstr(buf, "\"version\"");
    if (!p) return false;
    // Nine characters: the seven letters and both quotes.
    p += 9;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p++ != ':') return false;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p++ != '"') return false;
    std::string v;
    while (*p && *p != '"' && v.size() < 63) v.push_back(*p++);
    return !v.empty() && copy_text(out, cap, v.c_str());
}

bool host_system_compiler_ready() {
    if (system_cc_builds_probe()) return true;
    // Only the failure is recorded here. The note stays set until host_toolchain_is_ready clears
    // it, and host_toolchain_repair_note hands it to the launcher.
    copy_text(host_state().toolchain_note, kCompilerMissingNote);
    return false;
}

bool host_system_toolchain_ready() {
    CodegenHostState& s = host_state();
    if (!system_cc_builds_probe()) return false;
    // Also fills cmake_path in the host state, and a later failure in this function does not undo
    // that.
    if (!find_on_path("cmake", s.cmake_path, sizeof s.cmake_path) || !runs_with_version(s.cmake_path)) return false;
    if (!first_found_runs({"python3", "python"})) return false;
    if (!first_found_runs({"ninja"})) return false;
    if (!first_found_runs({"cc", "gcc", "clang"})) return false;
    if (!first_found_runs({"c++", "g++", "clang++"})) return false;
    return true;
}

bool host_portable_cmake_ready() {
    CodegenHostState& s = host_state();
    const char* from_env = env::cmake();
    // A value from the environment that is not a regular file is passed over in favour of PATH.
    if (from_env && is_regular_file(from_env)) {
        if (!copy_text(s.cmake_path, from_env)) return false;
    } else if (!find_on_path("cmake", s.cmake_path, sizeof s.cmake_path)) {
        return false;
    }
    if (!runs_with_version(s.cmake_path)) return false;

    // A directory resolved earlier is reused without a new search; the checks below still run
    // against it.
    if (!s.toolchain_bin[0] && !resolve_toolchain_bin()) return false;
    char root[1400];
    // The version file lies beside bin, in its parent directory.
    if (!dir_of(root, sizeof root, s.toolchain_bin)) return false;

    const char* minimum = env::toolchain_min_version();
    if (!minimum || !*minimum) minimum = "1.0.14";
    if (!min_version_disabled(minimum)) {
        char installed[64];
        // With a minimum in force, a toolchain without a readable version is rejected.
        if (!read_toolchain_version(root, installed, sizeof installed)) return false;
        if (!toolchain_version_at_least(installed, minimum)) return false;
    }

    char cmake[1500], clang[1500], lld[1500];
    if (!join_path(cmake, s.toolchain_bin, "cmake") || !is_regular_file(cmake) || !runs_with_version(cmake))
        return false;
    // A toolchain that ships no clang is complete with its cmake alone. Once clang is present,
    // ld.lld must be there too, because the probe links with it.
    if (!join_path(clang, s.toolchain_bin, "clang") || !is_regular_file(clang)) return true;
    if (!join_path(lld, s.toolchain_bin, "ld.lld") || !is_regular_file(lld)) return false;
    if (!runs_with_version(clang)) return false;
    return build_probe({clang, "-fuse-ld=lld"}, s.toolchain_bin);
}

bool resolve_toolchain_bin_under(const char* dir) {
    CodegenHostState& s = host_state();
    if (!is_directory(dir)) return false;
    char bin[1400];
    // Two layouts are accepted: dir/bin/cmake, or dir/name/bin/cmake one level down. The direct
    // one wins.
    if (join_path(bin, dir, "bin") && has_cmake_in(bin)) return copy_text(s.toolchain_bin, bin);
    DIR* d = ::opendir(dir);
    if (!d) return false;
    bool found = false;
    // readdir gives no fixed order, so among several matching subdirectories the choice is not
    // defined by name or version.
    while (struct dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        char sub[1400];
        if (join_path(sub, dir, e->d_name) && is_directory(sub) && join_path(bin, sub, "bin") && has_cmake_in(bin)) {
            found = copy_text(s.toolchain_bin, bin);
            if (found) break;
        }
    }
    ::closedir(d);
    return found;
}

bool resolve_toolchain_bin() {
    CodegenHostState& s = host_state();
    // The directory reported by a tool run comes first, but it is checked again because it may
    // have been removed since.
    if (s.reported_toolchain_bin[0] && is_directory(s.reported_toolchain_bin) && has_cmake_in(s.reported_toolchain_bin))
        return copy_text(s.toolchain_bin, s.reported_toolchain_bin);

    for (const char* v : env::toolchain_dirs())
        if (resolve_toolchain_bin_under(v)) return true;

    if (s.project_root[0]) {
        char marker[1100], line[1400], tc[1100];
        if (join_path(marker, s.project_root, "toolchain/.vavadadiz-bin") && is_regular_file(marker) &&
            read_first_line(marker, line, sizeof line)) {
            trim_trailing(line, "\n\r ");
            // The marker line names the program directory itself, so it is tested directly and not
            // through a bin subdirectory.
            if (line[0] && is_directory(line) && has_cmake_in(line)) return copy_text(s.toolchain_bin, line);
        }
        if (join_path(tc, s.project_root, "toolchain") && resolve_toolchain_bin_under(tc)) return true;
    }

    std::vector<std::string> places;
    auto add = [&](const char* base, const char* rest) {
        if (!base) return;
        std::string p = rest ? std::string(base) + (std::string(base).back() == '/' ? "" : "/") + rest : base;
        // Different variables can lead to the same place; keeping the first avoids scanning it
        // twice and preserves the priority order.
        for (const std::string& q : places)
            if (q == p) return;
        places.push_back(p);
    };
    add(env::toolchain_cache(), nullptr);
    add(env::bramcor_data_home(), "toolchains/cmake-clang-v1");
    add(env::xdg_data_home(), "bramcor/toolchains/cmake-clang-v1");
    add(env::xdg_data_home(), "vavadadiz/toolchains/cmake-clang-v1");
    add(env::home(), ".local/share/bramcor/toolchains/cmake-clang-v1");
    add(env::home(), ".local/share/vavadadiz/toolchains/cmake-clang-v1");
    for (const std::string& place : places) {
        // Within each place, "latest" goes before "offline", and the place itself is the last
        // resort.
        for (const char* sub : {"latest", "offline"}) {
            char dir[1400];
            if (join_path(dir, place.c_str(), sub) && resolve_toolchain_bin_under(dir)) return true;
        }
        if (resolve_toolchain_bin_under(place.c_str())) return true;
    }
    return false;
}

int host_toolchain_is_ready() {
    if (!discover_project_root()) return 0;
    // Clears a note left by an earlier compiler check, so that the launcher does not show it after
    // this new check.
    host_state().toolchain_note[0] = '\0';
    return host_system_toolchain_ready() ? 1 : 0;
}

int host_ensure_toolchain_with_progress(int mode, const char* option, char* error, int error_size,
                                        OstrelLauncherProgressFn progress, void* job) {
    // Returns 0 so that a caller can report and leave in one statement; a null or zero-sized error
    // buffer is accepted.
    auto fail = [&](const char* text) {
        if (error && error_size > 0) std::snprintf(error, (size_t)error_size, "%s", text);
        return 0;
    };
    if (!discover_project_root()) return fail("Project root is not available.");
    if (progress) progress(job, "Checking native build tools…", 0.02f);
    // This callback checks but installs nothing: missing tools end in the text that asks the
    // player to install them.
    if (host_system_toolchain_ready()) return 1;
    return fail(kBuildToolsMissingText);
}

int host_toolchain_update_available(char* current, int current_size, char* latest, int latest_size) {
    // Both versions are emptied so that the caller never reads stale text along with the answer
    // "no update".
    if (current && current_size > 0) current[0] = '\0';
    if (latest && latest_size > 0) latest[0] = '\0';
    return 0;
}

const char* host_toolchain_repair_note() {
    const char* note = host_state().toolchain_note;
    // The result points into the host state, so it changes when the note is rewritten; null means
    // that there is nothing to tell.
    return note[0] ? note : nullptr;
}

} // namespace codegen_host
