#include "codegen/host/host_state.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codegen/host/child_run.h"
#include "codegen/host/host_switches.h"
#include "codegen/host/host_text.h"

namespace codegen_host {
namespace {

CodegenHostState s_state{};

const char* or_default(const char* v, const char* def) { return v && *v ? v : def; }

const VavadadizCodegenConfig* active() { return s_state.config; }

// Splits the stem list; calls fn for every usable entry until it returns true.
template <typename Fn>
bool for_each_stem(Fn fn) {
    std::string list = kCodegenBiosStems;
    size_t start = 0;
    for (;;) {
        size_t end = list.find('|', start);
        std::string stem = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!stem.empty() && stem.size() < 512 && fn(stem)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool file_has_line_containing(const char* path, const char* needle) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char piece[4096];
    bool found = false;
    while (!found && std::fgets(piece, sizeof piece, f)) found = std::strstr(piece, needle) != nullptr;
    std::fclose(f);
    return found;
}

bool walk_up_for_project_root(const char* start) {
    char dir[1024];
    if (!copy_text(dir, start)) return false;
    for (int level = 0; level < 10 && dir[0]; ++level) {
        if (looks_like_project_root(dir)) return copy_text(s_state.project_root, dir);
        if (std::strcmp(dir, "/") == 0) return false;
        char up[1024];
        if (!dir_of(up, sizeof up, dir) || std::strcmp(up, dir) == 0) return false;
        std::memcpy(dir, up, sizeof dir);
    }
    return false;
}

// Release installs keep their sources in a sibling tree: <x>/releases/<ver> next to <x>/src/current.
bool try_bramcor_src_current(const char* start) {
    char dir[1024];
    if (!copy_text(dir, start)) return false;
    for (int level = 0; level < 8 && dir[0]; ++level) {
        char parent[1024], grandparent[1024], candidate[1100];
        bool has_parent = dir_of(parent, sizeof parent, dir) && std::strcmp(parent, dir) != 0;
        if (std::strcmp(file_name_part(dir), "releases") == 0 && has_parent &&
            join_path(candidate, parent, "src/current") && looks_like_project_root(candidate))
            return copy_text(s_state.project_root, candidate);
        if (has_parent && std::strcmp(file_name_part(parent), "releases") == 0 &&
            dir_of(grandparent, sizeof grandparent, parent) && join_path(candidate, grandparent, "src/current") &&
            looks_like_project_root(candidate))
            return copy_text(s_state.project_root, candidate);
        if (!has_parent || std::strcmp(dir, "/") == 0) return false;
        std::memcpy(dir, parent, sizeof dir);
    }
    return false;
}

// Product name: the name file's first line when it has one, else the configured name.
void exe_name_from(const char* dir, char* name, size_t cap) {
    copy_text(name, cap, s_state.exe_basename[0] ? s_state.exe_basename : active()->exe_basename);
    const char* target = active()->cmake_target;
    if (!target || !*target) return;
    char file_name[512], path[1700], line[256];
    std::snprintf(file_name, sizeof file_name, "vavadadiz_exe_name-%s.txt", target);
    if (!join_path(path, dir, file_name) || !read_first_line(path, line, sizeof line)) return;
    trim_trailing(line, "\t\n\r ");
    if (line[0]) copy_text(name, cap, line);
}

} // namespace

CodegenHostState& host_state() { return s_state; }
void reset_host_state() { s_state = CodegenHostState{}; }

bool config_usable(const VavadadizCodegenConfig* c) {
    return c && c->cmake_target && *c->cmake_target && c->exe_basename && *c->exe_basename;
}
const char* cfg_display_name(const VavadadizCodegenConfig* c) { return or_default(c->display_name, "Game"); }
const char* cfg_project_root_env(const VavadadizCodegenConfig* c) {
    return or_default(c->project_root_env, "VAVADADIZ_PROJECT_ROOT");
}
const char* cfg_build_dir_env(const VavadadizCodegenConfig* c) {
    return or_default(c->build_dir_env, "VAVADADIZ_BUILD_DIR");
}
const char* cfg_force_setup_env(const VavadadizCodegenConfig* c) {
    return or_default(c->force_setup_env, "VAVADADIZ_FORCE_SETUP");
}
const char* cfg_cli_relpath(const VavadadizCodegenConfig* c) {
    return or_default(c->cli_relpath, "vavadadiz/vavadadiz_cli.py");
}
const char* cfg_root_marker(const VavadadizCodegenConfig* c) { return or_default(c->root_marker, "game.toml"); }
const char* cfg_generator_config(const VavadadizCodegenConfig* c) {
    return or_default(c->generator_config, "game.toml");
}
const char* cfg_game_dispatch(const VavadadizCodegenConfig* c) {
    return or_default(c->game_dispatch, "generated/SLZX_651.38_dispatch.c");
}
const char* cfg_build_dir_name(const VavadadizCodegenConfig* c) { return or_default(c->build_dir_name, "build"); }
bool force_setup_requested(const VavadadizCodegenConfig* c) { return env::named_flag(cfg_force_setup_env(c)); }

bool first_bios_stem(char* out, size_t cap) {
    return for_each_stem(
        [&](const std::string& stem) { return stem != "OpenBIOS" && copy_text(out, cap, stem.c_str()); });
}

bool looks_like_project_root(const char* dir) {
    if (!active() || !dir || !*dir) return false;
    char marker[1100], cli[1100];
    return join_path(marker, dir, cfg_root_marker(active())) && is_regular_file(marker) &&
           resolve_cli_path(dir, cli, sizeof cli);
}

bool resolve_cli_path(const char* root, char* out, size_t cap) {
    if (!active()) return false;
    if (join_path(out, cap, root, cfg_cli_relpath(active())) && is_regular_file(out)) return true;
    if (join_path(out, cap, root, "vavadadiz/vavadadiz_cli.py") && is_regular_file(out)) return true;
    if (cap) out[0] = '\0';
    return false;
}

bool discover_project_root() {
    if (s_state.project_root[0]) return true;
    if (!active()) return false;
    const char* from_env = env::named(cfg_project_root_env(active()));
    if (from_env && *from_env && looks_like_project_root(from_env)) return copy_text(s_state.project_root, from_env);
    char cwd[1024];
    if (::getcwd(cwd, sizeof cwd) && (walk_up_for_project_root(cwd) || try_bramcor_src_current(cwd))) return true;
    char exe_dir[1024];
    if (resolve_host_exe_dir(exe_dir, sizeof exe_dir) &&
        (walk_up_for_project_root(exe_dir) || try_bramcor_src_current(exe_dir)))
        return true;
    return false;
}

bool find_python(char* out, size_t size) {
    const char* over = env::python_override();
    if (over && is_regular_file(over)) return copy_text(out, size, over);
    const char* py = env::python();
    if (py && is_regular_file(py)) return copy_text(out, size, py);
    if (find_on_path("python3", out, size)) return true;
    if (find_on_path("python", out, size)) return true;
    if (size) out[0] = '\0';
    return false;
}

bool resolve_build_paths() {
    if (!active() || !discover_project_root()) return false;
    const char* root = s_state.project_root;
    const char* from_env = env::named(cfg_build_dir_env(active()));
    bool have = false;
    if (from_env && *from_env) {
        have = copy_text(s_state.build_dir, from_env);
        if (!have) return false;
    }
    if (!have) {
        const char* candidates[] = {cfg_build_dir_name(active()), "build-release", "build", "build-ci"};
        for (const char* name : candidates) {
            char dir[1100];
            if (join_path(dir, root, name) && is_directory(dir)) {
                have = copy_text(s_state.build_dir, dir);
                break;
            }
        }
    }
    if (!have) {
        const char* name = or_default(active()->build_dir_name, "build-release");
        if (!join_path(s_state.build_dir, root, name)) return false;
    }
    char name[256];
    exe_name_from(s_state.build_dir, name, sizeof name);
    if (!name[0]) return false;
    return join_path(s_state.product_exe, s_state.build_dir, name);
}

bool bios_backends_missing() {
    if (!s_state.project_root[0] && !discover_project_root()) return true;
    char gen_dir[1100];
    if (!join_path(gen_dir, s_state.project_root, "vavadadiz/generated")) return true;
    bool present = for_each_stem([&](const std::string& stem) {
        char full[1700], dispatch[1700];
        if (!join_path(full, gen_dir, (stem + "_full.c").c_str()) || !is_regular_file(full)) return false;
        if (!join_path(dispatch, gen_dir, (stem + "_dispatch.c").c_str())) return false;
        return file_has_line_containing(dispatch, (stem + "_psx_bios_backend").c_str());
    });
    return !present;
}

bool game_dispatch_present() {
    char path[1100];
    return active() && discover_project_root() && join_path(path, s_state.project_root, cfg_game_dispatch(active())) &&
           is_regular_file(path);
}

bool diagnostic_requested(int argc, char** argv) {
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        if (std::strcmp(argv[i], "--diagnostic") == 0) return true;
    if (env::diagnostic()) return true;
    char marker[1100];
    return discover_project_root() && join_path(marker, s_state.project_root, kDiagnosticMarker) &&
           is_regular_file(marker);
}

bool resolve_diagnostic_exe_path(char* out, size_t cap) {
    if (!active() || !discover_project_root()) return false;
    char dir[1100], name[256];
    if (!join_path(dir, s_state.project_root, kDiagnosticDir)) return false;
    exe_name_from(dir, name, sizeof name);
    return name[0] && join_path(out, cap, dir, name);
}

bool diagnostic_build_present() {
    char exe[1100];
    return resolve_diagnostic_exe_path(exe, sizeof exe) && is_regular_file(exe);
}

bool host_self_exe_path(char* out, size_t cap) {
    const char* appimage = env::appimage();
    if (appimage && is_regular_file(appimage)) return copy_text(out, cap, appimage);
    return real_path(out, cap, "/proc/self/exe");
}

bool resolve_host_exe_dir(char* out, size_t cap) {
    char exe[PATH_MAX];
    return host_self_exe_path(exe, sizeof exe) && dir_of(out, cap, exe);
}

} // namespace codegen_host
