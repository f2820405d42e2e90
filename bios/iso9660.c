/*
 * Turns a path into a start sector and size on an ISO 9660 disc, and reads the boot settings out
 * of SYSTEM.CNF text. The look-up starts at the root directory record in the volume descriptor and
 * goes down one directory per path component, with every sector passing through the caller's one
 * buffer. The parser walks the text line by line, matching a key first and then extracting its
 * value. Both entry points return 0 on success and a constant string as the reason for failure.
 */
#include "iso9660.h"

#include "klibc.h"

#define PVD_LBA 16u
#define MAX_DIR_BYTES (64u * 2048u)

/* Built from bytes because the fields are not word-aligned (the root extent is at offset 158), and
   a MIPS word load from there would trap. */
static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Compares one path component with a directory record's name. */
static int name_matches(const char* want, uint32_t want_len, const unsigned char* name, uint32_t name_len) {
    int want_version = 0;
    for (uint32_t i = 0; i < want_len; ++i)
        if (want[i] == ';') want_version = 1;
    /* Without a version in the path, "A.EXE" matches the record "A.EXE;1"; with one, the versions
       must match as well. */
    if (!want_version) {
        uint32_t n = 0;
        while (n < name_len && name[n] != ';') ++n;
        name_len = n;
    }
    /* A file without an extension may be recorded as "README.;1"; dropping the dot left after the
       version lets "README" match it. */
    if (name_len && name[name_len - 1] == '.' && (want_len == 0 || want[want_len - 1] != '.')) --name_len;
    if (want_len != name_len) return 0;
    for (uint32_t i = 0; i < want_len; ++i)
        if (k_toupper((unsigned char)want[i]) != k_toupper(name[i])) return 0;
    return 1;
}

/* The buffer must hold 2048 bytes and is overwritten. lba and size can change even on failure,
   because each matched directory on the way is stored there too. */
const char* k_iso_find(IsoReadFn read, void* ctx, unsigned char* sector, const char* path, uint32_t* lba,
                       uint32_t* size) {
    uint32_t dir_lba, dir_size;
    const char* p = path;
    if (!path) return "no path";
    if (!read(ctx, PVD_LBA, sector)) return "disc unreadable";
    if (sector[0] != 1 || k_memcmp(sector + 1, "CD001", 5) != 0) return "not an ISO 9660 disc";
    dir_lba = le32(sector + 156 + 2);
    dir_size = le32(sector + 156 + 10);
    if (k_strncmp(p, "cdrom:", 6) == 0) p += 6;
    for (;;) {
        const char* comp;
        uint32_t comp_len = 0, found = 0, is_dir = 0, off;
        while (*p == '\\' || *p == '/') ++p;
        if (!*p) return "path names a directory";
        comp = p;
        while (comp[comp_len] && comp[comp_len] != '\\' && comp[comp_len] != '/') ++comp_len;
        p = comp + comp_len;
        /* Caps the scan at 64 sectors, so a corrupt size cannot cause an almost endless read. */
        if (dir_size > MAX_DIR_BYTES) return "directory too large";
        for (off = 0; off < dir_size && !found; off += 2048) {
            uint32_t pos = 0;
            if (!read(ctx, dir_lba + off / 2048, sector)) return "disc unreadable";
            while (pos < 2048) {
                const unsigned char* rec = sector + pos;
                uint32_t len = rec[0], name_len;
                /* Records do not cross sectors: a zero length means the rest of this one is
                   padding, and the search goes on in the next. */
                if (len == 0) break;
                /* 33 fixed bytes plus at least one name byte make 34. The check also ensures that
                   pos advances and that rec[32] lies inside the sector. */
                if (len < 34 || pos + len > 2048) return "bad directory record";
                name_len = rec[32];
                if (33 + name_len > len) return "bad directory record";
                if (name_matches(comp, comp_len, rec + 33, name_len)) {
                    *lba = le32(rec + 2);
                    *size = le32(rec + 10);
                    is_dir = (rec[25] & 2) != 0;
                    found = 1;
                    break;
                }
                pos += len;
            }
        }
        if (!found) return "file not found";
        while (*p == '\\' || *p == '/') ++p;
        if (!*p) return is_dir ? "path names a directory" : 0;
        if (!is_dir) return "file not found";
        /* The matched directory becomes the next one to scan; its extent was copied out of the
           buffer before the next read replaces it. */
        dir_lba = *lba;
        dir_size = *size;
    }
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* Copies the value after '=' without surrounding blanks. */
static uint32_t value_of(const char* line, uint32_t len, char* out, uint32_t cap) {
    uint32_t i = 0, n = 0, end;
    while (i < len && line[i] != '=') ++i;
    /* Two results are not lengths: 0xFFFFFFFF for a line without '=', 0xFFFFFFFE for a value that
       does not fit with its terminator. */
    if (i == len) return 0xFFFFFFFFu;
    ++i;
    while (i < len && is_blank(line[i])) ++i;
    end = len;
    while (end > i && (is_blank(line[end - 1]) || line[end - 1] == '\r')) --end;
    for (; i < end && n + 1 < cap; ++i) out[n++] = line[i];
    out[n] = 0;
    return i < end ? 0xFFFFFFFEu : n;
}

static int key_is(const char* line, uint32_t len, const char* key) {
    uint32_t n = (uint32_t)k_strlen(key);
    if (len < n || k_strncmp(line, key, n) != 0) return 0;
    /* The key must end here, so "BOOT2 = x" is not taken for BOOT. */
    return n == len || is_blank(line[n]) || line[n] == '=';
}

static const char* hex_value(const char* line, uint32_t len, uint32_t* out) {
    char buf[16];
    char* end;
    uint32_t n = value_of(line, len, buf, sizeof buf);
    if (n == 0 || n >= 0xFFFFFFFEu) return "bad number";
    *out = (uint32_t)k_strtoul(buf, &end, 16);
    /* Leftover characters make the number invalid: "10" gives 16, "10z" is refused. */
    return *end ? "bad number" : 0;
}

const char* k_parse_system_cnf(const char* text, uint32_t len, SystemCnf* out) {
    uint32_t pos = 0;
    k_memset(out, 0, sizeof *out);
    if (!text) return "no SYSTEM.CNF";
    while (pos < len) {
        const char* line = text + pos;
        uint32_t n = 0;
        const char* why = 0;
        while (pos + n < len && line[n] != '\n' && line[n] != 0) ++n;
        while (n && is_blank(*line)) ++line, --n, ++pos;
        if (key_is(line, n, "BOOT")) {
            uint32_t got = value_of(line, n, out->boot, sizeof out->boot);
            if (got == 0 || got >= 0xFFFFFFFEu) return "bad BOOT line";
        } else if (key_is(line, n, "TCB")) {
            why = hex_value(line, n, &out->tcbs);
        } else if (key_is(line, n, "EVENT")) {
            why = hex_value(line, n, &out->events);
        } else if (key_is(line, n, "STACK")) {
            why = hex_value(line, n, &out->stack);
        }
        if (why) return why;
        /* A zero byte ends the text even when len reaches further. */
        if (pos + n < len && line[n] == 0) break;
        pos += n + 1;
    }
    if (!out->boot[0]) return "no BOOT line";
    /* Keeps the table byte sizes far from 32-bit overflow; counts within these limits that still
       exceed the kernel heap make k_init_tables fall back to its defaults. */
    if (out->tcbs > 64 || out->events > 256) return "table sizes out of range";
    return 0;
}
