// The phase sampler's hot tables and per-second buckets, and the host sampler interface
// of a build without one.
#include <gtest/gtest.h>

#include <vector>

#include "debug/timing/phase_sampler.h"

namespace {

class PhaseSampler : public ::testing::Test {
  protected:
    void SetUp() override { psx::debug::phase_sampler_clear(); }
    void TearDown() override { SetUp(); }
    std::vector<uint32_t> addresses = std::vector<uint32_t>(PHASE_HOT_SLOTS);
    std::vector<uint64_t> counts = std::vector<uint64_t>(PHASE_HOT_SLOTS);
    uint64_t overflow = 0;
    void hit(uint32_t address) { phot_add_to(addresses.data(), counts.data(), &overflow, address); }
};

// 2,481 is odd, so (a / 4) x 2,481 mod 4,096 is the same slot exactly when a / 4 is the
// same mod 4,096: addresses 16,384 bytes apart share their home slot. 0x80010000 / 4 x
// 2,481 mod 4,096 = 0 (0x80010000 / 4 is a multiple of 4,096).
TEST_F(PhaseSampler, TheSeventeenthAddressOfAFullProbeRunOverflows) {
    for (uint32_t k = 0; k < 17; ++k) hit(0x80010000u + k * 16384u);
    EXPECT_EQ(overflow, 1u);
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(addresses[k], 0x80010000u + k * 16384u) << k;
        EXPECT_EQ(counts[k], 1u) << k;
    }
    EXPECT_EQ(addresses[16], 0u);
    hit(0x80010000u + 5 * 16384u);
    EXPECT_EQ(counts[5], 2u);
    hit(0x80010000u + 16 * 16384u);
    EXPECT_EQ(overflow, 2u);
}

TEST_F(PhaseSampler, AddressZeroIsNotCounted) {
    hit(0);
    EXPECT_EQ(overflow, 0u);
    for (uint64_t c : counts) ASSERT_EQ(c, 0u);
}

// 0x80001234 / 4 = 0x2000048D; x 2,481 mod 4,096 = 0x48D x 2,481 mod 4,096 = 1,165 x 2,481
// mod 4,096 = 2,890,365 mod 4,096 = 2,685.
TEST_F(PhaseSampler, AnAddressLandsOnItsHomeSlot) {
    hit(0x80001234u);
    EXPECT_EQ(addresses[2685], 0x80001234u);
    EXPECT_EQ(counts[2685], 1u);
}

// Buckets are seconds mod 64: second 69 takes bucket 5 over from second 5.
TEST_F(PhaseSampler, ABucketStartsOverForANewSecond) {
    phase_sampler_sample(5000);
    phase_sampler_sample(5999);
    PsxPhaseBucket b{};
    phase_sampler_bucket(5, &b);
    EXPECT_EQ(b.second, 5u);
    EXPECT_EQ(b.samples, 2u);
    phase_sampler_sample(69000);
    phase_sampler_bucket(5, &b);
    EXPECT_EQ(b.second, 69u);
    EXPECT_EQ(b.samples, 1u);
    PsxPhaseTotals t{};
    phase_sampler_totals(&t);
    EXPECT_EQ(t.samples, 3u);
    phase_sampler_bucket(64, &b);
    EXPECT_EQ(b.samples, 0u) << "past the last bucket";
}

TEST(HostSampler, IsUnsupportedAndHoldsNoSample) {
    host_sampler_start();
    EXPECT_EQ(host_sampler_supported(), 0);
    EXPECT_EQ(host_sampler_seq(), 0u);
    EXPECT_EQ(host_sampler_image_base(), 0u);
    char record[64] = {};
    for (uint64_t seq : {0ull, 1ull, 1000ull, ~0ull}) EXPECT_EQ(host_sampler_get(seq, record), 0) << seq;
}

} // namespace
