/*
 * Runs a command-line tool and turns its output into launcher progress and one final error text.
 * run_cli_posix reads the child's merged output line by line; lines starting with a brace are
 * treated as JSON events and the others as plain text. The small JSON readers search for one key
 * in a line and do not parse its structure. Along the way the run records its exit code, a refused
 * disc and a reported toolchain directory in the shared host state, where resolve_toolchain_bin
 * picks the directory up.
 */
#include "codegen/host/cli_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codegen/host/child_run.h"
#include "codegen/host/host_state.h"
#include "codegen/host/host_switches.h"
#include "codegen/host/host_text.h"

extern char** environ;

namespace codegen_host {
namespace {

int hex4(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        // The terminating NUL is not a hex digit either, so a short string ends the loop before
        // anything behind it is read.
        if (d < 0) return -1;
        v = v << 4 | d;
    }
    return v;
}

// Writes one to four bytes without a terminator and returns the count. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
size_t utf8_encode(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | cp >> 6);
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | cp >> 12);
        out[1] = (char)(0x80 | (cp >> 6 & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | cp >> 18);
    out[1] = (char)(0x80 | (cp >> 12 & 0x3F));
    out[2] = (char)(0x80 | (cp >> 6 & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// One \u escape at p (pointing at the backslash): the code point (or -1 for a malformed or
// lone-surrogate escape) and how many bytes it used.
long decode_u_escape(const char* p, size_t* used) {
    int hi = hex4(p + 2);
    if (hi < 0) {
        size_t n = 2;
        while (n < 6 && std::isxdigit((unsigned char)p[n])) ++n;
        *used = n;
        return -1;
    }
    *used = 6;
    // A low surrogate with no high one before it.
    if (hi >= 0xDC00 && hi <= 0xDFFF) return -1;
    if (hi < 0xD800 || hi > 0xDBFF) return hi;
    if (p[6] == '\\' && p[7] == 'u') {
        int lo = hex4(p + 8);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
            *used = 12;
            return 0x10000 + ((long)(hi - 0xD800) << 10) + (lo - 0xDC00);
        }
    }
    // Only the high surrogate's six bytes are used up, so whatever follows is decoded on its own.
    return -1;
}

size_t utf8_sequence_length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // ASCII, but also a stray continuation byte or an invalid lead, which the caller then copies
    // as a single byte.
    return 1;
}

void set_error(char* error, size_t size, const char* fmt, ...) {
    if (!error || size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(error, size, fmt, ap);
    va_end(ap);
    // vsnprintf may cut a long message in the middle of a character, and the trim removes the
    // broken rest.
    trim_partial_utf8(error);
}

void keep_text(char (&dst)[480], const char* text) {
    std::snprintf(dst, sizeof dst, "%s", text);
    trim_partial_utf8(dst);
}

bool looks_like_error(const char* text) {
    // The first letter is left off so that both "Error" and "error", or "Failed" and "failed",
    // match.
    for (const char* word : {"rror", "ailed", "FAILED", "Traceback", "fatal", "Fatal"})
        if (std::strstr(text, word)) return true;
    return false;
}

} // namespace

bool json_get_string(const char* line, const char* key, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    if (!line || !key) return false;
    // Only the compact form matches: the key, a colon and the opening quote with no spaces between
    // them. The first occurrence in the line is taken, at whatever depth it stands.
    std::string pattern = std::string("\"") + key + "\":\"";
    const char* p = std::strstr(line, pattern.c_str());
    if (!p) return false;
    p += pattern.size();
    size_t n = 0;
    auto put = [&](const char* bytes, size_t len) {
        // One byte stays reserved for the terminator. A character that does not fit ends the copy,
        // so the result is cut between characters and not inside one.
        if (n + len >= capacity) return false;
        std::memcpy(out + n, bytes, len);
        n += len;
        return true;
    };
    while (*p && *p != '"' && *p != '\n') {
        char enc[4];
        size_t len = 1, used = 1;
        unsigned char c = (unsigned char)*p;
        if (c == '\\') {
            char e = p[1];
            // A backslash at the very end of the line has nothing to escape.
            if (!e) break;
            used = 2;
            if (e == 'u') {
                long cp = decode_u_escape(p, &used);
                if (cp < 0)
                    enc[0] = '?';
                else if (cp < 0x20)
                    enc[0] = ' ';
                else
                    len = utf8_encode((uint32_t)cp, enc);
            } else if (e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't' || (unsigned char)e < 0x20) {
                // Control characters become spaces, which keeps the value on one line for display.
                enc[0] = ' ';
            } else {
                enc[0] = e;
            }
        } else if (c < 0x20) {
            enc[0] = ' ';
        } else if (c >= 0x80) {
            // A raw UTF-8 character is kept whole or not at all.
            len = utf8_sequence_length(c);
            // The count stops at the first byte that is not a continuation byte, which includes
            // the terminator, so a cut-off sequence is not read past the end.
            size_t have = 1;
            while (have < len && ((unsigned char)p[have] & 0xC0) == 0x80) ++have;
            len = used = have;
            std::memcpy(enc, p, len);
        } else {
            enc[0] = (char)c;
        }
        if (!put(enc, len)) break;
        p += used;
    }
    out[n] = '\0';
    // An empty value is reported like a missing one.
    return n > 0;
}

double json_get_pct(const char* line) {
    const char* p = line ? std::strstr(line, "\"pct\"") : nullptr;
    if (!p) return -1.0;
    p += 5;
    while (*p == ' ') ++p;
    if (*p != ':') return -1.0;
    ++p;
    while (*p == ' ') ++p;
    // strchr also matches the terminating NUL, hence the separate test for the end of the line.
    // The character set keeps out words that strtod would accept, such as "nan" and "inf".
    if (!std::strchr("+-.0123456789", *p) || !*p) return -1.0;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return -1.0;
    return v;
}

int run_cli_posix(const std::vector<std::string>& argv, OstrelLauncherProgressFn progress, void* user, char* error,
                  size_t error_size, const char* label) {
    CodegenHostState& s = host_state();
    // Reset first, so that a run that never starts leaves -1 here and not the code of the run
    // before.
    s.last_exit_code = -1;
    s.refused_given_disc = false;
    if (!label) label = "command";
    if (argv.empty()) {
        set_error(error, error_size, "Failed to spawn %s: %s", label, std::strerror(EINVAL));
        return 0;
    }

    int fds[2];
    // Close-on-exec keeps the pipe out of other children started meanwhile; the duplicates made
    // below on descriptors 1 and 2 stay open in this child.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        set_error(error, error_size, "pipe() failed: %s", std::strerror(errno));
        return 0;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::string program;
    // Reported as "no such file" when the lookup finds nothing, because posix_spawn then never
    // sets rc.
    int rc = ENOENT;
    pid_t pid = -1;
    if (path_lookup(argv[0].c_str(), &program)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        // The child gets the descriptors named above and nothing else of this process's.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        set_error(error, error_size, "Failed to spawn %s: %s", label, std::strerror(rc));
        return 0;
    }

    auto wait_child = [&](int* status) {
        while (::waitpid(pid, status, 0) < 0)
            if (errno != EINTR) return false;
        return true;
    };

    // This process has closed its write end by now; otherwise the loop below would never see the
    // end of the output.
    FILE* stream = ::fdopen(fds[0], "r");
    if (!stream) {
        ::close(fds[0]);
        int status;
        // The child is already running, so it is still waited for and does not remain as a zombie.
        wait_child(&status);
        set_error(error, error_size, "fdopen failed.");
        return 0;
    }

    // Kept per thread and off the stack. A line longer than the buffer arrives in pieces, each
    // handled as a line of its own.
    static thread_local char line[16384];
    char last_line[480] = "", last_error[480] = "";
    while (std::fgets(line, sizeof line, stream)) {
        size_t len = std::strlen(line);
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
        const char* text = line;
        bool error_event = false;
        char message[480];
        if (line[0] == '{') {
            char event[64];
            bool has_event = json_get_string(line, "event", event, sizeof event);
            if (has_event && std::strcmp(event, "result") == 0) {
                char bin[1400], parent[1400];
                // Handled even without a progress callback, since the next toolchain search
                // depends on it. The directory must exist before it replaces the recorded one.
                if (json_get_string(line, "toolchain_bin", bin, sizeof bin) && is_directory(bin)) {
                    copy_text(s.reported_toolchain_bin, bin);
                    if (dir_of(parent, sizeof parent, bin)) env::set_reported_toolchain_dir(parent);
                }
            }
            if (progress && has_event) {
                char shown[240];
                if (std::strcmp(event, "phase") == 0) {
                    char phase[64];
                    bool has_message = json_get_string(line, "message", shown, sizeof shown);
                    bool has_phase = json_get_string(line, "phase", phase, sizeof phase);
                    // With neither message nor phase the text is null, and without a usable "pct"
                    // the value is -1.
                    progress(user, has_message ? shown : has_phase ? phase : nullptr, (float)json_get_pct(line));
                } else if ((std::strcmp(event, "log") == 0 || std::strcmp(event, "error") == 0) &&
                           json_get_string(line, "message", shown, sizeof shown)) {
                    progress(user, shown, -1.0f);
                }
            }
            error_event = has_event && std::strcmp(event, "error") == 0;
            if (contains(line, "\"event\":\"error\"") && contains(line, "\"refused_given_disc\":true"))
                s.refused_given_disc = true;
            // An event without a message leaves the remembered lines as they are.
            if (!json_get_string(line, "message", message, sizeof message)) continue;
            text = message;
        } else if (!line[0]) {
            continue;
        }
        keep_text(last_line, text);
        // The last error-like line is kept apart from the last line, because tools often print
        // more after the actual cause.
        if (error_event || looks_like_error(text)) keep_text(last_error, text);
    }
    std::fclose(stream);

    int status = 0;
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    if (!wait_child(&status)) {
        set_error(error, error_size, "waitpid failed: %s", std::strerror(errno));
        return 0;
    }
    // Death by a signal has no exit code and counts as 1.
    long code = WIFSIGNALED(status) ? 1 : WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    s.last_exit_code = (int)code;
    if (code == 0) return 1;
    const char* message = last_error[0] ? last_error : last_line[0] ? last_line : nullptr;
    // Exit code 3 is reported as a failed disc verification and leaves out the label and the
    // number.
    if (code == 3) {
        if (message)
            set_error(error, error_size, "Disc verification failed: %s", message);
        else
            set_error(error, error_size, "Disc verification failed (wrong dump).");
    } else if (message) {
        set_error(error, error_size, "%s failed (exit %ld): %s", label, code, message);
    } else {
        set_error(error, error_size, "%s failed (exit %ld).", label, code);
    }
    return 0;
}

} // namespace codegen_host
