#include "codegen/host/host_handover.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "codegen/bios/known_bios.h"
#include "codegen/host/bios_adoption.h"
#include "codegen/host/build_tools.h"
#include "codegen/host/child_run.h"
#include "codegen/host/generator_driver.h"
#include "codegen/host/host_state.h"
#include "codegen/host/host_switches.h"
#include "codegen/host/host_text.h"

namespace codegen_host {
namespace {

bool has_arg(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc && argv[i]; ++i)
        if (std::strcmp(argv[i], wanted) == 0) return true;
    return false;
}

void copy_names(const VavadadizCodegenConfig* config) {
    CodegenHostState& s = host_state();
    s.config = config;
    copy_text(s.display_name, cfg_display_name(config));
    copy_text(s.target, config->cmake_target);
    copy_text(s.exe_basename, config->exe_basename);
}

void print_bool(FILE* out, const char* key, bool value, bool last = false) {
    std::fprintf(out, "  \"%s\": %s%s\n", key, value ? "true" : "false", last ? "" : ",");
}

void print_str(FILE* out, const char* key, const char* value, bool last = false) {
    std::fprintf(out, "  \"%s\": ", key);
    host_json_str(out, value);
    std::fprintf(out, "%s\n", last ? "" : ",");
}

int collect_diagnostics(const VavadadizCodegenConfig* config) {
    CodegenHostState& s = host_state();
    if (!config_usable(config)) {
        std::fprintf(stderr, "vavadadiz-codegen: no codegen host config linked\n");
        return 1;
    }
    s.config = config;
    if (!discover_project_root()) {
        std::fprintf(stderr, "vavadadiz-codegen: project root not found\n");
        return 1;
    }
    if (!find_python(s.python, sizeof s.python)) {
        std::fprintf(stderr,
                     "vavadadiz-codegen: no usable Python; install Python 3 or the portable toolchain, then rerun "
                     "--collect-diagnostics\n");
        return 1;
    }
    char cli[1100];
    if (!join_path(cli, s.project_root, cfg_cli_relpath(config))) {
        std::fprintf(stderr, "vavadadiz-codegen: CLI path too long\n");
        return 1;
    }
    std::fflush(stdout);
    int status = run_program({s.python, cli, "diagnostics", "--project-root", s.project_root}, ChildOutput::Inherit);
    return status == 0 ? 0 : 1;
}

void remove_bios_cfgs(const char* target) {
    const CodegenHostState& s = host_state();
    write_sidecar_near_exe(target, "bios.cfg", "");
    write_line_file("bios.cfg", "");
    char path[1400];
    if (s.project_root[0] && join_path(path, s.project_root, "bios.cfg")) write_line_file(path, "");
    if (s.build_dir[0] && s.exe_basename[0] && join_path(path, s.build_dir, s.exe_basename))
        write_sidecar_near_exe(path, "bios.cfg", "");
}

void change_to_project_root() {
    const char* root = host_state().project_root;
    if (root[0] && ::chdir(root) != 0)
        std::fprintf(stderr, "vavadadiz-codegen: chdir(%s) failed: %s\n", root, std::strerror(errno));
}

std::vector<char*> c_argv(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

} // namespace

bool handover_adds_launcher(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--launcher") || !std::strcmp(a, "--no-launcher") || !std::strcmp(a, "--headless"))
            return false;
        if (!std::strcmp(a, "--replay") && i + 1 < argc && argv[i + 1]) return false;
    }
    if (env::no_launcher()) return false;
    return !env::headless();
}

std::vector<std::string> handover_argv(const char* product_exe, int argc, char** argv) {
    std::vector<std::string> args{product_exe};
    for (int i = 1; i < argc && argv[i]; ++i)
        if (std::strcmp(argv[i], "--diagnostic") != 0) args.emplace_back(argv[i]);
    if (handover_adds_launcher(argc, argv)) args.emplace_back("--launcher");
    return args;
}

void host_json_str(FILE* out, const char* text) {
    std::fputc('"', out);
    for (const char* p = text ? text : ""; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c < 0x20)
            std::fprintf(out, "\\u%04x", c); // keeps the report valid JSON for any path
        else
            std::fputc(c, out);
    }
    std::fputc('"', out);
}

bool overlay_cache_configured() {
    const CodegenHostState& s = host_state();
    char path[1100];
    if (!join_path(path, s.project_root, "game.toml")) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool on = false;
    char line[1600];
    while (std::fgets(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (std::strncmp(p, "overlay_cache", 13) != 0) continue;
        p += 13;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '=') continue;
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        on = std::strncmp(p, "true", 4) == 0;
    }
    std::fclose(f);
    return on;
}

int print_setup_selfcheck(int argc, char** argv, FILE* out) {
    CodegenHostState& s = host_state();
    const VavadadizCodegenConfig* config = s.config;
    if (!config_usable(config)) {
        std::fprintf(out, "{\"error\": \"no codegen host config linked\"}\n");
        return 1;
    }
    if (!discover_project_root()) {
        std::fprintf(out, "{\"error\": \"project root not found\"}\n");
        return 1;
    }
    bool game = game_dispatch_present();
    bool bios = !bios_backends_missing();
    bool missing = vavadadiz_codegen_host_sources_missing(config) != 0;
    s.toolchain_note[0] = '\0';
    s.toolchain_bin[0] = '\0';
    // Both checks run so that the note reflects the compiler even without a portable toolchain.
    bool portable = host_portable_cmake_ready();
    bool compiler = host_system_compiler_ready();
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", PSX_SCPH1001_CRC32);

    std::fprintf(out, "{\n");
    print_str(out, "display_name", cfg_display_name(config));
    print_str(out, "project_root", s.project_root);
    print_str(out, "expected_bios_stem", psx_known_bios_images[0].stem);
    print_str(out, "expected_bios_id", psx_known_bios_images[0].display_name);
    print_str(out, "expected_bios_crc32", crc);
    print_str(out, "game_dispatch", cfg_game_dispatch(config));
    print_bool(out, "game_dispatch_present", game);
    print_bool(out, "bios_backends_present", bios);
    print_bool(out, "sources_missing", missing);
    print_str(out, "diagnostic_dir", kDiagnosticDir);
    print_bool(out, "diagnostic_build_present", diagnostic_build_present());
    print_str(out, "diagnostic_marker", kDiagnosticMarker);
    print_bool(out, "diagnostic_mode_requested", diagnostic_requested(argc, argv));
    print_bool(out, "overlay_cache_configured", overlay_cache_configured());
    print_bool(out, "toolchain_ready", portable && compiler);
    print_str(out, "toolchain_note", s.toolchain_note, true);
    std::fprintf(out, "}\n");
    std::fflush(out);
    return missing ? 2 : 0;
}

bool host_build_diagnostic_on_demand(char* out_exe, size_t cap, char* error, size_t error_cap) {
    CodegenHostState& s = host_state();
    auto fail = [&](const char* fmt, const char* arg) {
        if (error && error_cap) std::snprintf(error, error_cap, fmt, arg);
        return false;
    };
    if (!s.cli_path[0] && !resolve_cli_path(s.project_root, s.cli_path, sizeof s.cli_path))
        return fail("vavadadiz_cli.py not found under %s", s.project_root);
    if (!join_path(s.config_path, s.project_root, cfg_generator_config(s.config)) || !is_regular_file(s.config_path))
        return fail("game.toml not found under %s", s.project_root);
    s.local_tools = true;
    if (!host_rebuild_game_ex(nullptr, false, true, nullptr, 0, error, (int)error_cap, nullptr, nullptr)) return false;
    if (!resolve_diagnostic_exe_path(out_exe, cap) || !is_regular_file(out_exe))
        return fail("build finished but %s/ has no product", kDiagnosticDir);
    return true;
}

} // namespace codegen_host

using namespace codegen_host;

extern "C" int vavadadiz_codegen_host_sources_missing(const VavadadizCodegenConfig* config) {
    if (!config_usable(config)) return 0;
    host_state().config = config;
    if (!discover_project_root()) return 0;
    if (!game_dispatch_present()) return 1;
    return bios_backends_missing() ? 1 : 0;
}

extern "C" void vavadadiz_codegen_host_forward_if_built(const VavadadizCodegenConfig* config, int argc, char** argv) {
    if (!argv) return;
    if (has_arg(argc, argv, "--setup-selfcheck")) {
        if (config) host_state().config = config;
        std::exit(print_setup_selfcheck(argc, argv, stdout));
    }
    if (has_arg(argc, argv, "--collect-diagnostics")) std::exit(collect_diagnostics(config));
    if (!config_usable(config) || env::no_forward()) return;

    CodegenHostState& s = host_state();
    copy_names(config);
    if (force_setup_requested(config)) return;
    if (vavadadiz_codegen_host_sources_missing(config) || !discover_project_root() || !resolve_build_paths()) return;

    if (diagnostic_requested(argc, argv)) {
        char diag[1100];
        if (resolve_diagnostic_exe_path(diag, sizeof diag) && is_regular_file(diag)) {
            copy_text(s.product_exe, diag);
            std::fprintf(stderr,
                         "vavadadiz-codegen: diagnostic mode requested (%s / --diagnostic / %s):\n  reports land "
                         "under %s\n",
                         kDiagnosticMarker, "VAVADADIZ_DIAGNOSTIC", kDiagnosticDir);
        } else {
            std::fprintf(stderr,
                         "vavadadiz-codegen: diagnostic mode requested but %s/ has no product yet; building it now "
                         "(the diagnostic product is built on first request, not at setup).\n",
                         kDiagnosticDir);
            char error[512] = "";
            if (host_build_diagnostic_on_demand(diag, sizeof diag, error, sizeof error))
                copy_text(s.product_exe, diag);
            else
                std::fprintf(stderr,
                             "vavadadiz-codegen: diagnostic build failed (%s); starting the normal build. Run the CLI "
                             "rebuild with --diagnostic-only --diagnostic-dir to create it by hand.\n",
                             error[0] ? error : "unknown error");
        }
    }

    char self[PATH_MAX];
    if (!is_regular_file(s.product_exe) || !host_self_exe_path(self, sizeof self) || same_file(s.product_exe, self))
        return;
    std::fprintf(stderr, "vavadadiz-codegen: setup host forwarding to product build:\n  %s\n", s.product_exe);
    sync_project_disc_cfg_to_product(s.product_exe);
    sync_project_settings_to_product(s.product_exe);
    std::vector<std::string> args = handover_argv(s.product_exe, argc, argv);
    std::vector<char*> exec_args = c_argv(args);
    change_to_project_root();
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(s.product_exe, exec_args.data());
    std::perror("vavadadiz-codegen: execv product exe failed");
}

extern "C" void vavadadiz_codegen_host_relaunch_or_exit(const char* disc_path) {
    CodegenHostState& s = host_state();
    char relaunch[512];
    if (!psx::codegen_launcher_seams.ostrel_launcher_relaunch_exe(relaunch, sizeof relaunch)) {
        std::fprintf(stderr, "vavadadiz-codegen: relaunch requested but no path\n");
        std::exit(1);
    }
    const char* target = s.product_exe[0] ? s.product_exe : relaunch;
    char path[1400];
    if (disc_path && *disc_path) {
        write_sidecar_near_exe(target, "disc.cfg", disc_path);
        write_line_file("disc.cfg", disc_path);
        if (s.project_root[0] && join_path(path, s.project_root, "disc.cfg")) write_line_file(path, disc_path);
    } else {
        sync_project_disc_cfg_to_product(target);
    }
    sync_project_settings_to_product(target);

    char bios[1100] = "";
    bool have_bios = false, skip_bios = false;
    if (s.staged_bios[0] && absolutize_existing_file(bios, sizeof bios, s.staged_bios)) {
        have_bios = true;
    } else if (s.bios_decided) {
        remove_bios_cfgs(target);
        skip_bios = true;
    } else {
        char line[1100] = "";
        bool got = read_first_line("bios.cfg", line, sizeof line);
        if (got) trim_trailing(line, " \t\r\n");
        if ((!got || !line[0]) && s.project_root[0] && join_path(path, s.project_root, "bios.cfg") &&
            read_first_line(path, line, sizeof line))
            trim_trailing(line, " \t\r\n");
        have_bios = line[0] && absolutize_existing_file(bios, sizeof bios, line);
    }
    if (have_bios && !skip_bios && copy_text(s.staged_bios, bios)) {
        write_sidecar_near_exe(target, "bios.cfg", bios);
        write_line_file("bios.cfg", bios);
        if (s.project_root[0] && join_path(path, s.project_root, "bios.cfg")) write_line_file(path, bios);
    }

    change_to_project_root();
    std::fprintf(stderr, "vavadadiz-codegen: relaunching %s\n", relaunch);
    std::fflush(stdout);
    std::fflush(stderr);
    char launcher_flag[] = "--launcher";
    char* args[] = {relaunch, launcher_flag, nullptr};
    ::execv(relaunch, args);
    std::perror("vavadadiz-codegen: execv failed");
    std::exit(1);
}
