// The deflate decoder behind the CHD codecs: a whole-buffer decoder with zlib as
// the judge of anything it does not take, so a stream is accepted exactly when
// zlib's inflate yields the hunk's size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "devices/chd/decoders.h"

namespace {

std::vector<uint8_t> sample_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t seed = 7;
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t((seed >> 16) & 0x3F);
    }
    return v;
}

// Raw deflate of data, ended with a final block (Z_FINISH) or only flushed (Z_SYNC_FLUSH).
std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data, int flush) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&s, data.size()) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, flush);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

struct Case {
    const char* name;
    int flush;
    size_t cut_bytes;   // taken off the stream's end
    size_t asked_extra; // the hunk is this many bytes longer (+) than the data
    size_t asked_fewer; // ... or shorter
    bool accepted;
};

class ChdDeflate : public ::testing::TestWithParam<Case> {};

TEST_P(ChdDeflate, AcceptsWhatZlibAccepts) {
    const Case& c = GetParam();
    const std::vector<uint8_t> data = sample_bytes(19584);
    std::vector<uint8_t> stream = raw_deflate(data, c.flush);
    stream.resize(stream.size() - c.cut_bytes);
    const size_t want = data.size() + c.asked_extra - c.asked_fewer;
    std::vector<uint8_t> out(want, 0xEE);
    vdz::chd::DeflateDecoder d;
    EXPECT_EQ(d.decode(stream.data(), uint32_t(stream.size()), out.data(), uint32_t(want)), c.accepted) << c.name;
    if (c.accepted) {
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << c.name;
    }
    // The decoder is reused hunk after hunk: a good stream after any other still decodes.
    const std::vector<uint8_t> good = raw_deflate(data, Z_FINISH);
    std::vector<uint8_t> again(data.size());
    EXPECT_TRUE(d.decode(good.data(), uint32_t(good.size()), again.data(), uint32_t(again.size())));
    EXPECT_EQ(again, data);
}

INSTANTIATE_TEST_SUITE_P(Streams, ChdDeflate,
                         ::testing::Values(Case{"whole", Z_FINISH, 0, 0, 0, true},
                                           // No final block: zlib stops at the hunk's size, as chdman's reader does.
                                           Case{"flushed_without_final_block", Z_SYNC_FLUSH, 0, 0, 0, true},
                                           Case{"cut_short", Z_FINISH, 200, 0, 0, false},
                                           Case{"fewer_bytes_than_the_hunk", Z_FINISH, 0, 16, 0, false},
                                           // More than the hunk: zlib fills the hunk and stops there.
                                           Case{"more_bytes_than_the_hunk", Z_FINISH, 0, 0, 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
