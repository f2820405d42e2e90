/*
 * Reads a CUE sheet line by line into a list of files and a list of tracks, and finds the file on
 * disk that a FILE line means. parse_cue_sheet tries a line as FILE, TRACK, PREGAP, POSTGAP and
 * INDEX in turn and ignores what matches none. State carries over between lines: TRACK opens a
 * track, PREGAP and INDEX 00 are held back, and INDEX 01 stores the track with them. Problems end
 * up as flags and error text in the result, which usable() then weighs.
 */
#include "devices/disc/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// Sheets are a few KB; anything this large is not a cue sheet.
constexpr std::uintmax_t kMaxSheetBytes = 1u << 20;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Works byte for byte, so an offset found in the result is valid in the original line too;
// parse_cue_sheet relies on this when it cuts out file names.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool equal_ci(const std::string& a, const std::string& b) { return a.size() == b.size() && upper(a) == upper(b); }

// First whitespace-delimited word at or after pos; npos start when none.
std::string word_at(const std::string& s, size_t pos, size_t* end = nullptr) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    size_t b = pos;
    while (pos < s.size() && !is_space(s[pos])) ++pos;
    if (end) *end = pos;
    return s.substr(b < s.size() ? b : s.size(), pos - b);
}

// A small scanner with the matching rules of the C library's scanf for the
// few patterns a sheet uses, without its undefined behaviour on huge numbers.
class Scan {
  public:
    explicit Scan(const std::string& s) : s_(s) {}
    void ws() {
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
    }
    // Matches exactly, case included, or leaves the position where it was.
    bool lit(const char* text) {
        size_t j = i_;
        for (const char* t = text; *t; ++t, ++j)
            if (j >= s_.size() || s_[j] != *t) return false;
        i_ = j;
        return true;
    }
    bool integer(int32_t* out) {
        ws();
        size_t j = i_;
        bool neg = false;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) neg = s_[j++] == '-';
        size_t digits = j;
        int64_t v = 0;
        while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) {
            // Accumulation stops once v reaches 2^40, so the multiplication cannot overflow; the
            // remaining digits are still consumed and the clamp below applies. 99999999999999 thus
            // reads as 2147483647.
            if (v < int64_t(1) << 40) v = v * 10 + (s_[j] - '0');
            ++j;
        }
        if (j == digits) return false;
        if (neg) v = -v;
        if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
        if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
        *out = static_cast<int32_t>(v);
        i_ = j;
        return true;
    }
    bool word(std::string* out, size_t max_len) {
        ws();
        size_t j = i_;
        while (j < s_.size() && !is_space(s_[j]) && j - i_ < max_len) ++j;
        if (j == i_) return false;
        *out = s_.substr(i_, j - i_);
        i_ = j;
        return true;
    }
    // "mm:ss:ff" as a sector count; parts are not range-checked, but a sum below zero
    // is no place on a disc and sets `negative` (the count is then 0).
    bool msf(uint32_t* out, bool* negative) {
        int32_t m, s, f;
        if (!integer(&m) || !lit(":") || !integer(&s) || !lit(":") || !integer(&f)) return false;
        // 75 frames make a second and 4500 a minute: 02:03:04 is 9000 + 225 + 4 = 9229. The sum is
        // taken in 64 bits because a clamped minute count times 4500 overflows 32. A negative part
        // can still give a valid sum: 00:02:-10 is 140.
        const int64_t v = int64_t(m) * 4500 + int64_t(s) * 75 + f;
        *negative = v < 0;
        *out = v < 0 ? 0u : static_cast<uint32_t>(v);
        return true;
    }
    // Leading white space, then a keyword.
    bool keyword(const char* kw) {
        ws();
        return lit(kw);
    }

  private:
    const std::string& s_;
    size_t i_ = 0;
};

// Audio is 2352 whatever the mode word says. Otherwise the number after the slash decides:
// MODE2/2352 gives 2352, while a word with no slash or another number gives 0.
uint32_t sector_size_of(const std::string& mode, bool audio) {
    if (audio) return 2352;
    size_t slash = mode.find('/');
    if (slash == std::string::npos) return 0;
    const std::string n = mode.substr(slash + 1);
    if (n == "2048") return 2048;
    if (n == "2336") return 2336;
    if (n == "2352") return 2352;
    return 0;
}

// The line as the refusal quotes it: trimmed, and cut short when long.
std::string line_text(const std::string& line) {
    size_t b = 0, e = line.size();
    while (b < e && is_space(line[b])) ++b;
    while (e > b && is_space(line[e - 1])) --e;
    std::string t = line.substr(b, std::min<size_t>(e - b, 80));
    return e - b > 80 ? t + "..." : t;
}

} // namespace

// One FILE that is not BINARY or was not found rejects the whole sheet. The error test is separate
// because a refused sheet can still have a complete file list.
bool CueSheet::usable() const {
    if (!opened || files.empty() || !error.empty()) return false;
    for (const CueFileRef& f : files)
        if (!f.binary || !f.exists) return false;
    return true;
}

bool CueSheet::has_non_binary_file() const {
    for (const CueFileRef& f : files)
        if (!f.binary) return true;
    return false;
}

// Gives 0 when there is no data track, so a caller must know that files is not empty before
// indexing with it.
uint64_t CueSheet::data_file_index() const {
    for (const CueTrackRef& t : tracks)
        if (!t.audio && t.file_index < files.size()) return t.file_index;
    return 0;
}

// Purely lexical: nothing on disk is looked at, so the answer is the same whether or not the file
// exists. Backslashes count as separators on any platform.
bool cue_name_inside_folder(const std::string& name) {
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    const fs::path p(n);
    if (p.empty() || p.has_root_name() || p.has_root_directory()) return false;
    // "a/../b.bin" stays inside; "../b.bin" and "a/../../b.bin" leave.
    const fs::path normal = p.lexically_normal();
    // Normalising moves surplus ".." parts to the front, so checking the first part is enough:
    // a/../../b.bin becomes ../b.bin. A name like a/.. becomes "." and is the folder itself, not a
    // file in it.
    return !normal.empty() && *normal.begin() != ".." && normal != ".";
}

// Tries the name as written, then searches its folder for an entry that differs only in case. Only
// the last part is matched loosely; subfolder names must be right. With no match the plain
// candidate comes back, so the caller has to test existence.
fs::path resolve_cue_relative_file(const fs::path& dir, const std::string& name) {
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    // A name that leaves the sheet's folder is never looked up: it is not next to the sheet.
    if (!cue_name_inside_folder(n)) return dir / n;
    fs::path candidate = dir / n;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
    const fs::path parent = candidate.parent_path();
    const std::string want = candidate.filename().string();
    if (!want.empty() && fs::is_directory(parent.empty() ? fs::path(".") : parent, ec)) {
        fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (equal_ci(it->path().filename().string(), want))
                return parent.empty() ? it->path().filename() : it->path();
        }
    }
    return candidate;
}

bool path_has_extension_ci(const fs::path& path, const std::string& ext) {
    return equal_ci(path.extension().string(), ext);
}

CueSheet parse_cue_sheet(const fs::path& sheet_path) {
    CueSheet sheet;
    std::error_code ec;
    const auto size = fs::file_size(sheet_path, ec);
    if (ec || size > kMaxSheetBytes) return sheet;
    std::ifstream in(sheet_path, std::ios::binary);
    if (!in) return sheet;
    sheet.opened = true;
    const fs::path dir = sheet_path.parent_path();

    // Number of the track being described, from its TRACK line to its INDEX 01, and -1 outside
    // that span, where PREGAP and INDEX lines add nothing to a track.
    int32_t current = -1;
    uint32_t pending_pregap = 0;
    // Set once INDEX 01 has stored a track, so a POSTGAP takes effect only after that and before
    // the next TRACK or FILE line.
    int32_t postgap_target = -1;
    bool pending_index0 = false;
    uint32_t index0 = 0;
    bool track_audio = false;
    uint32_t track_sector_size = 0;
    // Discards what earlier TRACK, PREGAP and INDEX 00 lines set up, so nothing held back crosses
    // into the next file.
    auto reset = [&] {
        current = -1;
        pending_pregap = 0;
        postgap_target = -1;
        pending_index0 = false;
        index0 = 0;
    };

    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so CRLF line ends leave a '\r' that has to be removed
        // by hand.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keywords are matched on this copy; file names are cut from the original line, as their
        // case can matter on disk.
        const std::string up = upper(line);

        const size_t file_kw = up.find("FILE");
        if (file_kw != std::string::npos) {
            reset();
            const size_t p = file_kw + 4;
            std::string name, type;
            const size_t q1 = line.find('"', p);
            if (q1 != std::string::npos) {
                const size_t q2 = line.find('"', q1 + 1);
                if (q2 == std::string::npos || q2 == q1 + 1) continue;
                name = line.substr(q1 + 1, q2 - q1 - 1);
                type = word_at(line, q2 + 1);
            } else {
                size_t end = 0;
                name = word_at(line, p, &end);
                if (name.empty()) continue;
                type = word_at(line, end);
            }
            CueFileRef ref;
            ref.name = name;
            ref.path = resolve_cue_relative_file(dir, name);
            ref.binary = equal_ci(type, "BINARY");
            // resolve_cue_relative_file returns a path even for a name that leaves the folder, so
            // the folder test is repeated here before the disk is asked.
            ref.exists =
                cue_name_inside_folder(name) && fs::exists(ref.path, ec) && !fs::is_directory(ref.path, ec);
            sheet.files.push_back(std::move(ref));
            continue;
        }

        {
            Scan s(up);
            int32_t number;
            std::string mode;
            if (s.keyword("TRACK") && s.integer(&number) && s.word(&mode, 31)) {
                current = number;
                track_audio = mode.find("AUDIO") != std::string::npos;
                track_sector_size = sector_size_of(mode, track_audio);
                pending_pregap = 0;
                postgap_target = -1;
                pending_index0 = false;
                index0 = 0;
                continue;
            }
        }
        bool negative = false;
        const auto refuse_negative = [&](const char* what) {
            if (negative && sheet.error.empty())
                sheet.error = std::string(what[0] == 'I' ? "an " : "a ") + what + " line gives a negative time (" +
                              line_text(line) + ")";
        };
        {
            Scan s(up);
            uint32_t len;
            if (s.keyword("PREGAP") && s.msf(&len, &negative)) {
                refuse_negative("PREGAP");
                if (current > 0) pending_pregap = len;
                continue;
            }
        }
        {
            Scan s(up);
            uint32_t len;
            if (s.keyword("POSTGAP") && s.msf(&len, &negative)) {
                refuse_negative("POSTGAP");
                if (postgap_target >= 0 && !sheet.tracks.empty() && sheet.tracks.back().number == postgap_target)
                    sheet.tracks.back().postgap = len;
                continue;
            }
        }
        {
            Scan s(up);
            int32_t idx;
            uint32_t pos;
            if (s.keyword("INDEX") && s.integer(&idx) && s.msf(&pos, &negative)) {
                refuse_negative("INDEX");
                // INDEX 02 and later end here too, because INDEX 01 has already set current to -1.
                // So do tracks numbered zero or below.
                if (current <= 0 || sheet.files.empty()) continue;
                if (idx == 0) {
                    pending_index0 = true;
                    index0 = pos;
                } else if (idx == 1) {
                    CueTrackRef t;
                    t.number = current;
                    t.audio = track_audio;
                    t.file_index = sheet.files.size() - 1;
                    t.index1 = pos;
                    t.index0 = pending_index0 ? index0 : 0;
                    t.has_index0 = pending_index0;
                    t.pregap = pending_pregap;
                    t.sector_size = track_sector_size;
                    if (t.number > kMaxCueTracks && sheet.error.empty())
                        sheet.error =
                            "track " + std::to_string(t.number) + " is numbered past 99, the last track a CD can have";
                    sheet.tracks.push_back(t);
                    postgap_target = current;
                    current = -1;
                }
                continue;
            }
        }
    }
    // Counts entries, not numbers, so it also catches a sheet that repeats track numbers, which
    // the check per track lets through. It replaces any earlier error.
    if (sheet.tracks.size() > std::size_t(kMaxCueTracks))
        sheet.error = "it lists " + std::to_string(sheet.tracks.size()) + " tracks; a CD holds at most 99";
    return sheet;
}

} // namespace VAVAdadizV4
