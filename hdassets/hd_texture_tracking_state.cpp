// The "HDT1" tracking state: the uploads and their pieces, little-endian, through which the
// tracking survives a save state or a pack reload. A blob is read whole and checked before
// anything of the live tracking is replaced.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

#include "hdassets/hd_texture_pack_internal.h"

namespace psx::hdpack {
namespace {

constexpr uint32_t kMagic = 0x31544448u; // "HDT1"
constexpr uint32_t kVersion = 1;
// Magic 4, version 4, next serial 8, upload count 4 and a reserved word 4.
constexpr size_t kHeaderBytes = 24;
// Serial 8, hash 4, width 2, height 2 and fragment count 4.
constexpr size_t kUploadHeadBytes = 20;
// Six 16-bit fields: x, y, w, h, src_x and src_y.
constexpr size_t kFragmentBytes = 12;
constexpr size_t kMaxBytes = 8u << 20;
constexpr uint32_t kMaxUploads = 8192;
// Summed over all uploads, not per upload. Both count limits reached together give 24 + 8192 x 20
// + 262144 x 12 = 3309592 bytes, which is still under kMaxBytes.
constexpr uint64_t kMaxFragments = 262144;

// Shifting the bytes out makes the format independent of the host's byte order: 0x1234 is written
// as 34 12. The wider writers build on this one, low half first.
void append_u16_le(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    append_u16_le(out, static_cast<uint16_t>(v));
    append_u16_le(out, static_cast<uint16_t>(v >> 16));
}
void append_u64(std::vector<uint8_t>& out, uint64_t v) {
    append_u32(out, static_cast<uint32_t>(v));
    append_u32(out, static_cast<uint32_t>(v >> 32));
}

// A bounded cursor over bytes it does not own, which must outlive it. A take that fails returns
// false and consumes nothing.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    bool take_u16_le(uint16_t& v) {
        if (left_ < 2) return false;
        v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
        skip(2);
        return true;
    }
    bool take_u32_le(uint32_t& v) {
        uint16_t lo, hi;
        // The full width is checked before the first half is read; otherwise a short input would
        // lose its low half to a failed read.
        if (left_ < 4 || !take_u16_le(lo) || !take_u16_le(hi)) return false;
        v = uint32_t{lo} | uint32_t{hi} << 16;
        return true;
    }
    bool take_u64_le(uint64_t& v) {
        uint32_t lo, hi;
        if (left_ < 8 || !take_u32_le(lo) || !take_u32_le(hi)) return false;
        v = uint64_t{lo} | uint64_t{hi} << 32;
        return true;
    }
    size_t left() const { return left_; }

  private:
    void skip(size_t n) {
        p_ += n;
        left_ -= n;
    }
    const uint8_t* p_;
    size_t left_;
};

bool valid_upload_size(uint32_t w, uint32_t h) { return w >= 1 && w <= kVramWidth && h >= 1 && h <= kVramHeight; }

// Saving refuses what a load would refuse, so that a written state always reads back.
bool savable(const HdTexturePack& pack) {
    if (pack.next_serial == 0 || pack.uploads.size() > kMaxUploads) return false;
    uint64_t fragments = 0;
    for (const Upload& u : pack.uploads) {
        // Serials are nonzero and below next_serial, and each upload has at least one fragment.
        // parse_tracking_state holds a blob to the same bounds.
        if (u.serial == 0 || u.serial >= pack.next_serial || !valid_upload_size(u.width, u.height) ||
            u.fragments.empty())
            return false;
        fragments += u.fragments.size();
        if (fragments > kMaxFragments) return false;
        for (const Fragment& f : u.fragments)
            if (!valid_fragment(f, u.width, u.height)) return false;
    }
    return true;
}

} // namespace

// The fragment must be non-empty and lie wholly inside VRAM, and its source area must lie wholly
// inside the upload. An area that wraps at the VRAM edge therefore has to be stored as several
// fragments. The sums are made in 64 bits so that a large value cannot wrap round and pass.
bool valid_fragment(const Fragment& f, uint32_t width, uint32_t height) {
    return f.w >= 1 && f.h >= 1 && f.x <= kVramWidth - 1 && f.y <= kVramHeight - 1 &&
           uint64_t{f.x} + f.w <= kVramWidth && uint64_t{f.y} + f.h <= kVramHeight && f.src_x < width &&
           f.src_y < height && uint64_t{f.src_x} + f.w <= width && uint64_t{f.src_y} + f.h <= height;
}

// Expects fragments at least one word wide and one line high, which parse_tracking_state has
// checked before calling. One of zero width would sort its closing before its opening and stay in
// the open map. Sorting the events dominates the cost, so large lists avoid a comparison of every
// pair.
bool fragments_overlap(const std::vector<Fragment>& fragments) {
    if (fragments.size() < 2) return false;
    // Sweep along x: while no overlap has been seen, the rectangles open at one column have
    // disjoint line ranges, so each new one need only be checked against its neighbours.
    struct Event {
        uint32_t x;
        bool opens; // closings sort first: touching edges do not overlap
        uint32_t y0, y1;
        bool operator<(const Event& o) const { return x != o.x ? x < o.x : opens < o.opens; }
    };
    std::vector<Event> events;
    events.reserve(fragments.size() * 2);
    for (const Fragment& f : fragments) {
        events.push_back({f.x, true, f.y, f.y + f.h});
        events.push_back({f.x + f.w, false, f.y, f.y + f.h});
    }
    std::sort(events.begin(), events.end());
    std::map<uint32_t, uint32_t> open; // line start -> end
    for (const Event& e : events) {
        if (!e.opens) {
            // The line start identifies the rectangle, since two open at once with the same start
            // would already have been reported as overlapping.
            open.erase(e.y0);
            continue;
        }
        // The neighbour at or after y0 overlaps if it starts before y1, and the one before
        // overlaps if it ends after y0. With 0 to 10 and 20 to 30 open, 10 to 20 fits between
        // them, while 9 to 12 hits the first because 10 is above 9.
        auto next = open.lower_bound(e.y0);
        if (next != open.end() && next->first < e.y1) return true;
        if (next != open.begin() && std::prev(next)->second > e.y0) return true;
        open.emplace(e.y0, e.y1);
    }
    return false;
}

// Yields either a complete, checked state or nothing. It may throw when memory runs out, so the
// extern "C" callers wrap it in a try block.
std::optional<ParsedTracking> parse_tracking_state(const uint8_t* data, size_t size) {
    if (!data || size < kHeaderBytes || size > kMaxBytes) return std::nullopt;
    Reader r(data, size);
    uint32_t magic = 0, version = 0, count = 0, reserved = 0;
    ParsedTracking out;
    // The results of the header reads can be ignored because the size was checked against
    // kHeaderBytes above.
    r.take_u32_le(magic);
    r.take_u32_le(version);
    r.take_u64_le(out.next_serial);
    r.take_u32_le(count);
    r.take_u32_le(reserved);
    if (magic != kMagic || version != kVersion || out.next_serial == 0 || reserved != 0 || count > kMaxUploads)
        return std::nullopt;

    std::unordered_set<uint64_t> serials;
    uint64_t largest = 0, fragments = 0;
    out.uploads.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Upload u;
        uint16_t w = 0, h = 0;
        uint32_t n = 0;
        if (!r.take_u64_le(u.serial) || !r.take_u32_le(u.hash) || !r.take_u16_le(w) || !r.take_u16_le(h) ||
            !r.take_u32_le(n))
            return std::nullopt;
        // The running total is 64 bits wide, so adding even the largest 32-bit n cannot wrap past
        // the limit.
        if (u.serial == 0 || !valid_upload_size(w, h) || n == 0 || fragments + n > kMaxFragments)
            return std::nullopt;
        // With 24 bytes left there is room for two fragments, so a claimed count of 1000 is
        // refused without allocating for it.
        if (r.left() / kFragmentBytes < n) return std::nullopt; // before reserving for them
        fragments += n;
        u.width = w;
        u.height = h;
        u.fragments.reserve(n);
        for (uint32_t k = 0; k < n; ++k) {
            uint16_t v[6];
            for (uint16_t& field : v)
                if (!r.take_u16_le(field)) return std::nullopt;
            const Fragment f{v[0], v[1], v[2], v[3], v[4], v[5]};
            if (!valid_fragment(f, w, h)) return std::nullopt;
            u.fragments.push_back(f);
        }
        if (fragments_overlap(u.fragments)) return std::nullopt;
        // The bounds are not part of the format and are derived again from the fragments.
        u.bounds = fragment_bounds(u.fragments);
        // A repeated serial is refused, since matching reaches an upload through a map from serial
        // to one position.
        if (!serials.insert(u.serial).second) return std::nullopt;
        largest = std::max(largest, u.serial);
        out.uploads.push_back(std::move(u));
    }
    // Trailing bytes are refused, and next_serial must lie above every restored serial. With no
    // uploads largest stays 0, which passes because next_serial is at least 1.
    if (r.left() != 0 || largest >= out.next_serial) return std::nullopt;
    return out;
}

} // namespace psx::hdpack

using namespace psx::hdpack;

extern "C" {

// On success the caller owns a malloc block and releases it with free. On failure the outputs stay
// null and 0. A null pack is saved as an empty state with next serial 1, which loads like any
// other.
int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, uint8_t** out_data, size_t* out_size) {
    if (!out_data || !out_size) return 0;
    *out_data = nullptr;
    *out_size = 0;
    try {
        const uint64_t next_serial = pack ? pack->next_serial : 1;
        if (pack && !savable(*pack)) return 0;
        // The exact size is worked out first, so an oversized state is refused before anything is
        // built. One upload with three fragments takes 24 + 20 + 36 = 80 bytes.
        size_t size = kHeaderBytes;
        if (pack)
            for (const Upload& u : pack->uploads) size += kUploadHeadBytes + kFragmentBytes * u.fragments.size();
        if (size > kMaxBytes) return 0;

        std::vector<uint8_t> bytes;
        bytes.reserve(size);
        append_u32(bytes, kMagic);
        append_u32(bytes, kVersion);
        append_u64(bytes, next_serial);
        append_u32(bytes, pack ? static_cast<uint32_t>(pack->uploads.size()) : 0);
        // The reserved word; a load refuses anything but zero here.
        append_u32(bytes, 0);
        if (pack)
            for (const Upload& u : pack->uploads) {
                append_u64(bytes, u.serial);
                append_u32(bytes, u.hash);
                append_u16_le(bytes, u.width);
                append_u16_le(bytes, u.height);
                append_u32(bytes, static_cast<uint32_t>(u.fragments.size()));
                for (const Fragment& f : u.fragments)
                    for (uint32_t v : {f.x, f.y, f.w, f.h, f.src_x, f.src_y}) append_u16_le(bytes, static_cast<uint16_t>(v));
            }
        // Compares what was written with the computed size, which catches a field added to one and
        // not the other.
        if (bytes.size() != size) return 0;
        // Allocated last, after everything that can throw, so no exception can leak the block.
        auto* block = static_cast<uint8_t*>(std::malloc(size));
        if (!block) return 0;
        std::memcpy(block, bytes.data(), size);
        *out_data = block;
        *out_size = size;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// Runs the same parser as a load but touches no pack, so a blob can be judged before the live
// state is given up.
int hd_texture_pack_tracking_state_check(const uint8_t* data, size_t size) {
    try {
        return parse_tracking_state(data, size) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const uint8_t* data, size_t size) {
    try {
        auto parsed = parse_tracking_state(data, size);
        if (!parsed) return 0;
        // Without a pack the call only validates, and still reports success for a good blob.
        if (!pack) return 1;
        pack->next_serial = parsed->next_serial;
        pack->uploads = std::move(parsed->uploads);
        // The index refers to uploads by their position in the vector just replaced, so it must be
        // rebuilt before the next match; stale positions would lead to the wrong upload or past
        // the end.
        pack->upload_index_rebuild();
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

} // extern "C"
