/*
 * Runs an external compile command in a child process, reads its output for result and failure
 * lines, and reports the totals as JSON. A request starts the child and a watcher thread; the
 * watcher parses the output and marks the run Done; the poll then joins it, adds up the result,
 * has the overlay loader rescan and returns to Idle. A new run starts from Idle alone, and
 * failures in a row put a growing delay before the next one. Everything lives in s_ac, whose lock
 * guards the parser's fields against the watcher. Cache paths must be set before the command is
 * configured, because the child's environment is built at that moment.
 */
#include "codegen/loader/autocompile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codegen/bios/bios_module.h"
#include "codegen/capture/autocapture.h"
#include "codegen/capture/background_stop.h"
#include "codegen/loader/code_provider.h"
#include "codegen/loader/group_child.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "machine/core/host_time.h"

extern char** environ;

namespace {

constexpr size_t kCommandMax = 8191;
constexpr size_t kLineMax = 1023;
constexpr size_t kTailMax = 8192;
constexpr int kClassesMax = 8;
constexpr size_t kClassNameMax = 31;
constexpr size_t kTextMax = 239;
constexpr uint32_t kSpanRequest = 9;

// The request sets Running, the watcher sets Done when the child has ended, and the poll goes back
// to Idle.
enum RunState : int { Idle = 0, Running = 1, Done = 2 };

// The texts come from the first failure of a class; later ones raise only the count.
struct FailureClass {
    std::string name;
    uint32_t count = 0;
    std::string first;
    std::string first_error;
};

struct ShardResult {
    uint32_t ok = 0, failed = 0, skipped = 0;
    // Units the command built with its quick compiler that still wait for their better build.
    uint32_t pending = 0;
};

uint64_t default_now() { return psx_host_mono_ms(); }

// The watcher changes the line, result, error and class fields under lock, while state and
// last_exit are atomic so that they can be read without it.
struct Autocompile {
    std::mutex lock;
    uint64_t (*now_ms)() = default_now;
    std::string command, working_dir, cache_dir, captures_path;
    // Set when the command is ours: run as these words, never through the shell.
    std::vector<std::string> program;
    bool configured = false;
    // Built when the command is configured; later changes to the process environment or the cache
    // paths do not reach it.
    std::vector<std::string> child_env;
    std::atomic<int> state{Idle};
    // 0 while there is no child to signal; the watcher clears it after reaping.
    pid_t pid = 0;
    std::thread watcher;
    // per run
    std::string line;
    // The current line went past kLineMax and its rest was dropped.
    bool overflow = false;
    uint32_t unparsed = 0;
    ShardResult result;
    bool result_seen = false;
    // True from a compile error line until the next "SHARD FAIL" line, while the lines between may
    // still supply a better error text.
    bool error_context = false;
    std::string remembered_error;
    // across runs
    std::string tail;
    std::vector<FailureClass> classes;
    uint32_t fail_lines = 0, unnamed_fail_lines = 0;
    bool unnamed_reported = false;
    uint32_t runs = 0, failed_runs = 0, rescans = 0, runs_with_result = 0, stopped_at_quit = 0;
    uint64_t units_ok = 0, units_failed = 0, units_skipped = 0;
    // Exit code of the last run, 128 plus the signal number if it was killed, or -1 while unknown.
    std::atomic<int> last_exit{-1};
    uint32_t consecutive = 0;
    // Clock time before which requests are refused; 0 means no wait.
    uint64_t retry_at = 0;
    bool warned = false;
    std::string degraded;
};
Autocompile s_ac;

// "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u" at the very start, then only KEY=DIGITS tokens.
bool parse_u32(const char*& p, uint32_t* out) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (uint64_t)(*p - '0');
        // Checked at each digit, so v cannot wrap however long the number is: 4294967296 is
        // refused at its last digit. On failure p may already have moved.
        if (v > 0xFFFFFFFFull) return false;
        ++p;
    }
    *out = (uint32_t)v;
    return true;
}

// Moves p past the word only when it matches.
bool expect(const char*& p, const char* word) {
    const size_t n = std::strlen(word);
    if (std::strncmp(p, word, n) != 0) return false;
    p += n;
    return true;
}

// Works on a local copy, so out is untouched when the line is refused. "PSX_SHARD_RESULT ok=3
// failed=1 skipped=0 PENDING=2" gives 3, 1, 0 and 2, while a trailing word without "=" makes the
// whole line invalid.
bool parse_result_line(const char* p, ShardResult* out) {
    ShardResult r;
    if (!expect(p, "PSX_SHARD_RESULT ok=") || !parse_u32(p, &r.ok) || !expect(p, " failed=") ||
        !parse_u32(p, &r.failed) || !expect(p, " skipped=") || !parse_u32(p, &r.skipped))
        return false;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        const char* key = p;
        while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') ++p;
        if (p == key || *p != '=') return false;
        // Other keys are checked for their form and then ignored, so the command can print
        // additional ones without breaking the parse.
        const bool pending = p - key == 7 && std::strncmp(key, "PENDING", 7) == 0;
        ++p;
        if (*p < '0' || *p > '9') return false;
        const char* digits = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p && *p != ' ' && *p != '\t') return false;
        // A count too large for 32 bits becomes the maximum; it still says that work is pending.
        if (pending && !parse_u32(digits, &r.pending)) r.pending = 0xFFFFFFFFu;
    }
    *out = r;
    return true;
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Needs the lock held and a text that starts with "SHARD FAIL [". A known class gets its count
// raised, and a new one is stored and printed while there is room for it. Anything else, a missing
// or empty name included, goes into the unnamed count.
void note_failure_line(const char* text) {
    ++s_ac.fail_lines;
    const char* name_start = text + std::strlen("SHARD FAIL [");
    const char* close = std::strchr(name_start, ']');
    std::string name = close ? std::string(name_start, close) : std::string();
    // Cut before the search, so names that differ only after 31 characters share one class.
    if (name.size() > kClassNameMax) name.resize(kClassNameMax);
    bool counted = false;
    if (!name.empty()) {
        for (FailureClass& c : s_ac.classes)
            if (c.name == name) {
                ++c.count;
                counted = true;
                break;
            }
        if (!counted && (int)s_ac.classes.size() < kClassesMax) {
            FailureClass c;
            c.name = name;
            c.count = 1;
            c.first = std::string(text).substr(0, kTextMax);
            c.first_error = s_ac.remembered_error;
            std::fprintf(stderr, "vavadadiz: overlay compile: a unit failed and runs interpreted: %s%s%s\n",
                         c.first.c_str(), c.first_error.empty() ? "" : " | ", c.first_error.c_str());
            s_ac.classes.push_back(std::move(c));
            counted = true;
        }
    }
    if (!counted) {
        ++s_ac.unnamed_fail_lines;
        if (!s_ac.unnamed_reported) {
            s_ac.unnamed_reported = true;
            std::fprintf(stderr,
                         "vavadadiz: overlay compile: more than %d failure classes; later classes are counted, not "
                         "named\n",
                         kClassesMax);
        }
    }
    // The remembered error belongs to the unit just reported and must not be attached to the next
    // failure.
    s_ac.remembered_error.clear();
    s_ac.error_context = false;
}

// Handles one complete line with the lock held. An error line is remembered until a "SHARD FAIL"
// line claims it, so the order in which the command prints them matters.
void finish_line() {
    if (s_ac.overflow) {
        // A cut line could hold half a number or name, so it is not parsed. The poll counts a run
        // with unparsed lines as failed.
        ++s_ac.unparsed;
    } else if (!s_ac.line.empty()) {
        const char* text = skip_blanks(s_ac.line.c_str());
        if (std::strncmp(text, "SHARD FAIL [", 12) == 0) {
            note_failure_line(text);
        } else if (std::strncmp(text, "COMPILE ERROR", 13) == 0 || std::strncmp(text, "TCC COMPILE ERROR", 17) == 0) {
            s_ac.error_context = true;
            const char* colon = std::strchr(text, ':');
            // "COMPILE ERROR: x.c" leaves "x.c"; without a colon the text stays empty and the next
            // line fills it.
            s_ac.remembered_error = colon ? std::string(skip_blanks(colon + 1)).substr(0, kTextMax) : std::string();
        } else if (s_ac.error_context) {
            // The first line that contains "error" wins. After "x.c", the line "x.c:3: error: bad
            // type" replaces it, and later lines no longer do.
            if (s_ac.remembered_error.empty() ||
                (s_ac.remembered_error.find("error") == std::string::npos && std::strstr(text, "error") != nullptr))
                s_ac.remembered_error = std::string(text).substr(0, kTextMax);
        }
        ShardResult r;
        // Parsed from the raw line rather than from text, so an indented result line does not
        // match. If several match, the last one counts.
        if (parse_result_line(s_ac.line.c_str(), &r)) {
            s_ac.result = r;
            s_ac.result_seen = true;
        }
    }
    s_ac.line.clear();
    s_ac.overflow = false;
}

// Needs the lock held. A line may arrive in several reads; its beginning waits in s_ac.line until
// the newline comes.
void take_bytes(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r') continue;
        if (c == '\n') {
            finish_line();
            continue;
        }
        if (s_ac.line.size() < kLineMax)
            s_ac.line += c;
        else
            s_ac.overflow = true;
    }
    s_ac.tail.append(data, n);
    // Drops the oldest bytes, so the end of the output survives, where the result line and the
    // last errors usually are.
    if (s_ac.tail.size() > kTailMax) s_ac.tail.erase(0, s_ac.tail.size() - kTailMax);
}

// Body of the watcher thread, which owns fd. It drains the pipe before it reaps the child, so a
// child that prints a lot does not block on a full pipe.
void watch(int fd, pid_t pid) {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file arrives once no process holds the write end, so a grandchild that inherited
        // the output keeps the loop going after the child itself has ended.
        if (n <= 0) break;
        std::lock_guard<std::mutex> g(s_ac.lock);
        take_bytes(buf, (size_t)n);
    }
    ::close(fd);
    int status = 0;
    pid_t w;
    do {
        w = ::waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    // Stays -1 when waitpid fails. A child killed by SIGKILL, signal 9, gives 137.
    int code = -1;
    if (w == pid) {
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            code = 128 + WTERMSIG(status);
    }
    {
        std::lock_guard<std::mutex> g(s_ac.lock);
        // The output ended without a newline. The rest is counted as unparsed instead of being
        // treated as a complete line.
        if (!s_ac.line.empty() || s_ac.overflow) ++s_ac.unparsed;
        s_ac.line.clear();
        s_ac.overflow = false;
        if (s_ac.pid == pid) s_ac.pid = 0;
    }
    // Stored before the state, so whoever sees Done also sees this run's exit code.
    s_ac.last_exit.store(code);
    s_ac.state.store(Done);
}

// Must be called without the lock, because it takes the lock itself to copy the output tail.
void note_failure() {
    ++s_ac.failed_runs;
    if (s_ac.consecutive < 31) ++s_ac.consecutive;
    // The delay doubles from one second: 1000 ms after the first failure, 2000 after the second,
    // 256000 after the ninth, and from the tenth on 300000. Limiting the shift to 18 keeps the
    // product far from overflow.
    const uint32_t shift = s_ac.consecutive - 1 < 18 ? s_ac.consecutive - 1 : 18;
    const uint64_t delay = (1000ull << shift) < 300000ull ? (1000ull << shift) : 300000ull;
    s_ac.retry_at = s_ac.now_ms() + delay;
    // The warning appears at the third failure in a row and is not repeated, even if a success
    // comes in between.
    if (s_ac.consecutive >= 3 && !s_ac.warned) {
        s_ac.warned = true;
        const int last = s_ac.last_exit.load();
        autocompile_set_degraded(
            "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native "
            "code, so overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in "
            "game.toml: every path in it must resolve from the process working directory.",
            s_ac.consecutive, last);
        std::string out;
        {
            std::lock_guard<std::mutex> g(s_ac.lock);
            // Copied under the lock and printed after it is released, so slow console output does
            // not hold up a holder of the lock.
            out = s_ac.tail.size() > 8191 ? s_ac.tail.substr(s_ac.tail.size() - 8191) : s_ac.tail;
        }
        if (out.empty()) out = "    (no output captured)\n";
        std::printf(
            "vavadadiz: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
            "  Nothing is being compiled to native code, so overlay execution stays in the interpreter and\n"
            "  frame times will be far worse than this build is capable of.\n"
            "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve from the\n"
            "  process working directory, and the ravedailer and tools/compile_overlays.py it names must "
            "exist.\n  Last compiler output:\n%s%s",
            s_ac.consecutive, last, out.c_str(), out.back() == '\n' ? "" : "\n");
        std::fflush(stdout);
    }
}

void set_child_var(std::vector<std::string>& env, const char* name, const std::string& value) {
    // With "=" in the prefix, a variable whose name merely begins the same way is not overwritten.
    const std::string prefix = std::string(name) + "=";
    for (std::string& e : env)
        if (e.compare(0, prefix.size(), prefix) == 0) {
            e = prefix + value;
            return;
        }
    env.push_back(prefix + value);
}

// The child's own environment: the process's, plus what the compile command reads.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    // An empty path is not set, so the child then keeps whatever value the process itself has.
    if (!s_ac.cache_dir.empty()) set_child_var(env, "PSX_OVERLAY_CACHE_DIR", s_ac.cache_dir);
    if (!s_ac.captures_path.empty()) set_child_var(env, "PSX_OVERLAY_CAPTURES", s_ac.captures_path);
    set_child_var(env, "PSX_OVERLAY_LIVE_AUTOCOMPILE", "1");
    set_child_var(env, "PSX_OVERLAY_FLAVOR", "0");
    set_child_var(env, "PSX_OVERLAY_ARCH_ABI", overlay_loader_arch_abi());
    return env;
}

void check_interpreter_path(const std::string& token) {
    // A bare name such as "python3" is looked up through PATH when it runs, so there is no single
    // file to check here.
    if (token.find('/') == std::string::npos) return;
    if (::access(token.c_str(), X_OK) != 0) {
        autocompile_set_degraded(
            "overlay autocompile interpreter \"%s\" is missing or not executable; every compile "
            "run will fail and overlay execution will stay in the interpreter.",
            token.c_str());
        std::printf(
            "vavadadiz: overlay autocompile interpreter '%s' is missing or not executable \xE2\x80\x94 every "
            "compile run will fail.\n",
            token.c_str());
    } else {
        std::printf("vavadadiz: overlay autocompile interpreter: %s\n", token.c_str());
    }
    std::fflush(stdout);
}

// Takes the first word, or the text between quotes if the command starts with one: "/opt/a b/py"
// in quotes is checked as one path. The check only reports; the command stays configured.
void check_interpreter(const std::string& command) {
    std::string token;
    const char* p = command.c_str();
    if (*p == '"' || *p == '\'') {
        const char q = *p++;
        while (*p && *p != q && token.size() < 1023) token += *p++;
    } else {
        while (*p && *p != ' ' && *p != '\t' && token.size() < 1023) token += *p++;
    }
    check_interpreter_path(token);
}

const char* state_name(int s) { return s == Running ? "running" : s == Done ? "done" : "idle"; }

// Tab, newline, quote and backslash escaped; CR dropped; other control and high bytes as \u00XX.
void json_escape_into(std::string& out, const std::string& src) {
    char buf[8];
    for (unsigned char c : src) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            continue;
        else if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c > 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
}

// Needs the lock held, since the watcher appends to the tail.
std::string tail_of(size_t n) { return s_ac.tail.size() > n ? s_ac.tail.substr(s_ac.tail.size() - n) : s_ac.tail; }

// Copies at most size - 1 bytes and terminates them. The result is the number of bytes copied,
// without the terminator.
int put(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return 0;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return (int)n;
}

int busy_op() { return autocompile_busy(); }
int configured_op() { return autocompile_configured(); }

const CodeProvider s_gcc{"gcc", configured_op, autocompile_request, busy_op, autocompile_poll_main};

} // namespace

namespace {
// The command's text, its length limit and the child's environment.
void configure_text(const char* command, const char* working_dir) {
    const size_t len = command ? std::strlen(command) : 0;
    s_ac.working_dir = working_dir ? std::string(working_dir).substr(0, 511) : std::string();
    // A command that is too long is dropped whole. With the command empty, autocompile_configured
    // reports 0 and requests are refused.
    if (len > kCommandMax) {
        std::fprintf(stderr,
                     "vavadadiz: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile "
                     "DISABLED. Shorten the command (an @file for long --force-interior lists) instead of relying on "
                     "truncation.\n",
                     len, kCommandMax);
        s_ac.command.clear();
        s_ac.program.clear();
        return;
    }
    // Cleared so that a text command runs through the shell; autocompile_configure_program fills
    // it again afterwards.
    s_ac.program.clear();
    s_ac.command = command ? command : "";
    s_ac.configured = true;
    s_ac.child_env = child_environment();
}
} // namespace

extern "C" {

// Call this before configuring the command: the paths reach the child only through the environment
// built there.
void autocompile_set_cache_paths(const char* cache_dir, const char* captures_path) {
    s_ac.cache_dir = cache_dir ? std::string(cache_dir).substr(0, 511) : std::string();
    s_ac.captures_path = captures_path ? std::string(captures_path).substr(0, 511) : std::string();
}

void autocompile_configure(const char* command, const char* working_dir) {
    configure_text(command, working_dir);
    if (!s_ac.command.empty()) check_interpreter(s_ac.command);
}

} // extern "C"

namespace psx {
// The joined text serves the length limit and the test for a configured command. The child gets
// the words themselves, so {"cc", "a b"} stays two arguments although the text reads "cc a b".
void autocompile_configure_program(const std::vector<std::string>& words, const char* working_dir) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    configure_text(text.c_str(), working_dir);
    if (s_ac.command.empty() || words.empty()) return; // refused (too long) or nothing to run
    s_ac.program = words;
    check_interpreter_path(words[0]);
}
} // namespace psx

extern "C" {

// Returns 0 only when a hash was read and differs. A missing directory, header or number, or an
// expected value of 0, gives 1, because nothing can be compared.
int autocompile_check_toolchain_hash(const char* dir, uint32_t expected) {
    if (!dir || !*dir || expected == 0) return 1;
    const std::string header = std::string(dir) + "/overlay_codegen_hash.h";
    FILE* f = std::fopen(header.c_str(), "rb");
    if (!f) return 1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* word = std::strstr(buf, "PSX_OVERLAY_CODEGEN_HASH");
    if (!word) return 1;
    const char* p = word + std::strlen("PSX_OVERLAY_CODEGEN_HASH");
    char* end = nullptr;
    // Base 0 accepts both 0x1F and 31. When no digits follow the name, end stays at p.
    const unsigned long found = std::strtoul(p, &end, 0);
    if (end == p) return 1;
    if (found == expected) return 1;
    autocompile_set_degraded(
        "stale overlay toolchain: %s names codegen hash 0x%08lx but this runtime was built with 0x%08x, so compiled "
        "shards would land in a cache directory the runtime never reads and every overlay would stay interpreted. "
        "Restage overlay_toolchain/ from the framework this runtime was built against (vavadadiz_cli.py rebuild, or "
        "tools/release_stage.py).",
        header.c_str(), found, expected);
    return 0;
}

int autocompile_configured(void) { return !s_ac.command.empty(); }
// Still true after the child has ended, until the poll has taken the result.
int autocompile_busy(void) { return s_ac.state.load() != Idle; }

// Returns 1 when a child and its watcher are running. A refusal because of state or delay is not
// counted as a failure, but a pipe, spawn or thread error is and lengthens the delay.
int autocompile_request(void) {
    const uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    if (s_ac.command.empty() || !s_ac.configured || s_ac.state.load() != Idle ||
        (s_ac.retry_at && s_ac.now_ms() < s_ac.retry_at)) {
        psx::codegen_debug_seams.host_span_end(kSpanRequest, t0, 0);
        return 0;
    }
    {
        // Clears what belongs to a single run. The tail, the failure classes and the totals carry
        // on.
        std::lock_guard<std::mutex> g(s_ac.lock);
        s_ac.unparsed = 0;
        s_ac.line.clear();
        s_ac.overflow = false;
        s_ac.result = ShardResult{};
        s_ac.result_seen = false;
        s_ac.error_context = false;
        s_ac.remembered_error.clear();
    }
    s_ac.last_exit.store(-1);
    // Everything the child needs is built before fork: it only calls async-signal-safe functions.
    std::vector<char*> envp;
    // These pointers lead into strings that s_ac owns, so child_env must not change before the
    // spawn call returns.
    for (std::string& e : s_ac.child_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    static char sh[] = "sh", dash_c[] = "-c";
    if (s_ac.program.empty()) {
        argv = {sh, dash_c, s_ac.command.data()};
    } else {
        for (std::string& w : s_ac.program) argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const char* exec_path = s_ac.program.empty() ? "/bin/sh" : s_ac.program[0].c_str();
    // A program name without a slash is searched for; one with a slash, and the shell, are run
    // from the path given.
    const bool search_path = !s_ac.program.empty() && s_ac.program[0].find('/') == std::string::npos;
    const char* cwd = s_ac.working_dir.empty() ? nullptr : s_ac.working_dir.c_str();
    int fds[2];
    // O_CLOEXEC keeps the pipe out of other programs the process starts. A stray copy of the write
    // end would hide the end of file from the watcher.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        note_failure();
        psx::codegen_debug_seams.host_span_end(kSpanRequest, t0, 0);
        return 0;
    }
    const pid_t pid = psx::group_child_spawn({exec_path, search_path, argv.data(), envp.data(), cwd, fds[1]});
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        note_failure();
        psx::codegen_debug_seams.host_span_end(kSpanRequest, t0, 0);
        return 0;
    }
    ::close(fds[1]);
    {
        std::lock_guard<std::mutex> g(s_ac.lock);
        s_ac.pid = pid;
    }
    // Set before the thread exists. Otherwise a very short run could store Done first, and Running
    // would then overwrite it for good.
    s_ac.state.store(Running);
    ++s_ac.runs;
    try {
        psx::codegen_background_thread_starting();
        s_ac.watcher = std::thread(watch, fds[0], pid);
    } catch (const std::system_error&) {
        // Without a watcher the pipe would not be read and the child not reaped, so both are dealt
        // with here. A negative pid signals the whole process group, and the child alone is
        // signalled if that fails.
        if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(fds[0]);
        s_ac.pid = 0;
        s_ac.state.store(Idle);
        note_failure();
        psx::codegen_debug_seams.host_span_end(kSpanRequest, t0, 0);
        return 0;
    }
    psx::codegen_debug_seams.host_span_end(kSpanRequest, t0, 1);
    return 1;
}

// Does nothing until the watcher has stored Done, so it can be called regularly at little cost.
void autocompile_poll_main(void) {
    if (!s_ac.configured || s_ac.state.load() != Done) return;
    // Must happen before the next request: assigning a new thread to one that is still joinable
    // ends the program.
    if (s_ac.watcher.joinable()) s_ac.watcher.join();
    bool seen;
    ShardResult r;
    uint32_t unparsed;
    {
        std::lock_guard<std::mutex> g(s_ac.lock);
        if (!s_ac.result_seen) {
            // Second chance for a result that was not at the start of a line or had no newline
            // after it. rfind takes the last one in the tail.
            const size_t at = s_ac.tail.rfind("PSX_SHARD_RESULT");
            if (at != std::string::npos) {
                std::string line = s_ac.tail.substr(at, 255);
                const size_t nl = line.find('\n');
                if (nl != std::string::npos) line.resize(nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ShardResult found;
                if (parse_result_line(line.c_str(), &found)) {
                    s_ac.result = found;
                    s_ac.result_seen = true;
                }
            }
        }
        seen = s_ac.result_seen;
        r = s_ac.result;
        unparsed = s_ac.unparsed;
    }
    if (seen) {
        s_ac.units_ok += r.ok;
        s_ac.units_failed += r.failed;
        s_ac.units_skipped += r.skipped;
        ++s_ac.runs_with_result;
    }
    // Set to Idle before the follow-up request below, which would be refused in any other state.
    s_ac.state.store(Idle);
    overlay_loader_rescan();
    ++s_ac.rescans;
    // An exit code of 0 is not enough: a run that reports ok=5 failed=1, or prints no result line,
    // also starts the delay.
    if (s_ac.last_exit.load() != 0 || !seen || r.failed > 0 || unparsed > 0) {
        note_failure();
    } else {
        // One good run ends the delay completely, so the next failure starts again at one second.
        s_ac.consecutive = 0;
        s_ac.retry_at = 0;
        // The run put quickly built code to work and left its better build to the next run:
        // that run starts now rather than at the capture's next request.
        if (r.pending > 0) autocompile_request();
    }
}

// Stops a running child and waits for the watcher. The lock is held only briefly to read the pid,
// since the watcher needs it to finish.
void autocompile_shutdown(void) {
    if (!s_ac.configured) return;
    pid_t pid;
    {
        std::lock_guard<std::mutex> g(s_ac.lock);
        pid = s_ac.pid;
    }
    // Read before the signal is sent, because the watcher may reach Done during the wait.
    const bool was_running = s_ac.state.load() == Running;
    if (pid > 0) {
        if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
        // Gives the group up to 30 times 100 ms, about three seconds, to end by itself before
        // SIGKILL.
        for (int i = 0; i < 30 && s_ac.state.load() == Running; ++i) psx_host_sleep_ms(100);
        if (s_ac.state.load() == Running && ::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    }
    if (s_ac.watcher.joinable()) s_ac.watcher.join();
    if (was_running) {
        ++s_ac.stopped_at_quit;
        std::lock_guard<std::mutex> g(s_ac.lock);
        // The poll will not see this run any more, so units it had already reported are added
        // here.
        if (s_ac.result_seen) {
            s_ac.units_ok += s_ac.result.ok;
            s_ac.units_failed += s_ac.result.failed;
            s_ac.units_skipped += s_ac.result.skipped;
        }
    }
    s_ac.state.store(Idle);
}

void autocompile_set_degraded(const char* format, ...) {
    // The first reason is kept and later ones are ignored, so the original cause is not covered by
    // what follows from it.
    if (!s_ac.degraded.empty() || !format) return;
    char buf[600];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    s_ac.degraded = buf;
}

// Null when nothing is degraded. The pointer leads into s_ac and stays valid because the reason
// does not change once set, except through the test reset.
const char* autocompile_degraded_reason(void) { return s_ac.degraded.empty() ? nullptr : s_ac.degraded.c_str(); }

int autocompile_status_json(char* buffer, size_t size) {
    std::lock_guard<std::mutex> g(s_ac.lock);
    const uint64_t now = s_ac.now_ms();
    // The comparison comes first because the unsigned difference would wrap once the retry time
    // has passed.
    const uint64_t retry = s_ac.retry_at > now ? s_ac.retry_at - now : 0;
    std::string reason, tail;
    json_escape_into(reason, s_ac.degraded);
    json_escape_into(tail, tail_of(900));
    // Sized from the escaped texts, which can be several times longer than their source, plus room
    // for the fixed part and the numbers.
    std::string out(256 + reason.size() + tail.size() + 1024, '\0');
    const int n = std::snprintf(
        out.data(), out.size(),
        "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,"
        "\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,\"shard_fail\":%u,"
        "\"shard_skipped\":%u,\"shard_fail_total\":%u,\"shard_result_seen\":%d,\"publish_ready\":0,"
        "\"publish_ready_highwater\":0,\"publish_preparing\":0,\"publish_prepare_count\":0,"
        "\"publish_prepare_fail\":0,\"publish_prepare_retry\":0,\"publish_prepare_giveup\":0,"
        "\"publish_prepare_total_us\":0,\"publish_prepare_max_us\":0,\"publish_prepare_last_us\":0,"
        "\"output_tail\":\"%s\"}",
        s_ac.degraded.empty() ? 0 : 1, reason.c_str(), s_ac.configured ? 1 : 0, state_name(s_ac.state.load()),
        s_ac.runs, s_ac.failed_runs, s_ac.rescans, s_ac.last_exit.load(), s_ac.consecutive, (unsigned long long)retry,
        s_ac.result.ok, s_ac.result.failed, s_ac.result.skipped, (uint32_t)s_ac.units_failed, s_ac.result_seen ? 1 : 0,
        tail.c_str());
    out.resize(n > 0 ? (size_t)n : 0);
    return put(buffer, size, out);
}

int autocompile_report_json(char* buffer, size_t size) {
    if (!buffer || size < 3) return 0;
    // Does not wait for the watcher; "consistent" tells the reader whether the lock was obtained,
    // or was not needed because nothing is configured.
    std::unique_lock<std::mutex> g(s_ac.lock, std::try_to_lock);
    const bool consistent = !s_ac.configured || g.owns_lock();
    uint64_t ok = s_ac.units_ok, failed = s_ac.units_failed, skipped = s_ac.units_skipped;
    // The poll has not yet added the current run to the totals, so its reported units are included
    // here without changing them.
    if (s_ac.state.load() == Running && s_ac.result_seen) {
        ok += s_ac.result.ok;
        failed += s_ac.result.failed;
        skipped += s_ac.result.skipped;
    }
    char head[1024];
    std::snprintf(head, sizeof head,
                  "{\"configured\":%d,\"consistent\":%d,\"state\":\"%s\",\"runs\":%u,\"runs_failed\":%u,"
                  "\"runs_with_result\":%u,\"units_attempted\":%u,\"units_compiled\":%u,\"units_failed\":%u,"
                  "\"units_skipped\":%u,\"fail_lines\":%u,\"runs_stopped_at_quit\":%u,\"failure_classes_max\":%d,"
                  "\"failure_text_max\":%d,\"fail_lines_in_unnamed_classes\":%u,\"failure_classes\":[",
                  s_ac.configured ? 1 : 0, consistent ? 1 : 0, state_name(s_ac.state.load()), s_ac.runs,
                  s_ac.failed_runs, s_ac.runs_with_result, (uint32_t)(ok + failed), (uint32_t)ok, (uint32_t)failed,
                  (uint32_t)skipped, s_ac.fail_lines, s_ac.stopped_at_quit, kClassesMax, (int)kTextMax,
                  s_ac.unnamed_fail_lines);
    std::string out = head;
    for (size_t i = 0; i < s_ac.classes.size(); ++i) {
        const FailureClass& c = s_ac.classes[i];
        out += i ? ",{\"class\":\"" : "{\"class\":\"";
        json_escape_into(out, c.name);
        out += "\",\"count\":" + std::to_string(c.count) + ",\"first\":\"";
        json_escape_into(out, c.first);
        out += "\",\"first_error\":\"";
        json_escape_into(out, c.first_error);
        out += "\"}";
    }
    out += "],\"output_tail_max\":2000,\"output_tail\":\"";
    json_escape_into(out, tail_of(2000));
    out += "\"}";
    // A report that does not fit is replaced as a whole, so the reader still gets valid JSON. The
    // size check at the top leaves room for "{}" and its terminator.
    if (out.size() + 1 > size) out = "{}";
    return put(buffer, size, out);
}

const CodeProvider* code_provider_active(void) { return &s_gcc; }

int code_provider_init(const char* backend, int native_compiler_usable) {
    return overlay_backend_resolve(backend, native_compiler_usable);
}

} // extern "C"

namespace psx {
// Null restores the default clock.
void autocompile_set_clock(uint64_t (*now_ms)()) { s_ac.now_ms = now_ms ? now_ms : default_now; }
// Waits for the child to end but does not poll, so the state stays Done and a test can run the
// poll itself.
void autocompile_wait_for_tests() {
    if (s_ac.watcher.joinable()) s_ac.watcher.join();
}
uint64_t autocompile_retry_at_for_tests() { return s_ac.retry_at; }
void autocompile_reset_for_tests() {
    // Shutdown and join come before the lock, because both shutdown and the watcher take it
    // themselves. The clock set by a test survives the reset.
    autocompile_shutdown();
    if (s_ac.watcher.joinable()) s_ac.watcher.join();
    std::lock_guard<std::mutex> g(s_ac.lock);
    auto* clock = s_ac.now_ms;
    s_ac.command.clear();
    s_ac.program.clear();
    s_ac.working_dir.clear();
    s_ac.cache_dir.clear();
    s_ac.captures_path.clear();
    s_ac.configured = false;
    s_ac.child_env.clear();
    s_ac.state.store(Idle);
    s_ac.pid = 0;
    s_ac.line.clear();
    s_ac.overflow = false;
    s_ac.unparsed = 0;
    s_ac.result = ShardResult{};
    s_ac.result_seen = false;
    s_ac.error_context = false;
    s_ac.remembered_error.clear();
    s_ac.tail.clear();
    s_ac.classes.clear();
    s_ac.fail_lines = s_ac.unnamed_fail_lines = 0;
    s_ac.unnamed_reported = false;
    s_ac.runs = s_ac.failed_runs = s_ac.rescans = s_ac.runs_with_result = s_ac.stopped_at_quit = 0;
    s_ac.units_ok = s_ac.units_failed = s_ac.units_skipped = 0;
    s_ac.last_exit.store(-1);
    s_ac.consecutive = 0;
    s_ac.retry_at = 0;
    s_ac.warned = false;
    s_ac.degraded.clear();
    s_ac.now_ms = clock;
}
} // namespace psx
