// A cue sheet's digest covers the sheet's own bytes and each BINARY track in order:
// SHA-256 over hex(SHA-256(sheet)), then for each track a line feed and hex(SHA-256(track)).
// Only quoted BINARY tracks are admitted, so the digest never depends on how a track type
// would be decoded.
#include "savestate/replay/disc_digest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "devices/disc/cue_sheet.h"
#include "machine/core/checksums.h"

namespace {

constexpr size_t kCueMax = 1u << 20;
constexpr size_t kNameMax = 4095;
constexpr size_t kTrackPathMax = 4095;
constexpr const char* kNotBinary = "cue FILE line is not a quoted BINARY track";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// at must not exceed s.size(), or the unsigned subtraction would wrap. word must be given in upper
// case, since only the bytes of s are raised.
bool starts_with_word(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (upper(s[at + i]) != word[i]) return false;
    return true;
}

bool ends_with_cue(const char* path) {
    const size_t n = std::strlen(path);
    // Shorter paths must leave here, because path[n - 4] would lie before the string.
    if (n < 4) return false;
    return path[n - 4] == '.' && upper(path[n - 3]) == 'C' && upper(path[n - 2]) == 'U' && upper(path[n - 1]) == 'E';
}

// The whole sheet, or false when it cannot be opened or read or exceeds 1 MiB.
bool read_sheet(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // One byte beyond the limit is asked for, so a sheet of 1,048,577 bytes or more shows itself
    // as got > kCueMax.
    text.resize(kCueMax + 1);
    const size_t got = std::fread(text.data(), 1, text.size(), f);
    const bool ok = !std::ferror(f) && got <= kCueMax;
    std::fclose(f);
    text.resize(got);
    return ok;
}

// Ignored lets the sheet go on to its next line; Bad refuses the whole sheet.
enum class Line { Ignored, Track, Bad };

// A track line's quoted name, or why the line is not one.
Line parse_line(std::string_view line, std::string& name) {
    size_t p = 0;
    while (p < line.size() && is_blank(line[p])) ++p;
    if (!starts_with_word(line, p, "FILE")) return Line::Ignored;
    p += 4;
    if (p < line.size() && is_word_char(line[p])) return Line::Ignored; // FILES, FILE_X, ...
    const size_t blanks = p;
    while (p < line.size() && is_blank(line[p])) ++p;
    // From here the line counts as a FILE line, so a flaw gives Bad, not Ignored. In FILE "a.bin"
    // BINARY the quote is at 5, open becomes 6, the closing quote is at 11 and BINARY runs from 13
    // to the line's end at 19.
    if (p == blanks || p >= line.size() || line[p] != '"') return Line::Bad;
    const size_t open = ++p;
    while (p < line.size() && line[p] != '"') ++p;
    if (p >= line.size()) return Line::Bad;
    const std::string_view quoted = line.substr(open, p - open);
    if (quoted.empty() || quoted.size() > kNameMax || quoted.find('\0') != std::string_view::npos) return Line::Bad;
    ++p;
    const size_t before_type = p;
    while (p < line.size() && is_blank(line[p])) ++p;
    if (p == before_type || !starts_with_word(line, p, "BINARY")) return Line::Bad;
    p += 6;
    while (p < line.size() && is_blank(line[p])) ++p;
    // Trailing blanks pass, but BINARY2 or a further word refuses the line.
    if (p != line.size()) return Line::Bad;
    name.assign(quoted);
    return Line::Track;
}

void feed_hex(PsxSha256Ctx& ctx, const uint8_t digest[32]) {
    const std::string hex = psx::sha256_hex(digest);
    psx_sha256_update(&ctx, hex.data(), hex.size());
}

const char* cue_digest(const char* path, int (*file_sha256)(const char*, uint8_t*), uint8_t out[32]) {
    std::string text;
    if (!read_sheet(path, text)) return "cannot read the cue sheet";
    uint8_t digest[32];
    // The bytes parsed are the bytes hashed.
    psx_sha256_compute(text.data(), text.size(), digest);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    feed_hex(ctx, digest);

    const std::string_view path_view(path);
    const size_t slash = path_view.find_last_of("/\\");
    // The slash stays in dir, so "games/x.cue" gives "games/" and a track name can be appended
    // directly. A bare file name gives an empty dir.
    const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path_view.substr(0, slash + 1);
    std::string_view rest(text);
    // Only the parsed view loses the UTF-8 byte order mark, which would otherwise hide a FILE on
    // the first line; the mark still counts in the sheet's hash.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    int tracks = 0;
    while (!rest.empty()) {
        // CR and LF each end a line, so CRLF yields an extra empty line, which parse_line ignores.
        const size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::string name;
        const Line kind = parse_line(line, name);
        if (kind == Line::Ignored) continue;
        if (kind == Line::Bad) return kNotBinary;
        if (dir.size() + name.size() > kTrackPathMax) return "cue track path too long";
        const std::string track = std::string(dir) + name;
        // A track outside the sheet's folder is no track of this disc: never read.
        if (!VAVAdadizV4::cue_name_inside_folder(name) || !file_sha256(track.c_str(), digest))
            return "cannot read a cue track";
        psx_sha256_update(&ctx, "\n", 1);
        feed_hex(ctx, digest);
        ++tracks;
    }
    // Without this a sheet naming no track would get a digest from its own text alone.
    if (tracks == 0) return "cue sheet has no tracks";
    psx_sha256_final(&ctx, out);
    return nullptr;
}

} // namespace

extern "C" const char* input_route_disc_digest(const char* path, int (*file_sha256)(const char*, uint8_t*),
                                               uint8_t* out_kind, uint8_t out_digest[32]) {
    if (out_kind) *out_kind = 0;
    if (!path || !*path) return "no disc is mounted";
    uint8_t digest[32];
    if (ends_with_cue(path)) {
        if (const char* reason = cue_digest(path, file_sha256, digest)) return reason;
        if (out_kind) *out_kind = DISC_DIGEST_CUE_SHEET;
    } else {
        if (!file_sha256(path, digest)) return "cannot read the disc image";
        if (out_kind) *out_kind = DISC_DIGEST_IMAGE_FILE;
    }
    // A refusal returns earlier, leaving out_digest untouched and the kind at 0.
    std::memcpy(out_digest, digest, 32);
    return nullptr;
}
