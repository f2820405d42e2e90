/*
 * Turns the command line into a StartupOptions record and a few process-wide flags. The record is
 * reset by startup_options_defaults first, then scan_options walks the arguments once from left to
 * right, and apply_startup_env adds the environment's switches last. Path values pass through
 * read_path_arg, which rejoins words that were split at spaces and keeps the result in an
 * ArgumentStore. The record holds bare pointers into that store and into argv, so both must
 * outlive it.
 */
#include "app/stages/startup_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app_switches.h"
#include "app/stages/startup_flags.h"

extern "C" {
uint8_t g_headless = 0;
uint8_t g_hidden_gl_context = 0;
uint8_t g_hidden_window = 0;
uint8_t g_launcher_runs = 0;
uint8_t g_replay_fast = 0;
}

namespace psx::app {

const char* g_replay_file = nullptr;
const char* g_replay_verdict_file = nullptr;
int g_process_argc = 0;
char** g_process_argv = nullptr;

namespace {
// Known and not "not found"; a failing status query counts as missing.
bool entry_exists(const std::string& p) {
    // The error_code form reports a failed query instead of throwing. A directory counts as
    // existing too, which --memcard-dir relies on.
    std::error_code ec;
    const auto st = std::filesystem::status(p, ec);
    return !ec && st.type() != std::filesystem::file_type::not_found;
}

// The second character is read only after a leading dash, so an empty argument ends the test at
// its NUL. A single dash does not count: "-x" can still be part of a path.
bool starts_with_dashes(const char* a) { return a[0] == '-' && a[1] == '-'; }

// Keeps at most 63 characters and a NUL; a longer address is cut without a message.
void copy_address(char (&field)[64], const char* text) { std::snprintf(field, sizeof field, "%s", text); }
} // namespace

ArgumentStore::ArgumentStore(int argc) { texts_.reserve(argc > 0 ? (size_t)argc : 0); }

// Returns null when the reserve is used up; read_path_arg then falls back to the plain argument.
const char* ArgumentStore::keep(std::string text) {
    // Every kept value consumes at least two arguments, so the reserve is never reached;
    // growing would move every text handed out before.
    if (texts_.size() == texts_.capacity()) return nullptr;
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
}

// The longest joined text that exists wins. For "--disc My Game.cue --launcher" with i on --disc,
// "My" is tried, then "My Game.cue"; if the second exists it is returned and i ends on "Game.cue".
const char* read_path_arg(int argc, char** argv, int& i, ArgumentStore& store) {
    const int first = i + 1;
    std::string candidate = argv[first];
    std::string best;
    int last = -1;
    if (entry_exists(candidate)) best = candidate, last = first;
    // A miss does not end the loop, because a later word may complete the path. Words are joined
    // by one space each, and a word starting with two dashes ends the search.
    for (int j = first + 1; j < argc && !starts_with_dashes(argv[j]); ++j) {
        candidate += ' ';
        candidate += argv[j];
        if (entry_exists(candidate)) best = candidate, last = j;
    }
    // Nothing exists under any joined name: the first word alone is the value, and the words after
    // it go back to the scan as arguments of their own.
    if (last < 0) {
        best = argv[first];
        last = first;
    }
    i = last;
    const char* kept = store.keep(std::move(best));
    return kept ? kept : argv[first];
}

namespace {

// 0..65535 in decimal; anything else is reported and leaves the server off.
int debug_port_value(const char* text) {
    // strtol sets errno on overflow but never clears it, so an older error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Rejects text without digits (end == text), trailing characters as in "80x", overflow, and
    // numbers such as 70000 that fit a long but not a port.
    if (end == text || *end || errno || v < 0 || v > 65535) {
        std::printf("vavadadiz: --debug-port %s ignored (expected 0..65535)\n", text);
        std::fflush(stdout);
        return -1;
    }
    return static_cast<int>(v);
}

} // namespace

void startup_options_defaults(StartupOptions& opts) {
    opts = StartupOptions{};
    // The environment is applied over the netplay defaults, and the --net options scanned later
    // overwrite both.
    psx_netplay_config_defaults(&opts.netplay);
    psx_netplay_apply_env(&opts.netplay);
}

void scan_options(int argc, char** argv, StartupOptions& o, ArgumentStore& store) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        auto is = [&](const char* name) { return std::strcmp(a, name) == 0; };
        // An option that needs a value but stands last does not match here; it falls through to
        // the branch for unknown options and is ignored.
        auto valued = [&](const char* name) { return has_value && is(name); };
        PsxNetplayConfig& net = o.netplay;

        if (valued("--replay")) {
            g_replay_file = argv[++i];
        } else if (valued("--replay-verdict")) {
            g_replay_verdict_file = argv[++i];
        } else if (is("--replay-fast")) {
            g_replay_fast = 1;
        } else if (valued("--bios")) {
            o.bios_path = read_path_arg(argc, argv, i, store);
            o.bios_chosen = o.positional_taken = true;
        } else if (valued("--game")) {
            o.game_config_path = read_path_arg(argc, argv, i, store);
        } else if (valued("--disc")) {
            o.disc_path = read_path_arg(argc, argv, i, store);
        } else if (valued("--debug-port")) {
            o.debug_port = debug_port_value(argv[++i]);
        } else if (valued("--memcard-dir")) {
            o.memcard_dir = read_path_arg(argc, argv, i, store);
        } else if (valued("--renderer")) {
            // The word after --renderer is consumed even when it names no known renderer; the
            // earlier choice then stands.
            const char* v = argv[++i];
            if (std::strcmp(v, "software") == 0)
                o.renderer = 0;
            else if (std::strcmp(v, "opengl") == 0)
                o.renderer = 1;
            else if (std::strcmp(v, "vulkan") == 0)
                o.renderer = 2;
        } else if (valued("--window-title")) {
            o.window_title = argv[++i];
        } else if (valued("--netplay-query")) {
            // The value is only stepped over here, so that it is not taken for a positional BIOS
            // path.
            ++i;
            o.launcher_requested = true;
        } else if (is("--launcher-disc-check")) {
            o.launcher_disc_check = true;
        } else if (is("--launcher")) {
            o.launcher_requested = true;
            ::setenv("OSTREL_LAUNCHER_PREGAME", "1", 1);
        } else if (is("--no-launcher")) {
            o.no_launcher = true;
        } else if (is("--game-mode")) {
            o.game_mode_request = 1;
        } else if (is("--no-game-mode")) {
            o.game_mode_request = 0;
        } else if (is("--headless-opengl")) {
            g_headless = g_hidden_gl_context = 1;
            o.no_launcher = true;
        } else if (is("--headless")) {
            g_headless = 1;
            o.no_launcher = true;
        } else if (is("--hidden-window")) {
            g_hidden_window = 1;
            o.no_launcher = true;
        } else if (is("--netplay")) {
            net.enabled = 1;
        } else if (valued("--net-slot")) {
            // Each --net option also switches netplay on, so --netplay itself is optional beside
            // them. atoi turns text without a number into 0.
            net.enabled = 1, net.slot = std::atoi(argv[++i]);
        } else if (valued("--net-input-player")) {
            net.enabled = 1, net.input_player = std::atoi(argv[++i]);
        } else if (valued("--net-bind")) {
            net.enabled = 1, copy_address(net.bind, argv[++i]);
        } else if (valued("--net-peer")) {
            net.enabled = 1, copy_address(net.peer, argv[++i]);
        } else if (valued("--net-delay")) {
            net.enabled = 1, net.delay = std::atoi(argv[++i]);
        } else if (valued("--net-session-id")) {
            net.enabled = 1, net.session_id = (uint32_t)std::strtoul(argv[++i], nullptr, 10);
        } else if (a[0] == '-') {
            // Unknown options are ignored.
        } else if (o.positional_taken) {
            std::fprintf(stderr, "vavadadiz: ignoring unexpected positional argument after BIOS selection: %s\n", a);
        } else {
            // A bare word is taken as it stands, without the existence test or the joining that
            // --bios gets.
            o.bios_path = a;
            o.bios_chosen = o.positional_taken = true;
        }
    }
}

void apply_startup_env(StartupOptions& o) {
    // These switches can only turn something on; when unset, they leave what the scan decided.
    if (kAppSwitches.headless.get()) {
        o.no_launcher = true;
        g_headless = 1;
    }
    if (kAppSwitches.hidden_window.get()) g_hidden_window = 1;
}

} // namespace psx::app
