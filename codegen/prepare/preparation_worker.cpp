/*
 * Settles in one pass where captures go, which compiler can be used and which command the
 * background compile runs. overlay_prepare_worker drives the pass: the helpers above it give it
 * the store path, the compiler path and the composed argument vector, and it hands the results to
 * the capture, loader, autocompile and code provider modules. A folder that cannot be created is
 * reported on stderr and worked around. A broken shared store, a missing bundled compiler or a
 * store path refused twice is thrown, and OverlayWorkerThread carries that exception to whoever
 * joins.
 */
#include "codegen/prepare/preparation_worker.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "codegen/bios/bios_module.h"
#include "codegen/capture/autocapture.h"
#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/code_provider.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/loader/tracked_copies.h"
#include "codegen/prepare/prepare_switches.h"

namespace psx::prepare {
namespace {

// Counts the executable's own directory as the first of the eight.
constexpr int kExeAncestorDirs = 8;

// Text that is all whitespace leaves both ends equal and gives an empty string. The casts matter
// because isspace is undefined for negative char values, which bytes above 127 can be.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char)s[a])) ++a;
    while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A value wholly inside one pair of matching quotes loses them.
std::string unquote(const std::string& v) {
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool is_hex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit((unsigned char)c)) return false;
    return true;
}

[[noreturn]] void shared_store_broken(const std::string& what) {
    throw std::runtime_error("shared overlay compiler unavailable or corrupt: " + what +
                             "; re-run the Toolcrate with --repair-shared-toolchain, or rebuild as portable");
}

// Accepts the compiler only when the marker and compiler.txt agree: the digest in the marker must
// also be in the name of the store folder that holds the compiler. For a digest D the line has to
// read like /some/dir/overlay-clang-D/bin/clang. Any mismatch throws, so a damaged shared setup
// never falls through to another compiler.
fs::path shared_store_compiler(const fs::path& toolchain, const fs::path& marker, const std::string& line) {
    std::error_code ec;
    const auto size = fs::file_size(marker, ec);
    // 64 hex digits and one newline make 65 bytes.
    if (ec || size != 65) shared_store_broken(marker.string());
    std::ifstream f(marker, std::ios::binary);
    std::string digest, extra;
    // The second getline has to fail, which proves that nothing follows the digest's newline.
    if (!std::getline(f, digest) || !is_hex64(digest) || std::getline(f, extra)) shared_store_broken(marker.string());
    const fs::path compiler = line;
    const fs::path compiler_txt = toolchain / "compiler.txt";
    if (!compiler.is_absolute() || compiler.filename() != "clang" || compiler.parent_path().filename() != "bin")
        shared_store_broken(compiler_txt.string());
    // Two steps up from the binary: first bin, then the store folder.
    const fs::path store = compiler.parent_path().parent_path();
    if (store.filename() != "overlay-clang-" + digest) shared_store_broken(store.string());
    return compiler;
}

// A missing or empty file gives an empty string, which resolve_overlay_compiler_path reads as no
// compiler named. Trailing carriage returns and spaces go, since they would otherwise become part
// of the path.
std::string first_line_of(const fs::path& file) {
    std::ifstream f(file);
    std::string line;
    if (!f || !std::getline(f, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

fs::path exe_dir_of(const OverlayWorkerInputs& in) {
    if (!in.exe_dir.empty()) return in.exe_dir;
    std::error_code ec;
    // argv[0] may be relative, so it is resolved against the current directory; if that fails, the
    // current directory itself stands in.
    fs::path p = fs::absolute(in.program_path, ec);
    return ec ? fs::path(".") : p.parent_path();
}

} // namespace

fs::path resolve_overlay_capture_path(const fs::path& base, const std::string& value) {
    const fs::path v = value;
    return v.is_absolute() ? v : base / v;
}

bool read_capture_env_file(const fs::path& file, CaptureEnvValues* values) {
    std::ifstream f(file);
    if (!f) return false;
    std::string raw;
    while (std::getline(f, raw)) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = unquote(trim(line.substr(eq + 1)));
        if (key == "PSX_OVERLAY_CAPTURES")
            values->store = value;
        else if (key == "PSX_OVERLAY_CAPTURE_ROOT")
            values->root = value;
        else
            continue;
        // Reached just for the two known keys, so a file that sets neither leaves the earlier base
        // alone. Relative values thus resolve against the folder of the file that named them.
        values->base = file.parent_path();
    }
    return true;
}

CaptureEnvValues find_capture_env(const fs::path& project_root, const fs::path& exe_dir) {
    CaptureEnvValues v;
    v.base = project_root;
    // Values from the process environment end the search before any file is opened, and relative
    // ones resolve against the project root.
    if (auto s = switches::kOverlayCaptures.get()) v.store = *s;
    if (auto r = switches::kOverlayCaptureRoot.get()) v.root = *r;
    if (!v.store.empty() || !v.root.empty()) return v;
    std::vector<fs::path> candidates = {project_root / ".vavadadiz.env", project_root / ".env"};
    fs::path dir = exe_dir;
    for (int i = 0; i < kExeAncestorDirs; ++i) {
        candidates.push_back(dir / ".vavadadiz.env");
        const fs::path up = dir.parent_path();
        // The parent of the filesystem root is the root itself, and a relative path runs out to an
        // empty one; both end the climb early.
        if (up == dir || up.empty()) break;
        dir = up;
    }
    for (const fs::path& file : candidates) {
        if (!read_capture_env_file(file, &v)) continue;
        // A file that opens but gives neither key a value does not stop the search. The first one
        // that gives either does, so store and root are not gathered from several files.
        if (!v.store.empty() || !v.root.empty()) break;
    }
    return v;
}

// An explicit store path wins over a root, and a root over the default beside the executable. With
// base /p, root caps and game id G the result is /p/caps/G/overlay_captures.json. If the folder
// cannot be created, the default is returned instead.
fs::path choose_capture_store(const CaptureEnvValues& values, const fs::path& exe_dir, const std::string& game_id) {
    const fs::path fallback = exe_dir / "overlay_captures.json";
    fs::path store;
    if (!values.store.empty())
        store = resolve_overlay_capture_path(values.base, values.store);
    else if (!values.root.empty())
        store = resolve_overlay_capture_path(values.base, values.root) / game_id / "overlay_captures.json";
    else
        store = fallback;
    std::error_code ec;
    const fs::path dir = store.parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "vavadadiz: cannot create overlay capture store %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return fallback;
    }
    return store.lexically_normal();
}

fs::path resolve_overlay_compiler_path(const fs::path& toolchain, const std::string& line) {
    const fs::path marker = toolchain / "compiler-store.sha256";
    std::error_code ec;
    // symlink_status does not follow links, so a marker that is a dangling link still counts as
    // present. It then fails the strict check instead of passing for a portable bundle.
    if (fs::exists(fs::symlink_status(marker, ec))) return shared_store_compiler(toolchain, marker, line);
    if (line.empty()) return {};
    const fs::path given = line;
    fs::path compiler = given.is_absolute() ? given : toolchain / given;
    compiler = fs::absolute(compiler, ec).lexically_normal();
    if (!ec && fs::is_regular_file(compiler, ec)) return compiler;
    // A relative line names a file inside the bundle, so its absence means a broken bundle and
    // throws. A missing absolute path just gives an empty result, which the worker treats as no
    // compiler.
    if (!given.is_absolute())
        throw std::runtime_error("bundled overlay compiler is missing: " + (toolchain / given).string());
    return {};
}

// The paths are separate words of an argument vector, so spaces in them need no quoting. The word
// picks the tier, and --gcc is left out when no compiler path was resolved.
std::vector<std::string> compose_autocompile_command(const AutocompilePaths& p, const std::string& word) {
    std::vector<std::string> cmd = {p.python.string(),   (p.toolchain / "compile_overlays.py").string(),
                                    "--captures",        p.store.string(),
                                    "--game-toml",       p.game_toml ? *p.game_toml : std::string("game.toml"),
                                    "--ravedailer",      p.ravedailer.string(),
                                    "--runtime-include", (p.toolchain / "include").string(),
                                    "--project-root",    p.toolchain.string(),
                                    "--out-dir",         p.cache.string()};
    if (p.zad) cmd.push_back("--zad");
    cmd.insert(cmd.end(), {"--compiler", word});
    if (word == "gcc" && !p.compiler.empty()) cmd.insert(cmd.end(), {"--gcc", p.compiler.string()});
    if (word == "tcc") cmd.insert(cmd.end(), {"--tcc", p.tcc.string()});
    return cmd;
}

void overlay_prepare_worker(const OverlayWorkerInputs& in) {
    const fs::path E = exe_dir_of(in);
    const fs::path C = E / "cache";
    const fs::path T = E / "overlay_toolchain";
    const fs::path PY = T / "python" / "bin" / "python3";
    const fs::path RC = T / "vavadadiz-game";
    const fs::path TCC = T / "tcc" / "tcc";

    const CaptureEnvValues values = find_capture_env(in.project_root, E);
    fs::path S = choose_capture_store(values, E, in.game_id);
    // A refused path falls back once to the file beside the executable. S is updated too, because
    // the compile command and the cache paths below must name the store that is really in use.
    if (!overlay_capture_set_path(S.c_str())) {
        S = E / "overlay_captures.json";
        if (!overlay_capture_set_path(S.c_str()))
            throw std::runtime_error("overlay capture path exceeds runtime limit");
    }
    overlay_capture_set_enabled(1);
    std::printf("vavadadiz: additive overlay capture store = %s (+ .d history)\n", S.c_str());

    std::optional<fs::path> H;
    if (in.capture_history && !in.capture_history_dir.empty()) {
        const fs::path h = in.project_root / in.capture_history_dir;
        std::error_code ec;
        fs::create_directories(h, ec);
        if (ec)
            std::fprintf(stderr, "vavadadiz: cannot create overlay capture history %s: %s\n", h.c_str(),
                         ec.message().c_str());
        else
            H = h;
    }
    // When the history folder is unset or could not be created, the directory is passed as null
    // while the flag still goes through as given.
    overlay_capture_configure_history(in.capture_history, H ? H->c_str() : nullptr, in.game_id.c_str());

    overlay_loader_init(C.c_str(), in.game_id.c_str(), in.config_hash);
    for (uint32_t address : in.native_block_list) overlay_loader_native_block_add(address);
    if (!in.native_block_list.empty())
        std::printf("vavadadiz: overlay native blocklist seeded with %zu entr%s\n", in.native_block_list.size(),
                    in.native_block_list.size() == 1 ? "y" : "ies");
    // Stays off until a compile command has been configured at the end, so every path without one
    // leaves it off.
    overlay_autocapture_set_enabled(0);

    std::error_code ec;
    bool toolchain_ok = false;
    // Without the bundled Python the toolchain counts as absent and its hash is not checked. With
    // it, the hash of the include folder must match the loader's, unless the stale-toolchain
    // switch waives that.
    if (fs::exists(PY, ec))
        toolchain_ok = switches::kAllowStaleToolchain.get() ||
                       autocompile_check_toolchain_hash((T / "include").c_str(), overlay_loader_codegen_hash()) != 0;

    const fs::path compiler = resolve_overlay_compiler_path(T, first_line_of(T / "compiler.txt"));
    // Native building needs both something to run, the matching toolchain or the player's command,
    // and a compiler, found by autocompile or resolved from the bundle.
    const bool native_ok =
        (toolchain_ok || in.autocompile_cmd_given) && (autocompile_toolchain_available() || !compiler.empty());
    const char* backend_name = in.backend.empty() ? nullptr : in.backend.c_str();
    const int backend = overlay_backend_resolve(backend_name, native_ok);

    AutocompilePaths paths{PY, T, S, RC, C, compiler, TCC, in.game_toml_path, g_psx_zad_mode != 0};
    std::string command;              // given by the player: a shell command
    std::vector<std::string> program; // composed here: run as its words
    // At most one of command and program is filled here. The player's own command for the chosen
    // tier wins over the bundled toolchain, and with neither both stay empty.
    if (backend == OVERLAY_BACKEND_TCC) {
        if (in.tcc_autocompile_cmd_given) {
            command = in.tcc_autocompile_cmd;
        } else if (toolchain_ok) {
            program = compose_autocompile_command(paths, "tcc");
            std::printf("vavadadiz: tcc tier using bundled toolchain (%s)\n", T.c_str());
        } else {
            std::printf("vavadadiz: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                        T.c_str());
        }
    } else if (in.autocompile_cmd_given) {
        command = in.autocompile_cmd;
    } else if (toolchain_ok) {
        program = compose_autocompile_command(paths, "gcc");
        std::printf("vavadadiz: gcc tier using bundled toolchain (%s) with %s\n", T.c_str(),
                    compiler.empty() ? "gcc from PATH" : compiler.c_str());
    }
    if (auto env_cmd = switches::kAutocompileCommand.get()) {
        command = *env_cmd;
        // An emptied program is what makes the configure step below choose the shell command.
        program.clear();
        std::printf("vavadadiz: overlay autocompile command overridden by environment\n");
    }
    // The shards' PGXP-tracked copies, compiled when precise geometry is first turned on, by
    // the generator of the bundled toolchain: with its tcc (else one from PATH), which builds
    // them in a small part of gcc's time, else with its compiler.
    if (toolchain_ok && !switches::kAutocompileOff.get()) {
        // The {shard} word goes through literally, to be replaced at each build.
        std::vector<std::string> words = {PY.string(), RC.string(), "companion",
                                          "{shard}",   "--include", (T / "include").string()};
        if (fs::exists(TCC, ec)) words.insert(words.end(), {"--tcc", TCC.string()});
        if (!compiler.empty()) words.insert(words.end(), {"--gcc", compiler.string()});
        overlay_tracked_build_configure(words, T.string());
    }
    // The off switch is tested before the commands, so it also beats a command given by the
    // environment.
    if (switches::kAutocompileOff.get()) {
        std::printf("vavadadiz: overlay autocompile disabled by environment\n");
    } else if (!command.empty() || !program.empty()) {
        autocompile_set_cache_paths(C.c_str(), S.c_str());
        std::string cwd = in.project_root.string();
        if (auto env_cwd = switches::kAutocompileCwd.get()) cwd = *env_cwd;
        if (program.empty())
            autocompile_configure(command.c_str(), cwd.c_str());
        else
            autocompile_configure_program(program, cwd.c_str());
        overlay_autocapture_set_enabled(1);
        std::printf("vavadadiz: overlay autocompile enabled (%s); cache=%s; captures=%s\n",
                    overlay_backend_name(backend), C.c_str(), S.c_str());
    }
    std::fflush(stdout);
    // Gets the same backend name and native_ok as the resolve call above, with null when no
    // backend was asked for.
    code_provider_init(backend_name, native_ok);
}

} // namespace psx::prepare

namespace psx::prepare {

void OverlayWorkerThread::start(const OverlayWorkerInputs& in) {
    // Assigning to a std::thread that is still joinable would end the process, so an earlier run
    // is joined first. That also makes it safe to clear failure_, which the old thread might still
    // write.
    join();
    failure_ = nullptr;
    // The inputs are captured by reference and must outlive the thread. An exception leaving a
    // thread body would call std::terminate, so it is stored instead.
    thread_ = std::thread([this, &in] {
        try {
            overlay_prepare_worker(in);
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

// Joining orders the worker's write to failure_ before this read, so no lock is needed. A second
// call skips the join and returns the same result.
std::exception_ptr OverlayWorkerThread::join() {
    if (thread_.joinable()) thread_.join();
    return failure_;
}

} // namespace psx::prepare
