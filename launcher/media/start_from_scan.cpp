// The START FROM scan: slot files, their thumbnails and replays in the saves folder, read
// only as far as the list needs (headers, a few chunks), and the hand-over of the chosen
// row to the runtime through the environment.
#include "launcher/media/start_from_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "launcher/model/launcher_services.h"

namespace {

// Found::bios is an index into this table, and the names are the subfolders of the saves folder
// that scan() walks.
const char* const kBios[] = {"scph1001", "openbios"};
constexpr int kBiosCount = 2;
constexpr uint32_t kStateMagic = 0x50535842u;
constexpr uint32_t kThumbMagic = 0x48545350u; // "PSTH"
constexpr size_t kStateHeaderBytes = 36;
// State files count their slots from 0 to 11, numbered replays from 1 to 12. scan() brings both to
// slots from 0 in the entries.
constexpr int kMaxStateSlot = 11;
constexpr int kMaxReplaySlot = 12;
constexpr int kThumbMax = 512;
constexpr char kReplayMagic[8] = {'P', 'S', 'X', 'R', 'T', 'I', '3', '\0'};
constexpr size_t kReplayHeaderBytes = 28;
constexpr int32_t kReplayVersion = 3;
constexpr int32_t kDurationMax = 1000000;
constexpr int32_t kChunkAreaMax = 16 * 1024 * 1024;
constexpr uint32_t kTagPowerOn = 0x306u;
constexpr uint32_t kTagThumbnail = 0x80000304u;
constexpr uint32_t kTagTitle = 0x80000305u;
constexpr uint32_t kTagMetadata = 0x80000308u;
constexpr size_t kTitleRead = 1023;
constexpr size_t kMetadataRead = 4096;
constexpr const char* kHashHeader = "overlay_codegen_hash.h";
constexpr const char* kHashWord = "PSX_OVERLAY_CODEGEN_HASH";
constexpr const char* kReplaySuffix = ".zuridi";
constexpr const char* kPartialSuffix = ".partial.zuridi";

// Which variables this process's launcher set, so that a later run removes only those.
bool s_launcher_set[2] = {false, false};

// The upper bytes are widened before the shift, so a top byte of 0x80 or more does not run into
// the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// An empty dir gives the bare name, which is a path relative to the working directory.
std::string join(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

struct FileFacts {
    int64_t size = 0;
    int64_t mtime = 0;
};

// A regular file with at least one byte.
bool file_facts(const std::string& path, FileFacts* out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    out->size = st.st_size;
    out->mtime = st.st_mtime;
    return true;
}

// The names of the regular files directly inside dir, in directory order; empty on errors.
std::vector<std::string> files_of(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        // stat follows links and also answers on file systems where readdir gives no entry type.
        // The dot entries drop out because they are directories.
        if (::stat(join(dir, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
// A failed open gives an empty File. unique_ptr does not call its deleter on null, so fclose never
// receives one.
File open_read(const std::string& path) { return File(std::fopen(path.c_str(), "rb"), &std::fclose); }

bool read_at(std::FILE* f, int64_t offset, void* out, size_t n) {
    return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Digits of base 16 (or 10) read from s into out; false without one or past 32 bits.
bool parse_digits(const char*& s, int base, int max_digits, uint32_t* out) {
    // The callers allow at most eight hex or nine decimal digits, which 64 bits hold easily, so v
    // cannot wrap before the range check.
    uint64_t v = 0;
    int n = 0;
    for (;; ++s, ++n) {
        const char c = *s;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // One digit too many fails the whole parse instead of ending it. Nine hex digits are
        // refused, while 1A2B_ stops at the underscore with 0x1A2B.
        if (n == max_digits) return false;
        v = v * base + d;
    }
    if (n == 0 || v > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Moves s only on a match, so after a failed attempt the next alternative starts at the same
// place.
bool take(const char*& s, const char* word) {
    const size_t n = std::strlen(word);
    if (std::strncmp(s, word, n) != 0) return false;
    s += n;
    return true;
}

struct SlotName {
    uint32_t game = 0;
    int disc = 0;
    int slot = 0;
};

// prefix "_" <1..8 hex digits> ["_disc" <decimal>] "_slot" <1..2 decimal digits> suffix,
// the whole name. The form with the disc is tried first; its disc must be 1 or more.
bool parse_slot_name(const char* name, const char* prefix, const char* suffix, SlotName* out) {
    // state_1A2B_disc2_slot03.pst gives game 0x1A2B, disc 2 and slot 3. Without the _disc2 part
    // the disc is 0, which stands for not named. out->game may already be written when a later
    // part fails, so use out only on true.
    const char* s = name;
    if (!take(s, prefix) || !take(s, "_") || !parse_digits(s, 16, 8, &out->game)) return false;
    uint32_t disc = 0, slot = 0;
    if (take(s, "_disc")) {
        if (!parse_digits(s, 10, 9, &disc) || disc < 1) return false;
    }
    // The final test for the terminator refuses names that go on after the suffix, such as a
    // .pst.bak copy.
    if (!take(s, "_slot") || !parse_digits(s, 10, 2, &slot) || !take(s, suffix) || *s) return false;
    out->disc = static_cast<int>(disc);
    out->slot = static_cast<int>(slot);
    return true;
}

// A slot file with a matching name, held until scan() knows which game and BIOS the list is for.
struct Found {
    int bios = 0;
    std::string path;
    SlotName name;
    int64_t mtime = 0;
    uint32_t codegen = 0; // states: the header's value
};

// The newest first; equal times by path.
bool newer_found(const Found& a, const Found& b) {
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    return a.path < b.path;
}

bool newer(const LauncherStartEntry& a, const LauncherStartEntry& b) {
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    return std::strcmp(a.path, b.path) < 0;
}

// The shown title: bytes of 32 and below and byte 127 become spaces; at most 95 bytes.
void set_label(LauncherStartEntry* e, const char* text, size_t length) {
    const size_t n = std::min(length, sizeof e->label - 1);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        e->label[i] = c <= 32 || c == 127 ? ' ' : static_cast<char>(c);
    }
    e->label[n] = '\0';
}
void set_label(LauncherStartEntry* e, const char* text) { set_label(e, text, std::strlen(text)); }

void copy_path(char* dst, size_t size, const std::string& src) {
    const size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Reads just the fixed 36-byte header. The value at byte 16 is the codegen hash that scan()
// compares with this build's.
bool state_header(const std::string& path, uint32_t* codegen) {
    File f = open_read(path);
    uint8_t head[kStateHeaderBytes];
    if (!f || std::fread(head, 1, sizeof head, f.get()) != sizeof head || le32(head) != kStateMagic) return false;
    *codegen = le32(head + 16);
    return true;
}

// A missing or malformed thumbnail leaves the thumb fields at zero, and the state itself is still
// listed.
void state_thumbnail(const std::string& state_path, LauncherStartEntry* e) {
    // Swaps the four characters of .pst for .thumb. The suffix is certain because parse_slot_name
    // accepted the name.
    const std::string thumb = state_path.substr(0, state_path.size() - 4) + ".thumb";
    FileFacts facts;
    if (!file_facts(thumb, &facts)) return;
    File f = open_read(thumb);
    uint8_t head[12];
    if (!f || std::fread(head, 1, sizeof head, f.get()) != sizeof head || le32(head) != kThumbMagic) return;
    const int32_t w = static_cast<int32_t>(le32(head + 4)), h = static_cast<int32_t>(le32(head + 8));
    if (w < 1 || w > kThumbMax || h < 1 || h > kThumbMax) return;
    // The pixels follow the 12-byte header at four bytes each, so 160 by 120 needs 76812 bytes.
    // The product is taken in 64 bits, and a longer file is accepted.
    if (facts.size < int64_t(w) * h * 4 + 12) return;
    copy_path(e->thumb_path, sizeof e->thumb_path, thumb);
    e->thumb_offset = 12;
    e->thumb_width = w;
    e->thumb_height = h;
}

// The hex value of a "codegen=" line in the metadata text.
bool metadata_codegen(const char* text, size_t n, uint32_t* out) {
    const std::string s(text, n);
    for (size_t line = 0; line < s.size();) {
        // Without a newline find returns npos, and min turns that into the end of the text, so the
        // last line is handled like the others.
        const size_t end = std::min(s.find('\n', line), s.size());
        const std::string l = s.substr(line, end - line);
        const char* p = l.c_str();
        // The word must stand at the start of a line. A line whose value is not hex is passed
        // over, and the first one that parses wins.
        if (take(p, "codegen=") && parse_digits(p, 16, 8, out)) return true;
        line = end + 1;
    }
    return false;
}

// Fills the replay fields from the file; false when its header is not a replay's.
bool read_replay(const std::string& path, bool build_known, uint32_t build_hash, LauncherStartEntry* e) {
    File f = open_read(path);
    uint8_t head[kReplayHeaderBytes];
    if (!f || std::fread(head, 1, sizeof head, f.get()) != sizeof head) return false;
    if (std::memcmp(head, kReplayMagic, sizeof kReplayMagic) != 0) return false;
    // The header holds the version at byte 8, the duration at byte 16 and the size of the chunk
    // area at byte 24.
    const int32_t version = static_cast<int32_t>(le32(head + 8));
    const int32_t duration = static_cast<int32_t>(le32(head + 16));
    const int32_t area = static_cast<int32_t>(le32(head + 24));
    if (version != kReplayVersion || duration < 1 || duration > kDurationMax) return false;
    // The cast makes sizes of 2 GiB and more negative, so the first test catches them.
    if (area < 0 || area > kChunkAreaMax || area % 4 != 0) return false;
    e->duration_s = duration;

    bool codegen_known = false;
    uint32_t codegen = 0;
    const int64_t end = int64_t(kReplayHeaderBytes) + area;
    // Runs while a whole 8-byte chunk header fits into the area. Each chunk is found by its own
    // seek, so a body may be left partly or wholly unread.
    for (int64_t at = kReplayHeaderBytes; at + 8 <= end;) {
        uint8_t chunk[8];
        if (!read_at(f.get(), at, chunk, sizeof chunk)) break;
        const uint32_t tag = le32(chunk), length = le32(chunk + 4);
        // Bodies are padded to a multiple of four, so a length of 5 takes 8 bytes. The length is
        // widened first; near 4 GiB the sum would otherwise wrap to a small value.
        const int64_t padded = (int64_t(length) + 3) & ~int64_t(3);
        // A chunk that claims to run past the area ends the walk. Otherwise the position grows by
        // at least 8 each time, so the loop finishes even on empty chunks.
        if (at + 8 + padded > end) break;
        if (tag == kTagPowerOn) {
            e->from_power_on = 1;
        } else if (tag == kTagThumbnail && length >= 4) {
            uint8_t size[4];
            if (std::fread(size, 1, sizeof size, f.get()) != sizeof size) break;
            const int w = le16(size), h = le16(size + 2);
            // The chunk length includes the four size bytes, so a picture of 160 by 120 needs a
            // length of at least 76804.
            if (w >= 1 && w <= kThumbMax && h >= 1 && h <= kThumbMax && int64_t(length) >= int64_t(w) * h * 4 + 4) {
                copy_path(e->thumb_path, sizeof e->thumb_path, path);
                // Eight bytes of chunk header and four of dimensions lie before the pixels: a
                // chunk at byte 28 gives offset 40. The picture is later read from the replay file
                // itself.
                e->thumb_offset = static_cast<int32_t>(at + 12);
                e->thumb_width = w;
                e->thumb_height = h;
            }
        } else if (tag == kTagTitle && length > 0) {
            char text[kTitleRead];
            // A longer title is read in part, not refused. The step to the next chunk still uses
            // the full padded length.
            const size_t n = std::min<size_t>(length, sizeof text);
            if (std::fread(text, 1, n, f.get()) != n) break;
            // Replaces the label that scan() made from the file name or the slot number. With
            // several titles the last one stays.
            set_label(e, text, n);
        } else if (tag == kTagMetadata) {
            char text[kMetadataRead];
            const size_t n = std::min<size_t>(length, sizeof text);
            if (std::fread(text, 1, n, f.get()) != n) break;
            uint32_t value = 0;
            if (metadata_codegen(text, n, &value)) {
                codegen_known = true;
                codegen = value;
            }
        }
        at += 8 + padded;
    }
    // The hashes are compared only when both are known. A replay without a codegen line counts as
    // not checked, not as one from another build.
    e->build_match = !build_known || !codegen_known ? kBuildNotChecked
                     : codegen == build_hash        ? kBuildThis
                                                    : kBuildOther;
    return true;
}

// Slot -1 marks a replay outside the numbered slots; scan() overwrites it for the numbered ones.
LauncherStartEntry replay_entry(const std::string& path, int64_t mtime) {
    LauncherStartEntry e{};
    e.kind = kStartReplay;
    e.slot = -1;
    e.mtime = mtime;
    copy_path(e.path, sizeof e.path, path);
    e.unfinished = ends_with(path, kPartialSuffix) ? 1 : 0;
    return e;
}

// Collects the slot files of both BIOS folders, picks one game from them and then builds states
// and replays as two lists. Each list is sorted and cut by itself before they are joined, so many
// states cannot push replays out of the 24 kept.
int scan(const char* saves_dir, const char* base_dir, LauncherStartEntry* out, int capacity, int32_t* report) {
    uint32_t build_hash = 0;
    const bool build_known = base_dir && psx_start_codegen_hash(base_dir, &build_hash);
    // Written before the argument checks, so the caller learns whether the build is known even
    // when nothing can be scanned.
    if (report) report[kScanBuildKnown] = build_known ? 1 : 0;
    if (!saves_dir || !*saves_dir || capacity <= 0 || !out) return 0;
    const std::string saves(saves_dir);

    std::vector<Found> states, numbered;
    for (int b = 0; b < kBiosCount; ++b) {
        const std::string folder = join(saves, kBios[b]);
        for (const std::string& name : files_of(folder)) {
            Found found;
            found.bios = b;
            found.path = join(folder, name.c_str());
            FileFacts facts;
            if (parse_slot_name(name.c_str(), "state", ".pst", &found.name)) {
                if (found.name.slot > kMaxStateSlot || !file_facts(found.path, &facts)) continue;
                // The header is checked before the state joins the pool; a file that is not a
                // state can therefore not decide which game is listed.
                if (!state_header(found.path, &found.codegen)) continue;
                found.mtime = facts.mtime;
                states.push_back(std::move(found));
            } else if (parse_slot_name(name.c_str(), "replay", kReplaySuffix, &found.name)) {
                if (found.name.slot < 1 || found.name.slot > kMaxReplaySlot || !file_facts(found.path, &facts))
                    continue;
                found.mtime = facts.mtime;
                numbered.push_back(std::move(found));
            }
        }
    }

    // Only the game and BIOS of the newest state (or, without one, replay) are listed.
    const std::vector<Found>& pool = states.empty() ? numbered : states;
    // newer_found sorts the newest first, so the minimum is the newest file. reference points into
    // the pool, so neither vector may change from here on.
    const Found* reference = pool.empty() ? nullptr : &*std::min_element(pool.begin(), pool.end(), newer_found);
    const auto same_game = [&](const Found& f) {
        return reference && f.bios == reference->bios && f.name.game == reference->name.game;
    };

    std::vector<LauncherStartEntry> listed;
    int hidden = 0;
    for (const Found& s : states) {
        // States of the other games are counted, so that the report can tell the player why they
        // are not in the list.
        if (!same_game(s)) {
            ++hidden;
            continue;
        }
        LauncherStartEntry e{};
        e.kind = kStartSaveState;
        e.slot = s.name.slot;
        e.disc = s.name.disc;
        e.mtime = s.mtime;
        char label[32];
        // File slots start at 0 and shown ones at 1: slot 3 reads Slot 4.
        std::snprintf(label, sizeof label, "Slot %d", s.name.slot + 1);
        set_label(&e, label);
        copy_path(e.path, sizeof e.path, s.path);
        e.build_match = !build_known ? kBuildNotChecked : s.codegen == build_hash ? kBuildThis : kBuildOther;
        state_thumbnail(s.path, &e);
        listed.push_back(e);
    }
    std::sort(listed.begin(), listed.end(), newer);
    // Cutting after the sort drops the oldest. Of 30 states 24 stay and the report gets 6.
    const int dropped_states = std::max(0, static_cast<int>(listed.size()) - kStartListLimit);
    if (dropped_states > 0) listed.resize(kStartListLimit);

    std::vector<LauncherStartEntry> replays;
    const std::string replay_folder = join(saves, "replays");
    for (const std::string& name : files_of(replay_folder)) {
        // Replays in this folder carry no game in a checked name, so they are listed whatever game
        // the reference has.
        if (!ends_with(name, kReplaySuffix)) continue;
        const std::string path = join(replay_folder, name.c_str());
        FileFacts facts;
        if (!file_facts(path, &facts)) continue;
        LauncherStartEntry e = replay_entry(path, facts.mtime);
        // The file name without its suffix serves as the label when the replay has no title chunk.
        set_label(&e, name.c_str(), name.size() - std::strlen(kReplaySuffix));
        if (read_replay(path, build_known, build_hash, &e)) replays.push_back(e);
    }
    for (const Found& r : numbered) {
        if (!same_game(r)) continue;
        LauncherStartEntry e = replay_entry(r.path, r.mtime);
        // Replay files already count from 1, so file slot 3 reads Replay 3 and becomes slot 2
        // here.
        e.slot = r.name.slot - 1;
        e.disc = r.name.disc;
        char label[32];
        std::snprintf(label, sizeof label, "Replay %d", r.name.slot);
        set_label(&e, label);
        if (read_replay(r.path, build_known, build_hash, &e)) replays.push_back(e);
    }
    std::sort(replays.begin(), replays.end(), newer);
    const int dropped_replays = std::max(0, static_cast<int>(replays.size()) - kStartListLimit);
    if (dropped_replays > 0) replays.resize(kStartListLimit);

    if (report) {
        report[kScanHiddenStates] = hidden;
        report[kScanDroppedStates] = dropped_states;
        report[kScanDroppedReplays] = dropped_replays;
    }
    listed.insert(listed.end(), replays.begin(), replays.end());
    // States come first, so a capacity below the list's length drops replays before states. This
    // cut is not counted in the report.
    const int n = std::min(capacity, static_cast<int>(listed.size()));
    std::copy(listed.begin(), listed.begin() + n, out);
    return n;
}

} // namespace

int psx_start_codegen_hash(const char* folder, uint32_t* out) {
    if (!folder) return 0;
    File f = open_read(join(folder, kHashHeader));
    if (!f) return 0;
    // Only the first 64 KiB are searched, and resize then trims the text to what was really read.
    std::string text(64 * 1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f.get()));
    for (size_t at = text.find(kHashWord); at != std::string::npos; at = text.find(kHashWord, at + 1)) {
        const size_t blank = at + std::strlen(kHashWord);
        // Passes over longer identifiers that begin with the same word, as an include guard may,
        // and over a mention with nothing after it on the line.
        if (blank >= text.size() || (text[blank] != ' ' && text[blank] != '\t')) continue;
        const size_t line_end = std::min(text.find('\n', blank), text.size());
        if (line_end - blank < 3) continue;
        const std::string rest = text.substr(blank, line_end - blank);
        const char* p = rest.c_str();
        while (*p == ' ' || *p == '\t') ++p;
        // A definition as 0x1234ABCD gives 0x1234ABCD, and so does one without the prefix. Parsing
        // ends at the first other character, so a trailing u does no harm.
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
        uint32_t value = 0;
        if (!parse_digits(p, 16, 8, &value)) continue;
        if (out) *out = value;
        return 1;
    }
    return 0;
}

int psx_start_scan(const char* saves_dir, const char* base_dir, LauncherStartEntry* out, int capacity,
                   int32_t* report) {
    // Cleared before anything can fail, so the report has defined values even when memory runs out
    // and the scan returns 0.
    if (report) std::fill(report, report + 4, 0);
    try {
        return scan(saves_dir, base_dir, out, capacity, report);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void psx_start_from_load(LauncherModel* m, const char* base_path, const char* saves_dir) {
    if (!launcher_model_start_from_available(m)) return;
    // Without a saves folder from the caller, the one named saves below base_path is scanned.
    const std::string saves = saves_dir ? std::string(saves_dir) : join(base_path ? base_path : "", "saves");
    std::vector<LauncherStartEntry> entries(kLauncherMaxStartEntries);
    int32_t report[4] = {};
    const int n = psx_start_scan(saves.c_str(), base_path, entries.data(), kLauncherMaxStartEntries, report);
    launcher_model_set_start_entries(m, entries.data(), n, report);
}

// Works out the values without touching the environment. At most one of the two gets a value,
// because the handover gives either a slot or a path.
void psx_start_from_vars(const LauncherModel* m, int suppress, PsxStartFromVars* out) {
    if (!out) return;
    *out = PsxStartFromVars{};
    out->var[0].name = "PSX_LOAD_SLOT";
    out->var[1].name = "PSX_REPLAY_FILE";
    // The names are filled in before this return, since psx_start_from_apply needs them to remove
    // variables from an earlier start.
    if (suppress) return;
    int slot = -1;
    const char* path = nullptr;
    const int chosen = launcher_model_start_handover(m, &slot, &path);
    if (chosen == 1 && slot >= 0) {
        std::snprintf(out->var[0].value, sizeof out->var[0].value, "%d", slot);
    } else if (chosen == 2 && path && *path) {
        const size_t n = strnlen(path, sizeof out->var[1].value);
        // A path that does not fit with its terminator leaves the value empty, so the runtime is
        // never handed a cut path.
        if (n < sizeof out->var[1].value) std::memcpy(out->var[1].value, path, n + 1);
    }
}

// Brings the environment in line with the present choice. After a start with slot 3, choosing a
// replay sets PSX_REPLAY_FILE and removes PSX_LOAD_SLOT. A variable that came from outside stays
// when there is no value for it.
void psx_start_from_apply(LauncherModel* m, int suppress) {
    PsxStartFromVars vars;
    psx_start_from_vars(m, suppress, &vars);
    for (int i = 0; i < 2; ++i) {
        const PsxStartFromVars::Var& v = vars.var[i];
        if (v.value[0]) {
            // The flag is raised only when setenv succeeded, so a failed call does not lead to the
            // removal of a variable the launcher did not set.
            if (::setenv(v.name, v.value, 1) == 0) s_launcher_set[i] = true;
        } else if (s_launcher_set[i]) {
            ::unsetenv(v.name);
            s_launcher_set[i] = false;
        }
    }
}
