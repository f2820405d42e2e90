/*
 * Moves integers and raw bytes between memory and a bounded cursor. Each call checks the room
 * first and touches the cursor only after that, so a failed call can't leave half a value behind.
 * Integers are shifted out and in byte by byte, lowest first, which makes the stored layout
 * independent of the host's byte order.
 */
#include "gpu/pst_writer.h"

#include <cstring>

namespace {

// Room for n more bytes (always, for a counting cursor).
bool fits(const PstWriter* w, size_t n) {
    if (!w) return false;
    if (!w->cur) return true;
    // The order test comes before the cast: a negative distance would turn into a huge size_t and
    // pass as room.
    return w->end && w->end >= w->cur && static_cast<size_t>(w->end - w->cur) >= n;
}

int put_le(PstWriter* w, uint64_t value, size_t n) {
    if (!fits(w, n)) return 0;
    if (w->cur) {
        for (size_t i = 0; i < n; ++i) w->cur[i] = static_cast<uint8_t>(value >> (8 * i));
        w->cur += n;
    }
    // Counted in both modes, so the same calls run with a null cur give the exact size a real run
    // needs.
    w->total += n;
    return 1;
}

bool left(const PstReader* r, size_t n) {
    return r && r->cur && r->end && r->end >= r->cur && static_cast<size_t>(r->end - r->cur) >= n;
}

template <typename T>
int get_le(PstReader* r, T* out) {
    if (!left(r, sizeof(T))) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(r->cur[i]) << (8 * i);
    // A null out still consumes the bytes, which lets a caller skip a field.
    if (out) *out = static_cast<T>(v);
    r->cur += sizeof(T);
    return 1;
}

} // namespace

extern "C" {

int pst_w_u8(PstWriter* w, uint8_t value) { return put_le(w, value, 1); }
int pst_w_i16(PstWriter* w, int16_t value) { return put_le(w, static_cast<uint16_t>(value), 2); }
int pst_w_u16(PstWriter* w, uint16_t value) { return put_le(w, value, 2); }
int pst_w_i32(PstWriter* w, int32_t value) { return put_le(w, static_cast<uint32_t>(value), 4); }
int pst_w_u32(PstWriter* w, uint32_t value) { return put_le(w, value, 4); }
int pst_w_u64(PstWriter* w, uint64_t value) { return put_le(w, value, 8); }

// A null source reserves the bytes; they are zeroed so that no stale buffer content ends
// up in a state.
int pst_w_bytes(PstWriter* w, const void* data, size_t size) {
    if (!fits(w, size)) return 0;
    if (w->cur) {
        // A size of 0 succeeds without touching memory.
        if (size && data)
            std::memcpy(w->cur, data, size);
        else if (size)
            std::memset(w->cur, 0, size);
        w->cur += size;
    }
    w->total += size;
    return 1;
}

int pst_r_u8(PstReader* r, uint8_t* out) { return get_le(r, out); }
int pst_r_u16(PstReader* r, uint16_t* out) { return get_le(r, out); }
int pst_r_u32(PstReader* r, uint32_t* out) { return get_le(r, out); }
int pst_r_i32(PstReader* r, int32_t* out) { return get_le(r, out); }
int pst_r_u64(PstReader* r, uint64_t* out) { return get_le(r, out); }

int pst_r_bytes(PstReader* r, void* out, size_t size) {
    if (!left(r, size)) return 0;
    if (out && size) std::memcpy(out, r->cur, size);
    r->cur += size;
    return 1;
}

} // extern "C"
