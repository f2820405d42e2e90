// Disc files as the running game sees them: looked up and read through the same sector
// patches and appended extents as the drive's reads, and replaced by plugins during their
// activation (new sectors behind the image, the directory record patched to point at them).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "modrt/disc/mod_disc.h"
#include "modrt/plan/runtime_mods.h"

namespace VAVAdadizV4 {

namespace {

constexpr uint32_t kUser = 2048;
constexpr uint32_t kRaw = 2352;
// A stored sector is a raw one without its first 16 bytes, so its user data starts at byte 8,
// after the subheader.
constexpr uint32_t kStored = 2336;
// An appended file may end at this sector but not beyond it; psx_mod_replace_disc_file refuses one
// that would.
constexpr uint32_t kDiscEnd = 449850;
// The cap also keeps byte offsets such as s * kUser within 32 bits.
constexpr uint32_t kMaxFileBytes = 737280000; // 360,000 sectors of user data

// depth counts the sessions open on the thread. reader and path change together: path names the
// image that reader has open, and both are empty when nothing is cached.
struct ModDiscReadSessionState {
    int depth = 0;
    std::string path;
    std::unique_ptr<PS1::ISOReader> reader;
};

// Each thread has its own state, so a session must be closed on the thread that opened it.
ModDiscReadSessionState& session_state() {
    thread_local ModDiscReadSessionState state;
    return state;
}

// The top byte is widened to unsigned before the shift, since shifting it as an int could reach
// the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// One user-data sector with everything the drive's reads get applied. False when it cannot
// be read, is not a data sector, or the plan's patches were rejected.
bool read_effective_user_sector(PS1::ISOReader& reader, uint32_t sector, uint8_t* out) {
    const RuntimeMods& rt = runtime_mods();
    // Appended extents take precedence over the image. With an extent starting at 1000, sector
    // 1002 is read from 2 * 2336 + 8 = 4680 bytes into its data.
    if (const RuntimeMods::DiscExtent* e = find_disc_extent(rt, sector)) {
        std::memcpy(out, e->data + size_t(sector - e->start) * kStored + 8, kUser);
        patch_committed_disc_sector(sector, false, out, kUser);
    } else {
        uint8_t raw[kRaw];
        if (reader.ReadRawSector(sector, raw)) {
            // Byte 15 is the mode, after 12 sync and 3 address bytes. In Mode 2, bit 0x20 of the
            // submode at byte 18 marks Form 2, which has no 2048-byte user area and is refused.
            const bool mode1 = raw[15] == 1;
            const bool form1 = raw[15] == 2 && (raw[18] & 0x20) == 0;
            if (!mode1 && !form1) return false;
            // Raw patches go in before the user data is copied out, so they show in the result.
            // The layout was decided from the unpatched header.
            patch_committed_disc_sector(sector, true, raw, kRaw);
            std::memcpy(out, raw + (mode1 ? 16 : 24), kUser);
            // Mode 1 gets a second pass over its user data, while Form 1 gets the raw pass alone.
            // append_effective_user_sectors follows the same rule, and the two must stay in step.
            if (mode1) patch_committed_disc_sector(sector, false, out, kUser);
        } else {
            // Reached when the image gives no raw sector; user-data patches are then the only kind
            // that can be applied.
            if (!reader.ReadSector(sector, out)) return false;
            patch_committed_disc_sector(sector, false, out, kUser);
        }
    }
    // Tested last, so a rejection raised while patching this sector also counts.
    return !rt.disc_plan_rejected;
}

// Sectors [first, first + count) as read_effective_user_sector gives them, appended to out.
// Image sectors with nothing appended over them come from the reader a run at a time (raw,
// else as stored cooked); any sector a run cannot give takes the one-sector path. False at the first sector that fails,
// named in bad.
bool append_effective_user_sectors(PS1::ISOReader& reader, uint32_t first, uint32_t count, std::vector<uint8_t>& out,
                                   uint32_t& bad) {
    constexpr uint32_t kRun = 64;
    const RuntimeMods& rt = runtime_mods();
    std::vector<uint8_t> raw(size_t(kRun) * kRaw);
    for (uint32_t s = 0; s < count;) {
        uint32_t n = 0;
        while (n < kRun && n < count - s && !find_disc_extent(rt, first + s + n)) ++n;
        // n is 0 when the next sector belongs to an extent; both bulk reads are then skipped and
        // the sector takes the single path at the end of the loop.
        const uint32_t got = n ? reader.ReadRawSectors(first + s, n, raw.data()) : 0;
        for (uint32_t i = 0; i < got; ++i, ++s) {
            uint8_t* r = raw.data() + size_t(i) * kRaw;
            const uint32_t sector = first + s;
            const bool mode1 = r[15] == 1;
            const bool form1 = r[15] == 2 && (r[18] & 0x20) == 0;
            // Set before anything can fail, so the caller is told the right sector.
            bad = sector;
            if (!mode1 && !form1) return false;
            patch_committed_disc_sector(sector, true, r, kRaw);
            // Kept as an index because the insert may move the vector's storage; the pointer is
            // formed again afterwards.
            const size_t at = out.size();
            out.insert(out.end(), r + (mode1 ? 16 : 24), r + (mode1 ? 16 : 24) + kUser);
            if (mode1) patch_committed_disc_sector(sector, false, out.data() + at, kUser);
            if (rt.disc_plan_rejected) return false;
        }
        // A short raw read falls through instead. If 10 of 64 sectors arrive, s has moved on by
        // 10, the next sector is tried alone, and a new run starts after it.
        if (got == n && n != 0) continue;
        if (got == 0 && n != 0) {
            // A cooked image: the one-sector path would take its user data as stored.
            const size_t at = out.size();
            // Grown for the whole run, then cut back to what was read, so out does not keep
            // sectors that were not delivered.
            out.resize(at + size_t(n) * kUser);
            const uint32_t cooked = reader.ReadCookedSectors(first + s, n, out.data() + at);
            out.resize(at + size_t(cooked) * kUser);
            for (uint32_t i = 0; i < cooked; ++i, ++s) {
                bad = first + s;
                patch_committed_disc_sector(first + s, false, out.data() + at + size_t(i) * kUser, kUser);
                if (rt.disc_plan_rejected) return false;
            }
            if (cooked == n) continue;
        }
        // One sector is handled here, then the loop goes back to runs. This covers extents and
        // whatever a bulk read stopped at.
        const size_t at = out.size();
        out.resize(at + kUser);
        bad = first + s;
        if (!read_effective_user_sector(reader, first + s, out.data() + at)) return false;
        ++s;
    }
    return true;
}

// The sectors a lookup may read: the image and everything appended behind it.
uint32_t readable_sectors(PS1::ISOReader& reader) {
    const RuntimeMods& rt = runtime_mods();
    uint32_t n = reader.GetSectorCount();
    // Extents are added in rising order, so the last one's end is the highest.
    if (!rt.extents.empty()) n = std::max(n, rt.extents.back().start + rt.extents.back().count);
    return n;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Describes a directory while the path is being walked and the final entry at the end.
struct FoundEntry {
    uint32_t first = 0;
    uint32_t size = 0;
    bool directory = false;
    uint64_t record = 0; // byte position of its directory record in the user-data space
};

// Walks the path one component at a time from the root directory, reading each directory through
// the patched view, so files that were replaced earlier are found at their new place. An empty
// path or "/" yields the root itself, which callers turn down as a directory.
bool find_effective_file(PS1::ISOReader& reader, const std::string& path, FoundEntry& found) {
    uint8_t sector[kUser];
    // Sector 16 must hold a primary volume descriptor: type 1 followed by CD001.
    if (!read_effective_user_sector(reader, 16, sector) || sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0)
        return false;
    // The root's directory record sits at byte 156 of that sector, with its extent at +2 and its
    // length at +10, both read from the little-endian copy. Its own position is 16 * 2048 + 156 =
    // 32924.
    FoundEntry at{le32(sector + 156 + 2), le32(sector + 156 + 10), true, 16ull * kUser + 156};
    const uint32_t limit = readable_sectors(reader);

    size_t pos = 0;
    while (pos <= path.size()) {
        const size_t end = path.find_first_of("/\\", pos);
        const std::string part = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // The last component moves pos past the end, which stops the loop.
        pos = end == std::string::npos ? path.size() + 1 : end + 1;
        // Leading, doubled and trailing separators give empty parts, which are ignored.
        if (part.empty()) continue;
        // A component below a plain file cannot match.
        if (!at.directory || at.size == 0) return false;
        // The version suffix is dropped here and from the names on disc, so FILE.TXT finds
        // FILE.TXT;1.
        const std::string want = upper(part.substr(0, part.find(';')));
        const uint32_t sectors = uint32_t((uint64_t(at.size) + kUser - 1) / kUser);
        // A record claiming more than the disc holds is damage, not a directory to walk.
        if (at.first >= limit || sectors > limit - at.first) return false;
        bool matched = false;
        for (uint32_t s = 0; s < sectors && !matched; ++s) {
            if (!read_effective_user_sector(reader, at.first + s, sector)) return false;
            for (uint32_t off = 0; off < kUser;) {
                const uint8_t* r = sector + off;
                // Records do not cross sectors; a zero length means the rest of this one is
                // padding, and the search goes on in the next.
                if (r[0] == 0) break;
                // 34 is the 33 fixed bytes plus a name of one byte. The tests run in this order so
                // that the name length at byte 32 is read only once the record is known to lie
                // within the sector.
                if (r[0] < 34 || off + r[0] > kUser || r[32] + 33u > r[0]) return false;
                std::string name(reinterpret_cast<const char*>(r + 33), r[32]);
                // The one-byte names 0 and 1 stand for the directory itself and its parent;
                // clearing them keeps them from matching.
                if (r[32] == 1 && (r[33] == 0 || r[33] == 1)) name.clear();
                name = upper(name.substr(0, name.find(';')));
                if (!name.empty() && name == want) {
                    // The right side is worked out from the old at before it is replaced. A record
                    // 96 bytes into a directory at sector 22 gets position 22 * 2048 + 96 = 45152.
                    at = {le32(r + 2), le32(r + 10), (r[25] & 0x02) != 0, (uint64_t(at.first) + s) * kUser + off};
                    matched = true;
                    break;
                }
                off += r[0];
            }
        }
        if (!matched) return false;
    }
    found = at;
    return true;
}

// A host callback decides when there is one, and its null or empty answer means no disc. If it
// names the measured stock disc, the plan's effective image is used instead; another disc is used
// as named.
std::string mounted_disc_path() {
    const RuntimeMods& rt = runtime_mods();
    if (PsxMountedDiscPathFn callback = mounted_disc_path_callback()) {
        const char* p = callback();
        if (!p || !*p) return {};
        if (!rt.effective_disc_path.empty()) {
            std::error_code ec;
            // An error while comparing counts as a different file, so the host's own path is used.
            if (std::filesystem::equivalent(p, rt.measured_disc_path, ec) && !ec)
                return rt.effective_disc_path.string();
        }
        return p;
    }
    return plan_disc_image(rt);
}

// Looks a file (not a directory) up on the mounted disc.
enum class Lookup { found, no_disc, no_reader, missing };
// On success reader may point to own, so own must outlive its use. Directories are reported as
// missing.
Lookup find_mounted_file(const std::string& path, PS1::ISOReader& own, PS1::ISOReader*& reader, FoundEntry& entry) {
    const std::string disc = mounted_disc_path();
    if (disc.empty()) return Lookup::no_disc;
    reader = mod_disc_read_reader(disc, own);
    if (!reader) return Lookup::no_reader;
    if (!find_effective_file(*reader, path, entry) || entry.directory) return Lookup::missing;
    return Lookup::found;
}

} // namespace

ModDiscReadSession::ModDiscReadSession() { ++session_state().depth; }

ModDiscReadSession::~ModDiscReadSession() {
    ModDiscReadSessionState& s = session_state();
    // Sessions nest; an inner one closing leaves the cached reader to the outer one.
    if (--s.depth > 0) return;
    s.depth = 0;
    s.reader.reset();
    s.path.clear();
}

PS1::ISOReader* mod_disc_read_reader(const std::string& path, PS1::ISOReader& own) {
    ModDiscReadSessionState& s = session_state();
    if (s.depth == 0) return own.Open(path) ? &own : nullptr;
    if (s.reader && s.path == path) return s.reader.get();
    // One image is cached per thread. The old reader goes before the new one opens, so a failed
    // open leaves the cache empty and the next call tries again.
    s.reader.reset();
    s.path.clear();
    auto fresh = std::make_unique<PS1::ISOReader>();
    if (!fresh->Open(path)) return nullptr;
    s.reader = std::move(fresh);
    s.path = path;
    return s.reader.get();
}

bool mod_runtime_read_disc_file_sectors(const std::string& path, uint32_t limit, std::vector<uint8_t>& bytes,
                                        uint32_t& first_sector, uint32_t& size, std::string* error) {
    bytes.clear();
    first_sector = size = 0;
    // Clears the bytes, but first_sector and size keep what the lookup found if the failure came
    // after it.
    const auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        bytes.clear();
        return false;
    };
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FoundEntry entry;
        switch (find_mounted_file(path, own, reader, entry)) {
            case Lookup::no_disc: return fail("no disc mounted");
            case Lookup::no_reader: return fail("cannot open disc");
            case Lookup::missing: return fail("not found on the disc");
            case Lookup::found: break;
        }
        first_sector = entry.first;
        size = entry.size;
        // An empty file is refused as well as one that is too large.
        if (size == 0 || size > kMaxFileBytes || (limit != 0 && size > limit))
            return fail("unsupported size " + std::to_string(size));
        // Rounds up to whole sectors: 3000 bytes take 2, and bytes then holds 4096, with size
        // telling where the file ends.
        const uint32_t sectors = uint32_t((uint64_t(size) + kUser - 1) / kUser);
        bytes.reserve(size_t(sectors) * kUser);
        uint32_t bad = 0;
        if (!append_effective_user_sectors(*reader, entry.first, sectors, bytes, bad))
            return fail("unreadable sector " + std::to_string(bad));
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

// Finds the file's directory record, stores the new data as an extent behind the last one and
// patches the record to point there. It works on the plan's image rather than the mounted disc.
int psx_mod_replace_disc_file(const char* path, const uint8_t* data, uint32_t size, int* first_sector) {
    if (first_sector) *first_sector = 0;
    RuntimeMods& rt = runtime_mods();
    if (!rt.activating || !rt.current_plugin || !first_sector || !data || !path || !*path || size == 0 ||
        size > kMaxFileBytes)
        return 0;
    try {
        const std::string image = plan_disc_image(rt);
        PS1::ISOReader reader;
        if (image.empty() || !reader.Open(image)) return 0;
        FoundEntry entry;
        if (!find_effective_file(reader, path, entry) || entry.directory) return 0;

        // base is carried through next_extent_sector unchanged, while the new start follows the
        // last extent. With a 1000-sector image and no extents, a 5000-byte file takes sectors
        // 1000 to 1002; a second file then starts at 1003 and base is still 1000.
        const uint32_t base = rt.extents.empty() ? reader.GetSectorCount() : rt.next_extent_sector;
        if (base == 0) return 0;
        const uint32_t first = rt.extents.empty() ? base : rt.extents.back().start + rt.extents.back().count;
        const uint32_t sectors = uint32_t((uint64_t(size) + kUser - 1) / kUser);
        if (uint64_t(first) + sectors > kDiscEnd) return 0;

        // The record's extent and data-length fields, both-endian.
        const uint64_t at = entry.record + 2;
        size_t replaced = rt.derived_disc_patches.size();
        for (size_t i = 0; i < rt.derived_disc_patches.size(); ++i) {
            const RuntimeMods::DerivedDiscPatch& p = rt.derived_disc_patches[i];
            // Patches that end at or before the 16 bytes, or start after them, do not matter. One
            // covering exactly the same bytes is an earlier replacement of this file and is
            // overwritten; a partial overlap is refused.
            if (p.position >= at + 16 || p.position + p.bytes.size() <= at) continue;
            if (p.position != at || p.bytes.size() != 16) return 0;
            replaced = i;
        }

        // Zero-filled, so the tail of the last sector and the bytes after each checksum are zero.
        std::vector<uint8_t> stored(size_t(sectors) * kStored, 0);
        for (uint32_t s = 0; s < sectors; ++s) {
            uint8_t* d = stored.data() + size_t(s) * kStored;
            // The subheader is stored twice, hence the submode at both byte 2 and byte 6.
            d[2] = d[6] = 0x08; // submode: data
            const uint32_t done = s * kUser;
            // The last sector may be short: for 5000 bytes the third one takes 904.
            std::memcpy(d + 8, data + done, std::min(kUser, size - done));
            // The checksum covers the subheader and user data, 2056 bytes, and follows them
            // directly.
            put_le32(d + 8 + kUser, PS1::cd::edc_compute(d, 8 + kUser));
        }
        RuntimeMods::DerivedDiscPatch patch;
        patch.position = at;
        patch.bytes.resize(16);
        put_le32(patch.bytes.data(), first);
        put_be32(patch.bytes.data() + 4, first);
        put_le32(patch.bytes.data() + 8, size);
        put_be32(patch.bytes.data() + 12, size);

        // Nothing below may fail once the first list has changed.
        rt.extent_buffers.reserve(rt.extent_buffers.size() + 1);
        // With space reserved in all three lists, the moves below cannot run out of memory halfway
        // and leave an extent without its patch.
        rt.extents.reserve(rt.extents.size() + 1);
        rt.derived_disc_patches.reserve(rt.derived_disc_patches.size() + 1);
        rt.extent_buffers.push_back(std::move(stored));
        // The extent points into the buffer's own storage, which stays put when extent_buffers
        // later grows and moves its vectors. The buffer must not be resized or dropped while the
        // extent exists.
        rt.extents.push_back({first, sectors, rt.extent_buffers.back().data()});
        if (replaced < rt.derived_disc_patches.size())
            rt.derived_disc_patches[replaced] = std::move(patch);
        else
            rt.derived_disc_patches.push_back(std::move(patch));
        rt.next_extent_sector = base;
        *first_sector = int(first);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int psx_mod_disc_file_extent(const char* path, int* first_sector, uint32_t* size) {
    if (first_sector) *first_sector = 0;
    if (size) *size = 0;
    if (!path || !*path || !first_sector || !size) return 0;
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FoundEntry entry;
        if (find_mounted_file(path, own, reader, entry) != Lookup::found) return 0;
        // The same size bounds as psx_mod_read_disc_file apply, so a file it would refuse for its
        // size is not reported here.
        if (entry.size == 0 || entry.size > kMaxFileBytes) return 0;
        *first_sector = int(entry.first);
        *size = entry.size;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int psx_mod_read_disc_file(const char* path, uint8_t* buffer, uint32_t buffer_size, uint32_t* length) {
    if (length) *length = 0;
    // A null buffer is accepted only with size 0, the form that asks for the length.
    if (!path || !*path || !length || (!buffer && buffer_size != 0)) return 0;
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FoundEntry entry;
        if (find_mounted_file(path, own, reader, entry) != Lookup::found) return 0;
        if (entry.size == 0 || entry.size > kMaxFileBytes) return 0;
        if (!buffer) {
            *length = entry.size;
            return 1;
        }
        // The buffer needs room for the file's exact length, not for whole sectors. A smaller one
        // is refused before anything is written.
        if (buffer_size < entry.size) return 0;
        const PsxModProgressHook progress = mod_runtime_progress_hook();
        const uint32_t sectors = uint32_t((uint64_t(entry.size) + kUser - 1) / kUser);
        // A run of 1024 sectors between progress calls.
        std::vector<uint8_t> run;
        run.reserve(size_t(std::min(sectors, 1024u)) * kUser);
        for (uint32_t s = 0; s < sectors; s += 1024) {
            // Called before each run and once after the last: a file of 3000 sectors is read in 3
            // runs with 4 calls.
            if (progress) progress();
            run.clear();
            uint32_t bad = 0;
            // When a later run fails, buffer already holds the earlier ones; *length stays 0, so
            // the caller must go by the result.
            if (!append_effective_user_sectors(*reader, entry.first + s, std::min(sectors - s, 1024u), run, bad))
                return 0;
            const uint32_t done = s * kUser;
            // Drops the padding of the final sector: a 3000-byte file arrives as 4096 bytes, of
            // which 3000 are copied.
            std::memcpy(buffer + done, run.data(), std::min<size_t>(run.size(), entry.size - done));
        }
        if (progress) progress();
        *length = entry.size;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int psx_mod_mounted_disc(void) {
    const PsxMountedDiscIndexFn index = mounted_disc_index_callback();
    return index ? index() : 0;
}

} // extern "C"
