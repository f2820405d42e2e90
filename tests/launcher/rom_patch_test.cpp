// IPS, IPS32 and BPS patching: hand-made patches with their outputs worked out by hand,
// malformed and hostile patches that must fail without an output, and BPS patches of the
// test support's own maker that must give back their targets.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "launcher/media/rom_patch.h"
#include "support/bps_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vdz_test::bps_put_number;
using vdz_test::bps_seal;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The left operand comes by value and is appended to, so a shared constant such as kBpsBody can
// start a chain and stay as it was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Big-endian in exactly width bytes: be(4, 3) gives 00 00 04. Higher bits of v are dropped without
// notice, and width must not exceed 8, as a shift of 64 or more is undefined.
Bytes be(uint64_t v, int width) {
    Bytes out;
    for (int i = width - 1; i >= 0; --i) out.push_back((uint8_t)(v >> (8 * i)));
    return out;
}
// Width is the size of the offset field: 3 bytes for IPS, 4 for IPS32. The length field stays at
// two bytes, so data must hold 1 to 65535 bytes; an empty string would write length 0, which marks
// a run.
Bytes ips_record(uint32_t offset, const std::string& data, int width = 3) {
    return be(offset, width) + be(data.size(), 2) + bytes(data);
}
// A length of 0 turns the record into a run: a two-byte count and one fill byte follow in place of
// data.
Bytes ips_run(uint32_t offset, uint16_t run, uint8_t fill, int width = 3) {
    return be(offset, width) + be(0, 2) + be(run, 2) + Bytes{fill};
}
// Strings together variable-length BPS numbers, as used for the sizes in the header, the action
// words and the relative offsets.
Bytes numbers(std::initializer_list<uint64_t> values) {
    Bytes out;
    for (const uint64_t v : values) bps_put_number(out, v);
    return out;
}

// What a patch gives: the output on success, nothing otherwise.
struct Applied {
    int result;
    uint8_t* out;
    Bytes image;
};
// Runs one patch and checks the failure contract on the way, so a case that must fail needs to
// look at result alone.
Applied apply(const Bytes& source, const Bytes& patch) {
    // The output pointer starts at the address of this local, which no allocation can return. A
    // failing call that stores a buffer, or even null, is therefore noticed.
    Applied a{0, reinterpret_cast<uint8_t*>(&a), {}};
    uint8_t* sentinel = a.out;
    size_t length = 12345;
    // An empty source goes in as a null pointer with size 0, so the cases with no source cover
    // that form of the call.
    a.result = rom_patch_apply(source.empty() ? nullptr : source.data(), source.size(), patch.data(), patch.size(),
                               &a.out, &length);
    if (a.result) {
        // On success the buffer belongs to the caller and is released with free, so its bytes are
        // copied into the image first.
        a.image.assign(a.out, a.out + length);
        std::free(a.out);
    } else {
        EXPECT_EQ(a.out, sentinel) << "a failed patch hands back no buffer";
        EXPECT_EQ(length, 12345u);
    }
    return a;
}

const Bytes kSource = bytes("ABCDEFGH");
// Source read 4, target read "xyz", source copy 2 from 6, target copy 3 from 8 (overlapping:
// repeats the H), source copy 2 from 1 (backwards from 8): worked out by hand.
const Bytes kBpsBody = bytes("BPS1") + numbers({8, 14, 0}) + Bytes{0x8C, 0x89, 'x', 'y', 'z', 0x86, 0x8C, 0x8B, 0x90, 0x86, 0x8F};
// The trace: 0x8C holds 12, which is 3 << 2 | 0, so length 4 and source read, "ABCD". 0x89 holds 2
// << 2 | 1, three literal bytes. 0x86 0x8C copies 2 from source offset +6, "GH", and leaves the
// source position at 8. 0x8B 0x90 copies 3 from output offset 8, where the H has just been
// written. 0x86 0x8F holds 15, sign bit set and magnitude 7, so 8 - 7 = 1 gives "BC". That makes
// 14 bytes.
const Bytes kBpsTarget = bytes("ABCDxyzGHHHHBC");

// The expected image is compared when ok is set; for a failing case it stays empty and unread.
struct PatchCase {
    const char* name;
    Bytes source;
    Bytes patch;
    bool ok;
    Bytes expected;
};

TEST(RomPatch, HandMadePatchesGiveTheirWorkedOutImages) {
    // Eight source bytes fill 0 to 7, the gap 8 to 11 is zero, and the record at 12 brings the
    // length to 14.
    const Bytes kGapImage = bytes("ABCDEFGH") + Bytes(4, 0) + bytes("XY");
    // Some cases sit right at a limit. The run at 5 with count 5 covers 5 to 9, so it replaces FGH
    // and grows the image to 10 bytes. The bytes 00 00 04 after EOF must not cut the image to 4.
    // In IPS32, "EOF" and a zero byte form the offset 0x454F4600, after which the record has no
    // length. The run at the bound less 2 with count 3 would end one byte past it.
    const std::vector<PatchCase> cases = {
        {"ips: PATCH then EOF copies the source", kSource, bytes("PATCHEOF"), true, kSource},
        {"ips: a record inside the source", kSource, bytes("PATCH") + ips_record(2, "cd") + bytes("EOF"), true,
         bytes("ABcdEFGH")},
        {"ips: a record past the end zero-fills the gap", kSource, bytes("PATCH") + ips_record(12, "XY") + bytes("EOF"),
         true, kGapImage},
        {"ips: a run record", kSource, bytes("PATCH") + ips_run(5, 5, 'z') + bytes("EOF"), true, bytes("ABCDEzzzzz")},
        {"ips: two trailing bytes and no EOF", kSource, bytes("PATCH") + ips_record(0, "a") + bytes("EO"), true,
         bytes("aBCDEFGH")},
        {"ips: bytes after EOF are ignored", kSource, bytes("PATCH") + ips_record(0, "a") + bytes("EOF") + be(4, 3), true,
         bytes("aBCDEFGH")},
        {"ips: empty source", {}, bytes("PATCH") + ips_record(1, "ab") + bytes("EOF"), true, Bytes{0, 'a', 'b'}},
        {"ips: empty source, nothing written", {}, bytes("PATCHEOF"), true, {}},
        {"ips: record size runs past the patch", kSource, bytes("PATCH") + be(0, 3) + Bytes{0x00}, false, {}},
        {"ips: record data runs past the patch", kSource, bytes("PATCH") + be(0, 3) + be(4, 2) + bytes("ab"), false,
         {}},
        {"ips: run record cut short", kSource, bytes("PATCH") + be(0, 3) + be(0, 2) + be(3, 2), false, {}},
        {"ips: shorter than header and marker", kSource, bytes("PATCHEO"), false, {}},
        {"ips32: EEOF ends it", kSource, bytes("IPS32") + ips_record(1, "b", 4) + bytes("EEOF"), true,
         bytes("AbCDEFGH")},
        {"ips32: EOF and one byte are read as an offset", kSource,
         bytes("IPS32") + ips_record(1, "b", 4) + bytes("EOF") + Bytes{0x00}, false, {}},
        {"ips32: a record at 0xFFFFFF00 is refused", kSource, bytes("IPS32") + ips_record(0xFFFFFF00u, "x", 4) +
         bytes("EEOF"), false, {}},
        {"ips32: a run past the output bound is refused", kSource,
         bytes("IPS32") + ips_run((uint32_t)ROM_PATCH_MAX_OUTPUT - 2, 3, 1, 4) + bytes("EEOF"), false, {}},
        {"bps: all four actions", kSource, bps_seal(kBpsBody, kSource, kBpsTarget), true, kBpsTarget},
        {"other header", kSource, bytes("PATCX") + ips_record(0, "a") + bytes("EOF"), false, {}},
        {"BPS2 header", kSource, bytes("BPS2") + Bytes(20, 0), false, {}},
        {"three bytes", kSource, bytes("PAT"), false, {}},
        {"empty patch", kSource, {}, false, {}},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // For the failing cases this call also checks that pointer and length were left alone.
        const Applied a = apply(c.source, c.patch);
        EXPECT_EQ(a.result, c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(a.image, c.expected);
        }
    }
}

TEST(RomPatch, BrokenBpsPatchesFail) {
    // The reference patch: the variants below differ from it in one respect, and bps_seal is given
    // matching data except where a checksum is the subject, so the intended check has to do the
    // refusing.
    const Bytes good = bps_seal(kBpsBody, kSource, kBpsTarget);
    Bytes bad_patch_crc = good;
    // The patch's own CRC is stored last, so this flips a bit of that checksum and leaves the
    // actions and the other two CRCs intact.
    bad_patch_crc.back() ^= 1;
    // Same length as the real target with another last byte, so the actions run to the end and the
    // final checksum alone disagrees.
    const Bytes bad_target_crc = bps_seal(kBpsBody, kSource, bytes("ABCDxyzGHHHHBD"));
    // Patches for this source are sealed with it, so its CRC matches and the size of 8 in the
    // header is what gives nine bytes away.
    const Bytes longer_source = bytes("ABCDEFGHI");
    // 0x80 decodes to 0, a source read of one byte, which comes after all 14 target bytes are
    // written.
    const Bytes trailing = bps_seal(kBpsBody + Bytes{0x80}, kSource, kBpsTarget);
    // Skipping 7 bytes drops the marker and three one-byte numbers, leaving the actions. They
    // produce 14 bytes while the new header promises 15.
    const Bytes short_of_target =
        bps_seal(bytes("BPS1") + numbers({8, 15, 0}) + Bytes(kBpsBody.begin() + 7, kBpsBody.end()), kSource,
                 kBpsTarget + bytes("C"));
    // The size has to be refused from the header, before an allocation or an action depends on it.
    const Bytes two_to_the_40 = bps_seal(bytes("BPS1") + numbers({8, 1ull << 40, 0}) + Bytes{0x80}, kSource, {});
    const Bytes just_past_bound =
        bps_seal(bytes("BPS1") + numbers({8, ROM_PATCH_MAX_OUTPUT + 1, 0}) + Bytes{0x80}, kSource, {});
    // The header announces 50 bytes of metadata where the body has one byte left.
    const Bytes metadata_too_long = bps_seal(bytes("BPS1") + numbers({8, 1, 50}) + Bytes{0x80}, kSource, bytes("A"));
    // 8 << 2 is a source read of length 9. The target size of 9 allows it, but the source ends
    // after 8.
    const Bytes read_past_source = bps_seal(bytes("BPS1") + numbers({8, 9, 0}) + numbers({8 << 2}), kSource,
                                            bytes("ABCDEFGH?"));
    // One literal byte puts the output position at 1. The target copy then asks for offset +1, the
    // very byte about to be written, so there is nothing to copy yet.
    const Bytes copy_from_here = bps_seal(bytes("BPS1") + numbers({8, 3, 0}) + numbers({0 << 2 | 1}) + bytes("a") +
                                              numbers({1 << 2 | 3, 1 << 1}),
                                          kSource, bytes("aaa"));
    // 1 << 1 | 1 means minus 1, taken from the starting source position 0.
    const Bytes copy_before_source = bps_seal(bytes("BPS1") + numbers({8, 1, 0}) + numbers({0 << 2 | 2, 1 << 1 | 1}),
                                              kSource, bytes("A"));
    // The first copy reads offset 1 and leaves the position at 2. The second number is even, so
    // positive, with magnitude 2^63 - 1; adding it to 2 leaves the signed 64-bit range.
    const Bytes offset_overflow =
        bps_seal(bytes("BPS1") + numbers({8, 2, 0}) + numbers({0 << 2 | 2, 1 << 1, 0 << 2 | 2, ~0ull - 1}), kSource,
                 bytes("BC"));
    // 0x00 lacks the end bit, so the number would go on into the checksums unless reading stops at
    // the end of the body.
    const Bytes cut_number = bps_seal(bytes("BPS1") + numbers({8, 1, 0}) + Bytes{0x00}, kSource, bytes("A"));

    struct Case {
        const char* name;
        Bytes source;
        Bytes patch;
    };
    const std::vector<Case> cases = {
        {"wrong patch CRC", kSource, bad_patch_crc},
        {"wrong source CRC", bytes("ABCDEFGX"), good},
        {"wrong target CRC", kSource, bad_target_crc},
        {"a source of another size", longer_source, bps_seal(kBpsBody, longer_source, kBpsTarget)},
        {"an action after the target is complete", kSource, trailing},
        {"the actions end before the target is complete", kSource, short_of_target},
        {"target size 2^40", kSource, two_to_the_40},
        {"target size one past the bound", kSource, just_past_bound},
        {"metadata longer than the body", kSource, metadata_too_long},
        {"source read past the source", kSource, read_past_source},
        {"target copy from the current position", kSource, copy_from_here},
        {"source copy before the source", kSource, copy_before_source},
        {"relative offset overflow", kSource, offset_overflow},
        {"a number cut off by the footer", kSource, cut_number},
        {"shorter than 19 bytes", kSource, Bytes(good.begin(), good.begin() + 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply(c.source, c.patch).result, 0);
    }
    // Guards the loop above: if the reference patch itself were refused, those failures would
    // prove nothing.
    EXPECT_EQ(apply(kSource, good).result, 1) << "the unbroken patch applies";
}

TEST(RomPatch, FormatDetection) {
    struct Case {
        std::string patch;
        int format;
    };
    // The marker alone decides: a bare "BPS1" is recognised although it is no complete patch, and
    // a marker one character short is unknown.
    const Case cases[] = {{"PATCHEOF", kRomPatchIps}, {"IPS32EEOF", kRomPatchIps32}, {"BPS1", kRomPatchBps},
                          {"BPS1xxxx", kRomPatchBps}, {"PATC", kRomPatchUnknown}, {"BPS", kRomPatchUnknown},
                          {"IPS3", kRomPatchUnknown}, {"", kRomPatchUnknown}, {"UPS1xxxx", kRomPatchUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t*>(c.patch.data()), c.patch.size()), c.format)
            << c.patch;
    // A null pointer must give unknown even with a nonzero length, without being read.
    EXPECT_EQ(ips_detect_format(nullptr, 10), kRomPatchUnknown);
}

TEST(RomPatch, BpsNumbers) {
    struct Case {
        Bytes encoded;
        bool ok;
        uint64_t value;
    };
    // Seven bits per byte, lowest first, with the top bit set on the last. Every further byte adds
    // 1 to its digit, so 00 80 is (0 + 1) * 128 = 128 and 7F 80 is 127 + 128 = 255. In the
    // ten-byte maximum the first nine bytes sum to 2^63 - 1 and the tenth adds 2^63.
    const std::vector<Case> cases = {
        {{0x80}, true, 0},
        {{0xFF}, true, 127},
        {{0x00, 0x80}, true, 128},
        {{0x7F, 0x80}, true, 255},
        {{0x00, 0x00, 0x80}, true, 128 + 16384},
        {{0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}, true, ~0ull},
        {{0x00, 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}, false, 0}, // 2^64
        {{0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81}, false, 0}, // past 2^64
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, false, 0}, // eleven bytes
        {{0x00}, false, 0}, // runs into the body end
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        uint64_t v = 0;
        EXPECT_EQ(bps_read_number(c.encoded.data(), c.encoded.size(), &pos, &v), c.ok ? 1 : 0) << ::testing::PrintToString(c.encoded);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(pos, c.encoded.size());
        }
    }
    // 127 and 128 straddle the step from one byte to two, 16511 and 16512 the step from two to
    // three.
    for (const uint64_t v : {0ull, 1ull, 127ull, 128ull, 16511ull, 16512ull, 1ull << 40, ~0ull}) {
        Bytes e;
        bps_put_number(e, v);
        size_t pos = 0;
        uint64_t back = 0;
        EXPECT_EQ(bps_read_number(e.data(), e.size(), &pos, &back), 1);
        EXPECT_EQ(back, v);
    }
}

TEST(RomPatch, IpsGrowthDoublesFromTheCapacity) {
    struct Case {
        size_t capacity, needed;
        bool ok;
        size_t after;
    };
    // An empty buffer starts at 4096. Otherwise doubling goes on until the need fits: 3 takes
    // eleven doublings to 6144, as 3072 is below 5000. A refused request leaves the capacity
    // unchanged.
    const Case cases[] = {
        {0, 1, true, 4096},
        {0, 4097, true, 8192},
        {100, 100, true, 100},
        {100, 101, true, 200},
        {3, 5000, true, 6144},
        {3 << 20, 200 << 20, true, ROM_PATCH_MAX_OUTPUT}, // 384 MiB by doubling, held at the bound
        {100, ROM_PATCH_MAX_OUTPUT + 1, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needed);
        // At least one byte is allocated so that the marker below has room when the capacity is 0.
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(c.capacity ? c.capacity : 1));
        buffer[0] = 0x5A;
        size_t capacity = c.capacity;
        EXPECT_EQ(ips_grow(&buffer, &capacity, c.needed), c.ok ? 1 : 0);
        EXPECT_EQ(capacity, c.after);
        // The marker must survive both a move to a larger block and a refusal, after which the old
        // buffer is still valid and still the caller's to free.
        EXPECT_EQ(buffer[0], 0x5A);
        std::free(buffer);
    }
}

TEST(RomPatch, IpsGrowsAnEmptySourceToWhatTheRecordsWrote) {
    // 16 MiB less one: the furthest a 24-bit offset reaches.
    const Applied a = apply({}, bytes("PATCH") + ips_record(0xFFFFFF, "z") + bytes("EOF"));
    ASSERT_EQ(a.result, 1);
    // Offset 0xFFFFFF plus one byte. These two are ASSERTs because back() and the loop need the
    // full image.
    ASSERT_EQ(a.image.size(), 0x1000000u);
    EXPECT_EQ(a.image.back(), 'z');
    // A sample every 4093 bytes keeps 16 MiB quick to check; the loop stops before the last byte,
    // which holds the z.
    for (size_t i = 0; i + 1 < a.image.size(); i += 4093) ASSERT_EQ(a.image[i], 0) << i;
}

// Patches of the test support's maker over sources and targets of every shape.
TEST(RomPatch, MadeBpsPatchesReproduceTheirTargets) {
    // The fixed seed gives the same data on every run. All random blocks draw from this one
    // generator in order, so an added call changes the bytes of those after it.
    std::mt19937 rng(144);
    const auto random_bytes = [&rng](size_t n) {
        Bytes b(n);
        for (uint8_t& x : b) x = (uint8_t)rng();
        return b;
    };
    const Bytes base = random_bytes(20000);
    Bytes edited = base;
    // XOR with a nonzero value changes all 100 bytes for certain, which fresh random bytes would
    // not.
    for (size_t i = 3000; i < 3100; ++i) edited[i] ^= 0x5A;
    // The second 10000 bytes come first, so almost no byte matches at its own position and the
    // target must be found elsewhere in the source.
    Bytes moved(base.begin() + 10000, base.end());
    moved.insert(moved.end(), base.begin(), base.begin() + 10000);
    Bytes runs = bytes("header") + Bytes(5000, 0xEE) + random_bytes(50) + Bytes(300, 0x11);
    Bytes repeated = random_bytes(700);
    for (int k = 0; k < 4; ++k) repeated.insert(repeated.end(), repeated.begin(), repeated.begin() + 700);

    struct Case {
        const char* name;
        Bytes source, target;
    };
    const std::vector<Case> cases = {
        {"identical", base, base},
        {"a few bytes changed", base, edited},
        {"halves swapped", base, moved},
        {"runs", base, runs},
        {"repeats of earlier output", base, repeated},
        {"grown", base, base + random_bytes(5000)},
        {"shrunk", base, Bytes(base.begin(), base.begin() + 777)},
        {"empty target", base, {}},
        {"empty source", {}, random_bytes(300)},
        {"unrelated", base, random_bytes(4000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes patch = vdz_test::bps_encode(c.source, c.target, c.source.empty() ? "" : "{\"made\":\"test\"}");
        const Applied a = apply(c.source, patch);
        ASSERT_EQ(a.result, 1);
        EXPECT_EQ(a.image, c.target);
    }
}

} // namespace
