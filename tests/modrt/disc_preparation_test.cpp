// The disc side of a plan: stock overlay ranges on raw, ISO and CHD images, the cue sheet's
// FILE rule, and the sector indexes.
#include <cstdio>

#include "modrt/disc/disc_preparation.h"
#include "runtime_fixture.h"
#include "support/child_process.h"

namespace {

using namespace modrt_test;

// Only the length of the data matters to the stock check, which hashes the image's bytes and not
// the replacement. The two ids are what the checksum error puts in front as "pkg/feat".
ModResolution::Overlay overlay(ModPatchTarget target, uint64_t offset, size_t length, const std::string& expected) {
    ModResolution::Overlay o;
    o.target = target;
    o.offset = offset;
    o.data.assign(length, 0xEE);
    o.expected_sha256 = expected;
    o.package_id = "pkg";
    o.feature_id = "feat";
    return o;
}

// The plan is handed to verify_stock_overlays() as an argument and is not stored in the runtime,
// so each check can use a different one.
ModResolution plan_with(ModResolution::Overlay o) {
    ModResolution plan;
    plan.ok = true;
    plan.overlays.push_back(std::move(o));
    return plan;
}

void write_cue(const fs::path& cue, const std::string& bin) {
    vdz_test::write_file(cue, "FILE \"" + bin + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
}

// User bytes 2040..2055 on a raw image: the last 8 of sector 0's user area (file 24 + 2040)
// and the first 8 of sector 1's (file 2352 + 24).
TEST(StockOverlay, UserRangeOnARawImageSkipsTheSectorHeaders) {
    RuntimeFixture f;
    // The space in the name makes the lookup depend on the quotes in the cue, which names the file
    // relative to its own folder.
    const fs::path bin = f.dir / "disc image.bin";
    fs::rename(f.disc, bin);
    write_cue(f.dir / "disc.cue", "disc image.bin");
    f.rt().measured_disc_path = (f.dir / "disc.cue").string();
    // The range is two pieces of 8 bytes, at 2064 and 2376. The 304 bytes between them, the tail
    // of sector 0 and the first 24 bytes of sector 1, must stay out of the digest.
    const std::string want = sha256_hex(join(slice(f.disc_bytes, 2064, 8), slice(f.disc_bytes, 2376, 8)));
    EXPECT_TRUE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_user, 2040, 16, want))))
        << f.rt().last_error;

    Bytes changed = f.disc_bytes;
    // Byte 2380 is in the second piece, so this fails only if the range really goes on into sector
    // 1.
    changed[2380] ^= 1;
    vdz_test::write_bytes(bin, changed);
    EXPECT_FALSE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_user, 2040, 16, want))));
    EXPECT_EQ(f.rt().last_error, "pkg/feat: stock overlay range checksum failed");
}

TEST(StockOverlay, UserRangeOnAnIsoIsTheFileRange) {
    RuntimeFixture f;
    const fs::path iso = f.dir / "disc.iso";
    const Bytes bytes = slice(f.disc_bytes, 12, 4 * 2048); // no sync pattern at its head
    vdz_test::write_bytes(iso, bytes);
    f.rt().measured_disc_path = iso.string();
    EXPECT_TRUE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_user, 2040, 16,
                                                                sha256_hex(slice(bytes, 2040, 16))))))
        << f.rt().last_error;
    // The image is 8192 bytes long and the range runs from 8184 to 8200. The error is about the
    // range, not the checksum, so a short read is never hashed.
    EXPECT_FALSE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_user, 4 * 2048 - 8, 16,
                                                                 sha256_hex(slice(bytes, 0, 16))))));
    EXPECT_EQ(f.rt().last_error, "overlay expected range exceeds stock image");
}

TEST(StockOverlay, ChdRangeMayEndAtTheLastSectorAndNoFurther) {
    RuntimeFixture f(8);
    write_cue(f.dir / "disc.cue", "disc.bin");
    const fs::path chd = f.dir / "disc.chd";
    // The test needs the chdman tool to build its image from the cue and bin.
    const vdz_test::ChildResult made =
        vdz_test::run_child({"chdman", "createcd", "-i", (f.dir / "disc.cue").string(), "-o", chd.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    f.rt().measured_disc_path = chd.string();
    const size_t end = f.disc_bytes.size();
    const std::string last16 = sha256_hex(slice(f.disc_bytes, end - 16, 16));
    // The range ends exactly at the end of the eighth sector, byte 18,816. Starting one byte
    // later, the next check passes that end by one and must be refused for its range.
    EXPECT_TRUE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_raw, end - 16, 16, last16))))
        << f.rt().last_error;
    EXPECT_FALSE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_raw, end - 15, 16, last16))));
    EXPECT_EQ(f.rt().last_error, "overlay expected range exceeds stock CHD");
}

TEST(StockOverlay, OverlayWithoutExpectedDigestIsNeverRead) {
    RuntimeFixture f;
    // The image does not exist, so the check can succeed only if an overlay without a digest never
    // causes the file to be opened.
    f.rt().measured_disc_path = (f.dir / "absent.bin").string();
    EXPECT_TRUE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_raw, 0, 16, ""))));
}

TEST(StockOverlay, MissingImageNamesIt) {
    RuntimeFixture f;
    const fs::path absent = f.dir / "absent.bin";
    f.rt().measured_disc_path = absent.string();
    // The digest only has to be non-empty for the image to be opened; the open fails before
    // anything is compared with it.
    EXPECT_FALSE(verify_stock_overlays(f.rt(), plan_with(overlay(ModPatchTarget::disc_raw, 0, 16, "00"))));
    EXPECT_EQ(f.rt().last_error, "cannot open stock image range: " + absent.string());
}

struct CueCase {
    const char* name;
    const char* text;
    const char* file; // "" when the sheet has none
};

TEST(CueSource, FirstUsableFileLineDecides) {
    // Unusable FILE lines are passed over and the search goes on with the next line. The "sub/.."
    // name has to come back collapsed, although no such folder exists, because the paths are
    // compared as text.
    const CueCase cases[] = {
        {"quoted name with a space", "FILE \"disc image.bin\" BINARY\n", "disc image.bin"},
        {"lower-case keyword", "  file lower.bin BINARY\n", "lower.bin"},
        {"unquoted name ends at a tab", "FILE tabbed.bin\tBINARY\n", "tabbed.bin"},
        {"unclosed quote is skipped", "REM x\nFILE \"open.bin BINARY\nFILE next.bin BINARY\n", "next.bin"},
        {"keyword alone is skipped", "FILE   \nFILE real.bin\n", "real.bin"},
        {"relative folder", "FILE \"sub/../track.bin\" BINARY\n", "track.bin"},
        {"no FILE line", "TRACK 01 MODE2/2352\n", ""},
    };
    vdz_test::TempDir dir;
    for (const CueCase& c : cases) {
        const fs::path cue = dir / "sheet.cue";
        vdz_test::write_file(cue, c.text);
        std::string error;
        const fs::path got = cue_source_file(cue, &error);
        // An empty name marks a sheet without a source: the result must then be an empty path,
        // with the error naming the sheet.
        if (*c.file) {
            EXPECT_EQ(got, dir.path() / c.file) << c.name;
        } else {
            EXPECT_TRUE(got.empty()) << c.name;
            EXPECT_EQ(error, "disc CUE has no source file: " + cue.string()) << c.name;
        }
    }
    std::string error;
    // A sheet that cannot be opened also gives an empty path, but a different message from one
    // that has no FILE line.
    EXPECT_TRUE(cue_source_file(dir / "missing.cue", &error).empty());
    EXPECT_EQ(error, "cannot open disc CUE: " + (dir / "missing.cue").string());
}

// An 8-byte raw write starting 4 bytes before sector 0 ends is found under sector 0 only;
// an overlay of the same extent under both sectors.
TEST(DiscIndex, WritesUnderTheirFirstSectorOverlaysUnderEverySector) {
    RuntimeFixture f;
    ModResolution& plan = f.rt().plan;
    ModResolution::Write raw;
    raw.target = ModPatchTarget::disc_raw;
    // The write covers bytes 2348 to 2355, four in sector 0 and four in sector 1.
    raw.address = 2352 - 4;
    raw.expected.assign(8, 0);
    raw.replace.assign(8, 1);
    ModResolution::Write user = raw;
    user.target = ModPatchTarget::disc_user;
    // User address 4106 is byte 10 of sector 2; user addresses are divided by 2048, raw ones by
    // 2352.
    user.address = 2 * 2048 + 10;
    ModResolution::Write exe = raw;
    exe.target = ModPatchTarget::main_exe;
    exe.address = 0x80010000u;
    // The write to the executable belongs in neither disc index, but it still takes position 1, so
    // the user write is number 2.
    plan.writes = {raw, exe, user};
    // The last overlay covers user bytes 2047 and 2048, one on each side of the border between
    // sectors 0 and 1.
    plan.overlays = {overlay(ModPatchTarget::disc_raw, 2352 - 4, 8, ""), overlay(ModPatchTarget::disc_user, 0, 0, ""),
                     overlay(ModPatchTarget::disc_user, 2047, 2, "")};
    build_disc_index(f.rt());
    using Index = std::map<uint32_t, std::vector<uint64_t>>;
    // Each index maps a sector to positions in the plan's lists, so {0, {0}} means that sector 0
    // has the write at position 0.
    EXPECT_EQ(f.rt().raw_write_index, (Index{{0, {0}}}));
    EXPECT_EQ(f.rt().user_write_index, (Index{{2, {2}}}));
    EXPECT_EQ(f.rt().raw_overlay_index, (Index{{0, {0}}, {1, {0}}}));
    EXPECT_EQ(f.rt().user_overlay_index, (Index{{0, {2}}, {1, {2}}})) << "the empty overlay is not indexed";
}

} // namespace
