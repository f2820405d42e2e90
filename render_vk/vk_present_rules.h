// The presenter's pure rules: where the picture sits in the window, and the performance ring
// with its JSON.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::vk {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest box of aspect num:den centred in a width x height image (integer arithmetic).
Box letterbox(int width, int height, int num, int den);
// The aspect of a wide picture: its inner part keeps 4:3 and the margins extend it.
void wide_aspect(int wide_width, int margin, int* num, int* den);
// Where a CPU picture of `rows` rows goes inside a box: a short picture (under 240 rows) is
// a part of a 240-row frame, centred.
Box cpu_picture_rows(const Box& box, int rows);

// One presented frame's figures, in the order the JSON lists them after f and qpc.
enum PerfField {
    kWaitUs,
    kAcquireUs,
    kPresentUs,
    kAlloc,
    kAllocKb,
    kOneshot,
    kSubmit,
    kSync,
    kPack,
    kBlit,
    kUpload,
    kCopy,
    kGeo,
    kTex,
    kWide,
    kWclr,
    kPerfFields
};

struct PerfRecord {
    uint32_t f = 0;
    uint64_t qpc = 0;
    uint32_t v[kPerfFields] = {};
};

class PerfRing {
  public:
    static constexpr uint32_t kSize = 256;
    void append(const uint32_t (&values)[kPerfFields], uint64_t qpc);
    // At most `wanted` newest records, oldest first, as a JSON array that always fits `size`
    // (a size of 3 or more); returns its length.
    int json(char* out, size_t size, int wanted) const;
    uint32_t written() const { return writes_; }
    void clear() { *this = PerfRing{}; }

  private:
    PerfRecord ring_[kSize];
    uint32_t writes_ = 0;
    uint32_t frame_ = 0;
};

} // namespace psx::vk
