// Directory walk over the canonical Mode-2 bytes. Every offset is worked out in 64 bits
// from 32-bit fields of the donor, so no field value can wrap a sum back into the view.
#include "mods/mode2_disc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "mods/internal/iso9660_fields.h"

namespace VAVAdadizV4 {
namespace {

constexpr std::uint64_t kUserBytes = 2048;
constexpr std::uint64_t kUserOffset = 8; // after the two subheader copies
// 16 * 2336 + 8 = 37384: the descriptor is the user data of sector 16.
constexpr std::uint64_t kVolumeDescriptor = 16 * ModMode2Disc::kSectorBytes + kUserOffset;
// Seventeen whole sectors, 39712 bytes, so sector 16 is present in full before find reads the
// descriptor in it.
constexpr std::uint64_t kMinimumSize = 17 * ModMode2Disc::kSectorBytes;
constexpr std::uint8_t kSubmodeForm2 = 0x20;

using iso9660::be32;
using iso9660::le32;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

struct Entry {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    bool directory = false;
};

class View {
  public:
    // The division rounds down, so a partial last sector would not count; find has already refused
    // such sizes.
    explicit View(const ModMode2Disc& disc) : data_(disc.data), sectors_(disc.size / ModMode2Disc::kSectorBytes) {}

    // Does no bounds check: callers must first pass the extent through holds.
    const std::uint8_t* sector(std::uint64_t index) const { return data_ + index * ModMode2Disc::kSectorBytes; }
    bool form2(std::uint64_t index) const { return (sector(index)[2] & kSubmodeForm2) != 0; }

    // Rounds the length up to whole sectors: 2049 bytes need 2. A zero length needs none, so
    // callers test for that themselves.
    bool holds(const Entry& entry) const {
        const std::uint64_t count = (std::uint64_t(entry.length) + kUserBytes - 1) / kUserBytes;
        return std::uint64_t(entry.first) + count <= sectors_;
    }

    // The record named `component` in directory `dir`; false also for any malformed record.
    bool lookup(const Entry& dir, std::string_view component, Entry& found) const {
        // Must come before the loop, which forms sector pointers without further checks.
        if (dir.length == 0 || dir.length > ModMode2Disc::kMaxExtentBytes || !holds(dir)) return false;
        const std::uint64_t count = (std::uint64_t(dir.length) + kUserBytes - 1) / kUserBytes;
        for (std::uint64_t index = 0; index < count; ++index) {
            const std::uint64_t at = std::uint64_t(dir.first) + index;
            if (form2(at)) return false;
            const std::uint8_t* bytes = sector(at) + kUserOffset;
            // The last sector may be partly used: a directory of 3000 bytes gives 2048, then 952.
            const std::uint64_t avail = std::min<std::uint64_t>(dir.length - kUserBytes * index, kUserBytes);
            for (std::uint64_t pos = 0; pos < avail;) {
                const std::uint8_t* record = bytes + pos;
                const std::uint64_t length = record[0];
                // A zero length byte ends the records of this sector only, as a record never
                // crosses into the next; the search goes on there.
                if (length == 0) break;
                // 33 fixed bytes plus at least one of name. Passing this makes the fixed offsets
                // below readable, and the step at the loop's end always moves forward.
                if (length < 34 || length > avail - pos) return false;
                const std::uint64_t name_length = record[32];
                if (name_length + 33 > length) return false;
                std::string_view name(reinterpret_cast<const char*>(record + 33), name_length);
                // "INTRO.STR;1" is compared as "INTRO.STR"; without a semicolon find gives npos
                // and the whole name stays.
                name = name.substr(0, name.find(';'));
                // Only the disc's name is upper-cased here, so `component` must arrive in upper
                // case. Sizes are compared first, which keeps std::equal inside `component`.
                const bool same =
                    name.size() == component.size() && std::equal(name.begin(), name.end(), component.begin(),
                                                                  [](char a, char b) { return upper(a) == b; });
                if (same) {
                    // Both numbers are stored in each byte order; a matching record whose copies
                    // disagree ends the search.
                    if (le32(record + 2) != be32(record + 6) || le32(record + 10) != be32(record + 14)) return false;
                    found = {le32(record + 2), le32(record + 10), (record[25] & 0x02) != 0};
                    return true;
                }
                pos += length;
            }
        }
        return false;
    }

  private:
    const std::uint8_t* data_;
    std::uint64_t sectors_;
};

} // namespace

bool ModMode2Disc::find(const std::string& path, std::uint32_t& first_sector, std::uint32_t& byte_size) const {
    first_sector = 0;
    byte_size = 0;
    if (!data || size < kMinimumSize || size % kSectorBytes != 0) return false;
    const std::uint8_t* pvd = data + kVolumeDescriptor;
    if (!iso9660::is_primary_volume_descriptor(pvd)) return false;

    const View view(*this);
    // The root's directory record starts at byte 156 of the descriptor, so its extent and length
    // sit at 156 + 2 and 156 + 10.
    Entry current{le32(pvd + 158), le32(pvd + 166), true};
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        // Leading, doubled and trailing separators give empty components: "/A//B" walks A, then B.
        if (component.empty()) continue;
        if (component == "." || component == ".." || !current.directory) return false;
        for (char& c : component) c = upper(c);
        Entry next;
        if (!view.lookup(current, component, next)) return false;
        current = next;
    }
    // An empty path or "/" leaves the root here and fails as a directory; an empty file fails too.
    if (current.length == 0 || current.directory || !view.holds(current)) return false;
    first_sector = current.first;
    byte_size = current.length;
    return true;
}

bool ModMode2Disc::read(const std::string& path, std::vector<std::uint8_t>& out) const {
    out.clear();
    std::uint32_t first = 0, length = 0;
    // find does not cap a file's length, so the cap is applied here, before the allocation.
    if (!find(path, first, length) || length > kMaxExtentBytes) return false;
    const View view(*this);
    std::vector<std::uint8_t> file(length);
    for (std::uint64_t offset = 0, step = 0; offset < length; offset += kUserBytes, ++step) {
        const std::uint64_t at = std::uint64_t(first) + step;
        // `out` is still empty at this point, because the bytes gather in `file` until the last
        // sector is copied.
        if (view.form2(at)) return false;
        std::memcpy(file.data() + offset, view.sector(at) + kUserOffset,
                    std::min<std::uint64_t>(kUserBytes, length - offset));
    }
    out = std::move(file);
    return true;
}

} // namespace VAVAdadizV4
