// Cover download. It is the one place the launcher runs a network tool and keeps what came
// back, so every step is gated: a fixed URL alphabet and https only, curl started with an
// argument vector (no shell), a time limit, and a picture check before the file takes the
// cover's name.
#include "launcher/media/cover_art.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "launcher/media/cover_art_internal.h"

// Passed to posix_spawn below, so curl runs with the launcher's own environment, proxy variables
// included.
extern char** environ;

namespace {

// A public collection of PS1 front covers, one JPEG per serial.
constexpr const char kCoverUrlPrefix[] = "https://raw.githubusercontent.com/xlenore/psx-covers/main/covers/default/";
constexpr size_t kOutPathMax = 1040;
constexpr int kPollMs = 50;
constexpr int kJobSerials = 4;
constexpr int kMarkerLimit = 4096;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// With ':', '?', '%' and '@' outside the alphabet, an accepted URL can carry no port, query,
// escape or user name.
bool url_allowed(const char* url) {
    static constexpr char kScheme[] = "https://";
    if (!url || std::strncmp(url, kScheme, sizeof kScheme - 1) != 0) return false;
    const size_t length = std::strlen(url);
    if (length <= sizeof kScheme - 1 || length >= LAUNCHER_COVER_URL_MAX) return false;
    for (const char* p = url + sizeof kScheme - 1; *p; ++p)
        if (!is_letter(*p) && !is_digit(*p) && *p != '-' && *p != '.' && *p != '/' && *p != '_') return false;
    return true;
}

// Reads n bytes at offset; false when the file ends first.
bool read_at(FILE* file, long offset, uint8_t* out, size_t n) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
}

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

// Waits for the child, polling; kills it once the limit has passed. True when it exited
// normally with status 0.
bool wait_for_tool(pid_t pid, int kill_after_ms) {
    int status = 0;
    // Time is counted in sleeps, not read from a clock: a limit of 100 polls at 0, 50 and 100 ms,
    // then kills.
    for (int waited = 0;; waited += kPollMs) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return false;
        if (waited >= kill_after_ms) break;
        ::usleep(kPollMs * 1000);
    }
    ::kill(pid, SIGKILL);
    // The blocking wait reaps the killed child, so no zombie is left.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return false;
}

// The HTTP status curl wrote, or -1 when the file does not hold one.
int read_status_code(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    char text[5] = {};
    // Four bytes are read so that a fourth digit shows: "2000" is refused instead of passing as
    // 200.
    const size_t n = std::fread(text, 1, 4, f);
    std::fclose(f);
    if (n < 3 || !is_digit(text[0]) || !is_digit(text[1]) || !is_digit(text[2])) return -1;
    if (n == 4 && is_digit(text[3])) return -1;
    return (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
}

// The one background download. While state is 1 the worker reads serials, dest, fetch and context
// without the mutex, which works because launcher_cover_job_start changes none of them until state
// leaves 1.
struct CoverJob {
    std::mutex mutex;
    char serials[kJobSerials][16] = {};
    int serial_count = 0;
    char dest[LAUNCHER_COVER_DEST_MAX + 52] = {};
    LauncherCoverFetchFn fetch = nullptr;
    void* context = nullptr;
    int result = 0;
    int state = 0; // 0 idle, 1 running, 2 done
    int finished = 0;
    char serial[16] = {};
};

CoverJob& job() {
    static CoverJob j;
    return j;
}

// Body of the detached worker. The slow fetch runs without the mutex, so polls don't wait for it;
// result, serial and state then change together under the lock.
void run_job() {
    CoverJob& j = job();
    const char* texts[kJobSerials];
    for (int i = 0; i < j.serial_count; ++i) texts[i] = j.serials[i];
    char serial[16] = {};
    const int result = launcher_cover_fetch_sync(texts, j.serial_count, j.dest, j.fetch, j.context, serial);
    std::lock_guard<std::mutex> lock(j.mutex);
    j.result = result;
    std::memcpy(j.serial, serial, sizeof serial);
    j.state = 2;
    j.finished = 1;
}

bool destination_usable(const char* dest) { return dest && *dest && std::strlen(dest) <= LAUNCHER_COVER_DEST_MAX; }

} // namespace

namespace launcher_cover {

bool tool_available(const char* tool) {
    struct stat st;
    return tool && ::stat(tool, &st) == 0 && S_ISREG(st.st_mode) && ::access(tool, X_OK) == 0;
}

// Runs the tool once and turns its outcome into a fetch code. The body goes to out_path and the
// printed status to a ".code" file beside it. Once the argument checks pass, out_path is left in
// place on success alone.
int fetch_with_tool(const char* tool, int kill_after_ms, const char* url, const char* out_path) {
    if (!tool_available(tool)) return LAUNCHER_COVER_FETCH_NO_TOOL;
    if (!url_allowed(url) || !out_path || !*out_path || std::strlen(out_path) >= kOutPathMax)
        return LAUNCHER_COVER_FETCH_FAILED;
    const std::string out = out_path;
    const std::string code_path = out + ".code";
    remove_quietly(out);

    // O_TRUNC drops an old status and O_NOFOLLOW refuses a symbolic link here. The copy made on
    // descriptor 1 does not inherit O_CLOEXEC, so curl can write to it.
    const int code_fd = ::open(code_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (code_fd < 0) return LAUNCHER_COVER_FETCH_FAILED;
    // The child carries out these actions in the order added, so code_fd has to be copied to 1
    // before everything from 3 up is closed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, code_fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -w prints the status of the last response, after any redirects -L followed. --proto limits
    // the first URL and --proto-redir the redirect targets, so both are needed. Without -f curl
    // exits 0 on a 404, which keeps "not found" apart from a failed run.
    const char* argv[] = {"curl",   "-s", "-S",        "-L", "--max-time",   "20", "--proto", "=https", "--proto-redir",
                          "=https", "-o", out.c_str(), "-w", "%{http_code}", url,  nullptr};
    pid_t pid = -1;
    // The child gets the descriptors named above and nothing else of this process's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int spawned = ::posix_spawn(&pid, tool, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(code_fd);
    if (spawned != 0) {
        remove_quietly(code_path);
        remove_quietly(out);
        return LAUNCHER_COVER_FETCH_FAILED;
    }

    const bool ran = wait_for_tool(pid, kill_after_ms);
    const int http = read_status_code(code_path);
    remove_quietly(code_path);
    // Both tests count: a transfer cut off midway can report 200 yet exit nonzero. A 404 leaves an
    // error page in the output file, hence the removal below.
    if (ran && http == 200) return LAUNCHER_COVER_FETCH_OK;
    remove_quietly(out);
    return ran && http == 404 ? LAUNCHER_COVER_FETCH_NOT_FOUND : LAUNCHER_COVER_FETCH_FAILED;
}

} // namespace launcher_cover

// Brings a disc name to four capitals, a dash and five digits: "slus_005.94" becomes "SLUS-00594".
// The separator and the dot before the fourth digit are optional, but anything after the fifth
// digit, such as ";1", fails. out needs LAUNCHER_COVER_SERIAL_BYTES bytes and is left empty on
// failure.
int launcher_cover_serial(const char* text, char* out) {
    if (out) out[0] = '\0';
    if (!text || !out) return 0;
    char serial[LAUNCHER_COVER_SERIAL_BYTES];
    const char* p = text;
    for (int i = 0; i < 4; ++i, ++p) {
        if (!is_letter(*p)) return 0;
        serial[i] = (char)(*p >= 'a' ? *p - 'a' + 'A' : *p);
    }
    serial[4] = '-';
    if (*p == '_' || *p == '-') ++p;
    for (int digit = 0; digit < 5; ++digit, ++p) {
        if (digit == 3 && *p == '.') ++p;
        if (!is_digit(*p)) return 0;
        serial[5 + digit] = *p;
    }
    if (*p) return 0;
    serial[10] = '\0';
    std::memcpy(out, serial, sizeof serial);
    return 1;
}

int launcher_cover_url(const char* text, char* out, size_t size) {
    if (out && size) out[0] = '\0';
    char serial[LAUNCHER_COVER_SERIAL_BYTES];
    if (!out || !size || !launcher_cover_serial(text, serial)) return 0;
    char url[LAUNCHER_COVER_URL_MAX + 32];
    const int n = std::snprintf(url, sizeof url, "%s%s.jpg", kCoverUrlPrefix, serial);
    // snprintf returns the length of the whole URL even when it cuts the text, so a cut one fails
    // here. A length equal to size leaves no room for the terminator.
    if (n <= 0 || (size_t)n >= LAUNCHER_COVER_URL_MAX || (size_t)n >= size) return 0;
    std::memcpy(out, url, (size_t)n + 1);
    return 1;
}

// Walks the segments up to the frame header and takes the picture size from it, without decoding.
// The walk starts at offset 2, so the caller has to check the opening FF D8. width and height may
// be null.
int cover_jpeg_size(FILE* file, long file_size, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!file || file_size < 4) return 0;
    long at = 2;
    for (int markers = 0; markers < kMarkerLimit; ++markers) {
        uint8_t m[2];
        if (at + 2 > file_size || !read_at(file, at, m, 2) || m[0] != 0xFF) return 0;
        const uint8_t code = m[1];
        if (code == 0xFF) { // fill byte
            at += 1;
            continue;
        }
        if (code == 0x00 || code == 0xD8 || code == 0xD9 || code == 0xDA) return 0;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        uint8_t l[2];
        if (at + 4 > file_size || !read_at(file, at + 2, l, 2)) return 0;
        // Big-endian, and it counts its own two bytes but not the marker: a segment at 2 with
        // length 16 puts the next marker at 20.
        const long length = (long)l[0] << 8 | l[1];
        if (length < 2 || at + 2 + length > file_size) return 0;
        // The frame header holds precision, height, width and component count, height before
        // width; bytes 02 58 give 600. Its length has to fit the count, 17 for three components.
        if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
            uint8_t f[6];
            if (length < 8 || !read_at(file, at + 4, f, sizeof f)) return 0;
            const int components = f[5];
            if (components < 1 || components > 4 || length != 8 + 3 * components) return 0;
            if (height) *height = f[1] << 8 | f[2];
            if (width) *width = f[3] << 8 | f[4];
            return 1;
        }
        // Lossless, hierarchical and arithmetic-coded frames are not decoded by the launcher.
        if ((code & 0xF0) == 0xC0 && code != 0xC4 && code != 0xC8 && code != 0xCC) return 0;
        at += 2 + length;
    }
    return 0;
}

int launcher_cover_check_file(const char* path, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!path || !*path) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    int w = 0, h = 0;
    bool ok = false;
    long size = -1;
    // Covers the PNG signature (8 bytes), the IHDR length and type (8), then width and height (4
    // each).
    uint8_t head[24];
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= LAUNCHER_COVER_MIN_BYTES && size <= LAUNCHER_COVER_MAX_BYTES && read_at(f, 0, head, sizeof head)) {
        static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        static constexpr uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        if (std::memcmp(head, kPng, 8) == 0) {
            if (std::memcmp(head + 8, kIhdr, 8) == 0) {
                // Signed 32-bit values: a set top bit reads as negative and fails the range.
                w = (int32_t)((uint32_t)head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]);
                h = (int32_t)((uint32_t)head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]);
                ok = true;
            }
        } else if (head[0] == 0xFF && head[1] == 0xD8) {
            ok = cover_jpeg_size(f, size, &w, &h) == 1;
        }
    }
    std::fclose(f);
    if (!ok || w < LAUNCHER_COVER_MIN_SIDE || w > LAUNCHER_COVER_MAX_SIDE || h < LAUNCHER_COVER_MIN_SIDE ||
        h > LAUNCHER_COVER_MAX_SIDE)
        return 0;
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

bool launcher_cover_tool_available(void) { return launcher_cover::tool_available(launcher_cover::kCurlPath); }

int launcher_cover_fetch_curl(void*, const char* url, const char* out_path) {
    return launcher_cover::fetch_with_tool(launcher_cover::kCurlPath, launcher_cover::kCurlKillMs, url, out_path);
}

// Tries the serials in order and stops at the first that yields an accepted picture. If the first
// gives 404 and the second a picture, the result is LAUNCHER_COVER_SAVED with the second in
// serial_out. An existing cover at dest stays untouched until then. The call blocks while it
// downloads.
int launcher_cover_fetch_sync(const char* const* texts, int count, const char* dest, LauncherCoverFetchFn fetch,
                              void* context, char* serial_out) {
    if (serial_out) serial_out[0] = '\0';
    if (!destination_usable(dest)) return LAUNCHER_COVER_NOT_SAVED;
    if (!fetch) fetch = launcher_cover_fetch_curl;
    // Kept in dest's own folder because rename cannot move a file across file systems.
    const std::string part = std::string(dest) + ".part";
    if (!texts || count <= 0) return LAUNCHER_COVER_NO_SERIAL;

    int tries = 0;
    bool not_picture = false, failed = false, no_tool = false;
    for (int i = 0; i < count && !no_tool; ++i) {
        char serial[LAUNCHER_COVER_SERIAL_BYTES];
        if (!launcher_cover_serial(texts[i], serial)) continue;
        bool seen = false;
        // Earlier texts are normalised again, so "SLUS_005.94" and "slus-00594" count as one and
        // are fetched once.
        for (int k = 0; k < i && !seen; ++k) {
            char earlier[LAUNCHER_COVER_SERIAL_BYTES];
            seen = launcher_cover_serial(texts[k], earlier) && std::strcmp(earlier, serial) == 0;
        }
        char url[LAUNCHER_COVER_URL_MAX];
        if (seen || !launcher_cover_url(serial, url, sizeof url)) continue;
        remove_quietly(part);
        const int r = fetch(context, url, part.c_str());
        ++tries;
        if (r == LAUNCHER_COVER_FETCH_NO_TOOL) {
            no_tool = true;
        } else if (r == LAUNCHER_COVER_FETCH_OK) {
            if (launcher_cover_check_file(part.c_str(), nullptr, nullptr)) {
                // rename replaces the old cover in one step; when it fails the old cover
                // stays and the new download is dropped.
                if (std::rename(part.c_str(), dest) != 0) {
                    remove_quietly(part);
                    return LAUNCHER_COVER_NOT_SAVED;
                }
                if (serial_out) std::memcpy(serial_out, serial, sizeof serial);
                return LAUNCHER_COVER_SAVED;
            }
            not_picture = true;
        } else if (r != LAUNCHER_COVER_FETCH_NOT_FOUND) {
            failed = true;
        }
        remove_quietly(part);
    }
    // Mixed outcomes are ranked: a file that was no picture comes before a failed fetch, and that
    // before a missing tool. One 404 and one failed fetch give LAUNCHER_COVER_NO_NETWORK; "not at
    // source" needs a 404 for each serial tried.
    if (tries == 0) return LAUNCHER_COVER_NO_SERIAL;
    if (not_picture) return LAUNCHER_COVER_NOT_A_PICTURE;
    if (failed) return LAUNCHER_COVER_NO_NETWORK;
    if (no_tool) return LAUNCHER_COVER_NO_TOOL;
    return LAUNCHER_COVER_NOT_AT_SOURCE;
}

// Returns 1 once the worker is started, or 0 when dest is unusable, a job is running or no thread
// can be made. Texts and dest are copied; context is kept as a pointer and has to stay valid until
// the job ends. fetch is called on the worker thread.
int launcher_cover_job_start(const char* const* texts, int count, const char* dest, LauncherCoverFetchFn fetch,
                             void* context) {
    if (!destination_usable(dest)) return 0;
    CoverJob& j = job();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.state == 1) return 0;
    j.serial_count = 0;
    // Invalid and repeated serials take no slot, and distinct ones beyond kJobSerials are dropped.
    // With none left the job still runs and ends as LAUNCHER_COVER_NO_SERIAL.
    for (int i = 0; texts && i < count && j.serial_count < kJobSerials; ++i) {
        char serial[LAUNCHER_COVER_SERIAL_BYTES];
        if (!launcher_cover_serial(texts[i], serial)) continue;
        bool seen = false;
        for (int k = 0; k < j.serial_count && !seen; ++k) seen = std::strcmp(j.serials[k], serial) == 0;
        if (!seen) std::memcpy(j.serials[j.serial_count++], serial, sizeof serial);
    }
    std::snprintf(j.dest, sizeof j.dest, "%s", dest);
    j.fetch = fetch ? fetch : launcher_cover_fetch_curl;
    j.context = context;
    j.result = LAUNCHER_COVER_NO_NETWORK;
    j.state = 1;
    j.finished = 0;
    j.serial[0] = '\0';
    try {
        std::thread(run_job).detach();
    } catch (const std::system_error&) {
        // Back to idle; left at 1, state would block later starts.
        j.state = 0;
        return 0;
    }
    return 1;
}

// Returns state, 0 or 1, until the job is done, and its result code from then on. Reading does not
// use the result up. serial_out is empty unless a cover was saved.
int launcher_cover_job_poll(char* serial_out) {
    CoverJob& j = job();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.state != 2) {
        if (serial_out) serial_out[0] = '\0';
        return j.state;
    }
    if (serial_out) std::memcpy(serial_out, j.serial, LAUNCHER_COVER_SERIAL_BYTES);
    return j.result;
}

// Returns 1 on the first call after a job ends, then 0, so a caller can react once. A new start
// clears an unclaimed flag.
int launcher_cover_job_take_finished(void) {
    CoverJob& j = job();
    std::lock_guard<std::mutex> lock(j.mutex);
    const int finished = j.finished;
    j.finished = 0;
    return finished;
}

// The texts are string literals, not to be freed; an unlisted code gives an empty string, not
// null.
const char* launcher_cover_state_text(int code) {
    switch (code) {
        case LAUNCHER_COVER_FETCHING: return "Fetching the cover...";
        case LAUNCHER_COVER_SAVED: return "Cover saved.";
        case LAUNCHER_COVER_NOT_AT_SOURCE: return "No cover for this disc at the source.";
        case LAUNCHER_COVER_NO_NETWORK: return "The cover could not be fetched (no network?).";
        case LAUNCHER_COVER_NOT_A_PICTURE: return "The file that came back is not a picture.";
        case LAUNCHER_COVER_NO_SERIAL: return "This disc has no serial to look up.";
        case LAUNCHER_COVER_NO_TOOL: return "This system has no curl to fetch the cover with.";
        case LAUNCHER_COVER_NOT_SAVED: return "The cover could not be saved in the game folder.";
        default: return "";
    }
}
