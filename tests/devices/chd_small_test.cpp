// Small CD images: a handful of sectors, so a short last hunk and a map of a
// few hunks. Each .bin is ours and each CHD chdman's (made once by the build:
// make_chd_small_images), and every sector read back must be the .bin's. This
// chdman (0.251) gives the compressed map less room than a map of few hunks
// needs: with 3 or more hunks the bits past it
// never reach the file, the map fails the checksum its header carries, and
// chdman's own reader refuses the image. For those the test asks that ours
// refuses them too rather than serve other bytes; the last test shows such a
// size reads back when the map is written whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chd_small_cases.h"
#include "chd_writer.h"
#include "devices/chd/chd_file.h"
#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/child_process.h"

using namespace disc_test;
using namespace chd_small;
using namespace vdz::chd;
using PS1::ISOReader;

namespace {

Made read_made(const std::string& name) {
    const Bytes bytes = read_bytes(made_path(VDZ_CHD_SMALL_DIR, name));
    const std::string text(bytes.begin(), bytes.end());
    Made m;
    const size_t first = text.find('\n'), second = text.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) return m;
    m.exit_status = std::stoi(text.substr(0, first));
    m.chdman_reads = text.substr(first + 1, second - first - 1) == "1";
    m.said = text.substr(second + 1);
    return m;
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
    const std::string name = case_name(c);
    const Bytes bin = make_bin(c.sectors, c.fill, c.mode1);
    // The .bin chdman was given holds the bytes the reads are held to.
    ASSERT_EQ(read_bytes(fs::path(VDZ_CHD_SMALL_DIR) / (name + ".bin")), bin);
    const Made made = read_made(name);
    if (made.exit_status != 0 && made.said.find("Invalid compressor") != std::string::npos)
        GTEST_SKIP() << "this chdman does not write " << c.codec;
    ASSERT_EQ(made.exit_status, 0) << made.said;
    const fs::path image = chd_path(VDZ_CHD_SMALL_DIR, name);

    if (!made.chdman_reads) {
        RecordProperty("chdman_reads", "no");
        chd_file* f = nullptr;
        EXPECT_EQ(chd_open(image.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_DECOMPRESSION_ERROR);
        chd_close(f);
        ISOReader chd;
        EXPECT_FALSE(chd.Open(image.string()));
        return;
    }
    expect_reads_as_bin(image, bin, c.sectors, c.mode1);

    chd_file* f = nullptr;
    ASSERT_EQ(chd_open(image.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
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
