// CPU-side VRAM writes waiting to reach the GPU images, as at most 64 merged rectangles.
#pragma once

namespace psx::vk {

// Inclusive corners in VRAM pixels.
struct UploadRect {
    int x0, y0, x1, y1;
};

class UploadList {
  public:
    static constexpr int kCapacity = 64;

    // Queues a rectangle; merges it into an entry it touches along the same rows or columns.
    // A full list calls flush when one is given; a list still full collapses into the
    // bounding rectangle.
    template <typename Flush>
    void add(int x0, int y0, int x1, int y1, Flush&& flush);
    void add(int x0, int y0, int x1, int y1) { add(x0, y0, x1, y1, nullptr); }
    // A transfer of w x h at (x, y), split where it wraps past the right and bottom edges.
    template <typename Flush>
    void add_transfer(int x, int y, int w, int h, Flush&& flush);

    void clear() { count_ = 0; }
    int count() const { return count_; }
    const UploadRect& operator[](int i) const { return rects_[i]; }

  private:
    bool merge(UploadRect r);
    void collapse(UploadRect r);
    UploadRect rects_[kCapacity]{};
    int count_ = 0;
};

template <typename Flush>
void UploadList::add(int x0, int y0, int x1, int y1, Flush&& flush) {
    if (x1 > 1023) x1 = 1023;
    if (y1 > 511) y1 = 511;
    if (x1 < x0 || y1 < y0) return;
    const UploadRect r{x0, y0, x1, y1};
    if (merge(r)) return;
    if (count_ == kCapacity) {
        if constexpr (requires { flush(); }) flush();
        if (count_ == kCapacity) { // no flush, or one that could not empty the list
            collapse(r);
            return;
        }
    }
    rects_[count_++] = r;
}

template <typename Flush>
void UploadList::add_transfer(int x, int y, int w, int h, Flush&& flush) {
    if (w <= 0 || h <= 0) return;
    const int tx = x & 1023, ty = y & 511;
    const int ww = w < 1024 ? w : 1024, hh = h < 512 ? h : 512;
    const int x1 = (tx + ww < 1024 ? tx + ww : 1024) - 1;
    const int y1 = (ty + hh < 512 ? ty + hh : 512) - 1;
    add(tx, ty, x1, y1, flush);
    const bool past_bottom = ty + hh > 512, past_right = tx + ww > 1024;
    if (past_bottom) add(tx, 0, x1, ty + hh - 513, flush);
    if (past_right) add(0, ty, tx + ww - 1025, y1, flush);
    if (past_bottom && past_right) add(0, 0, tx + ww - 1025, ty + hh - 513, flush);
}

} // namespace psx::vk
