/*
 * Puts one capture text on disk in up to three places: a copy named by its fingerprint, the latest
 * store file and, when history is enabled, a journal of JSON lines. write_and_commit writes a
 * temporary file, reads it back for the fingerprint and fills the first two places under
 * store_lock; record_durable then works under the history's own lock. Whole files reach their
 * final names by rename after a sync, so a reader does not meet half a file, while the journal is
 * appended to. configure_history must enable the journal before anything is recorded there.
 */
#include "codegen/capture/capture_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "codegen/capture/capture_store_format.h"

namespace psx::capture {
namespace {

struct History {
    std::mutex lock;
    bool enabled = false;
    std::string game_id = "UNKNOWN";
    std::string immutable_dir;
    std::string session_id;
    std::string addendum_path;
    uint32_t sequence = 0;
    uint64_t last_fingerprint = 0;
    bool appended = false;
};

struct CommitState {
    std::mutex store_lock;
    uint64_t latest_seq = 0;
    History history;
};
CommitState s_commit;

std::string errno_reason(const char* step, int err) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s: errno %d (%s)", step, err, std::strerror(err));
    return buf;
}

// "<store>.tmp.<pid>.<seq>": the next start removes those of a writer that died.
std::string temp_name(const std::string& path, uint64_t seq) {
    // For pid 1234 and seq 7 the suffix is .tmp.1234.7; concurrent writers need different seq
    // values to get different files.
    char buf[64];
    std::snprintf(buf, sizeof buf, ".tmp.%lu.%llu", (unsigned long)getpid(), (unsigned long long)seq);
    return path + buf;
}

// Writes, flushes and syncs the whole file; false with errno set on any failure.
bool write_file_synced(const std::string& path, const std::string& bytes, const char** failed_step) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *failed_step = "create the history temp file";
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!ok) *failed_step = "write the history temp file";
    // fflush hands the stdio buffer to the kernel and fsync asks for it to reach the device, so
    // neither can be dropped or swapped.
    if (ok && std::fflush(f) != 0) {
        ok = false;
        *failed_step = "flush the history temp file";
    }
    if (ok && fsync(fileno(f)) != 0) {
        ok = false;
        *failed_step = "flush the history temp file";
    }
    // fclose may change errno, so the value of the first failure is saved and put back; if only
    // fclose fails, its own value stays.
    const int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        *failed_step = "close the history temp file";
    } else {
        errno = err;
    }
    return ok;
}

bool read_file(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart, and out is left
    // as it was on failure.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) *out = std::move(data);
    return ok;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The content-addressed copy of bytes in the history directory; false after printing why.
bool write_history_copy(const std::string& history_dir, const std::string& bytes, uint64_t fp, uint64_t seq) {
    char base[48];
    std::snprintf(base, sizeof base, "%016llX", (unsigned long long)fp);
    std::string path;
    // Looks for a free name: X.json, X-1.json, X-2.json and so on. A file that already holds the
    // same bytes ends the search with success; one that differs under the same fingerprint, or
    // cannot be read, is kept and the next number tried.
    for (unsigned k = 0;; ++k) {
        char name[96];
        if (k == 0)
            std::snprintf(name, sizeof name, "/%s.json", base);
        else
            std::snprintf(name, sizeof name, "/%s-%u.json", base, k);
        path = history_dir + name;
        if (!file_exists(path)) break;
        std::string existing;
        if (read_file(path, &existing) && existing == bytes) return true;
    }
    const std::string tmp = temp_name(path, seq);
    const char* step = nullptr;
    std::string reason;
    if (!write_file_synced(tmp, bytes, &step)) {
        reason = errno_reason(step, errno);
    } else if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        reason = errno_reason("rename the history temp file into place", errno);
    } else {
        return true;
    }
    std::remove(tmp.c_str());
    std::fprintf(stderr, "vavadadiz: ERROR: additive capture history write failed: %s [%s]\n", path.c_str(),
                 reason.c_str());
    return false;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool append_line(const std::string& path, const std::string& line) {
    FILE* f = std::fopen(path.c_str(), "a+b");
    if (!f) return false;
    bool ok = true;
    // A last line cut off without its newline gets one first, so the new record does not run into
    // it.
    if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > 0) {
        std::fseek(f, -1, SEEK_END);
        const int last = std::fgetc(f);
        // C requires a seek between a read and a write on the same update stream.
        std::fseek(f, 0, SEEK_END);
        if (last != '\n') ok = std::fputc('\n', f) != EOF;
    }
    ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // The flush here and the close below stand before the && ok, so both run even after a failed
    // write.
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

// The immutable copy: written through its own temporary name, synced, renamed.
bool write_immutable(const std::string& path, const std::string& bytes) {
    // The pid is enough here: the caller holds the history lock, so a process writes one copy at a
    // time.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-p%d", (int)getpid());
    const std::string tmp = path + suffix;
    const char* step = nullptr;
    if (!write_file_synced(tmp, bytes, &step) || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

void record_durable(const std::string& text, uint64_t fp, const char* reason) {
    History& h = s_commit.history;
    std::lock_guard<std::mutex> g(h.lock);
    // Only a repeat of the last remembered text is skipped: A, A, B, A gives records for A, B and
    // A.
    if (!h.enabled || (h.appended && h.last_fingerprint == fp)) return;
    // Counted before anything is written, so a failed record leaves a gap in the numbers.
    ++h.sequence;
    char head[512];
    char fphex[24];
    std::snprintf(fphex, sizeof fphex, "%016llX", (unsigned long long)fp);
    const char* why = reason ? reason : "snapshot";
    bool remember = true;
    std::string line;
    if (!h.immutable_dir.empty()) {
        char name[256];
        std::snprintf(name, sizeof name, "/%s_%s_%04u_%s.json", h.game_id.c_str(), h.session_id.c_str(), h.sequence,
                      fphex);
        const std::string copy = h.immutable_dir + name;
        if (write_immutable(copy, text)) {
            std::snprintf(head, sizeof head,
                          "{\"schema\":\"vavadadiz overlay capture addendum v2\",\"game\":\"%s\",\"session\":\"%s\","
                          "\"sequence\":%u,\"reason\":\"%s\",\"fnv64\":\"%s\",\"snapshot\":",
                          h.game_id.c_str(), h.session_id.c_str(), h.sequence, why, fphex);
            line = head + json_string(copy) + "}\n";
        } else {
            std::printf("vavadadiz: failed to persist overlay capture snapshot %s\n", copy.c_str());
            // The record below then carries the text itself, and the same text is tried again at
            // the next commit instead of being skipped as a duplicate.
            remember = false;
        }
    }
    if (line.empty()) {
        std::snprintf(head, sizeof head,
                      "{\"schema\":\"vavadadiz overlay capture addendum v1\",\"game\":\"%s\",\"session\":\"%s\","
                      "\"sequence\":%u,\"reason\":\"%s\",\"fnv64\":\"%s\",\"captures\":",
                      h.game_id.c_str(), h.session_id.c_str(), h.sequence, why, fphex);
        // JSON lines hold one record per line, so the line breaks of the text have to go.
        line = head + strip_json_whitespace(text) + "}\n";
    }
    if (!append_line(h.addendum_path, line)) {
        std::printf("vavadadiz: failed to append overlay capture history %s\n", h.addendum_path.c_str());
        return;
    }
    if (remember) {
        h.last_fingerprint = fp;
        h.appended = true;
    }
}

} // namespace

// Returns the fingerprint of the bytes read back; nonzero means the history directory holds them.
// A text overtaken by a newer seq still counts as a success.
uint64_t write_and_commit(const std::string& store_path, const std::string& text, uint64_t seq, const char* reason) {
    // Written before the lock is taken, so a slow sync does not hold up other commits.
    const std::string tmp = temp_name(store_path, seq);
    {
        const char* step = nullptr;
        if (!write_file_synced(tmp, text, &step)) {
            std::remove(tmp.c_str());
            return 0;
        }
    }
    std::string back;
    uint64_t fp = 0;
    if (read_file(tmp, &back)) fp = fingerprint(back.data(), back.size());
    if (fp == 0) {
        std::remove(tmp.c_str());
        return 0;
    }
    bool history_ok = true;
    {
        std::lock_guard<std::mutex> g(s_commit.store_lock);
        const std::string history_dir = store_path + ".d";
        if (::mkdir(history_dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "vavadadiz: ERROR: additive capture history write failed: %s [%s]\n",
                         history_dir.c_str(), errno_reason("create the history directory", errno).c_str());
            history_ok = false;
        } else {
            history_ok = write_history_copy(history_dir, back, fp, seq);
        }
        // Commits can finish out of order: if seq 5 is in place when seq 4 arrives, 4 keeps its
        // history copy but loses its temporary file and does not replace the store.
        if (seq < s_commit.latest_seq) {
            std::remove(tmp.c_str());
        } else if (std::rename(tmp.c_str(), store_path.c_str()) != 0) {
            std::fprintf(stderr, "vavadadiz: ERROR: latest capture write failed: %s [%s]\n", store_path.c_str(),
                         errno_reason("replace the latest file", errno).c_str());
            std::remove(tmp.c_str());
        } else {
            s_commit.latest_seq = seq;
        }
    }
    record_durable(back, fp, reason);
    return history_ok ? fp : 0;
}

bool configure_history(bool enabled, const char* immutable_dir, const char* game_id, const std::string& store_path) {
    History& h = s_commit.history;
    std::lock_guard<std::mutex> g(h.lock);
    h.sequence = 0;
    h.last_fingerprint = 0;
    h.appended = false;
    h.game_id.clear();
    // The id goes into file names and unescaped into JSON, so other characters become _ and it
    // ends at 63: AB.12/x gives AB_12_x.
    if (game_id)
        for (const char* c = game_id; *c && h.game_id.size() < 63; ++c) {
            const bool keep =
                (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-';
            h.game_id += keep ? *c : '_';
        }
    if (h.game_id.empty()) h.game_id = "UNKNOWN";
    h.immutable_dir = immutable_dir ? std::string(immutable_dir).substr(0, 599) : std::string();
    h.addendum_path = directory_of(store_path) + "/overlay_captures.addendum.jsonl";
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    char session[64];
    std::snprintf(session, sizeof session, "%s-p%d", stamp, (int)getpid());
    h.session_id = session;
    h.enabled = enabled;
    if (enabled) {
        std::printf("vavadadiz: durable overlay capture history enabled (%s%s%s)\n", h.addendum_path.c_str(),
                    h.immutable_dir.empty() ? "" : "; immutable dir=", h.immutable_dir.c_str());
        std::fflush(stdout);
    }
    return true;
}

// Takes store_lock before the history lock; write_and_commit never holds both, so no opposite
// order can deadlock with it. The paths and ids stay.
void commit_reset_for_tests() {
    std::lock_guard<std::mutex> g(s_commit.store_lock);
    s_commit.latest_seq = 0;
    std::lock_guard<std::mutex> h(s_commit.history.lock);
    s_commit.history.enabled = false;
    s_commit.history.appended = false;
    s_commit.history.last_fingerprint = 0;
    s_commit.history.sequence = 0;
}

} // namespace psx::capture
