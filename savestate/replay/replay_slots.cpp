// Replay slots beside the save-state slots, the dated names of power-on recordings and their
// partial copies, and the rename and export of slot files. A rename writes a verified
// temporary and renames it over the slot, so the slot file is never missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_session.h"
#include "savestate/replay/replay_session_host.h"

namespace psx::savestate {
namespace {

constexpr int kSlots = 12;
constexpr size_t kPathMax = 1023;
constexpr size_t kTitleMax = 48;
constexpr size_t kExportNameMax = 96;
constexpr size_t kBlock = 65536;
// Checked in 64 bits by write_renamed before the new extension size is narrowed to the header's
// 32-bit field.
constexpr uint64_t kMaxExtension = 16u * 1024 * 1024;
constexpr size_t kHeaderBytes = INPUT_ROUTE_V3_HEADER_BYTES;
// Byte offset in the header of the extension area's size, a little-endian 32-bit count that has to
// change whenever the entries do.
constexpr size_t kExtensionSizeAt = 24;
constexpr const char* kExt = ".zuridi";
constexpr const char* kPartialExt = ".partial.zuridi";

using File = std::unique_ptr<FILE, decltype(&std::fclose)>;
// Closes on scope exit and discards the result of fclose, which is fine for reading. Code that
// writes a file holds a plain FILE* instead, because a failed close there can mean lost data.
File open_file(const char* path, const char* mode) { return File(std::fopen(path, mode), &std::fclose); }

bool exists(const std::string& path) { return open_file(path.c_str(), "rb") != nullptr; }

// Writes the whole text with its terminator or nothing at all; a path is never cut short, since a
// cut path would name another file. On failure out is left as it was.
bool put(char* out, size_t size, const std::string& text) {
    if (!out || text.size() + 1 > size || text.size() > kPathMax) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "a.zuridi" gives "a.partial.zuridi", while "a.bin" gives "a.bin.partial.zuridi".
std::string partial_of(const std::string& path) {
    return ends_with(path, kExt) ? path.substr(0, path.size() - std::strlen(kExt)) + kPartialExt : path + kPartialExt;
}

// Letters, digits and '-' stay; '.' stays except first; a run of anything else becomes one
// '_' (none at the start); trailing '_' and '.' go.
std::string file_title(const char* title) {
    std::string out;
    for (const char* p = title ? title : ""; *p && out.size() < kTitleMax; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (keep || (c == '.' && !out.empty())) {
            out += static_cast<char>(c);
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
    return out.empty() ? "replay" : out;
}

// A display name as a file name: the middle dot becomes '-', other non-ASCII characters
// and the characters file systems refuse become '_'.
std::string export_name(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size() && out.size() < kExportNameMax;) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The middle dot is the two UTF-8 bytes C2 B7, so both are consumed for a single '-'.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xB7) {
            out += '-';
            i += 2;
        } else if (c >= 0x80) {
            // One '_' stands for the whole character: the loop below skips its continuation bytes
            // (10xxxxxx), so a two-byte letter does not become "__".
            out += '_';
            ++i;
            while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
        } else {
            out += (c < 0x20 || std::strchr("<>:/\\|?*\"", c)) ? '_' : static_cast<char>(c);
            ++i;
        }
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // Can be empty, for an empty name or one made only of dots and spaces; the export then builds
    // its name from the disc serial and the time.
    return out;
}

// Everything the replay reader fills in, kept on the heap because the arrays are sized for the
// format's maximum counts. Allocation failure leaves a null pointer that read() checks, so no
// exception reaches the C entry points from here.
struct SlotRead {
    std::unique_ptr<InputRouteMeta> meta{new (std::nothrow) InputRouteMeta{}};
    std::unique_ptr<InputRouteDualShockStep[]> steps{new (std::nothrow)
                                                         InputRouteDualShockStep[INPUT_ROUTE_STEP_CAPACITY]};
    std::unique_ptr<ReplayMarker[]> markers{new (std::nothrow) ReplayMarker[INPUT_ROUTE_MAX_MARKERS]};
    std::unique_ptr<InputRouteCheckpoint[]> checkpoints{new (std::nothrow)
                                                            InputRouteCheckpoint[INPUT_ROUTE_MAX_CHECKPOINTS]};
    std::unique_ptr<ReplayFileInfo> info{new (std::nothrow) ReplayFileInfo{}};

    // True when the file at path is a valid replay.
    bool read(const char* path) {
        if (!meta || !steps || !markers || !checkpoints || !info) return false;
        File f = open_file(path, "rb");
        // The reader returns zero on success, hence the negation.
        return f && !input_route_v3_read_ex(f.get(), meta.get(), steps.get(), markers.get(), checkpoints.get(),
                                            info.get());
    }
};

// path is really a pointer here, so sizeof would give the pointer's size; the length is spelled
// out. It stays filled for the caller, which may open the same file again.
bool read_slot_replay(int slot, SlotRead& r, char path[kPathMax + 1]) {
    return replay_session_slot_path(slot, path, kPathMax + 1) && r.read(path);
}

// Assembles little-endian words byte by byte, so neither alignment nor the host's byte order
// matters.
uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Entry payloads occupy whole 4-byte units: 5 rounds up to 8, while 8 and 0 stay as they are.
uint64_t padded(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// Copies n bytes (or to the end when n is -1) from in to out in blocks.
bool copy_bytes(FILE* in, FILE* out, int64_t n) {
    std::vector<char> block(kBlock);
    while (n != 0) {
        const size_t want = n < 0 ? kBlock : size_t(std::min<int64_t>(n, int64_t(kBlock)));
        const size_t got = std::fread(block.data(), 1, want, in);
        // End of file is success only for an open-ended copy without a read error. With a fixed
        // count it means that the input was too short.
        if (got == 0) return n < 0 && !std::ferror(in);
        if (std::fwrite(block.data(), 1, got, out) != got) return false;
        if (n > 0) n -= int64_t(got);
    }
    return true;
}

// O_EXCL makes the existence check and the creation one step, so an existing file is never opened
// or truncated. The null result for a taken name is what drives the numbered retries of the
// export.
FILE* create_exclusive(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

// The slot file with its name entries dropped and one new name entry appended to the
// extension area, written into out.
bool write_renamed(FILE* in, FILE* out, const std::string& name) {
    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, in) != sizeof header) return false;
    const uint64_t old_size = u32_at(header + kExtensionSizeAt);
    uint64_t new_size = old_size;
    for (uint64_t at = 0; at < old_size;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, in) != 8) return false;
        const uint64_t length = padded(u32_at(head + 4));
        // An entry costs its 8-byte head plus the padded payload. Replacing the name "Boss" (8 +
        // 4) with "Boss 2" (8 + 8) therefore grows the area by 4 bytes.
        if (u32_at(head) == REPLAY_TAG_NAME) new_size -= 8 + length;
        if (fseeko(in, off_t(length), SEEK_CUR) != 0) return false;
        at += 8 + length;
    }
    new_size += 8 + padded(name.size());
    if (new_size > kMaxExtension) return false;

    put_u32(header + kExtensionSizeAt, uint32_t(new_size));
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return false;
    // The first pass left in at the end of the extension area; go back to the first entry, right
    // behind the header.
    if (fseeko(in, off_t(kHeaderBytes), SEEK_SET) != 0) return false;
    for (uint64_t at = 0; at < old_size;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, in) != 8) return false;
        const uint64_t length = padded(u32_at(head + 4));
        at += 8 + length;
        if (u32_at(head) == REPLAY_TAG_NAME) {
            if (fseeko(in, off_t(length), SEEK_CUR) != 0) return false;
            continue;
        }
        if (std::fwrite(head, 1, 8, out) != 8 || !copy_bytes(in, out, int64_t(length))) return false;
    }
    if (!input_route_v3_put_entry(out, REPLAY_TAG_NAME, name.data(), uint32_t(name.size()))) return false;
    // in now stands just past the old extension area, so everything that follows it is carried
    // over unchanged.
    return copy_bytes(in, out, -1);
}

// The limit counts bytes, not characters. Bytes from 0x80 up pass, so UTF-8 names are accepted;
// the unsigned cast keeps them from comparing as negative and being taken for control bytes.
bool name_allowed(const char* name) {
    if (!name || !*name || std::strlen(name) > REPLAY_NAME_MAX) return false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The formatted text must fit 31 characters plus the terminator; the formats used here give 15 or
// 16.
std::string stamp(const char* format, const std::tm& t) {
    char text[32];
    std::strftime(text, sizeof text, format, &t);
    return text;
}

} // namespace
} // namespace psx::savestate

using namespace psx::savestate;

extern "C" {

// Slot numbers are checked here for the other slot functions, which all get their path from this
// one. File names count from one: slot 0 of base "GAME" in "/saves" is
// "/saves/GAME_slot01.zuridi".
int replay_session_slot_path(int slot, char* path, size_t size) {
    if (path && size) path[0] = '\0';
    if (slot < 0 || slot >= kSlots) return 0;
    char dir[kPathMax + 1], base[kPathMax + 1];
    if (!replay_session_host().slot_base(dir, sizeof dir, base, sizeof base)) return 0;
    char slot_text[16];
    std::snprintf(slot_text, sizeof slot_text, "_slot%02d", slot + 1);
    return put(path, size, std::string(dir) + "/" + base + slot_text + kExt) ? 1 : 0;
}

int replay_session_slot_exists(int slot) {
    char path[kPathMax + 1];
    return replay_session_slot_path(slot, path, sizeof path) && exists(path) ? 1 : 0;
}

int replay_session_next_free_slot(void) {
    for (int slot = 0; slot < kSlots; ++slot) {
        char path[kPathMax + 1];
        // Only the file's presence counts, so a file that does not read as a valid replay still
        // occupies its slot.
        if (!replay_session_slot_path(slot, path, sizeof path) || !exists(path)) return slot;
    }
    return -1;
}

int replay_session_delete_slot(int slot) {
    char path[kPathMax + 1];
    return replay_session_slot_path(slot, path, sizeof path) && std::remove(path) == 0 ? 1 : 0;
}

int replay_session_partial_path(const char* path, char* out, size_t size) {
    if (!path || !*path) return 0;
    return put(out, size, partial_of(path)) ? 1 : 0;
}

int replay_session_boot_path(const char* folder, const char* title, time_t now, char* out, size_t size) {
    if (!out || !folder || !*folder) return 0;
    std::tm utc{};
    if (!gmtime_r(&now, &utc)) return 0;
    const std::string base = std::string(folder) + "/" + file_title(title) + "-boot-" + stamp("%Y%m%dT%H%M%SZ", utc);
    // The first try has no number and later ones run from "-2" to "-99", so two recordings started
    // within the same second get different names.
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate = base + (n == 1 ? "" : "-" + std::to_string(n)) + kExt;
        // Bounded by the caller's buffer alone: the recording itself refuses a path too long.
        if (candidate.size() + 1 > size) return 0;
        // The partial name is tested as well, so a leftover partial copy of an earlier recording
        // is not reused.
        if (exists(candidate) || exists(partial_of(candidate))) continue;
        std::memcpy(out, candidate.c_str(), candidate.size() + 1);
        return 1;
    }
    return 0;
}

int replay_session_slot_info(int slot, char* name, size_t size, uint32_t* thumb) {
    if (name && size) name[0] = '\0';
    SlotRead r;
    char path[kPathMax + 1];
    if (!read_slot_replay(slot, r, path)) return 0;
    if (name && size) std::snprintf(name, size, "%s", r.info->name);
    // The thumbnail is optional: if it is absent, has another size or cannot be read in full,
    // thumb stays untouched and the call still succeeds with the name.
    if (thumb && r.info->thumb_width == REPLAY_THUMB_W && r.info->thumb_height == REPLAY_THUMB_H) {
        std::vector<uint8_t> bytes(size_t(REPLAY_THUMB_W) * REPLAY_THUMB_H * 4);
        File f = open_file(path, "rb");
        if (f && fseeko(f.get(), off_t(r.info->thumb_offset), SEEK_SET) == 0 &&
            std::fread(bytes.data(), 1, bytes.size(), f.get()) == bytes.size()) {
            for (size_t i = 0; i < bytes.size() / 4; ++i) thumb[i] = u32_at(&bytes[4 * i]);
        }
    }
    return 1;
}

int replay_session_rename_slot(int slot, const char* name) {
    if (replay_session_state() != 0 || !name_allowed(name)) return 0;
    SlotRead r;
    char path[kPathMax + 1];
    if (!read_slot_replay(slot, r, path)) return 0;
    const std::string tmp = std::string(path) + ".rename";
    if (tmp.size() > kPathMax) return 0;
    // A temporary left by an interrupted rename would make the exclusive creation below fail.
    std::remove(tmp.c_str());
    File in = open_file(path, "rb");
    if (!in) return 0;
    FILE* out = create_exclusive(tmp.c_str());
    if (!out) return 0;
    bool ok = write_renamed(in.get(), out, name);
    // The flush and the close stand before "&& ok" so that both run even after a failure; the
    // stream is always closed, and an error in either one counts.
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    // The slot file is replaced only by a temporary that reads back with the new name, and
    // by one rename, which replaces it atomically.
    SlotRead check;
    ok = ok && check.read(tmp.c_str()) && std::strcmp(check.info->name, name) == 0;
    ok = ok && std::rename(tmp.c_str(), path) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok ? 1 : 0;
}

int replay_session_export_slot(int slot, char* out_path, size_t size) {
    if (out_path && size) out_path[0] = '\0';
    char name[REPLAY_NAME_MAX + 1] = "";
    // The result is ignored on purpose of the fallback: without a readable name, name stays empty
    // and the stem comes from the serial and local time.
    replay_session_slot_info(slot, name, sizeof name, nullptr);
    const std::string clean = export_name(name);
    char path[kPathMax + 1];
    if (!replay_session_slot_path(slot, path, sizeof path)) return 0;
    const char* folder = replay_session_host().export_dir();
    if (!folder || !*folder) return 0;
    ::mkdir(folder, 0755);

    std::string stem;
    if (!clean.empty()) {
        stem = std::string(folder) + "/" + clean;
    } else {
        const time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const char* serial = replay_session_host().disc_serial();
        stem = std::string(folder) + "/" + (serial ? serial : "") + "-" + stamp("%Y%m%d-%H%M%S", local);
    }
    std::string target = stem + kExt;
    FILE* out = create_exclusive(target.c_str());
    // The plain name is tried first, then "-1" to "-99", so an earlier export is never
    // overwritten.
    for (int n = 1; !out && n <= 99; ++n) {
        target = stem + "-" + std::to_string(n) + kExt;
        out = create_exclusive(target.c_str());
    }
    if (!out) return 0;
    File in = open_file(path, "rb");
    bool ok = in && copy_bytes(in.get(), out, -1);
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    // An export whose path cannot be handed back counts as failed, and the copy is deleted so that
    // no unreported file stays behind. A null out_path asks for no path and skips that test.
    if (!ok || (out_path && !put(out_path, size, target))) {
        std::remove(target.c_str());
        return 0;
    }
    return 1;
}

int replay_session_play_slot(int slot) {
    char path[kPathMax + 1];
    if (replay_session_slot_path(slot, path, sizeof path) && exists(path)) return replay_session_play_file(path);
    // Goes through the shared refusal so that an empty slot also updates the last result and the
    // verdict, rather than just returning 0.
    replay_session_refuse_play("that slot is empty");
    return 0;
}

} // extern "C"
