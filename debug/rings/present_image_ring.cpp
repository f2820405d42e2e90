/*
 * Shrinks presented pictures to small RGB565 thumbnails in a ring of equal-sized slots and expands
 * them to RGB on request. Both push functions check their arguments, ask whether the ring accepts,
 * then take the next slot and fill its pixels. Lookups scan the slot table by frame or by push
 * number and convert the match into a new buffer for the caller. Freezing stops pushes but leaves
 * lookups working. The state is plain statics with no lock in this code.
 */
#include "debug/rings/present_image_ring.h"

#include <cstdlib>
#include <cstring>

#include "debug/server/debug_switches.h"

namespace {

constexpr int kSlots = PSX_PRESENT_IMAGE_SLOTS;
constexpr int kRows = PSX_PRESENT_IMAGE_ROWS;
constexpr int kMaxW = PSX_PRESENT_IMAGE_MAX_W;
// Each slot reserves room for the widest thumbnail, but its rows are packed at the slot's own
// width, so row r starts at r * width, not r * 720.
constexpr size_t kSlotPixels = static_cast<size_t>(kRows) * kMaxW;

struct Slot {
    uint32_t frame;
    uint32_t seq;
    uint16_t width;
    uint8_t valid;
};

Slot s_slots[kSlots];
uint16_t* s_pixels = nullptr; // kSlots * kSlotPixels, rows top to bottom
int s_next = 0;
uint32_t s_pushes = 0;
int s_enabled = -1; // -1 until the switch is read
bool s_frozen = false;

// The gate for every push. The switch is read once and its answer kept; a frozen ring returns
// before it allocates. A failed allocation stores 0 in s_enabled, so it is not tried again on each
// present.
bool ready() {
    if (s_enabled < 0) s_enabled = psx::switches::kPresentImageRing.get() ? 1 : 0;
    if (s_frozen || !s_enabled) return false;
    if (!s_pixels) {
        s_pixels = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(kSlots) * kSlotPixels, sizeof(uint16_t)));
        if (!s_pixels) {
            s_enabled = 0;
            return false;
        }
    }
    return true;
}

uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
    // Keeps the top 5, 6 and 5 bits of the channels: white (255, 255, 255) packs to 0xFFFF.
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Takes the next slot for a thumbnail of the given width; returns its pixels.
uint16_t* take_slot(uint32_t frame, int width) {
    Slot& s = s_slots[s_next];
    uint16_t* px = s_pixels + static_cast<size_t>(s_next) * kSlotPixels;
    s_next = (s_next + 1) % kSlots;
    // The pre-increment numbers the first push 1, which leaves 0 free to mean no sequence in the
    // sequence span.
    s = {frame, ++s_pushes, static_cast<uint16_t>(width), 1};
    return px;
}

// Scans in slot order, not by age, so when one frame was pushed several times the lowest slot
// wins, whether or not it is the newest.
int find_slot(bool by_frame, uint32_t key) {
    for (int i = 0; i < kSlots; ++i)
        if (s_slots[i].valid && (by_frame ? s_slots[i].frame : s_slots[i].seq) == key) return i;
    return -1;
}

// Takes a find_slot result directly: -1 gives 0. The outputs are written only after the allocation
// has succeeded, so a failure leaves the caller's variables alone.
int fetch(int slot, uint8_t** rgb, int* width, int* height) {
    if (slot < 0 || !s_pixels || !rgb) return 0;
    const int w = s_slots[slot].width;
    const size_t n = static_cast<size_t>(w) * kRows;
    auto* out = static_cast<uint8_t*>(std::malloc(n * 3));
    if (!out) return 0;
    const uint16_t* px = s_pixels + static_cast<size_t>(slot) * kSlotPixels;
    for (size_t i = 0; i < n; ++i) {
        // The dropped low bits come back as zeros, so stored white reads as (248, 252, 248).
        out[i * 3 + 0] = static_cast<uint8_t>(((px[i] >> 11) & 0x1F) << 3);
        out[i * 3 + 1] = static_cast<uint8_t>(((px[i] >> 5) & 0x3F) << 2);
        out[i * 3 + 2] = static_cast<uint8_t>((px[i] & 0x1F) << 3);
    }
    *rgb = out;
    if (width) *width = w;
    if (height) *height = kRows;
    return 1;
}

} // namespace

namespace psx::debug {
bool present_image_ring_has_storage() { return s_pixels != nullptr; }
} // namespace psx::debug

extern "C" {

int present_image_ring_accepting(void) { return ready() ? 1 : 0; }

int present_image_ring_thumb_w(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Adding half the height rounds to nearest: 341 x 240 gives (40,920 + 120) / 240 = 171, where
    // plain division would give 170. The product is 64-bit so that large widths do not overflow.
    const long long w = (static_cast<long long>(width) * kRows + height / 2) / height;
    return static_cast<int>(w < 1 ? 1 : w > kMaxW ? kMaxW : w);
}

void present_image_ring_push(uint32_t frame, const uint8_t* rgbx, int width, int stride, int bottom_up) {
    // ready() stands last, so a call with bad arguments neither allocates the pixels nor uses up a
    // slot.
    if (!rgbx || width < 1 || width > kMaxW || stride < width * 4 || !ready()) return;
    uint16_t* px = take_slot(frame, width);
    for (int r = 0; r < kRows; ++r) {
        const uint8_t* src = rgbx + static_cast<size_t>(bottom_up ? kRows - 1 - r : r) * static_cast<size_t>(stride);
        uint16_t* dst = px + static_cast<size_t>(r) * width;
        for (int x = 0; x < width; ++x) dst[x] = rgb565(src[x * 4], src[x * 4 + 1], src[x * 4 + 2]);
    }
}

void present_image_ring_push_argb(uint32_t frame, const uint32_t* argb, int width, int height, int stride) {
    if (!argb || width <= 0 || height <= 0 || stride < width || !ready()) return;
    const int w = present_image_ring_thumb_w(width, height);
    uint16_t* px = take_slot(frame, w);
    // Box i of n over a length covers [len * i / n, max(len * (i + 1) / n, first + 1)), capped.
    auto box = [](long long len, int i, int n, long long* first, long long* end) {
        *first = len * i / n;
        const long long next = len * (i + 1) / n;
        *end = next > *first + 1 ? next : *first + 1;
        if (*end > len) *end = len;
    };
    for (int i = 0; i < kRows; ++i) {
        uint16_t* dst = px + static_cast<size_t>(i) * w;
        long long y0, y1;
        box(height, i, kRows, &y0, &y1);
        if (y0 >= height) {
            std::memset(dst, 0, sizeof(uint16_t) * static_cast<size_t>(w));
            continue;
        }
        for (int j = 0; j < w; ++j) {
            long long x0, x1;
            box(width, j, w, &x0, &x1);
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (long long y = y0; y < y1; ++y) {
                const uint32_t* row = argb + y * stride;
                // n counts the pixels as they are summed, which makes it the divisor for the
                // average of each channel. The top byte of the pixel is ignored.
                for (long long x = x0; x < x1; ++x, ++n) {
                    r += (row[x] >> 16) & 0xFF;
                    g += (row[x] >> 8) & 0xFF;
                    b += row[x] & 0xFF;
                }
            }
            if (!n) n = 1;
            dst[j] = rgb565(static_cast<uint32_t>(r / n), static_cast<uint32_t>(g / n), static_cast<uint32_t>(b / n));
        }
    }
}

void present_image_ring_set_frozen(int frozen) { s_frozen = frozen != 0; }
int present_image_ring_frozen(void) { return s_frozen; }

void present_image_ring_span(uint32_t* lowest, uint32_t* highest, int* count) {
    uint32_t lo = 0, hi = 0;
    int n = 0;
    for (const Slot& s : s_slots) {
        if (!s.valid) continue;
        // The count doubles as the first-slot test, because frame 0 is a valid lowest value and
        // cannot serve as a marker.
        if (!n || s.frame < lo) lo = s.frame;
        if (!n || s.frame > hi) hi = s.frame;
        ++n;
    }
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
    if (count) *count = n;
}

void present_image_ring_sequence_span(uint32_t* lowest, uint32_t* highest) {
    uint32_t lo = 0, hi = 0;
    for (const Slot& s : s_slots) {
        if (!s.valid) continue;
        // Here 0 can mark an unset lowest, as push numbers start at 1.
        if (!lo || s.seq < lo) lo = s.seq;
        if (s.seq > hi) hi = s.seq;
    }
    if (lowest) *lowest = hi ? lo : 0;
    if (highest) *highest = hi;
}

int present_image_ring_get_rgb(uint32_t frame, uint8_t** rgb, int* width, int* height) {
    return fetch(find_slot(true, frame), rgb, width, height);
}

int present_image_ring_get_sequence_rgb(uint32_t seq, uint8_t** rgb, int* width, int* height, uint32_t* frame) {
    const int slot = find_slot(false, seq);
    if (!fetch(slot, rgb, width, height)) return 0;
    // Reached only when fetch succeeded, which rules out slot -1 as an index.
    if (frame) *frame = s_slots[slot].frame;
    return 1;
}

} // extern "C"
