// Shard cache tree, .ranges manifests, the ABI preflight and the lazy-manifest index.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace overlay_internal {

namespace state {
// Reached throughout the file as setup(). Its cache_root and game_id are the first two levels of
// every tier path, and its config_hash goes into the build tag, so changing one of them points the
// next scan at another directory.
LoaderSetup setup;
CacheIndex cache;
// Names a shard by its row number in cache, so the two must be built in step: scan_cache_dir
// finishes the steps that move cache rows before it refills this index.
LazyIndex lazy;
} // namespace state

namespace {

// Both texts are fixed buffers handed out by pointer through the C interface. A later msg()
// changes what an earlier caller of overlay_loader_last_msg sees, so a caller that wants to keep
// the text copies it.
struct Messages {
    char last[256];
    char stale[256]; // the first stale-cache message since start-up
};
Messages s_messages;

// The cache root as the file system names it, resolved at the first publication.
struct PublicationRoot {
    char path[PATH_MAX];
    bool resolved;
};
PublicationRoot s_publication;

} // namespace

// Drops only the flag; the old path stays in the buffer unread until the next publication resolves
// setup().cache_root again. Needed whenever the cache root changes, or published shards would
// still be measured against the former one.
void publication_forget_root() { s_publication.resolved = false; }

// Replaces the previous message and cuts the new one at 255 characters.
void msg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_messages.last, sizeof s_messages.last, fmt, ap);
    va_end(ap);
}

// Copies whatever msg() wrote last, so it must follow directly on the msg() call it is meant to
// keep. Only the first copy sticks: later mismatches and summary lines leave the earliest cause
// readable.
void stale_msg_from_last() {
    if (!s_messages.stale[0]) snprintf(s_messages.stale, sizeof s_messages.stale, "%s", s_messages.last);
}

// Used as a directory level below the tier, which lets shards for several architectures share one
// cache root without being listed together.
const char* arch_abi() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-arm64";
#else
    return "linux-unknown";
#endif
}

// Names the directory for one combination of code generator and configuration. Version 7, hash
// 0x1a2b and config hash 0x3c give "cg7_00001a2b_gc0000003c_f0". A producer has to form the same
// string, since the scan opens this directory and no other.
static void build_tag(char* out, size_t n) {
    snprintf(out, n, "cg%d_%08x_gc%08x_f%u", OVERLAY_CODEGEN_VER, OVERLAY_CODEGEN_HASH, setup().config_hash, 0u);
}

// Declines (false) rather than truncating a path.
static bool tier_dir(const char* tier, char* out, size_t n) {
    char tag[64];
    build_tag(tag, sizeof tag);
    // snprintf returns the length it wanted to write, so w equal to n already means the last
    // character was lost to the terminator.
    int w = snprintf(out, n, "%s/%s/%s/%s/%s", setup().cache_root, setup().game_id, tier, arch_abi(), tag);
    return w > 0 && (size_t)w < n;
}

static int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly eight digits, with no prefix or sign. A terminator counts as a non-digit, so a short
// string ends the loop before anything behind it is read, and *out is written only on success.
static bool hex8(const char* s, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        int h = hexval(s[i]);
        if (h < 0) return false;
        v = (v << 4) | (uint32_t)h;
    }
    *out = v;
    return true;
}

// "BBBBBBBB_TTTTTTTT.so" or "BBBBBBBB_TTTTTTTT_XXXXXXXX.so": region base and content tag.
bool cache_name_parse(const char* name, uint32_t* base, uint32_t* tag) {
    size_t len = strlen(name);
    // The two layouts have fixed lengths: 8+1+8+3 = 20, and 8+1+8+1+8+3 = 29. Checking the length
    // first makes the fixed offsets 8, 9, 17 and 18 below valid to read.
    if (len != 20 && len != 29) return false;
    if (strcmp(name + len - 3, ".so") != 0) return false;
    uint32_t b, t, x;
    if (!hex8(name, &b) || name[8] != '_' || !hex8(name + 9, &t)) return false;
    // The third field has to be hexadecimal, but its value is dropped: two names differing only
    // there give the same base and tag. Either output may be null for callers that want just the
    // yes or no.
    if (len == 29 && (name[17] != '_' || !hex8(name + 18, &x))) return false;
    if (base) *base = b;
    if (tag) *tag = t;
    return true;
}

// Decided by the name of the directory that directly holds the file. For
// "x/seg-kuseg/80010000_1A2B3C4D.so", end is the last slash and start walks back to the 's' of
// "seg-kuseg", nine characters. Letter case is ignored, and any other directory, or a path without
// a slash, means KSEG0.
uint32_t segment_of_path(const char* path) {
    const char* end = strrchr(path, '/');
    if (!end) return kKseg0;
    const char* start = end;
    while (start > path && start[-1] != '/') --start;
    if (end - start != 9) return kKseg0;
    if (strncasecmp(start, "seg-kuseg", 9) == 0) return kKuseg;
    if (strncasecmp(start, "seg-kseg1", 9) == 0) return kKseg1;
    return kKseg0;
}

// Swaps the three characters of ".so" for ".ranges", so the manifest lies beside its shard. The
// suffix itself is not checked; a path shorter than three characters gives just ".ranges".
std::string manifest_path_of(const char* so_path) {
    size_t len = strlen(so_path);
    return std::string(so_path, len >= 3 ? len - 3 : 0) + ".ranges";
}

// Companion files are read only when they are regular files: a FIFO or device planted in the
// cache tree must not block or feed the loader.
static FILE* open_regular(const char* path) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer. The type
    // is then asked of the descriptor and not of the path, so the file that was checked is the one
    // that gets read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose releases it; only a failed fdopen
    // leaves it to be closed here.
    if (!f) close(fd);
    return f;
}

// ---------------------------------------------------------------------------
// Manifest grammar

namespace {

constexpr int kManifestLineStore = 160;       // bytes of a line kept, its terminator included
constexpr int kManifestLineMax = 128;         // visible characters allowed before a carriage return
constexpr off_t kManifestMinRecordBytes = 12; // "F e c" and "R s n" lines, newlines included
constexpr char kProvenanceHeader[] = "# psxostrel overlay provenance ";
constexpr size_t kProvenanceHeaderLen = sizeof kProvenanceHeader - 1;

// The newline is absent because read_manifest_line has removed it. The carriage return counts as
// blank, which lets files with CRLF line ends pass the field parsers.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Reads 1..max_digits hex digits followed by whitespace or end of line.
bool parse_hex_field(const char*& p, int max_digits, uint64_t* out) {
    while (is_ws(*p)) ++p;
    uint64_t v = 0;
    int n = 0;
    while (hexval(*p) >= 0) {
        if (++n > max_digits) return false;
        v = (v << 4) | (uint64_t)hexval(*p);
        ++p;
    }
    if (n == 0) return false;
    if (*p && !is_ws(*p)) return false;
    *out = v;
    return true;
}

// Called after the last field of a record, so surplus text on the line refuses the manifest
// instead of being passed over.
bool only_ws(const char* p) {
    while (*p) {
        if (!is_ws(*p)) return false;
        ++p;
    }
    return true;
}

struct ManifestLine {
    char text[kManifestLineStore];
    int len = 0;          // bytes kept in text
    bool flagged = false; // NUL or non-ASCII byte, or too long: the manifest is refused
    bool eof = false;     // the line ended at end of file
};

// One line without its newline; false at end of file with nothing read.
bool read_manifest_line(FILE* f, ManifestLine& line) {
    // Counted in locals: the character stores would otherwise make the compiler reload them.
    int len = 0, total = 0, before_cr = -1, c = 0;
    bool flagged = false;
    char* text = line.text;
    while ((c = getc_unlocked(f)) != EOF && c != '\n') {
        if (c == 0 || c >= 0x80) flagged = true;
        if (c == '\r' && before_cr < 0) before_cr = total;
        if (len < kManifestLineStore - 1) text[len++] = (char)c;
        ++total;
    }
    text[len] = 0;
    line.len = len;
    line.flagged = flagged;
    line.eof = c == EOF;
    // A last line without a newline is still returned, with eof set. Only an end of file with no
    // bytes before it counts as no line.
    if (line.eof && total == 0) return false;
    if (total >= kManifestLineStore) line.flagged = true;
    // Two limits apply: fewer than 160 bytes in total, and at most 128 before the first carriage
    // return. A line of 128 characters, a carriage return and 30 more bytes has 159 and passes;
    // 129 characters do not.
    if ((before_cr < 0 ? total : before_cr) > kManifestLineMax) line.flagged = true;
    return true;
}

// Collects one manifest line by line. Setting bad is final: later lines are still read, but
// parse_manifest then throws the whole result away, so no half-accepted manifest gets out.
struct ManifestReader {
    ParsedManifest out;
    bool bad = false;
    bool seen_s = false, seen_header = false;
    ManifestEntry* cur = nullptr; // the F record R records add to

    void header(const char* line, int vis) {
        if (vis < (int)kProvenanceHeaderLen || strncmp(line, kProvenanceHeader, kProvenanceHeaderLen) != 0) return;
        const char* kind = line + kProvenanceHeaderLen;
        // The kind must fill the line exactly: the prefix has 31 characters and either known kind
        // 9, so vis has to be 40. A trailing blank makes it 41 and the provenance unknown. A
        // second header also makes it unknown, even if it repeats the first.
        const bool exact = vis == (int)kProvenanceHeaderLen + 9;
        if (seen_header)
            out.provenance = kProvenanceUnknown;
        else if (exact && strncmp(kind, "hosted-v1", 9) == 0)
            out.provenance = kProvenanceHosted;
        else if (exact && strncmp(kind, "orphan-v1", 9) == 0)
            out.provenance = kProvenanceOrphan;
        else
            out.provenance = kProvenanceUnknown;
        seen_header = true;
    }

    // S is accepted once and only ahead of the first F, because function() compares each entry
    // with out.segment as it arrives. A later change would leave accepted records in the wrong
    // segment.
    void segment(const char* p) {
        uint64_t a = 0;
        if (seen_s || !out.records.empty() || !parse_hex_field(p, 8, &a) || !only_ws(p) || !served_segment((uint32_t)a))
            bad = true;
        else
            out.segment = (uint32_t)a;
        seen_s = true;
    }

    void pair(const char* p) {
        uint64_t a = 0;
        if (out.pair_id || !parse_hex_field(p, 16, &a) || !only_ws(p))
            bad = true; // a second P too
        else
            out.pair_id = a;
    }

    // Opens a new record that the following R lines fill. The entry's segment bits must equal the
    // manifest's segment, and reaching the record cap refuses the file instead of dropping the
    // rest.
    void function(const char* p) {
        uint64_t a = 0, b = 0;
        if (!parse_hex_field(p, 8, &a) || !parse_hex_field(p, 8, &b) || !only_ws(p) ||
            ((uint32_t)a & kSegmentMask) != out.segment || out.records.size() >= (size_t)kManifestRecordCap) {
            bad = true;
            return;
        }
        ManifestEntry& m = out.records.emplace_back(); // zeroed
        m.entry = (uint32_t)a;
        m.crc = (uint32_t)b;
        m.present = 1;
        // Points into the vector, which emplace_back may move. This holds because each successful
        // F sets the pointer again right after the only call that grows the vector.
        cur = &m;
    }

    void range(const char* p) {
        uint64_t a = 0, b = 0;
        if (!parse_hex_field(p, 8, &a) || !parse_hex_field(p, 8, &b) || !only_ws(p)) {
            bad = true;
            return;
        }
        if (!cur) return; // a range before any function describes nothing
        // A zero length or one range too many refuses the manifest. Dropping just the range would
        // leave a record whose checksum covers more code than its ranges describe.
        if (cur->range_count >= kMaxRanges || b == 0) {
            bad = true;
            return;
        }
        cur->range_start[cur->range_count] = (uint32_t)a;
        cur->range_len[cur->range_count] = (uint32_t)b;
        ++cur->range_count;
    }

    void line(const ManifestLine& l) {
        if (l.flagged) {
            bad = true;
            return;
        }
        int vis = l.len;
        // Only the header needs the carriage return gone, as it compares exact lengths; the record
        // parsers treat it as a blank.
        if (vis > 0 && l.text[vis - 1] == '\r') --vis;
        header(l.text, vis);
        const char* p = l.text;
        while (is_ws(*p)) ++p;
        const char letter = *p;
        // The test for an empty line must come first, since strchr also finds the terminator of
        // "SPFR". The letter must stand alone: "F 80010000 1234" is a record, while "Foo", a
        // comment or an unknown letter is skipped without refusing the file.
        if (!letter || !strchr("SPFR", letter) || (p[1] != 0 && !is_ws(p[1]))) return;
        ++p;
        switch (letter) {
            case 'S': segment(p); break;
            case 'P': pair(p); break;
            case 'F': function(p); break;
            case 'R': range(p); break;
        }
    }
};

// Every record: ranges inside the RAM window holding the entry, and no entry twice.
bool records_consistent(const std::vector<ManifestEntry>& recs) {
    std::vector<uint32_t> entries;
    entries.reserve(recs.size());
    for (const ManifestEntry& m : recs) {
        bool ok = m.range_count >= 1;
        uint32_t e = m.entry & kPhysMask;
        bool inside = false;
        for (int r = 0; ok && r < m.range_count; ++r) {
            // 64-bit, so that a start plus a length near the 32-bit limit cannot wrap round and
            // slip below the RAM window.
            uint64_t s = m.range_start[r] & kPhysMask;
            if (s >= kRamWindow || s + m.range_len[r] > kRamWindow) ok = false;
            if (s <= e && e < s + m.range_len[r]) inside = true;
        }
        if (!ok || !inside) return false;
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end());
    return std::adjacent_find(entries.begin(), entries.end()) == entries.end();
}

} // namespace

// Stricter than records_consistent: entry, starts and lengths must be multiples of four, starts
// must be KSEG0 addresses inside the window, and the record's ranges must not overlap.
bool man_structurally_valid(const ManifestEntry& m) {
    if (m.range_count < 1 || m.range_count > kMaxRanges) return false;
    uint32_t seg = m.entry & kSegmentMask, e = m.entry & kPhysMask;
    if (!served_segment(seg)) return false;
    if (e >= kRamWindow || (e & 3)) return false;
    bool holds_entry = false;
    for (int i = 0; i < m.range_count; ++i) {
        uint32_t s = m.range_start[i], l = m.range_len[i];
        if (s < kKseg0 || s > (kKseg0 | (kRamWindow - 1)) || (s & 3)) return false;
        uint64_t ps = s & kPhysMask;
        if (l < 4 || (l & 3) || ps + l > kRamWindow) return false;
        for (int j = 0; j < i; ++j) {
            uint64_t qs = m.range_start[j] & kPhysMask;
            // Ranges are half open, so touching ones pass: 0x100 with length 0x10 and 0x110 with
            // length 0x10 share no byte. A start of 0x10c for the second would be refused.
            if (ps < qs + m.range_len[j] && qs < ps + l) return false;
        }
        // The whole word at the entry must lie in the range. Length 8 at 0x10000 admits entries
        // 0x10000 and 0x10004. The subtraction cannot go below the start, as l is at least 4 here.
        if (ps <= e && (uint64_t)e <= ps + l - 4) holds_entry = true;
    }
    return holds_entry;
}

// Returns a complete manifest or nothing; a missing file, one bad line and a manifest without
// functions look the same to the caller.
std::optional<ParsedManifest> parse_manifest(const char* path) {
    FILE* f = open_regular(path);
    if (!f) return std::nullopt;
    ManifestReader reader;
    // Room for as many records as the file could hold (an F and an R line each), so the table
    // is never copied while it grows.
    struct stat st;
    // Each record takes at least 12 bytes, so a 1200-byte file reserves 101 places. The cap keeps
    // a huge file from asking for more memory than the accepted records could use.
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0)
        reader.out.records.reserve(
            (size_t)std::min<off_t>(st.st_size / kManifestMinRecordBytes + 1, kManifestRecordCap));
    ManifestLine line;
    while (read_manifest_line(f, line)) {
        reader.line(line);
        if (line.eof) break;
    }
    fclose(f);
    std::vector<ManifestEntry>& recs = reader.out.records;
    if (reader.bad || recs.empty() || !man_structurally_valid(recs.back()) || !records_consistent(recs))
        return std::nullopt;
    // The explicit move is needed because a member of a local is not moved on return by itself;
    // without it the record table would be copied.
    return std::move(reader.out);
}

// ---------------------------------------------------------------------------
// Cache index

int cache_index_find(const char* path) {
    CacheIndex& ix = cache();
    if (!ix.paths.count(path)) return -1;
    for (int i = 0; i < ix.count; ++i)
        if (strcmp(ix.rows[i].path, path) == 0) return i;
    return -1;
}

// A shard counts as BIOS-resident when a ".resident" file beside it contains the marker text
// within its first 255 bytes. The search compares bytes rather than strings, so a NUL ahead of the
// text does not hide it.
bool bios_resident_marker(const char* so_path) {
    char p[kPathCap + 16];
    size_t len = strlen(so_path);
    if (len < 3) return false;
    snprintf(p, sizeof p, "%.*s.resident", (int)(len - 3), so_path);
    FILE* f = open_regular(p);
    if (!f) return false;
    char buf[256];
    size_t got = fread(buf, 1, 255, f);
    fclose(f);
    buf[got] = 0;
    static const char kMark[] = "vavadadiz bios resident shard v1";
    const size_t mlen = sizeof kMark - 1;
    for (size_t i = 0; i + mlen <= got; ++i)
        if (memcmp(buf + i, kMark, mlen) == 0) return true;
    return false;
}

// Testing the starts is enough: a range grows upwards, so one that begins at or above the end of
// the kernel window does not reach down into it.
bool manifest_reaches_kernel(const ParsedManifest& m) {
    for (const ManifestEntry& r : m.records) {
        if ((r.entry & kPhysMask) < kKernelWindowEnd) return true;
        for (int k = 0; k < r.range_count && k < kMaxRanges; ++k)
            if ((r.range_start[k] & kPhysMask) < kKernelWindowEnd) return true;
    }
    return false;
}

// The marker file is opened only for manifests that touch kernel RAM, so ordinary shards cost no
// extra file access here. On refusal the reason is left in the last message.
bool kernel_code_refused(const char* so_path, const ParsedManifest& m) {
    if (!manifest_reaches_kernel(m) || bios_resident_marker(so_path)) return false;
    msg("%s holds code for kernel RAM and is not BIOS-resident -- left to the interpreter", so_path);
    return true;
}

// false: the index is full and listing of this directory stops.
static bool add_posix_cache_file(const char* path, uint8_t rank, uint32_t base, uint32_t tag, int64_t mtime) {
    CacheIndex& ix = cache();
    // A path found again by a rescan keeps its row as it is, including marks such as tried and
    // suppressed. Returning true lets the listing go on.
    if (ix.paths.count(path)) return true;
    if (ix.count >= kCacheIdxCap) {
        msg("*** CACHE INDEX FULL (%d): further DLLs near %s are being IGNORED \xE2\x80\x94 their regions will run "
            "interpreted. Raise CACHE_IDX_CAP.",
            kCacheIdxCap, path);
        return false;
    }
    ShardCacheEntry& e = ix.rows[ix.count++];
    // Rows are reused after removals and after cache_reset, which lower the count without wiping
    // anything, so old marks must be cleared before the new values go in.
    memset(&e, 0, sizeof e);
    e.region_base = base;
    e.content_tag = tag;
    e.segment = segment_of_path(path);
    e.mtime = mtime;
    e.tier_rank = rank;
    e.loaded_stamp = -1;
    snprintf(e.path, sizeof e.path, "%s", path);
    ix.paths.insert(path);
    return true;
}

// Fills the gap with the last row, so row order is not kept and any row number held elsewhere may
// now name another shard. The path is erased first, while the row still holds it.
static void remove_index_entry(int i) {
    CacheIndex& ix = cache();
    ix.paths.erase(ix.rows[i].path);
    --ix.count;
    if (i != ix.count) ix.rows[i] = ix.rows[ix.count];
}

static void psx_overlay_posix_scan_cache_dir(const char* dir, uint8_t rank) {
    DIR* d = opendir(dir);
    if (!d) return;
    while (struct dirent* de = readdir(d)) {
        uint32_t base, tag;
        if (!cache_name_parse(de->d_name, &base, &tag)) continue;
        char path[kPathCap];
        int w = snprintf(path, sizeof path, "%s/%s", dir, de->d_name);
        // A path that does not fit is passed over, since a shortened one could name a different
        // file.
        if (w < 0 || w >= kPathCap) continue;
        struct stat st;
        // A symlink is not a regular file: it could point the loader outside the cache tree.
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!add_posix_cache_file(path, rank, base, tag, (int64_t)st.st_mtime)) break;
    }
    closedir(d);
}

// Opens each shard directly inside dir and drops from the index those that fail to load or report
// another ABI tag; the files stay on disk. Needs the directory's rows in place, so it runs after
// the scan of the same directory.
static void abi_preflight_sweep(const char* dir) {
    char marker[kPathCap + 32];
    // The ABI tag is part of the marker's name, so a build with another tag finds no marker and
    // tests the directory again.
    int w = snprintf(marker, sizeof marker, "%s/.abi_%08x.ok", dir, OVERLAY_ABI_TAG);
    if (w < 0 || (size_t)w >= sizeof marker) return;
    struct stat st;
    if (stat(marker, &st) == 0) return;
    CacheIndex& ix = cache();
    size_t dlen = strlen(dir);
    int rejected = 0, kept = 0;
    for (int i = 0; i < ix.count;) {
        const char* p = ix.rows[i].path;
        // Takes only files directly in dir: the prefix must end at a slash and no further slash
        // may follow. For "a/b", "a/b/x.so" is tested, while "a/bc/x.so" and "a/b/seg-kuseg/x.so"
        // are not.
        if (strncmp(p, dir, dlen) != 0 || p[dlen] != '/' || strchr(p + dlen + 1, '/')) {
            ++i;
            continue;
        }
        char err[256];
        void* h = library_open(p, err, sizeof err);
        if (!h) {
            msg("ABI preflight rejecting unloadable %s: %s", p, err);
        } else {
            auto abi = (OverlayAbiFn)dlsym(h, "overlay_abi");
            // The call has to come before dlclose, which may unmap the function. Afterwards only
            // the copied value is used, and the pointer is merely tested for null.
            int32_t v = abi ? abi() : 0;
            dlclose(h);
            if (abi && v == OVERLAY_ABI_TAG) {
                ++kept;
                ++i;
                continue;
            }
            msg("ABI/flavor mismatch: runtime=0x%X dll=0x%X; ABI tag 0x%X only; without pathname deletion: %s",
                OVERLAY_ABI_TAG, (unsigned)v, OVERLAY_ABI_TAG, p);
            ++ix.abi_rejected;
            stale_msg_from_last();
        }
        ++rejected;
        // i stays put, because the former last row now sits at this position and has not been
        // tested. The messages above had to come first, as p points into the row being
        // overwritten.
        remove_index_entry(i);
    }
    // No marker is written after a rejection. The rejected files are still on disk and the next
    // scan lists them again, so the sweep must run again to take them out.
    if (rejected) {
        msg("abi preflight: rejected %d stale DLL(s), kept %d in %s", rejected, kept, dir);
        return;
    }
    if (FILE* f = fopen(marker, "wb")) fclose(f);
}

// The tier directory itself holds KSEG0 shards and two subdirectories hold the other segments.
// Each is scanned and swept by itself, since neither step descends.
static void scan_tier_cache_dirs(const char* tier, uint8_t rank) {
    char dir[kPathCap];
    if (!tier_dir(tier, dir, sizeof dir)) return;
    psx_overlay_posix_scan_cache_dir(dir, rank);
    abi_preflight_sweep(dir);
    for (const char* sub : {"seg-kuseg", "seg-kseg1"}) {
        char sd[kPathCap];
        int w = snprintf(sd, sizeof sd, "%s/%s", dir, sub);
        if (w < 0 || w >= kPathCap) continue;
        psx_overlay_posix_scan_cache_dir(sd, rank);
        abi_preflight_sweep(sd);
    }
}

// One bit per aligned word: each 32-bit element covers 128 bytes. For 0x10084 the element is
// 0x10084 >> 7 = 0x201 and the bit (0x10084 >> 2) & 31 = 1. Addresses outside the window or off a
// word boundary are ignored.
void set_exact_entry_bit(uint32_t phys) {
    if (phys < kRamWindow && !(phys & 3)) lazy().exact_entries[phys >> 7] |= 1u << ((phys >> 2) & 31);
}

// Puts one function record on three kinds of chain: by shard, by hash of its entry, and by each
// page its ranges touch. Both capacity checks come before the first write, so a false return
// leaves the index as it was.
static bool add_lazy_row(int owner, const ManifestEntry& m) {
    LazyIndex& lz = lazy();
    if (lz.count >= kLazyCap) return false;
    // Count the links first so a row is either fully linked or absent.
    static std::vector<uint32_t> pages;
    pages.clear();
    for (int r = 0; r < m.range_count; ++r) {
        uint32_t s = m.range_start[r] & kPhysMask;
        uint32_t first = std::min<uint32_t>(page_of(s), kPages - 1);
        uint32_t last = std::min<uint32_t>(last_page_of(s, m.range_len[r]), kPages - 1);
        for (uint32_t pg = first; pg <= last; ++pg) pages.push_back(pg);
    }
    std::sort(pages.begin(), pages.end());
    // Ranges on pages 3 to 4 and 4 to 5 collect 3, 4, 4, 5 and leave 3, 4, 5. Without this a row
    // would be linked twice to one page and the link count would be too high.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (lz.pages.count + (int)pages.size() > kLazyLinkCap) return false;
    int row = lz.count++;
    LazyManifest& lm = lz.rows[row];
    lm.owner = owner;
    lm.rec = m;
    lm.gen_sum = 0;
    lm.state = LazyMatch::Untested;
    lm.next_bundle = lz.bundle_head[owner];
    lz.bundle_head[owner] = row;
    uint32_t b = entry_hash(m.entry);
    lm.next_entry = lz.entry_head[b];
    lz.entry_head[b] = row;
    // New rows go in at the head, so the first row put into an empty chain remains its tail and
    // this is set just once per chain.
    if (lz.entry_tail[b] < 0) lz.entry_tail[b] = row;
    for (uint32_t pg : pages) lz.pages.append(pg, row);
    return true;
}

// The first regular shard file in dir, if any.
static bool holds_a_shard(const char* dir) {
    DIR* sd = opendir(dir);
    if (!sd) return false;
    bool found = false;
    while (struct dirent* f = readdir(sd)) {
        if (!cache_name_parse(f->d_name, nullptr, nullptr)) continue;
        char fp[kPathCap];
        int w = snprintf(fp, sizeof fp, "%s/%s", dir, f->d_name);
        struct stat st;
        if (w > 0 && w < kPathCap && lstat(fp, &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(sd);
    return found;
}

// Called when the scan ended with an empty index. Looks beside the expected build directory for
// another "cg" directory that holds shards, reports the first one found and stops.
static void warn_on_cgtag_mismatch() {
    char tag[64];
    build_tag(tag, sizeof tag);
    for (const char* tier : {"gcc", "tcc"}) {
        char dir[kPathCap];
        int w = snprintf(dir, sizeof dir, "%s/%s/%s/%s", setup().cache_root, setup().game_id, tier, arch_abi());
        if (w < 0 || w >= kPathCap) continue;
        DIR* d = opendir(dir);
        if (!d) continue;
        while (struct dirent* de = readdir(d)) {
            if (strncmp(de->d_name, "cg", 2) != 0 || strcmp(de->d_name, tag) == 0) continue;
            char sub[kPathCap];
            w = snprintf(sub, sizeof sub, "%s/%s", dir, de->d_name);
            if (w < 0 || w >= kPathCap || !holds_a_shard(sub)) continue;
            msg("*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The "
                "autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL overlays "
                "run INTERPRETED (slow). Fix overlay_autocompile_cmd's --ravedailer/--runtime-include to match "
                "THIS "
                "build's framework.",
                tier, tag, tier, de->d_name);
            stale_msg_from_last();
            closedir(d);
            return;
        }
        closedir(d);
    }
}

static void lazy_index_clear() {
    LazyIndex& lz = lazy();
    lz.count = 0;
    lz.overflow = false;
    lz.pages.clear();
    memset(lz.exact_entries, 0, sizeof lz.exact_entries);
    // Filling with 0xFF bytes makes every signed link read as -1, the end-of-chain value that
    // walks test with r >= 0. Zero would not do, as it is a valid row number.
    memset(lz.entry_head, 0xFF, sizeof lz.entry_head);
    memset(lz.entry_tail, 0xFF, sizeof lz.entry_tail);
    memset(lz.bundle_head, 0xFF, sizeof lz.bundle_head);
}

// Indexes every record of one shard's manifest; false when the lazy index is full.
static bool index_shard_manifest(int i) {
    ShardCacheEntry& e = cache().rows[i];
    e.indexed = 0;
    e.indexed_count = 0;
    const std::string man = manifest_path_of(e.path);
    std::optional<ParsedManifest> parsed = parse_manifest(man.c_str());
    if (!parsed) return true;
    // The directory and the manifest must agree on the segment. Otherwise the row would be filed
    // under one segment while its entries belong to another.
    if (parsed->segment != e.segment) {
        msg("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter", man.c_str(),
            parsed->segment, e.segment);
        return true;
    }
    if (kernel_code_refused(e.path, *parsed)) return true;
    e.indexed = 1;
    // Set to the full number before the rows go in. If the index fills up midway, indexed_count
    // stays lower, which is how overlay_loader_has_cached_crc recognises a shard that is only
    // partly present.
    e.function_count = (int32_t)parsed->records.size();
    for (const ManifestEntry& m : parsed->records) {
        if (m.range_count < 1) continue;
        if (!add_lazy_row(i, m)) return false;
        set_exact_entry_bit(m.entry & kPhysMask);
        for (int k = 0; k < m.range_count; ++k) {
            uint32_t s = m.range_start[k] & kPhysMask;
            // The RAM actually fitted can be smaller than the window the manifest was checked
            // against, so ranges beyond it are not watched. The sum is 64-bit so it cannot wrap.
            if ((uint64_t)s + m.range_len[k] <= g_psx_ram_size) overlay_watch_set_range(s, m.range_len[k]);
        }
        ++e.indexed_count;
    }
    return true;
}

static void print_inventory() {
    const CacheIndex& ix = cache();
    fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", ix.count, arch_abi());
    for (int i = 0; i < ix.count; ++i) {
        const char* slash = strrchr(ix.rows[i].path, '/');
        fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, slash ? slash + 1 : ix.rows[i].path,
                ix.rows[i].region_base, ix.rows[i].indexed_count, ix.rows[i].bios_resident ? ", BIOS-resident" : "");
    }
}

// The sweeps come first because they move rows; only then can row numbers be stored in the lazy
// index. The gcc tier is listed first, so its shards get their places before tcc's if the index
// fills up.
void scan_cache_dir() {
    scan_tier_cache_dirs("gcc", kRankGcc);
    scan_tier_cache_dirs("tcc", kRankTcc);
    CacheIndex& ix = cache();
    for (int i = 0; i < ix.count; ++i) ix.rows[i].bios_resident = bios_resident_marker(ix.rows[i].path);

    lazy_index_clear();
    for (int i = 0; i < ix.count && !lazy().overflow; ++i)
        if (!index_shard_manifest(i)) lazy().overflow = true;
    const CandidateTable& ct = candidates();
    // lazy_index_clear wiped the entry bitmap, which also carries the entries of candidates
    // already registered. Without this loop those entries would be missing after a rescan.
    for (int c = 0; c < ct.count; ++c) set_exact_entry_bit(ct.rows[c].entry);
    if (ix.count == 0) warn_on_cgtag_mismatch();
    if (kSwitches.cache_inventory.get()) print_inventory();
}

// Forgets the index, both messages and the configured paths. The flag for the resolved root must
// go with cache_root, or publications would be checked against the previous directory.
void cache_reset() {
    CacheIndex& ix = cache();
    ix.count = 0;
    ix.paths.clear();
    ix.abi_rejected = 0;
    lazy_index_clear();
    s_messages.last[0] = 0;
    s_messages.stale[0] = 0;
    setup().cache_root[0] = 0;
    setup().game_id[0] = 0;
    s_publication.resolved = false;
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

const char* overlay_loader_last_msg(void) { return s_messages.last; }
const char* overlay_loader_stale_cache_msg(void) { return s_messages.stale; }
const char* overlay_loader_arch_abi(void) { return arch_abi(); }
int overlay_loader_abi_tag(void) { return OVERLAY_ABI_TAG; }
int overlay_loader_codegen_ver(void) { return OVERLAY_CODEGEN_VER; }
uint32_t overlay_loader_codegen_hash(void) { return OVERLAY_CODEGEN_HASH; }
uint64_t overlay_loader_abi_rejected(void) { return cache().abi_rejected; }
int overlay_loader_lazy_manifest_count(void) { return lazy().count; }
int overlay_loader_lazy_manifest_overflow(void) { return lazy().overflow ? 1 : 0; }
int overlay_loader_cache_index_count(void) { return cache().count; }

int psx_overlay_cache_name_parse(const char* name, uint32_t* region_base, uint32_t* content_tag) {
    // A null name has to be stopped here, because cache_name_parse measures the string straight
    // away.
    return name && cache_name_parse(name, region_base, content_tag) ? 1 : 0;
}

int overlay_loader_tier_dir(const char* tier, char* out, size_t out_size) {
    return tier && out && tier_dir(tier, out, out_size) ? 1 : 0;
}

// A build of loaded code in a higher tier (gcc's, compiled after tcc's) is loaded at once: its
// candidates head their chains, so the next dispatch runs it. The lazy load never would, as
// the code it covers already has a candidate. One pass notes the highest tier loaded of each
// build (its name and segment), one more loads what outranks it: a rescan stays linear in the
// index, which holds up to thousands of shards.
static void load_better_builds() {
    CacheIndex& ix = cache();
    // Tier is left out of the key on purpose, so the gcc and tcc builds of one region, content and
    // segment meet in the same map slot.
    const auto key = [](const ShardCacheEntry& e) { return std::make_tuple(e.region_base, e.content_tag, e.segment); };
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint8_t> loaded_rank;
    std::vector<char> loaded((size_t)ix.count, 0);
    for (int i = 0; i < ix.count; ++i) {
        const ShardCacheEntry& e = ix.rows[i];
        if (!path_is_loaded(e.path)) continue;
        loaded[(size_t)i] = 1;
        uint8_t& rank = loaded_rank[key(e)];
        // Stored one higher than the tier rank, because a new map slot starts at 0 and that must
        // mean nothing loaded. A loaded rank of 1 is kept as 2: another build of rank 1 compares 2
        // > 2 and stays out, one of rank 2 compares 3 > 2 and is taken.
        rank = std::max(rank, (uint8_t)(e.tier_rank + 1));
    }
    if (loaded_rank.empty()) return;
    std::vector<std::string> better;
    for (int i = 0; i < ix.count; ++i) {
        const ShardCacheEntry& e = ix.rows[i];
        if (loaded[(size_t)i] || !e.indexed || e.tried || e.suppressed) continue;
        const auto at = loaded_rank.find(key(e));
        if (at != loaded_rank.end() && e.tier_rank + 1 > at->second) better.emplace_back(e.path);
    }
    // Loading may reorder the index: the paths are taken first.
    for (const std::string& path : better) {
        if (load_one_dll(path.c_str(), nullptr) != 0) continue;
        // The shard is looked up again by path because the load may have moved or removed its row.
        // Marking it tried after a load that returned 0 keeps later rescans from attempting it
        // again.
        const int again = cache_index_find(path.c_str());
        if (again >= 0) ix.rows[again].tried = 1;
    }
}

// A loaded shard rebuilt under its own name (the same bytes entered at more places) is loaded
// again: its manifest holds what the loaded one does and more, and the lazy load never opens a
// path twice. Its candidates head their chains, as the later of one tier's do.
static void load_rebuilt_builds() {
    // Paths are copied before the first load, for the same reason as above: a load may reorder the
    // rows this loop walks.
    const CacheIndex& ix = cache();
    std::vector<std::string> rebuilt;
    for (int i = 0; i < ix.count; ++i) {
        const ShardCacheEntry& e = ix.rows[i];
        if (e.indexed && !e.suppressed && path_is_loaded(e.path) && library_replaced(e.path))
            rebuilt.emplace_back(e.path);
    }
    for (const std::string& path : rebuilt) load_one_dll(path.c_str(), nullptr);
}

// The scan goes first, since both loading passes choose from the rows and indexed marks it
// refreshes. The load generation moves on last, after all loads are done.
void overlay_loader_rescan(void) {
    if (!setup().initialised || !loads_allowed()) return;
    uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    scan_cache_dir();
    load_rebuilt_builds();
    load_better_builds();
    load_bios_resident_shards();
    forget_recovered_regions();
    advance_load_generation();
    psx::host_span_end(psx::LoaderSpan::Rescan, t0, (uint32_t)cache().count);
}

// Answers whether an untried shard of this base and tag matches the code now in RAM. One record
// that differs rules the shard out, but the search goes on, as another tier may hold the same
// build.
int overlay_loader_has_cached_crc(uint32_t region_base, uint32_t content_tag) {
    const CacheIndex& ix = cache();
    const LazyIndex& lz = lazy();
    for (int i = 0; i < ix.count; ++i) {
        const ShardCacheEntry& e = ix.rows[i];
        if (e.region_base != region_base || e.content_tag != content_tag || !e.indexed || e.tried) continue;
        // A partly indexed shard is passed over: its chain lacks some records, so a full match of
        // the rest would prove too little.
        if (e.function_count <= 0 || e.indexed_count != e.function_count) continue;
        bool all = true;
        for (int r = lz.bundle_head[i]; r >= 0 && all; r = lz.rows[r].next_bundle) {
            const ManifestEntry& m = lz.rows[r].rec;
            uint32_t starts[kMaxRanges];
            // The manifest stores segment addresses, while the comparison with RAM takes physical
            // ones. Lengths need no change and are passed as stored.
            for (int k = 0; k < m.range_count; ++k) starts[k] = m.range_start[k] & kPhysMask;
            all = ranges_match_ram(starts, m.range_len, m.range_count, m.crc);
        }
        if (all) return 1;
    }
    return 0;
}

// Publication: a producer hands over a finished shard that must lie inside the cache root.
struct OverlayPublished {
    void* handle;
    char path[kPathCap];
};

static bool published_path_valid(const char* path, char* resolved_out) {
    if (!setup().initialised || !path) return false;
    // Resolved once and kept. A failure is not remembered, so a cache root created later is found
    // at the next publication.
    if (!s_publication.resolved) {
        char r[PATH_MAX];
        if (!realpath(setup().cache_root, r)) {
            msg("publication rejected: cache root %s does not canonicalize", setup().cache_root);
            return false;
        }
        snprintf(s_publication.path, sizeof s_publication.path, "%s", r);
        s_publication.resolved = true;
    }
    char r[PATH_MAX];
    if (!realpath(path, r)) return false;
    size_t rl = strlen(s_publication.path);
    // Both paths are resolved, so links and ".." are already gone from the comparison. The slash
    // test stops a sibling: with root "/c/cache", "/c/cache2/x.so" shares the prefix but has '2'
    // where the slash must be.
    if (strncmp(r, s_publication.path, rl) != 0 || r[rl] != '/') return false;
    if (strlen(r) >= kPathCap) return false;
    const char* slash = strrchr(r, '/');
    // slash cannot be null, as the check above found one right behind the root. The copy below
    // cannot be cut short either, since the length was compared with kPathCap.
    if (!cache_name_parse(slash + 1, nullptr, nullptr)) return false;
    snprintf(resolved_out, kPathCap, "%s", r);
    return true;
}

// Opens the library ahead of the commit and stores the resolved path instead of the one passed in.
// Nothing is registered yet, so a caller can still discard it. Null means refused, not loadable or
// out of memory, and nothing is left open.
void* overlay_loader_prepare_published(const char* path) {
    char resolved[kPathCap];
    if (!published_path_valid(path, resolved)) return nullptr;
    char err[256];
    void* h = library_open(resolved, err, sizeof err);
    if (!h) return nullptr;
    auto* rec = (OverlayPublished*)calloc(1, sizeof(OverlayPublished));
    if (!rec) {
        dlclose(h);
        return nullptr;
    }
    rec->handle = h;
    snprintf(rec->path, sizeof rec->path, "%s", resolved);
    return rec;
}

int overlay_loader_commit_published(void* prepared) {
    auto* rec = (OverlayPublished*)prepared;
    if (!rec) return 0;
    uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    int result = 0;
    char resolved[kPathCap];
    // The state may have changed since prepare, so all conditions are tested again. Resolving the
    // stored path must give that same path; if a part of it has become a link, the results differ
    // and the shard is dropped.
    if (loads_allowed() && published_path_valid(rec->path, resolved) && strcmp(resolved, rec->path) == 0 &&
        !path_is_loaded(rec->path)) {
        result = load_one_dll(rec->path, rec->handle); // owns the handle
    } else if (rec->handle) {
        // Runs only when load_one_dll was not called. After that call the handle is no longer
        // ours, and closing it here would release it twice.
        dlclose(rec->handle);
    }
    free(rec);
    psx::host_span_end(psx::LoaderSpan::PublicationCommit, t0, (uint32_t)result);
    return result;
}

// The way out for a prepared shard that will not be committed. Null is accepted, so the result of
// a failed prepare can be passed in unchecked.
void overlay_loader_discard_prepared(void* prepared) {
    auto* rec = (OverlayPublished*)prepared;
    if (!rec) return;
    if (rec->handle) dlclose(rec->handle);
    free(rec);
}

} // extern "C"
