/*
 * Fits pictures into the window with integer arithmetic and keeps recent frame figures in a ring
 * that is printed as JSON. The box functions hold no state, so wide_aspect can supply the ratio
 * for letterbox, and cpu_picture_rows can then shrink the resulting box. PerfRing overwrites its
 * oldest record once full.
 */
#include "render_vk/vk_present_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace psx::vk {

Box letterbox(int width, int height, int num, int den) {
    if (num <= 0 || den <= 0) num = 4, den = 3;
    // Width is tried first. For 1920x1080 at 4:3 the fitted height is 1440, too tall, so height
    // rules: 1440x1080 at x 240.
    const int64_t fitted_h = (int64_t)width * den / num;
    Box b;
    if (height < fitted_h) {
        b.w = (int)((int64_t)height * num / den);
        b.h = height;
    } else {
        b.w = width;
        b.h = (int)fitted_h;
    }
    b.x = (width - b.w) / 2;
    b.y = (height - b.h) / 2;
    return b;
}

void wide_aspect(int wide_width, int margin, int* num, int* den) {
    // With width 426 and margin 53 the inner part is 320, giving 1704:960.
    int inner = wide_width - 2 * margin;
    if (inner <= 0) inner = wide_width;
    *num = 4 * wide_width;
    *den = 3 * inner;
}

Box cpu_picture_rows(const Box& box, int rows) {
    Box out = box;
    if (rows >= 240) return out;
    // 224 rows in a box 960 high give 896, moved down 32; zero or negative rows still give height
    // 1.
    out.h = std::max(rows * box.h / 240, 1);
    out.y = box.y + (box.h - out.h) / 2;
    return out;
}

void PerfRing::append(const uint32_t (&values)[kPerfFields], uint64_t qpc) {
    // The mask works as a modulo only while kSize is a power of two.
    PerfRecord& r = ring_[writes_ & (kSize - 1)];
    r.f = frame_++;
    r.qpc = qpc;
    std::memcpy(r.v, values, sizeof r.v);
    ++writes_;
}

namespace {

int format_record(char* out, size_t size, const PerfRecord& r, bool first) {
    const uint32_t* v = r.v;
    return std::snprintf(out, size,
                         "%s{\"f\":%u,\"qpc\":%llu,\"wait_us\":%u,\"acquire_us\":%u,\"present_us\":%u,\"alloc\":%u,"
                         "\"alloc_kb\":%u,\"oneshot\":%u,\"submit\":%u,\"sync\":%u,\"pack\":%u,\"blit\":%u,"
                         "\"upload\":%u,\"copy\":%u,\"geo\":%u,\"tex\":%u,\"wide\":%u,\"wclr\":%u}",
                         first ? "" : ",", r.f, (unsigned long long)r.qpc, v[kWaitUs], v[kAcquireUs], v[kPresentUs],
                         v[kAlloc], v[kAllocKb], v[kOneshot], v[kSubmit], v[kSync], v[kPack], v[kBlit], v[kUpload],
                         v[kCopy], v[kGeo], v[kTex], v[kWide], v[kWclr]);
}

} // namespace

int PerfRing::json(char* out, size_t size, int wanted) const {
    if (!out || size < 3) return 0;
    const uint32_t n = std::min({writes_, (uint32_t)std::max(wanted, 0), kSize});
    size_t len = 0;
    out[len++] = '[';
    const size_t limit = size > 256 ? size - 256 : 0;
    for (uint32_t i = 0; i < n; ++i) {
        // After the first record, another starts only with more than 256 bytes left.
        if (i > 0 && len >= limit) break;
        // After 300 writes with n 256, reading starts at slot 44, the oldest record still held.
        const PerfRecord& r = ring_[(writes_ - n + i) & (kSize - 1)];
        // Room is kept for the closing bracket and the terminator; a record that does not
        // fit is cut there, and the array is still closed.
        const size_t room = size - 1 - len;
        const int wrote = format_record(out + len, room, r, i == 0);
        if (wrote < 0) break;
        if ((size_t)wrote >= room) {
            // snprintf stored room - 1 characters, so the bracket and terminator take exactly the
            // last two bytes.
            len += room - 1;
            break;
        }
        len += (size_t)wrote;
    }
    out[len++] = ']';
    out[len] = '\0';
    return (int)len;
}

} // namespace psx::vk
