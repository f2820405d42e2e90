// The cache file holds one line per digest ever computed, appended and never rewritten:
// size TAB mtime TAB fingerprint TAB sha256 TAB path. The last matching line wins, so a
// file hashed again after a change simply adds a line.
#include "savestate/replay/disc_digest_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "machine/core/checksums.h"

namespace {

constexpr size_t kReadBytes = 1u << 20;
constexpr off_t kFingerprintBytes = 65536;
constexpr size_t kCachePathMax = 1023;
constexpr size_t kLineMax = 1151;

std::atomic<int> s_cancel{0};
std::atomic<uint64_t> s_reads{0};
std::mutex s_cache_mutex; // the cache path, and one append at a time
std::string s_cache_path;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct FileFacts {
    uint64_t size = 0;
    int64_t mtime = 0;
    char fingerprint[17] = {};
};

bool read_at(int fd, off_t at, uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out + done, n - done, at + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// Size, modification time and the SHA-256 of at most the first and last 64 KiB.
bool file_facts(int fd, FileFacts& facts) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    facts.size = uint64_t(st.st_size);
    facts.mtime = int64_t(st.st_mtim.tv_sec);
    auto buffer = std::make_unique<uint8_t[]>(size_t(kFingerprintBytes));
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    const off_t size = st.st_size;
    const size_t first = size_t(size < kFingerprintBytes ? size : kFingerprintBytes);
    if (!read_at(fd, 0, buffer.get(), first)) return false;
    psx_sha256_update(&ctx, buffer.get(), first);
    if (size > kFingerprintBytes) {
        if (!read_at(fd, size - kFingerprintBytes, buffer.get(), size_t(kFingerprintBytes))) return false;
        psx_sha256_update(&ctx, buffer.get(), size_t(kFingerprintBytes));
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    for (int i = 0; i < 8; ++i) std::snprintf(facts.fingerprint + 2 * i, 3, "%02x", digest[i]);
    return true;
}

// The whole file from its start in 1 MiB reads while the cancel flag stays clear.
bool hash_fd(int fd, uint8_t out[32]) {
    std::unique_ptr<uint8_t, FreeDeleter> buffer(static_cast<uint8_t*>(std::malloc(kReadBytes)));
    if (!buffer) return false;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    off_t at = 0;
    for (;;) {
        if (s_cancel.load(std::memory_order_relaxed)) return false;
        const ssize_t got = pread(fd, buffer.get(), kReadBytes, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        s_reads.fetch_add(1, std::memory_order_relaxed);
        psx_sha256_update(&ctx, buffer.get(), size_t(got));
        at += got;
    }
    if (s_cancel.load()) return false;
    psx_sha256_final(&ctx, out);
    return true;
}

struct Fd {
    int fd;
    explicit Fd(const char* path) : fd(open(path, O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    // Close failures count for the whole hash.
    bool close_checked() {
        const int f = fd;
        fd = -1;
        return close(f) == 0;
    }
};

bool lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// One cache line (trailing CR and LF gone); true when it is the entry of this file and path.
bool line_matches(const char* line, const FileFacts& facts, const char* path, uint8_t out[32]) {
    const char* p = line;
    if (*p < '0' || *p > '9') return false;
    uint64_t size = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (size > (UINT64_MAX - uint64_t(*p - '0')) / 10) return false;
        size = size * 10 + uint64_t(*p - '0');
    }
    if (*p++ != '\t') return false;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return false;
    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude > (uint64_t(INT64_MAX) + 1 - uint64_t(*p - '0')) / 10) return false;
        magnitude = magnitude * 10 + uint64_t(*p - '0');
    }
    if (!negative && magnitude > uint64_t(INT64_MAX)) return false;
    const int64_t mtime = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    if (*p++ != '\t') return false;
    const char* fingerprint = p;
    while (p - fingerprint < 16 && lower_hex_digit(*p)) ++p;
    const size_t fingerprint_len = size_t(p - fingerprint);
    if (*p++ != '\t') return false;
    const char* digest = p;
    while (p - digest < 64 && lower_hex_digit(*p)) ++p;
    const size_t digest_len = size_t(p - digest);
    if (*p++ != '\t') return false;
    if (size != facts.size || mtime != facts.mtime || fingerprint_len != 16 ||
        std::memcmp(fingerprint, facts.fingerprint, 16) != 0 || digest_len != 64 || std::strcmp(p, path) != 0)
        return false;
    for (int i = 0; i < 32; ++i) out[i] = uint8_t(hex_value(digest[2 * i]) << 4 | hex_value(digest[2 * i + 1]));
    return true;
}

bool look_up(const std::string& cache, const FileFacts& facts, const char* path, uint8_t out[32]) {
    std::FILE* f = std::fopen(cache.c_str(), "rb");
    if (!f) return false;
    bool found = false;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, f)) >= 0) {
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        // A longer line was never written by us; it counts as one that does not parse.
        if (size_t(n) > kLineMax || std::memchr(line, '\0', size_t(n))) continue;
        uint8_t digest[32];
        if (line_matches(line, facts, path, digest)) {
            std::memcpy(out, digest, 32);
            found = true;
        }
    }
    std::free(line);
    std::fclose(f);
    return found;
}

void append(const std::string& cache, const std::string& line) {
    std::FILE* f = std::fopen(cache.c_str(), "ab");
    if (!f) return; // the digest is still good without its line
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

std::string cache_path() {
    std::lock_guard<std::mutex> lock(s_cache_mutex);
    return s_cache_path;
}

} // namespace

extern "C" {

void disc_digest_cache_set_path(const char* path) {
    std::lock_guard<std::mutex> lock(s_cache_mutex);
    const size_t n = path ? std::strlen(path) : 0;
    s_cache_path = n > 0 && n <= kCachePathMax ? std::string(path, n) : std::string();
}

void disc_digest_cache_cancel(int flag) { s_cancel.store(flag ? 1 : 0); }

uint64_t disc_digest_file_reads(void) { return s_reads.load(); }

int sha256_file(const char* path, uint8_t out[32]) {
    if (!path) return 0;
    Fd f(path);
    if (f.fd < 0) return 0;
    uint8_t digest[32];
    const bool ok = hash_fd(f.fd, digest);
    if (!f.close_checked() || !ok) return 0;
    std::memcpy(out, digest, 32);
    return 1;
}

int disc_digest_full_sha256(const char* path, uint8_t out[32]) { return path && *path ? sha256_file(path, out) : 0; }

int disc_digest_cache_sha256(const char* path, uint8_t out[32]) {
    if (!path || !*path) return 0;
    const std::string cache = cache_path();
    // A tab or line break in the path would split its line and could pass for another
    // file's entry; such a path is hashed every time instead.
    if (cache.empty() || std::strpbrk(path, "\t\r\n")) return sha256_file(path, out);
    // One opening serves the fingerprint, the hash and the check after it.
    Fd f(path);
    if (f.fd < 0) return 0;
    FileFacts facts;
    if (!file_facts(f.fd, facts)) return 0;
    if (look_up(cache, facts, path, out)) return 1;
    uint8_t digest[32];
    const bool hashed = hash_fd(f.fd, digest);
    if (!hashed) return 0;
    std::memcpy(out, digest, 32);

    char head[128];
    std::snprintf(head, sizeof head, "%" PRIu64 "\t%" PRId64 "\t%s\t%s\t", facts.size, facts.mtime, facts.fingerprint,
                  psx::sha256_hex(digest).c_str());
    std::string line = std::string(head) + path + "\n";
    // A line the reader would skip is not written; a file changed while it was hashed keeps
    // its digest for this run only.
    FileFacts after;
    if (line.size() - 1 > kLineMax || !file_facts(f.fd, after) || after.size != facts.size ||
        after.mtime != facts.mtime || std::strcmp(after.fingerprint, facts.fingerprint) != 0)
        return 1;
    std::lock_guard<std::mutex> lock(s_cache_mutex);
    append(cache, line);
    return 1;
}

} // extern "C"
