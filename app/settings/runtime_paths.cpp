/*
 * Resolves the runtime's files against the folder that exe_dir_from_argv gives. Lookups try that
 * folder first, then its parents, and report a miss as an empty path. One-line sidecar files in
 * the same folder remember a path between runs: the writer stores it and the reader anchors it on
 * that folder again. The launcher's two ini paths are process-wide state, empty until
 * ae_oui_set_sidecar_paths has run.
 */
#include "app/settings/runtime_paths.h"

#include <cctype>
#include <fstream>

#include "config/file_replace.h"
#include "config/host_resolve.h"
#include "config/user_settings.h"

namespace fs = std::filesystem;

namespace {
// A sidecar's line is one path; anything longer is not one we wrote.
constexpr std::size_t kMaxSidecarLine = 4096;

struct LauncherSidecars {
    std::string config_ini;
    std::string keybinds_ini;
} s_sidecars;
} // namespace

fs::path anchor_on_exe_dir(const char* argv0, const fs::path& p) {
    if (p.empty()) return {};
    return VAVAdadizV4::host_resolve(exe_dir_from_argv(argv0), p);
}

fs::path anchor_card_path(const char* argv0, const fs::path& p) {
    // An empty path stays empty, so an unset card never turns into the program's folder.
    if (p.empty() || p.has_root_directory()) return p;
    return anchor_on_exe_dir(argv0, p).lexically_normal();
}

// Returns the folder that holds rel, not the joined path, so callers append rel themselves. If
// start is the file /a/b/game, the search tries /a/b, /a, then /.
fs::path find_upward(const fs::path& start, const fs::path& rel) {
    std::error_code ec;
    fs::path dir = fs::absolute(start, ec);
    if (ec) dir = fs::current_path();
    if (!fs::is_directory(dir, ec)) dir = dir.parent_path();
    for (;;) {
        // symlink_status does not follow links, so a dangling symlink still counts as found.
        if (fs::exists(fs::symlink_status(dir / rel, ec))) return dir;
        fs::path parent = dir.parent_path();
        // The root is its own parent; this ends the climb once the root has been tried.
        if (parent.empty() || parent == dir) break;
        dir = parent;
    }
    return {};
}

fs::path resolve_existing_runtime_path(const char* name, const char* argv0) {
    if (!name || !*name) return {};
    std::error_code ec;
    fs::path p(name);
    if (p.has_root_directory()) return fs::exists(p, ec) ? p : fs::path();
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (fs::exists(exe_dir / p, ec)) return fs::absolute(exe_dir / p);
    fs::path above = find_upward(exe_dir, p);
    if (!above.empty()) return fs::absolute(above / p);
    return {};
}

fs::path sidecar_cfg_path(const char* argv0, const std::string& file_name) {
    return exe_dir_from_argv(argv0) / file_name;
}

fs::path read_cached_path(const char* argv0, const std::string& file_name) {
    std::ifstream in(sidecar_cfg_path(argv0, file_name), std::ios::binary);
    if (!in) return {};
    std::string line;
    char c;
    while (in.get(c) && c != '\n') {
        // A line of exactly 4096 characters passes; one more yields an empty path, not a truncated
        // one.
        if (line.size() == kMaxSidecarLine) return {};
        line.push_back(c);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return {};
    return anchor_on_exe_dir(argv0, line);
}

void write_cached_path(const char* argv0, const std::string& file_name, const fs::path& p) {
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const std::string stored = VAVAdadizV4::relative_to_folder(p, exe_dir, fs::path());
    // A sidecar cut short by a crash would lose the player's choice: replace it whole.
    VAVAdadizV4::replace_file_atomically(exe_dir / file_name, stored + "\n", 0644);
}

extern "C" void ae_oui_set_sidecar_paths(const char* argv0) {
    const fs::path dir = exe_dir_from_argv(argv0 ? argv0 : "");
    s_sidecars.config_ini = (dir / "config.ini").string();
    s_sidecars.keybinds_ini = (dir / "keybinds.ini").string();
}

const std::string& launcher_config_ini_path() { return s_sidecars.config_ini; }
const std::string& launcher_keybinds_ini_path() { return s_sidecars.keybinds_ini; }

std::string region_label_from_serial(std::string_view serial) {
    // Three characters are enough for LSP, and substr clamps to what is there. "slus-123" is cut
    // to "slus", raised to "SLUS" and gives "(USA)".
    if (serial.size() < 3) return {};
    std::string up(serial.substr(0, 4));
    for (char& c : up) c = (char)std::toupper((unsigned char)c);
    const std::string_view four(up), three = four.substr(0, 3);
    if (four == "SCUS" || four == "SLUS" || three == "LSP") return "(USA)";
    if (four == "SCES" || four == "SLES") return "(Europe)";
    if (four == "SCPS" || four == "SLPS" || four == "SLPM") return "(Japan)";
    return {};
}
