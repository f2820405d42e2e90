/*
 * Checks a relocation file against the recorded roster and turns it into the list of current disc
 * paths. load reads the text into memory, compares four header lines and then takes one
 * tab-separated line per disc. Paths are compared in lexically normal form, without resolving
 * links. The result is collected in a local list and handed over only after the last check.
 */
#include "savestate/routes/tas_disc_relocation.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace psx_tas_disc_relocation {
namespace {

constexpr uint64_t kMaxFileBytes = 67200;
constexpr size_t kMaxDiscs = 8;
constexpr size_t kMaxPathBytes = 4095;
constexpr const char* kMagic = "PSX-ROSTER-RELOCATION-1";

std::string normal(const std::string& p) { return std::filesystem::path(p).lexically_normal().string(); }

bool read_small_file(const std::string& path, std::string& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || uint64_t(st.st_size) > kMaxFileBytes) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Asks for one byte more than stat reported, so a file that grew past the limit in between is
    // noticed: at 67200 bytes, a 67201st byte makes the read fail.
    out.assign(size_t(st.st_size) + 1, '\0');
    const size_t n = std::fread(out.data(), 1, out.size(), f);
    const bool ok = !std::ferror(f) && n <= kMaxFileBytes;
    std::fclose(f);
    out.resize(n);
    return ok;
}

// Lines at line feeds; a line feed that ends the text opens no further line.
class Lines {
  public:
    explicit Lines(const std::string& t) : text_(t) {}
    // Empty lines in the middle are returned as such: "a\n\nb\n" gives "a", an empty line and "b".
    bool next(std::string& line) {
        if (pos_ >= text_.size()) return false;
        const size_t lf = text_.find('\n', pos_);
        const size_t end = lf == std::string::npos ? text_.size() : lf;
        line = text_.substr(pos_, end - pos_);
        pos_ = lf == std::string::npos ? text_.size() : lf + 1;
        return true;
    }
    bool at_end() const { return pos_ >= text_.size(); }

  private:
    // Only a reference, so the text must outlive the reader.
    const std::string& text_;
    size_t pos_ = 0;
};

bool usable_path(const std::string& p) {
    return !p.empty() && p.size() <= kMaxPathBytes && p.find('\r') == std::string::npos &&
           p.find('\n') == std::string::npos;
}

} // namespace

bool hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool load(const std::string& file, const std::string& first_identity, const std::string& second_identity,
          const std::vector<std::string>& recorded_roster, const std::string& current_disc_path,
          const DigestFunction& digest, std::vector<std::string>& out) {
    std::string text;
    if (!read_small_file(file, text)) return false;
    const size_t n = recorded_roster.size();
    if (n < 1 || n > kMaxDiscs || !hex64(first_identity) || !hex64(second_identity) || current_disc_path.empty())
        return false;

    Lines lines(text);
    std::string line;
    // The header in fixed order: magic, both identities, and the disc count in plain decimal.
    for (const std::string& expected : {std::string(kMagic), first_identity, second_identity, std::to_string(n)})
        if (!lines.next(line) || line != expected) return false;

    std::vector<std::string> current;
    std::set<std::string> recorded_seen, current_seen;
    for (size_t i = 1; i <= n; ++i) {
        if (!lines.next(line) || line.find('\0') != std::string::npos) return false;
        std::vector<std::string> fields;
        size_t at = 0;
        // Empty fields are kept, so a valid line has exactly three tabs: number, digest, recorded
        // path, current path.
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, tab - at));
        fields.push_back(line.substr(at));
        if (fields.size() != 4) return false;
        const std::string &number = fields[0], &disc_digest = fields[1];
        // Discs are numbered from 1 in roster order and compared as text, so "01" is refused.
        if (number != std::to_string(i) || !hex64(disc_digest)) return false;
        if (!usable_path(fields[2]) || !usable_path(fields[3])) return false;
        // For example "/a/./b/../c.cue" becomes "/a/c.cue", so different spellings of one path
        // compare equal, also in the duplicate check.
        const std::string recorded = normal(fields[2]), now = normal(fields[3]);
        if (recorded != normal(recorded_roster[i - 1])) return false;
        if (!std::filesystem::path(now).has_root_directory()) return false;
        if (!recorded_seen.insert(recorded).second || !current_seen.insert(now).second) return false;
        // Comes after the path checks, so the digest function runs only for lines that passed
        // them. An empty function is refused, as calling it would throw.
        if (!digest || digest(now) != disc_digest) return false;
        current.push_back(now);
    }
    // Anything after the last disc line, even an empty line, refuses the file.
    if (!lines.at_end()) return false;
    // The run must currently hold the first disc of the roster.
    if (current.front() != normal(current_disc_path)) return false;
    out = std::move(current);
    return true;
}

} // namespace psx_tas_disc_relocation
