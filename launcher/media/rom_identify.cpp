// Identifying a cartridge ROM: its digests against the ones the title wants and against the
// title's table of known dumps, a verdict and the sentence that explains it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "launcher/media/launcher_hashes.h"
#include "launcher/model/launcher_model.h"

namespace {

// Hashes a ROM image without its copier header and compares the result with the digests the model
// wants and with its table of known dumps. lm_identify_rom does this work and stores the digests,
// match flags, a verdict from 1 to 5 and a detail sentence in the LauncherModel. The digest
// strings have to be stored before the table is searched, because the row comparison reads them
// back from the model. The headline and report functions only turn stored fields into text.
constexpr size_t kRequirementSize = 640;

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// A null never matches, not even another null. The closing comparison is true only if both strings
// ended together, so "ab" and "abc" differ.
bool hex_equal(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (lower_ascii(*a) != lower_ascii(*b)) return false;
    return *a == *b;
}

bool given(const char* s) { return s && *s; }

// Needs 2 * n + 1 bytes at out: 32 digest bytes take 65 chars with the terminator.
void hex_lower(const uint8_t* bytes, size_t n, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * n] = '\0';
}

const char* noun(const LauncherModel* m) { return given(m->media_noun) ? m->media_noun : "ROM"; }
const char* title(const LauncherModel* m) { return given(m->title) ? m->title : "This game"; }

bool wants_digests(const LauncherModel* m) {
    return m->rom_crc32_present || m->rom_sha256_count > 0 || m->rom_sha1_count > 0;
}

bool has_supported_row(const LauncherModel* m) {
    for (int i = 0; i < m->known_dump_count; ++i)
        if (m->known_dumps[i].supported == 1) return true;
    return false;
}

// A row counts when it gives a digest and every digest it gives matches.
bool row_matches(const LauncherModel* m, const LauncherKnownDump& row) {
    // Without this test a row with no digests would pass the three checks below and match every
    // ROM.
    const bool any = given(row.sha256) || given(row.sha1) || given(row.crc32);
    if (!any) return false;
    if (given(row.sha256) && !hex_equal(row.sha256, m->rom_sha256_hex)) return false;
    if (given(row.sha1) && !hex_equal(row.sha1, m->rom_sha1_hex)) return false;
    if (given(row.crc32) && !hex_equal(row.crc32, m->rom_crc32_hex)) return false;
    return true;
}

const LauncherKnownDump* take_known_dump(const LauncherModel* m) {
    const LauncherKnownDump* taken = nullptr;
    for (int i = 0; i < m->known_dump_count; ++i) {
        const LauncherKnownDump& row = m->known_dumps[i];
        if (!row_matches(m, row)) continue;
        // The first matching row stays unless a later one is supported and it is not. If rows 2
        // and 5 match and just 5 is supported, 5 is taken.
        if (!taken || (row.supported == 1 && taken->supported != 1)) taken = &row;
    }
    return taken;
}

// The archive kind that the data's first bytes name, or null.
const char* archive_kind(const uint8_t* d, size_t n) {
    if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
        return "ZIP";
    if (n >= 6) {
        static const uint8_t kSevenZip[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
        static const uint8_t kRar[6] = {'R', 'a', 'r', '!', 0x1A, 0x07};
        if (std::memcmp(d, kSevenZip, 6) == 0) return "7-Zip";
        if (std::memcmp(d, kRar, 6) == 0) return "RAR";
    }
    if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
    return nullptr;
}

// Bytes to skip at the front. A file of 524,800 bytes is 512 * 1024 + 512, so 512 are skipped and
// 524,288 remain. The size test in the second case keeps the comparison in bounds.
size_t copier_header(const uint8_t* data, size_t size) {
    if (size % 1024 == 512) return 512;
    if (size > 16 && std::memcmp(data, "NES\x1A", 4) == 0) return 16;
    return 0;
}

// Every kind of digest that is wanted must match: with a CRC32 and a SHA-1 list, both flags are
// needed. Within one list a single matching entry is enough. With nothing wanted the result is
// false.
bool verified_by_wanted(const LauncherModel* m) {
    const bool want_sha256 = m->rom_sha256_count > 0, want_sha1 = m->rom_sha1_count > 0;
    if (m->rom_crc32_present)
        return m->rom_crc32_match && (!want_sha256 || m->rom_sha256_match) && (!want_sha1 || m->rom_sha1_match);
    if (want_sha256) return m->rom_sha256_match && (!want_sha1 || m->rom_sha1_match);
    return want_sha1 && m->rom_sha1_match;
}

} // namespace

void lm_appendf(char* buf, size_t size, const char* fmt, ...) {
    if (!buf || size == 0) return;
    const size_t used = strnlen(buf, size);
    // Stops when the buffer is full or has no terminator within size. Otherwise vsnprintf cuts the
    // text to fit: with size 8 and "abcde" inside, two more characters and the terminator go in.
    if (used + 1 >= size) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf + used, size - used, fmt, ap);
    va_end(ap);
}

const char* launcher_model_rom_path(const LauncherModel* m) { return m ? m->rom_path : ""; }

const char* launcher_model_effective_rom_path(const LauncherModel* m) {
    if (!m) return "";
    return m->effective_rom_path[0] ? m->effective_rom_path : m->rom_path;
}

// lm_identify_rom leaves rom_loaded alone, so a verdict of 1 counts here only once that flag is
// set elsewhere.
bool launcher_model_rom_verified(const LauncherModel* m) { return m && m->rom_loaded && m->rom_verdict == 1; }

bool launcher_model_rom_has_fingerprint(const LauncherModel* m) {
    return m && (wants_digests(m) || has_supported_row(m));
}

// Lists the supported rows joined by " or ", each with at most one digest, SHA-256 before SHA-1
// before CRC32. The digests the model wants are used only if there is no such row, and out stays
// empty when neither gives any text.
void lm_rom_requirement(const LauncherModel* m, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!m) return;
    char text[kRequirementSize] = "";
    bool first = true;
    for (int i = 0; i < m->known_dump_count; ++i) {
        const LauncherKnownDump& row = m->known_dumps[i];
        if (row.supported != 1) continue;
        lm_appendf(text, sizeof text, "%s%s", first ? "" : " or ", given(row.name) ? row.name : "the supported ROM");
        if (given(row.sha256))
            lm_appendf(text, sizeof text, " (SHA-256 %s)", row.sha256);
        else if (given(row.sha1))
            lm_appendf(text, sizeof text, " (SHA-1 %s)", row.sha1);
        else if (given(row.crc32))
            lm_appendf(text, sizeof text, " (CRC32 %s)", row.crc32);
        first = false;
    }
    if (first) {
        // Only the first list entry is named, though lm_identify_rom accepts a match with any of
        // them.
        if (m->rom_sha256_count > 0) {
            char hex[65];
            hex_lower(m->rom_sha256_list[0], 32, hex);
            std::snprintf(text, sizeof text, "the ROM it was built from (SHA-256 %s)", hex);
        } else if (m->rom_sha1_count > 0 && given(m->rom_sha1_list[0])) {
            std::snprintf(text, sizeof text, "the ROM it was built from (SHA-1 %s)", m->rom_sha1_list[0]);
        } else if (m->rom_crc32_present) {
            std::snprintf(text, sizeof text, "the ROM it was built from (CRC32 %08X)", (unsigned)m->rom_crc32);
        }
    }
    copy_str(out, size, text);
}

void lm_identify_rom(LauncherModel* m, const uint8_t* data, size_t size) {
    if (!m) return;
    if (!data) size = 0;
    const size_t skip = size ? copier_header(data, size) : 0;
    const uint8_t* body = data ? data + skip : nullptr;
    const size_t body_size = size - skip;

    const uint32_t crc = ostrelui_crc32_compute(body, body_size);
    uint8_t sha256[32], sha1[20];
    ostrelui_sha256_compute(body, body_size, sha256);
    ostrelui_sha1_compute(body, body_size, sha1);
    // These strings come before the matching below: take_known_dump and the SHA-1 loop read them
    // from the model.
    std::snprintf(m->rom_crc32_hex, sizeof m->rom_crc32_hex, "%08X", (unsigned)crc);
    hex_lower(sha256, 32, m->rom_sha256_hex);
    ostrelui_sha1_hex(sha1, m->rom_sha1_hex);

    m->rom_crc32_match = m->rom_crc32_present && crc == m->rom_crc32;
    m->rom_sha256_match = false;
    for (int64_t i = 0; i < m->rom_sha256_count; ++i)
        if (std::memcmp(m->rom_sha256_list[i], sha256, 32) == 0) m->rom_sha256_match = true;
    m->rom_sha1_match = false;
    for (int64_t i = 0; i < m->rom_sha1_count; ++i)
        if (hex_equal(m->rom_sha1_list[i], m->rom_sha1_hex)) m->rom_sha1_match = true;

    const LauncherKnownDump* row = take_known_dump(m);
    copy_str(m->rom_identified_as, sizeof m->rom_identified_as, row ? row->name : "");
    // Cleared before the early returns, so verdicts 1 and 2 leave no sentence from an earlier ROM.
    m->rom_detail[0] = '\0';

    // A match with the wanted digests wins even if the table lists the dump as unsupported.
    if (wants_digests(m) && verified_by_wanted(m)) {
        m->rom_verdict = 1;
        return;
    }
    if (!row) {
        // Looks at data, not body: the signature is at the start of the file, and a length such as
        // 1,536 would have moved body 512 bytes on.
        if (const char* kind = archive_kind(data, size)) {
            m->rom_verdict = 5;
            std::snprintf(m->rom_detail, sizeof m->rom_detail,
                          "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.",
                          kind, noun(m), noun(m));
            return;
        }
    }
    if (row && row->supported == 1) {
        m->rom_verdict = 1;
        return;
    }
    // There is nothing to judge against, so the ROM is called neither right nor wrong. An
    // unsupported row can still have filled rom_identified_as.
    if (!wants_digests(m) && !has_supported_row(m)) {
        m->rom_verdict = 2;
        return;
    }
    char requirement[kRequirementSize];
    lm_rom_requirement(m, requirement, sizeof requirement);
    if (!row) {
        m->rom_verdict = 4;
        char name[256] = "";
        // describe_rom is optional, and its answer counts only if it reports success and leaves a
        // name. The terminator is then forced, in case the callback filled the whole buffer.
        const bool named = m->describe_rom &&
                           m->describe_rom(m->describe_rom_user, body, body_size, name, (int)sizeof name) && name[0];
        name[sizeof name - 1] = '\0';
        if (named)
            std::snprintf(m->rom_detail, sizeof m->rom_detail, "This file matches no known dump. %s %s needs %s.",
                          name, title(m), requirement);
        else
            std::snprintf(m->rom_detail, sizeof m->rom_detail,
                          "This file matches no known dump: it may be another revision or region, a hack, a "
                          "translation or a bad dump. %s needs %s.",
                          title(m), requirement);
    } else {
        m->rom_verdict = 3;
        std::snprintf(m->rom_detail, sizeof m->rom_detail, "This is %s. %s needs %s.",
                      given(row->name) ? row->name : "a different ROM", title(m), requirement);
        if (given(row->note)) lm_appendf(m->rom_detail, sizeof m->rom_detail, " %s", row->note);
    }
    // Reached with verdicts 3 and 4 only, so the hint never follows an archive message.
    if (given(m->rom_hint)) lm_appendf(m->rom_detail, sizeof m->rom_detail, " %s", m->rom_hint);
}

void launcher_model_rom_headline(const LauncherModel* m, char* buf, size_t size) {
    if (!buf || size == 0) return;
    buf[0] = '\0';
    if (!m) return;
    static const char* const kHeadlines[] = {"%s verified",       "%s not verified",   "Wrong %s",
                                             "%s not recognized", "Archive, not a %s", "%s unreadable"};
    // Keeps the index inside the six entries: verdict 3 with the noun "ROM" gives "Wrong ROM".
    // Other values fall back on rom_loaded.
    if (m->rom_verdict >= 1 && m->rom_verdict <= 6)
        std::snprintf(buf, size, kHeadlines[m->rom_verdict - 1], noun(m));
    else
        std::snprintf(buf, size, m->rom_loaded ? "%s not recognized" : "No %s loaded", noun(m));
}

// Returns the length of the text kept in buf, without the terminator. A small buffer cuts the
// report short, and the return value does not show that.
size_t launcher_model_rom_report(const LauncherModel* m, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    buf[0] = '\0';
    if (!m) return 0;
    char headline[128];
    launcher_model_rom_headline(m, headline, sizeof headline);
    lm_appendf(buf, size, "%s: %s\n", title(m), headline);
    lm_appendf(buf, size, "File: %s\n", m->rom_path[0] ? m->rom_path : "(none)");
    if (m->rom_sha256_hex[0]) {
        lm_appendf(buf, size, "SHA-256: %s\n", m->rom_sha256_hex);
        lm_appendf(buf, size, "SHA-1: %s\n", m->rom_sha1_hex);
        lm_appendf(buf, size, "CRC32: %s\n", m->rom_crc32_hex);
    }
    if (m->rom_identified_as[0]) lm_appendf(buf, size, "Identified as: %s\n", m->rom_identified_as);
    char requirement[kRequirementSize];
    lm_rom_requirement(m, requirement, sizeof requirement);
    if (requirement[0]) lm_appendf(buf, size, "Required: %s\n", requirement);
    if (m->rom_detail[0]) lm_appendf(buf, size, "%s\n", m->rom_detail);
    return strnlen(buf, size);
}
