// Small CD images: a handful of sectors, so a short last hunk and a map of a
// few hunks. Each .bin is ours and each CHD chdman's, and every sector read
// back must be the .bin's. This chdman (0.251) gives the compressed map less
// room than a map of few hunks needs: with 3 or more hunks the bits past it
// never reach the file, the map fails the checksum its header carries, and
// chdman's own reader refuses the image. For those the test asks that ours
// refuses them too rather than serve other bytes; the last test shows such a
// size reads back when the map is written whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chd_writer.h"
#include "devices/chd/chd_file.h"
#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/child_process.h"

using namespace disc_test;
using namespace vdz::chd;
using PS1::ISOReader;

namespace {

enum class Fill { Zeros, Pattern, Noise, Sectors };

const char* fill_name(Fill f) {
    switch (f) {
        case Fill::Zeros: return "zeros";
        case Fill::Pattern: return "pattern";
        case Fill::Noise: return "noise";
        case Fill::Sectors: return "sectors";
    }
    return "?";
}

// Sectors: valid sectors of the track's mode with EDC and parity around noise,
// which the CD codecs store without sync and parity.
Bytes make_bin(uint32_t sectors, Fill fill, bool mode1) {
    Bytes bin(size_t(sectors) * 2352, 0);
    uint32_t seed = sectors * 2654435761u + uint32_t(fill);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    uint8_t user[2048];
    for (uint32_t s = 0; s < sectors; ++s) {
        uint8_t* raw = &bin[size_t(s) * 2352];
        switch (fill) {
            case Fill::Zeros: break;
            case Fill::Pattern:
                for (uint32_t i = 0; i < 2352; ++i) raw[i] = uint8_t(s * 7 + i);
                break;
            case Fill::Noise:
                for (uint32_t i = 0; i < 2352; ++i) raw[i] = next();
                break;
            case Fill::Sectors:
                for (uint8_t& b : user) b = next();
                if (mode1)
                    PS1::cd::build_mode1(s, user, raw);
                else
                    PS1::cd::build_mode2_form1(s, user, raw);
                break;
        }
    }
    return bin;
}

struct SmallCase {
    uint32_t sectors;
    Fill fill;
    bool mode1;
    const char* codec; // "" keeps chdman's default set
};

std::string case_name(const SmallCase& c) {
    return std::string(c.mode1 ? "mode1_" : "mode2_") + fill_name(c.fill) + "_" + std::to_string(c.sectors) + "_" +
           (*c.codec ? c.codec : "default");
}

void PrintTo(const SmallCase& c, std::ostream* os) { *os << case_name(c); }

// This chdman also writes past its map buffer on images of one or two hunks,
// and whether the heap damage kills it depends on the layout that the lengths
// of its paths give the heap: a run it does not survive is made again under a
// longer output name. Returns the last run and the image it made.
std::pair<vdz_test::ChildResult, fs::path> chdman_createcd(const fs::path& cue, const std::string& name,
                                                           const char* codec) {
    vdz_test::ChildResult r;
    fs::path out;
    for (int attempt = 0; attempt < 5; ++attempt) {
        out = scratch_dir() / (name + std::string(size_t(16 * attempt), '_') + ".chd");
        std::vector<std::string> argv = {"chdman", "createcd", "-i", cue.string(), "-o", out.string(), "-f"};
        if (*codec) argv.insert(argv.end(), {"-c", codec});
        r = vdz_test::run_child(argv);
        if (r.exit_status != -1) break;
    }
    return {r, out};
}

// chdman's own reader over the image: verify exits 0 even when a check fails,
// so read what it says. It has nothing to check in an uncompressed image.
bool chdman_reads(const fs::path& chd) {
    const vdz_test::ChildResult r = vdz_test::run_child({"chdman", "verify", "-i", chd.string()});
    const std::string said = r.out + r.err;
    const bool checked = said.find("Overall SHA1 verification successful") != std::string::npos ||
                         said.find("CHD is uncompressed") != std::string::npos;
    return r.exit_status == 0 && checked && said.find("Error") == std::string::npos;
}

uint64_t chd_stats::*counter_for(const std::string& codec) {
    if (codec == "cdlz") return &chd_stats::hunks_cdlz;
    if (codec == "cdzl") return &chd_stats::hunks_cdzl;
    if (codec == "cdfl") return &chd_stats::hunks_cdfl;
    if (codec == "cdzs") return &chd_stats::hunks_cdzs;
    return nullptr;
}

void expect_reads_as_bin(const fs::path& chd_path, const Bytes& bin, uint32_t sectors, bool mode1) {
    ISOReader chd;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_EQ(chd.GetSectorCount(), sectors);
    ASSERT_EQ(chd.TrackCount(), 1);
    Bytes raw(2352), user(2048);
    const uint32_t user_at = mode1 ? 16 : 24;
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        ASSERT_TRUE(chd.ReadRawSector(lba, raw.data())) << lba;
        ASSERT_EQ(std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352), 0) << "raw sector " << lba;
        ASSERT_TRUE(chd.ReadSector(lba, user.data())) << lba;
        ASSERT_EQ(std::memcmp(user.data(), &bin[size_t(lba) * 2352 + user_at], 2048), 0) << "user data " << lba;
    }
    EXPECT_FALSE(chd.ReadRawSector(sectors, raw.data()));
}

class ChdSmallImage : public ::testing::TestWithParam<SmallCase> {};

TEST_P(ChdSmallImage, EverySectorEqualsTheBinOrBothReadersRefuse) {
    const SmallCase& c = GetParam();
    const std::string name = "small_" + case_name(c);
    const Bytes bin = make_bin(c.sectors, c.fill, c.mode1);
    write_bytes(scratch_dir() / (name + ".bin"), bin);
    const fs::path cue = scratch_dir() / (name + ".cue");
    write_text(cue, "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 " + (c.mode1 ? "MODE1" : "MODE2") +
                        "/2352\n    INDEX 01 00:00:00\n");
    const auto [made, chd_path] = chdman_createcd(cue, name, c.codec);
    if (made.exit_status != 0 && (made.out + made.err).find("Invalid compressor") != std::string::npos)
        GTEST_SKIP() << "this chdman does not write " << c.codec;
    ASSERT_EQ(made.exit_status, 0) << made.err;

    if (!chdman_reads(chd_path)) {
        RecordProperty("chdman_reads", "no");
        chd_file* f = nullptr;
        EXPECT_EQ(chd_open(chd_path.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_DECOMPRESSION_ERROR);
        chd_close(f);
        ISOReader chd;
        EXPECT_FALSE(chd.Open(chd_path.string()));
        return;
    }
    expect_reads_as_bin(chd_path, bin, c.sectors, c.mode1);

    chd_file* f = nullptr;
    ASSERT_EQ(chd_open(chd_path.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    const chd_header* h = chd_get_header(f);
    // chdman pads the track to a multiple of 4 frames.
    EXPECT_EQ(h->logicalbytes, uint64_t((c.sectors + 3) / 4 * 4) * 2448);
    const uint32_t hunks = h->totalhunks;
    Bytes hunk(h->hunkbytes);
    for (uint32_t i = 0; i < hunks; ++i) EXPECT_EQ(chd_read(f, i, hunk.data()), CHDERR_NONE) << i;
    chd_stats st;
    chd_get_stats(f, &st);
    chd_close(f);
    const std::string codec = c.codec;
    if (codec == "none") {
        // Unwritten hunks of zeros included.
        EXPECT_EQ(st.hunks_uncompressed + st.hunks_zero, hunks);
    } else if (uint64_t chd_stats::*counter = counter_for(codec); counter && c.fill != Fill::Noise) {
        // Noise does not shrink, so chdman may store it as it is.
        EXPECT_GT(st.*counter, 0u);
    }
    if (c.fill == Fill::Sectors && codec != "none" && codec != "cdfl") {
        EXPECT_EQ(st.frames_ecc_rebuilt, c.sectors) << "chdman drops sync and parity it can rebuild";
    }
}

std::vector<SmallCase> small_cases() {
    std::vector<SmallCase> cases;
    for (bool mode1 : {false, true})
        for (Fill fill : {Fill::Zeros, Fill::Pattern, Fill::Noise, Fill::Sectors})
            for (uint32_t n : {1u, 7u, 8u, 9u, 40u, 100u})
                for (const char* codec : {"", "cdlz", "cdzl", "cdfl", "cdzs", "none"})
                    cases.push_back({n, fill, mode1, codec});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChdSmallImage, ::testing::ValuesIn(small_cases()),
                         [](const auto& info) { return case_name(info.param); });

// 40 sectors are 5 hunks of 8 frames: with its map whole, such an image is
// read by chdman and by us alike.
TEST(ChdSmallWholeMap, FortySectorsReadByChdmanAndByUs) {
    for (Fill fill : {Fill::Pattern, Fill::Noise}) {
        SCOPED_TRACE(fill_name(fill));
        const Bytes bin = make_bin(40, fill, false);
        const std::vector<ChdTrackSpec> tracks = {{"MODE2_RAW", 40, 0, "MODE1"}};
        const fs::path out = scratch_dir() / (std::string("small_ours_") + fill_name(fill) + ".chd");
        write_cd_chd(out, chd_frames_from_bin(bin, tracks), tracks, {ChdCodec::Cdzl, 8, nullptr});
        EXPECT_TRUE(chdman_reads(out));
        expect_reads_as_bin(out, bin, 40, false);
    }
}

} // namespace
