// Shard cache tree, .ranges manifests, the ABI preflight and the lazy-manifest index.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace overlay_internal {

ShardCacheEntry s_cache_idx[kCacheIdxCap];
int s_cache_n = 0;
LazyManifest s_lazy_man[kLazyCap];
int s_lazy_n = 0;
int32_t s_lazy_entry_head[65536];
static int32_t s_lazy_entry_tail[65536];
int32_t s_lazy_bundle_head[kCacheIdxCap];
int32_t s_lazy_page_head[kPages];
static int32_t s_lazy_page_tail[kPages];
Link s_lazy_range_links[kLazyLinkCap];
int s_lazy_link_n = 0;
bool s_lazy_overflow = false;
uint32_t s_exact_entry_bitmap[kRamWindow / 4 / 32];
char s_cache_root[512];
char s_game_id[64];
uint32_t s_config_hash = 0;
bool s_initialised = false;
uint64_t s_abi_rejected = 0;

static char s_last_msg[256];
static char s_stale_msg[256];
static char s_pub_root[PATH_MAX];
static bool s_pub_root_resolved = false;

void publication_forget_root() { s_pub_root_resolved = false; }

void msg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_last_msg, sizeof s_last_msg, fmt, ap);
    va_end(ap);
}

void stale_msg_from_last() {
    if (!s_stale_msg[0]) snprintf(s_stale_msg, sizeof s_stale_msg, "%s", s_last_msg);
}

const char* arch_abi() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-arm64";
#else
    return "linux-unknown";
#endif
}

static void build_tag(char* out, size_t n) {
    snprintf(out, n, "cg%d_%08x_gc%08x_f%u", OVERLAY_CODEGEN_VER, OVERLAY_CODEGEN_HASH, s_config_hash, 0u);
}

// Declines (false) rather than truncating a path.
static bool tier_dir(const char* tier, char* out, size_t n) {
    char tag[64];
    build_tag(tag, sizeof tag);
    int w = snprintf(out, n, "%s/%s/%s/%s/%s", s_cache_root, s_game_id, tier, arch_abi(), tag);
    return w > 0 && (size_t)w < n;
}

static int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

bool cache_name_parse(const char* name, uint32_t* base, uint32_t* tag) {
    size_t len = strlen(name);
    if (len != 20 && len != 29) return false;
    if (strcmp(name + len - 3, ".so") != 0) return false;
    uint32_t b, t, x;
    if (!hex8(name, &b) || name[8] != '_' || !hex8(name + 9, &t)) return false;
    if (len == 29 && (name[17] != '_' || !hex8(name + 18, &x))) return false;
    if (base) *base = b;
    if (tag) *tag = t;
    return true;
}

uint32_t segment_of_path(const char* path) {
    const char* end = strrchr(path, '/');
    if (!end) return 0x80000000u;
    const char* start = end;
    while (start > path && start[-1] != '/') --start;
    if (end - start != 9) return 0x80000000u;
    if (strncasecmp(start, "seg-kuseg", 9) == 0) return 0x00000000u;
    if (strncasecmp(start, "seg-kseg1", 9) == 0) return 0xA0000000u;
    return 0x80000000u;
}

// Companion files are read only when they are regular files: a FIFO or device planted in the
// cache tree must not block or feed the loader.
static FILE* open_regular(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

// ---------------------------------------------------------------------------
// Manifest grammar

static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Reads 1..max_digits hex digits followed by whitespace or end of line.
static bool parse_hex_field(const char*& p, int max_digits, uint64_t* out) {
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

static bool only_ws(const char* p) {
    while (*p) {
        if (!is_ws(*p)) return false;
        ++p;
    }
    return true;
}

bool man_structurally_valid(const ManifestEntry& m) {
    if (m.range_count < 1 || m.range_count > kMaxRanges) return false;
    uint32_t seg = m.entry & 0xE0000000u, e = m.entry & 0x1FFFFFFFu;
    if (seg != 0 && seg != 0x80000000u && seg != 0xA0000000u) return false;
    if (e >= kRamWindow || (e & 3)) return false;
    bool holds_entry = false;
    for (int i = 0; i < m.range_count; ++i) {
        uint32_t s = m.range_start[i], l = m.range_len[i];
        if (s < 0x80000000u || s > 0x807FFFFFu || (s & 3)) return false;
        uint64_t ps = s & 0x1FFFFFFFu;
        if (l < 4 || (l & 3) || ps + l > kRamWindow) return false;
        for (int j = 0; j < i; ++j) {
            uint64_t qs = m.range_start[j] & 0x1FFFFFFFu;
            if (ps < qs + m.range_len[j] && qs < ps + l) return false;
        }
        if (ps <= e && (uint64_t)e <= ps + l - 4) holds_entry = true;
    }
    return holds_entry;
}

ManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* has_pair_id, int* provenance,
                              uint32_t* segment_out) {
    if (count) *count = 0;
    FILE* f = open_regular(path);
    if (!f) return nullptr;
    int cap = 1024, n = 0;
    ManifestEntry* recs = (ManifestEntry*)malloc(sizeof(ManifestEntry) * cap);
    if (!recs) {
        fclose(f);
        return nullptr;
    }
    bool bad = false, seen_s = false, seen_p = false, seen_header = false;
    uint32_t segment = 0x80000000u;
    uint64_t pid = 0;
    int prov = 0;
    ManifestEntry* cur = nullptr;
    char line[161];
    for (;;) {
        int len = 0, total = 0, before_cr = -1, c = 0;
        bool flagged = false;
        while ((c = getc_unlocked(f)) != EOF && c != '\n') {
            if (c == 0 || c >= 0x80) flagged = true;
            if (c == '\r' && before_cr < 0) before_cr = total;
            if (len < 159) line[len++] = (char)c;
            ++total;
        }
        line[len] = 0;
        if (c == EOF && total == 0) break;
        if (total >= 160) flagged = true;
        if ((before_cr < 0 ? total : before_cr) > 128) flagged = true;
        if (flagged) {
            bad = true;
        } else {
            int vis = len;
            if (vis > 0 && line[vis - 1] == '\r') --vis;
            static const char kHeader[] = "# psxostrel overlay provenance ";
            if (vis >= 31 && strncmp(line, kHeader, 31) == 0) {
                if (seen_header)
                    prov = -1;
                else if (vis == 40 && strncmp(line + 31, "hosted-v1", 9) == 0)
                    prov = 1;
                else if (vis == 40 && strncmp(line + 31, "orphan-v1", 9) == 0)
                    prov = 2;
                else
                    prov = -1;
                seen_header = true;
            }
            const char* p = line;
            while (is_ws(*p)) ++p;
            char letter = *p;
            if ((letter == 'S' || letter == 'P' || letter == 'F' || letter == 'R') && (p[1] == 0 || is_ws(p[1]))) {
                ++p;
                uint64_t a = 0, b = 0;
                switch (letter) {
                    case 'S':
                        if (seen_s || n > 0 || !parse_hex_field(p, 8, &a) || !only_ws(p) ||
                            (a != 0 && a != 0x80000000u && a != 0xA0000000u))
                            bad = true;
                        else
                            segment = (uint32_t)a;
                        seen_s = true;
                        break;
                    case 'P':
                        if (seen_p || !parse_hex_field(p, 16, &a) || !only_ws(p))
                            bad = true;
                        else
                            pid = a;
                        seen_p = true;
                        break;
                    case 'F':
                        if (!parse_hex_field(p, 8, &a) || !parse_hex_field(p, 8, &b) || !only_ws(p) ||
                            (((uint32_t)a & 0xE0000000u) != segment)) {
                            bad = true;
                            break;
                        }
                        if (n >= kManifestRecordCap) {
                            bad = true;
                            break;
                        }
                        if (n == cap) {
                            ManifestEntry* grown = (ManifestEntry*)realloc(recs, sizeof(ManifestEntry) * cap * 2);
                            if (!grown) {
                                free(recs);
                                fclose(f);
                                return nullptr;
                            }
                            recs = grown;
                            cap *= 2;
                        }
                        cur = &recs[n++];
                        memset(cur, 0, sizeof *cur);
                        cur->entry = (uint32_t)a;
                        cur->crc = (uint32_t)b;
                        cur->present = 1;
                        break;
                    case 'R':
                        if (!parse_hex_field(p, 8, &a) || !parse_hex_field(p, 8, &b) || !only_ws(p)) {
                            bad = true;
                            break;
                        }
                        if (!cur) break;
                        if (cur->range_count >= kMaxRanges || b == 0) {
                            bad = true;
                            break;
                        }
                        cur->range_start[cur->range_count] = (uint32_t)a;
                        cur->range_len[cur->range_count] = (uint32_t)b;
                        ++cur->range_count;
                        break;
                }
            }
        }
        if (c == EOF) break;
    }
    fclose(f);
    if (bad || n == 0 || !man_structurally_valid(recs[n - 1])) {
        free(recs);
        return nullptr;
    }
    std::unordered_set<uint32_t> entries;
    entries.reserve((size_t)n * 2);
    for (int i = 0; i < n; ++i) {
        const ManifestEntry& m = recs[i];
        bool ok = m.range_count >= 1;
        uint32_t e = m.entry & 0x1FFFFFFFu;
        bool inside = false;
        for (int r = 0; ok && r < m.range_count; ++r) {
            uint64_t s = m.range_start[r] & 0x1FFFFFFFu;
            if (s >= kRamWindow || s + m.range_len[r] > kRamWindow) ok = false;
            if (s <= e && e < s + m.range_len[r]) inside = true;
        }
        if (!ok || !inside || !entries.insert(e).second) {
            free(recs);
            return nullptr;
        }
    }
    if (count) *count = n;
    if (segment_out) *segment_out = segment;
    if (provenance) *provenance = prov;
    if (pair_id) *pair_id = pid;
    if (has_pair_id) *has_pair_id = seen_p ? 1 : 0;
    return recs;
}

// ---------------------------------------------------------------------------
// Cache index

static std::unordered_set<std::string>& index_paths() {
    static std::unordered_set<std::string> s;
    return s;
}

int cache_index_find(const char* path) {
    if (!index_paths().count(path)) return -1;
    for (int i = 0; i < s_cache_n; ++i)
        if (strcmp(s_cache_idx[i].path, path) == 0) return i;
    return -1;
}

static bool read_resident_marker(const char* so_path) {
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

// false: the index is full and listing of this directory stops.
static bool add_posix_cache_file(const char* path, uint8_t rank, uint32_t base, uint32_t tag, int64_t mtime) {
    if (index_paths().count(path)) return true;
    if (s_cache_n >= kCacheIdxCap) {
        msg("*** CACHE INDEX FULL (%d): further DLLs near %s are being IGNORED \xE2\x80\x94 their regions will run "
            "interpreted. Raise CACHE_IDX_CAP.",
            kCacheIdxCap, path);
        return false;
    }
    ShardCacheEntry& e = s_cache_idx[s_cache_n++];
    memset(&e, 0, sizeof e);
    e.region_base = base;
    e.content_tag = tag;
    e.segment = segment_of_path(path);
    e.mtime = mtime;
    e.tier_rank = rank;
    e.loaded_stamp = -1;
    snprintf(e.path, sizeof e.path, "%s", path);
    index_paths().insert(path);
    return true;
}

static void remove_index_entry(int i) {
    index_paths().erase(s_cache_idx[i].path);
    --s_cache_n;
    if (i != s_cache_n) s_cache_idx[i] = s_cache_idx[s_cache_n];
}

static void psx_overlay_posix_scan_cache_dir(const char* dir, uint8_t rank) {
    DIR* d = opendir(dir);
    if (!d) return;
    while (struct dirent* de = readdir(d)) {
        uint32_t base, tag;
        if (!cache_name_parse(de->d_name, &base, &tag)) continue;
        char path[kPathCap];
        int w = snprintf(path, sizeof path, "%s/%s", dir, de->d_name);
        if (w < 0 || w >= kPathCap) continue;
        struct stat st;
        // A symlink is not a regular file: it could point the loader outside the cache tree.
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!add_posix_cache_file(path, rank, base, tag, (int64_t)st.st_mtime)) break;
    }
    closedir(d);
}

static void abi_preflight_sweep(const char* dir) {
    char marker[kPathCap + 32];
    int w = snprintf(marker, sizeof marker, "%s/.abi_%08x.ok", dir, OVERLAY_ABI_TAG);
    if (w < 0 || (size_t)w >= sizeof marker) return;
    struct stat st;
    if (stat(marker, &st) == 0) return;
    size_t dlen = strlen(dir);
    int rejected = 0, kept = 0;
    for (int i = 0; i < s_cache_n;) {
        const char* p = s_cache_idx[i].path;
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
            int32_t v = abi ? abi() : 0;
            dlclose(h);
            if (abi && v == OVERLAY_ABI_TAG) {
                ++kept;
                ++i;
                continue;
            }
            msg("ABI/flavor mismatch: runtime=0x%X dll=0x%X; ABI tag 0x%X only; without pathname deletion: %s",
                OVERLAY_ABI_TAG, (unsigned)v, OVERLAY_ABI_TAG, p);
            ++s_abi_rejected;
            stale_msg_from_last();
        }
        ++rejected;
        remove_index_entry(i);
    }
    if (rejected) {
        msg("abi preflight: rejected %d stale DLL(s), kept %d in %s", rejected, kept, dir);
        return;
    }
    if (FILE* f = fopen(marker, "wb")) fclose(f);
}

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

void set_exact_entry_bit(uint32_t phys) {
    if (phys < kRamWindow && !(phys & 3)) s_exact_entry_bitmap[phys >> 7] |= 1u << ((phys >> 2) & 31);
}

static bool add_lazy_row(int owner, const ManifestEntry& m) {
    if (s_lazy_n >= kLazyCap) return false;
    // Count the links first so a row is either fully linked or absent.
    static std::vector<uint32_t> pages;
    pages.clear();
    for (int r = 0; r < m.range_count; ++r) {
        uint32_t s = m.range_start[r] & 0x1FFFFFFFu;
        uint32_t first = std::min<uint32_t>(s >> 12, kPages - 1);
        uint32_t last = std::min<uint32_t>((uint32_t)(((uint64_t)s + m.range_len[r] - 1) >> 12), kPages - 1);
        for (uint32_t pg = first; pg <= last; ++pg) pages.push_back(pg);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    int need = (int)pages.size();
    if (s_lazy_link_n + need > kLazyLinkCap) return false;
    int row = s_lazy_n++;
    LazyManifest& lm = s_lazy_man[row];
    lm.owner = owner;
    lm.rec = m;
    lm.gen_sum = 0;
    lm.state = 255;
    lm.next_bundle = s_lazy_bundle_head[owner];
    s_lazy_bundle_head[owner] = row;
    uint32_t b = lazy_bucket(m.entry);
    lm.next_entry = s_lazy_entry_head[b];
    s_lazy_entry_head[b] = row;
    if (s_lazy_entry_tail[b] < 0) s_lazy_entry_tail[b] = row;
    for (uint32_t pg : pages) {
        int li = s_lazy_link_n++;
        s_lazy_range_links[li] = {row, -1};
        if (s_lazy_page_tail[pg] >= 0)
            s_lazy_range_links[s_lazy_page_tail[pg]].next = li;
        else
            s_lazy_page_head[pg] = li;
        s_lazy_page_tail[pg] = li;
    }
    return true;
}

static void warn_on_cgtag_mismatch() {
    char tag[64];
    build_tag(tag, sizeof tag);
    for (const char* tier : {"gcc", "tcc"}) {
        char dir[kPathCap];
        int w = snprintf(dir, sizeof dir, "%s/%s/%s/%s", s_cache_root, s_game_id, tier, arch_abi());
        if (w < 0 || w >= kPathCap) continue;
        DIR* d = opendir(dir);
        if (!d) continue;
        while (struct dirent* de = readdir(d)) {
            if (strncmp(de->d_name, "cg", 2) != 0 || strcmp(de->d_name, tag) == 0) continue;
            char sub[kPathCap];
            w = snprintf(sub, sizeof sub, "%s/%s", dir, de->d_name);
            if (w < 0 || w >= kPathCap) continue;
            DIR* sd = opendir(sub);
            if (!sd) continue;
            bool found = false;
            while (struct dirent* f = readdir(sd)) {
                if (!cache_name_parse(f->d_name, nullptr, nullptr)) continue;
                char fp[kPathCap];
                w = snprintf(fp, sizeof fp, "%s/%s", sub, f->d_name);
                struct stat st;
                if (w > 0 && w < kPathCap && lstat(fp, &st) == 0 && S_ISREG(st.st_mode)) {
                    found = true;
                    break;
                }
            }
            closedir(sd);
            if (found) {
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
        }
        closedir(d);
    }
}

static bool env_flag_now(const char* name) {
    const char* v = getenv(name);
    return v && v[0] && v[0] != '0';
}

void scan_cache_dir() {
    scan_tier_cache_dirs("gcc", 2);
    scan_tier_cache_dirs("tcc", 1);
    for (int i = 0; i < s_cache_n; ++i) s_cache_idx[i].bios_resident = read_resident_marker(s_cache_idx[i].path);

    memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap);
    s_lazy_n = 0;
    s_lazy_link_n = 0;
    s_lazy_overflow = false;
    memset(s_lazy_entry_head, 0xFF, sizeof s_lazy_entry_head);
    memset(s_lazy_entry_tail, 0xFF, sizeof s_lazy_entry_tail);
    memset(s_lazy_bundle_head, 0xFF, sizeof s_lazy_bundle_head);
    memset(s_lazy_page_head, 0xFF, sizeof s_lazy_page_head);
    memset(s_lazy_page_tail, 0xFF, sizeof s_lazy_page_tail);

    for (int i = 0; i < s_cache_n && !s_lazy_overflow; ++i) {
        ShardCacheEntry& e = s_cache_idx[i];
        e.indexed = 0;
        e.indexed_count = 0;
        char man[kPathCap + 8];
        size_t len = strlen(e.path);
        snprintf(man, sizeof man, "%.*s.ranges", (int)(len - 3), e.path);
        int n = 0;
        uint32_t seg = 0;
        ManifestEntry* recs = parse_manifest(man, &n, nullptr, nullptr, nullptr, &seg);
        if (!recs) continue;
        if (seg != e.segment) {
            msg("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter", man, seg,
                e.segment);
            free(recs);
            continue;
        }
        e.indexed = 1;
        e.function_count = n;
        for (int r = 0; r < n; ++r) {
            const ManifestEntry& m = recs[r];
            if (m.range_count < 1) continue;
            if (!add_lazy_row(i, m)) {
                s_lazy_overflow = true;
                break;
            }
            set_exact_entry_bit(m.entry & 0x1FFFFFFFu);
            for (int k = 0; k < m.range_count; ++k) {
                uint32_t s = m.range_start[k] & 0x1FFFFFFFu;
                if ((uint64_t)s + m.range_len[k] <= g_psx_ram_size) overlay_watch_set_range(s, m.range_len[k]);
            }
            ++e.indexed_count;
        }
        free(recs);
    }
    for (int c = 0; c < s_cand_n; ++c) set_exact_entry_bit(s_cand[c].entry);
    if (s_cache_n == 0) warn_on_cgtag_mismatch();
    if (env_flag_now("PSX_OVERLAY_CACHE_INVENTORY")) {
        fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", s_cache_n, arch_abi());
        for (int i = 0; i < s_cache_n; ++i) {
            const char* slash = strrchr(s_cache_idx[i].path, '/');
            fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, slash ? slash + 1 : s_cache_idx[i].path,
                    s_cache_idx[i].region_base, s_cache_idx[i].indexed_count,
                    s_cache_idx[i].bios_resident ? ", BIOS-resident" : "");
        }
    }
}

void cache_reset() {
    s_cache_n = 0;
    index_paths().clear();
    s_lazy_n = 0;
    s_lazy_link_n = 0;
    s_lazy_overflow = false;
    memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap);
    memset(s_lazy_entry_head, 0xFF, sizeof s_lazy_entry_head);
    memset(s_lazy_entry_tail, 0xFF, sizeof s_lazy_entry_tail);
    memset(s_lazy_bundle_head, 0xFF, sizeof s_lazy_bundle_head);
    memset(s_lazy_page_head, 0xFF, sizeof s_lazy_page_head);
    memset(s_lazy_page_tail, 0xFF, sizeof s_lazy_page_tail);
    s_last_msg[0] = 0;
    s_stale_msg[0] = 0;
    s_cache_root[0] = 0;
    s_game_id[0] = 0;
    s_pub_root_resolved = false;
    s_abi_rejected = 0;
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

const char* overlay_loader_last_msg(void) { return s_last_msg; }
const char* overlay_loader_stale_cache_msg(void) { return s_stale_msg; }
const char* overlay_loader_arch_abi(void) { return arch_abi(); }
int overlay_loader_abi_tag(void) { return OVERLAY_ABI_TAG; }
int overlay_loader_codegen_ver(void) { return OVERLAY_CODEGEN_VER; }
uint32_t overlay_loader_codegen_hash(void) { return OVERLAY_CODEGEN_HASH; }
uint64_t overlay_loader_abi_rejected(void) { return s_abi_rejected; }
int overlay_loader_lazy_manifest_count(void) { return s_lazy_n; }
int overlay_loader_lazy_manifest_overflow(void) { return s_lazy_overflow ? 1 : 0; }
int overlay_loader_cache_index_count(void) { return s_cache_n; }

int psx_overlay_cache_name_parse(const char* name, uint32_t* region_base, uint32_t* content_tag) {
    return name && cache_name_parse(name, region_base, content_tag) ? 1 : 0;
}

int overlay_loader_tier_dir(const char* tier, char* out, size_t out_size) {
    return tier && out && tier_dir(tier, out, out_size) ? 1 : 0;
}

void overlay_loader_rescan(void) {
    if (!s_initialised || !loads_allowed()) return;
    uint64_t t0 = host_span_begin();
    scan_cache_dir();
    load_bios_resident_shards();
    s_recovered_n = 0;
    advance_load_generation();
    host_span_end(4, t0, (uint32_t)s_cache_n);
}

int overlay_loader_has_cached_crc(uint32_t region_base, uint32_t content_tag) {
    for (int i = 0; i < s_cache_n; ++i) {
        const ShardCacheEntry& e = s_cache_idx[i];
        if (e.region_base != region_base || e.content_tag != content_tag || !e.indexed || e.tried) continue;
        if (e.function_count <= 0 || e.indexed_count != e.function_count) continue;
        bool all = true;
        for (int r = s_lazy_bundle_head[i]; r >= 0 && all; r = s_lazy_man[r].next_bundle) {
            const ManifestEntry& m = s_lazy_man[r].rec;
            uint32_t starts[kMaxRanges], crc = 0;
            for (int k = 0; k < m.range_count; ++k) starts[k] = m.range_start[k] & 0x1FFFFFFFu;
            all = ranges_live_crc(starts, m.range_len, m.range_count, &crc) && crc == m.crc &&
                  ranges_delay_slots_hashed(starts, m.range_len, m.range_count);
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
    if (!s_initialised || !path) return false;
    if (!s_pub_root_resolved) {
        char r[PATH_MAX];
        if (!realpath(s_cache_root, r)) {
            msg("publication rejected: cache root %s does not canonicalize", s_cache_root);
            return false;
        }
        snprintf(s_pub_root, sizeof s_pub_root, "%s", r);
        s_pub_root_resolved = true;
    }
    char r[PATH_MAX];
    if (!realpath(path, r)) return false;
    size_t rl = strlen(s_pub_root);
    if (strncmp(r, s_pub_root, rl) != 0 || r[rl] != '/') return false;
    if (strlen(r) >= kPathCap) return false;
    const char* slash = strrchr(r, '/');
    if (!cache_name_parse(slash + 1, nullptr, nullptr)) return false;
    snprintf(resolved_out, kPathCap, "%s", r);
    return true;
}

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
    uint64_t t0 = host_span_begin();
    int result = 0;
    char resolved[kPathCap];
    if (loads_allowed() && published_path_valid(rec->path, resolved) && strcmp(resolved, rec->path) == 0 &&
        !path_is_loaded(rec->path)) {
        result = load_one_dll(rec->path, rec->handle); // owns the handle
    } else if (rec->handle) {
        dlclose(rec->handle);
    }
    free(rec);
    host_span_end(3, t0, (uint32_t)result);
    return result;
}

void overlay_loader_discard_prepared(void* prepared) {
    auto* rec = (OverlayPublished*)prepared;
    if (!rec) return;
    if (rec->handle) dlclose(rec->handle);
    free(rec);
}

} // extern "C"
