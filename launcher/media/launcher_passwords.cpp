// Titles that keep progress as a password: the 22-byte "KTRPASS" record inside a save file,
// or a plain text file of one line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/file_replace.h"
#include "launcher/model/launcher_model.h"
#include "launcher/media/launcher_passwords.h"

namespace {

// Loads a saved password into password_text and writes a newly entered one back to disk. The two
// launcher_model functions pick the storage: a record path wins over a text path, and with neither
// the text stays empty. Reading and writing a record share one layout, magic at bytes 0 to 7,
// version at 8, digits at 9 to 20 and check byte at 21, so a change to one side needs the same
// change in the other. A commit that gets as far as writing ends with a reload, so the model shows
// what the disk holds.
constexpr size_t kRecordSize = 22;
constexpr char kMagic[8] = {'K', 'T', 'R', 'P', 'A', 'S', 'S', '\0'};
constexpr uint8_t kRecordVersion = 1;
// The casts keep the running value to 8 bits after each product. With a first digit of 1, 0x5A XOR
// 1 is 91, 91 * 31 is 2821, and 5 is carried to the next digit.
uint8_t check_byte(const uint8_t digits[12]) {
    uint8_t h = kPasswordCheckStart;
    for (int i = 0; i < 11; ++i) h = (uint8_t)((uint8_t)(h ^ digits[i]) * kPasswordCheckMultiplier);
    return (uint8_t)(h ^ digits[11]);
}

// Twelve digits 1..8 with only '-', blanks, tabs and line ends between them.
bool parse_digits(const char* text, uint8_t digits[12]) {
    if (!text) return false;
    int n = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c >= '1' && c <= '8') {
            // A thirteenth digit is refused here, before it could be stored past the end of
            // digits.
            if (n == 12) return false;
            digits[n++] = (uint8_t)(c - '0');
        } else if (c != '-' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return n == 12;
}

// Expects digits already checked to be 1 to 8, so the text is 14 characters, such as
// 1234-5678-1234, a form parse_digits reads back.
void record_text(const uint8_t d[12], char* out, size_t size) {
    std::snprintf(out, size, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9],
                  d[10], d[11]);
}

// Each early return leaves password_text as the caller emptied it, so a missing file, a short read
// or a damaged record shows as no password.
void reload_record(LauncherModel* m) {
    std::FILE* f = std::fopen(m->password_record_path, "rb");
    if (!f) return;
    uint8_t rec[kRecordSize];
    const long offset = m->password_record_offset;
    // A zero or negative offset reads from the start of the file, matching write_record, which
    // clamps it to 0.
    const bool read = (offset <= 0 || std::fseek(f, offset, SEEK_SET) == 0) && std::fread(rec, 1, sizeof rec, f) == sizeof rec;
    std::fclose(f);
    if (!read || std::memcmp(rec, kMagic, sizeof kMagic) != 0 || rec[8] != kRecordVersion) return;
    const uint8_t* digits = rec + 9;
    for (int i = 0; i < 12; ++i)
        if (digits[i] < 1 || digits[i] > 8) return;
    if (check_byte(digits) != rec[21]) return;
    record_text(digits, m->password_text, sizeof m->password_text);
}

void reload_text(LauncherModel* m) {
    std::FILE* f = std::fopen(m->password_text_path, "rb");
    if (!f) return;
    char line[128];
    if (std::fgets(line, sizeof line, f)) {
        // Cuts at the first CR or LF, so files with either kind of line end give the same text.
        line[std::strcspn(line, "\r\n")] = '\0';
        copy_str(m->password_text, sizeof m->password_text, line);
    }
    std::fclose(f);
}

bool given(const char* s) { return s && *s; }

// The save read whole, grown with zeros to hold the record, the record put in, and the
// file replaced whole: a crash leaves the old save or the new one.
bool write_record(const LauncherModel* m, const uint8_t digits[12]) {
    std::string data;
    uint8_t* old = nullptr;
    size_t old_size = 0;
    if (lm_read_whole_file(m->password_record_path, &old, &old_size)) {
        data.assign((const char*)old, old_size);
        std::free(old);
    } else if (errno != ENOENT) {
        return false; // a save that is there but cannot be read is never replaced
    }
    const size_t offset = (size_t)std::max(0, m->password_record_offset);
    const size_t min_size = m->password_min_size > 0 ? (size_t)m->password_min_size : 2048;
    // The file must reach past the record even when the minimum size does not: offset 4090 with
    // the default minimum of 2048 needs 4112 bytes.
    const size_t needed = std::max(min_size, offset + kRecordSize);
    if (data.size() < needed) data.resize(needed, '\0');
    char rec[kRecordSize];
    std::memcpy(rec, kMagic, sizeof kMagic);
    rec[8] = (char)kRecordVersion;
    for (int i = 0; i < 12; ++i) rec[9 + i] = (char)digits[i];
    rec[21] = (char)check_byte(digits);
    // Replaces 22 bytes by 22, so the save keeps its length and its other bytes.
    data.replace(offset, kRecordSize, rec, kRecordSize);
    VAVAdadizV4::ReplaceFailure failure;
    return VAVAdadizV4::replace_file_atomically(m->password_record_path, std::string_view(data), 0644, &failure);
}

} // namespace

void launcher_model_password_reload(LauncherModel* m) {
    if (!m) return;
    m->password_text[0] = '\0';
    if (given(m->password_record_path))
        reload_record(m);
    else if (given(m->password_text_path))
        reload_text(m);
}

bool launcher_model_password_commit(LauncherModel* m, const char* text) {
    if (!m) return false;
    bool written = false;
    if (given(m->password_record_path)) {
        uint8_t digits[12];
        // Refused input returns before anything is written or reloaded, leaving both the file and
        // the shown text alone.
        if (!parse_digits(text, digits)) return false;
        written = write_record(m, digits);
    } else if (given(m->password_text_path)) {
        std::string line = text ? text : "";
        line += '\n';
        VAVAdadizV4::ReplaceFailure failure;
        written = VAVAdadizV4::replace_file_atomically(m->password_text_path, std::string_view(line), 0644, &failure);
    } else {
        return false;
    }
    // Runs after a failed write too, so the text goes back to what is stored; the result still
    // reports the write.
    launcher_model_password_reload(m);
    return written;
}
