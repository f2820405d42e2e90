/*
 * Copies, splits and joins C strings within caller-supplied buffers, and reads or writes small
 * one-line files. Paths move through the helpers in steps: write_sidecar_near_exe takes the
 * directory with dir_of, adds a name with join_path and hands the result to write_line_file. A
 * text that does not fit comes back as a false result, which stops such a chain before it touches
 * the file system. The one piece of shared state is the atomic counter that numbers temporary
 * files.
 */
#include "codegen/host/host_text.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace codegen_host {
namespace {

// Only "/" separates on this host: "\\" is an ordinary character of Linux file names.
bool is_sep(char c) { return c == '/'; }

// write() may take fewer bytes than offered, so the loop moves on by what was accepted and tries
// again after a signal.
bool write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= (size_t)n;
    }
    return true;
}

} // namespace

bool copy_text(char* dst, size_t cap, const char* src) {
    if (!dst || cap == 0) return false;
    if (!src) src = "";
    size_t n = std::strlen(src);
    // The terminator needs a byte too: a cap of 4 holds "abc" (n = 3) but refuses "abcd" (n = 4).
    if (n >= cap) {
        dst[0] = '\0';
        return false;
    }
    // memmove allows src to lie inside dst, and n + 1 carries the terminator along.
    std::memmove(dst, src, n + 1);
    return true;
}

bool join_path(char* out, size_t cap, const char* left, const char* right) {
    if (!out || cap == 0) return false;
    if (!left) left = "";
    if (!right) right = "";
    size_t ll = std::strlen(left);
    const char* sep = (ll == 0 || is_sep(left[ll - 1])) ? "" : "/";
    int n = std::snprintf(out, cap, "%s%s%s", left, sep, right);
    // snprintf returns the length it wanted to write, so n >= cap means the path was cut. It is
    // cleared, because a cut path could name some other file.
    if (n < 0 || (size_t)n >= cap) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool dir_of(char* out, size_t cap, const char* path) {
    if (!path) path = "";
    std::string p(path);
    bool absolute = !p.empty() && is_sep(p[0]);
    while (!p.empty() && is_sep(p.back())) p.pop_back();
    // For "/a/b//" the stripped text is "/a/b", the cut at index 2 leaves "/a". For "/a" the cut
    // at index 0 leaves nothing, which the absolute flag turns into "/".
    size_t cut = p.find_last_of('/');
    if (cut == std::string::npos) return copy_text(out, cap, ".");
    p.resize(cut);
    while (!p.empty() && is_sep(p.back())) p.pop_back();
    // A file directly under "/" lives in "/", not in the current directory.
    if (p.empty() && absolute) p = "/";
    return copy_text(out, cap, p.c_str());
}

const char* file_name_part(const char* path) {
    if (!path) return "";
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (is_sep(*c)) name = c + 1;
    return name;
}

void trim_trailing(char* text, const char* chars) {
    if (!text) return;
    size_t n = std::strlen(text);
    while (n > 0 && std::strchr(chars, text[n - 1])) text[--n] = '\0';
}

void trim_partial_utf8(char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    size_t i = n;
    // Walk back over at most three continuation bytes to the lead byte.
    while (i > 0 && n - i < 3 && ((unsigned char)text[i - 1] & 0xC0) == 0x80) --i;
    if (i == 0) return;
    unsigned char lead = (unsigned char)text[i - 1];
    // Takes the expected length from the lead byte and compares it with the bytes present. With
    // 'a', 0xE2, 0x82 the lead is 0xE2, want is 3 and have is 2, so the text ends after 'a'.
    size_t want = 1;
    if ((lead & 0xE0) == 0xC0)
        want = 2;
    else if ((lead & 0xF0) == 0xE0)
        want = 3;
    else if ((lead & 0xF8) == 0xF0)
        want = 4;
    else if (lead & 0x80)
        return; // a stray continuation run: leave it
    size_t have = n - (i - 1);
    if (have < want) text[i - 1] = '\0';
}

bool contains(const char* text, const char* needle) { return text && needle && std::strstr(text, needle); }

bool starts_with(const char* text, const char* prefix) {
    return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_regular_file(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const char* path) {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool real_path(char* out, size_t cap, const char* path) {
    if (!path || !*path) return false;
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return false;
    // realpath allocates its result here, so it must be freed whether or not the copy fits.
    bool ok = copy_text(out, cap, resolved);
    std::free(resolved);
    return ok;
}

// Symbolic links are followed before comparing. Two hard links to one file have different paths
// and count as different.
bool same_file(const char* a, const char* b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    return real_path(ra, sizeof ra, a) && real_path(rb, sizeof rb, b) && std::strcmp(ra, rb) == 0;
}

bool read_first_line(const char* path, char* out, size_t cap) {
    if (!out || cap == 0) return false;
    out[0] = '\0';
    if (!path || !*path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::string line;
    int c;
    bool fits = true;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        // Keeps one byte for the terminator. A carriage return before the newline uses up room as
        // well, since it is removed only after the loop.
        if (line.size() + 1 >= cap) {
            fits = false;
            break;
        }
        line.push_back((char)c);
    }
    std::fclose(f);
    if (!fits) return false;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return copy_text(out, cap, line.c_str());
}

bool write_line_file(const char* path, const char* text) {
    if (!path || !*path) return false;
    // A file that is already gone counts as removed.
    if (!text || !*text) return ::unlink(path) == 0 || errno == ENOENT;
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart. The temporary file sits beside the
    // target so that rename stays in one directory and replaces the target in a single step.
    std::string tmp =
        std::string(path) + ".tmp-" + std::to_string((long)::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::string body = std::string(text) + "\n";
    bool ok = write_all(fd, body.data(), body.size());
    // close can report a write error that came late, so it is checked before the rename puts the
    // new file in place.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

bool write_sidecar_near_exe(const char* exe_path, const char* file_name, const char* text) {
    if (!exe_path || !*exe_path) return false;
    char dir[1400], path[1500];
    if (!dir_of(dir, sizeof dir, exe_path) || !join_path(path, dir, file_name)) return false;
    return write_line_file(path, text);
}

} // namespace codegen_host
