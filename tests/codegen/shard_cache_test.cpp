#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "codegen/loader/loader_internal.h"
#include "loader_fixture.h"

using namespace loader_test;

namespace {

struct ManifestCase {
    const char* name;
    std::string text;
    bool accepted;
    int count = 0;
    int provenance = 0;
};

std::string line_of(size_t n) { return "#" + std::string(n - 1, 'x') + "\n"; }

std::string ranges16() {
    std::string s = "F 80100000 1234\n";
    for (int i = 0; i < 16; ++i) {
        char b[40];
        std::snprintf(b, sizeof b, "R %08X 4\n", 0x80100000u + 8u * i);
        s += b;
    }
    return s;
}

std::vector<ManifestCase> manifest_cases() {
    const std::string good = "F 80100000 1234\nR 80100000 C\n";
    const std::string hdr = "# psxostrel overlay provenance ";
    return {
        {"plain", good, true, 1},
        {"128-char comment accepted", line_of(128) + good, true, 1},
        {"129-char comment refused", line_of(129) + good, false},
        {"170-char line refused", line_of(170) + good, false},
        {"CR after 128 chars belongs to the line", "#" + std::string(127, 'x') + "\r\n" + good, true, 1},
        {"NUL byte refused", std::string("# a\0b\n", 6) + good, false},
        {"high byte refused", "# caf\xC3\xA9\n" + good, false},
        {"16 ranges accepted", ranges16(), true, 1},
        {"17th R refused", ranges16() + "R 80100200 4\n", false},
        {"S after F refused", good + "S 80000000\n", false},
        {"second S refused", "S 80000000\nS 80000000\n" + good, false},
        {"S 80000004 refused", "S 80000004\n" + good, false},
        {"second P refused", "P 1\nP 1\n" + good, false},
        {"P of 16 digits accepted", "P 1122334455667788\n" + good, true, 1},
        {"P of 17 digits refused", "P 11223344556677889\n" + good, false},
        {"R before F ignored", "R 80200000 4\n" + good, true, 1},
        {"misaligned range refused", "F 80100004 1234\nR 80100002 C\n", false},
        {"overlapping ranges refused", "F 80100000 1234\nR 80100000 10\nR 80100008 8\n", false},
        {"zero length refused", "F 80100000 1234\nR 80100000 0\n", false},
        {"range past 8 MB refused", "F 807FFFFC 1234\nR 807FFFFC 8\n", false},
        {"range length wrapping 32 bits refused", "F 80100000 1234\nR 80100000 FFFFFFFC\n", false},
        {"entry outside its ranges refused", "F 80100010 1234\nR 80100000 C\n", false},
        {"duplicate entry refused", good + good, false},
        {"nine hex digits refused", "F 080100000 1234\nR 80100000 C\n", false},
        {"trailing text refused", "F 80100000 1234 x\nR 80100000 C\n", false},
        {"lower case accepted", "f 80100000 1234\nF 80100000 abcd\nr 80100000 c\nR 80100000 c\n", true, 1},
        {"kuseg entry without S refused", "F 00100000 1234\nR 80100000 C\n", false},
        {"kuseg entry with S accepted", "S 0\nF 00100000 1234\nR 80100000 C\n", true, 1},
        {"only the last F must be complete", "F 80200000 1\nR 00200000 8\n" + good, true, 2},
        {"last F with a kuseg range refused", good + "F 80200000 1\nR 00200000 8\n", false},
        {"no F refused", "# nothing\n", false},
        {"hosted header", hdr + "hosted-v1\n" + good, true, 1, 1},
        {"orphan header", hdr + "orphan-v1\r\n" + good, true, 1, 2},
        {"unknown header", hdr + "other-v1\n" + good, true, 1, -1},
        {"second header", hdr + "hosted-v1\n" + hdr + "hosted-v1\n" + good, true, 1, -1},
    };
}

TEST_F(LoaderTest, ManifestGrammarAcceptsAndRefusesByTheRules) {
    fs::path p = tmp.path() / "m.ranges";
    for (const ManifestCase& c : manifest_cases()) {
        SCOPED_TRACE(c.name);
        vdz_test::write_file(p, c.text);
        std::optional<overlay_internal::ParsedManifest> parsed = overlay_internal::parse_manifest(p.c_str());
        EXPECT_EQ(parsed.has_value(), c.accepted);
        if (parsed) {
            EXPECT_EQ((int)parsed->records.size(), c.count);
            EXPECT_EQ(parsed->provenance, c.provenance);
        }
    }
}

TEST_F(LoaderTest, DelaySlotsMustStayInsideTheCompiledRanges) {
    constexpr uint32_t kAt = 0x100000u;
    const uint32_t jr_ra = 0x03E00008u, nop = 0, bltz = 0x04000003u;
    struct {
        const char* name;
        std::vector<uint32_t> words;
        std::vector<std::pair<uint32_t, uint32_t>> ranges; // offsets and lengths from kAt
        bool ok;
    } cases[] = {
        {"jump with its slot", {jr_ra, nop}, {{0, 8}}, true},
        {"slot past the range", {nop, jr_ra}, {{0, 8}}, false},
        {"slot in a second range", {nop, jr_ra, nop}, {{0, 8}, {8, 4}}, true},
        {"branch in a delay slot", {jr_ra, bltz, nop}, {{0, 12}}, false},
        {"branch likely", {0x50000001u, nop}, {{0, 8}}, false},
        {"coprocessor branch", {0x41000001u, nop}, {{0, 8}}, false},
        {"REGIMM other than BLTZ/BGEZ/BLTZAL/BGEZAL", {0x04020001u, nop}, {{0, 8}}, false},
        {"BLTZ with its slot", {bltz, nop}, {{0, 8}}, true},
        {"unaligned range", {nop, nop}, {{2, 4}}, false},
        // addu, syscall, lw, sw, addiu: nothing of them is a jump
        {"plain words", {0x00851021u, 0x0000000Cu, 0x8C820000u, 0xAC820000u, 0x24420001u}, {{0, 20}}, true},
        {"JALR with its slot", {0x0040F809u, nop}, {{0, 8}}, true},
        {"JALR as the last word", {nop, 0x0040F809u}, {{0, 8}}, false},
        {"BEQ as the last word", {nop, 0x10000001u}, {{0, 8}}, false},
        {"J in the delay slot of BEQ", {0x10000001u, 0x08000000u, nop}, {{0, 12}}, false},
        {"coprocessor moves and a GTE command", {0x40026000u, 0x48820000u, 0x4A180001u}, {{0, 12}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.words.size(); ++i) std::memcpy(g_psx_ram + kAt + 4 * i, &c.words[i], 4);
        uint32_t starts[16], lens[16];
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            starts[i] = kAt + c.ranges[i].first;
            lens[i] = c.ranges[i].second;
        }
        EXPECT_EQ(overlay_internal::ranges_delay_slots_hashed(starts, lens, (int)c.ranges.size()), c.ok);
    }
}

TEST_F(LoaderTest, ShardNamesAndSegmentDirectories) {
    struct {
        const char* name;
        bool ok;
        uint32_t base, tag;
    } names[] = {
        {"80100000_0000abcd.so", true, 0x80100000u, 0xABCDu},
        {"80100000_0000ABCD_deadBEEF.so", true, 0x80100000u, 0xABCDu},
        {"80100000_0000abcd_deadbeeg.so", false, 0, 0},
        {"80100000-0000abcd.so", false, 0, 0},
        {"8010000_00000abcd.so", false, 0, 0},
        {"80100000_0000abcd.sx", false, 0, 0},
        {"80100000_0000abcd_.so", false, 0, 0},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        uint32_t base = 0, tag = 0;
        EXPECT_EQ(psx_overlay_cache_name_parse(n.name, &base, &tag), n.ok ? 1 : 0);
        if (n.ok) {
            EXPECT_EQ(base, n.base);
            EXPECT_EQ(tag, n.tag);
        }
    }
    EXPECT_EQ(overlay_internal::segment_of_path("/c/seg-kuseg/x.so"), 0x00000000u);
    EXPECT_EQ(overlay_internal::segment_of_path("/c/SEG-KUSEG/x.so"), 0x00000000u);
    EXPECT_EQ(overlay_internal::segment_of_path("/c/seg-kseg1/x.so"), 0xA0000000u);
    EXPECT_EQ(overlay_internal::segment_of_path("/c/seg-kseg1x/x.so"), 0x80000000u);
    EXPECT_EQ(overlay_internal::segment_of_path("/c/cg19/x.so"), 0x80000000u);
}

TEST_F(LoaderTest, TierDirectoryCarriesArchitectureCodegenAndConfigHash) {
    init();
    char dir[768];
    ASSERT_EQ(overlay_loader_tier_dir("tcc", dir, sizeof dir), 1);
    EXPECT_EQ(std::string(dir),
              root().string() + "/game/tcc/" + overlay_loader_arch_abi() + "/cg19_976cef21_gc00c0ffee_f0");
    EXPECT_EQ(overlay_loader_tier_dir("tcc", dir, 20), 0);
#if defined(__x86_64__)
    EXPECT_STREQ(overlay_loader_arch_abi(), "linux-x86_64");
#endif
}

TEST_F(LoaderTest, PreflightWritesTheMarkerAndKeepsGoodShards) {
    fs::path dir = tier();
    publish(dir, VDZ_SHARD_FIXTURE, "80100000_00000001", record(kLeaf) + record(kSelfMod) + record(kBadEntry));
    init();
    EXPECT_TRUE(fs::exists(dir / ".abi_00000025.ok"));
    EXPECT_EQ(overlay_loader_cache_index_count(), 1);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 3);
    EXPECT_EQ(overlay_loader_is_candidate(kLeaf), 1);
    EXPECT_EQ(overlay_loader_is_candidate(0xA0100000u), 1); // the bitmap is physical
    EXPECT_EQ(overlay_loader_is_candidate(kLeaf + 4), 0);
    EXPECT_STREQ(overlay_loader_stale_cache_msg(), "");
}

TEST_F(LoaderTest, PreflightDropsAWrongAbiWithoutDeletingIt) {
    fs::path dir = tier();
    fs::path bad = publish(dir, VDZ_SHARD_FIXTURE_BADABI, "80100000_00000002", record(kLeaf));
    publish(dir, VDZ_SHARD_FIXTURE, "80100000_00000003", record(kLeaf));
    init();
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(dir / ".abi_00000025.ok"));
    EXPECT_EQ(overlay_loader_cache_index_count(), 1);
    EXPECT_EQ(overlay_loader_abi_rejected(), 1u);
    EXPECT_EQ(std::string(overlay_loader_stale_cache_msg()).rfind("ABI/flavor mismatch: runtime=0x25 dll=0x24", 0), 0u);
    EXPECT_NE(std::string(overlay_loader_last_msg()).find("rejected 1 stale DLL(s), kept 1"), std::string::npos);
}

TEST_F(LoaderTest, ScanIgnoresSymlinksAndOffSegmentManifests) {
    fs::path dir = tier();
    fs::path real = publish(tmp.path(), VDZ_SHARD_FIXTURE, "80100000_00000004", record(kLeaf));
    fs::create_symlink(real, dir / "80100000_00000004.so");
    fs::copy_file(tmp.path() / "80100000_00000004.ranges", dir / "80100000_00000004.ranges");
    // A manifest that is a FIFO is refused instead of blocking the scan.
    publish(dir, VDZ_SHARD_FIXTURE, "80100000_00000009", record(kLeaf));
    fs::remove(dir / "80100000_00000009.ranges");
    ASSERT_EQ(mkfifo((dir / "80100000_00000009.ranges").c_str(), 0600), 0);
    // A kuseg directory whose manifest keeps the default kseg0 segment.
    publish(tier("gcc", "seg-kuseg"), VDZ_SHARD_FIXTURE, "00100000_00000005", record(kLeaf));
    init();
    EXPECT_EQ(overlay_loader_cache_index_count(), 2);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 0);
    EXPECT_NE(std::string(overlay_loader_last_msg()).find("left to the interpreter"), std::string::npos);
}

TEST_F(LoaderTest, ShardsUnderAnotherCodegenTagAreReported) {
    fs::path other = root() / "game" / "gcc" / overlay_loader_arch_abi() / "cg18_00000000_gc00c0ffee_f0";
    fs::create_directories(other);
    publish(other, VDZ_SHARD_FIXTURE, "80100000_00000006", record(kLeaf));
    init();
    EXPECT_EQ(overlay_loader_cache_index_count(), 0);
    EXPECT_EQ(std::string(overlay_loader_stale_cache_msg())
                  .rfind("*** OVERLAY CACHE HASH MISMATCH: this build reads "
                         "gcc/cg19_976cef21_gc00c0ffee_f0 but shards exist "
                         "under gcc/cg18_00000000_gc00c0ffee_f0",
                         0),
              0u);
}

TEST_F(LoaderTest, PublicationAcceptsOnlyShardsInsideTheCacheRoot) {
    fs::path dir = tier();
    fs::path inside = publish(dir, VDZ_SHARD_FIXTURE, "80100000_00000007", record(kLeaf));
    fs::path outside = publish(tmp.path(), VDZ_SHARD_FIXTURE, "80100000_00000008", record(kLeaf));
    init();
    EXPECT_EQ(overlay_loader_prepare_published(outside.c_str()), nullptr);
    std::string escape = (dir / ".." / ".." / ".." / ".." / ".." / "80100000_00000008.so").string();
    EXPECT_EQ(overlay_loader_prepare_published(escape.c_str()), nullptr);
    void* h = overlay_loader_prepare_published(inside.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(h), 1);
    EXPECT_EQ(overlay_loader_loaded_libraries(), 1);
}

} // namespace
