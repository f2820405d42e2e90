// Verified donor media: the demo disc through each image kind, N64 ROMs in their three
// byte orders, and every refusal of the loader with its message. Digests come from
// coreutils' sha256sum, expected bytes from the demo's own ISO and a Python cut of its BIN.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/donor_media.h"
#include "mods_root.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace VAVAdadizV4;
namespace fs = std::filesystem;

// Loads donor files through load_mod_media and compares the bytes, or the refusal message, with
// values obtained independently. Nearly every case goes through load(), which also checks what the
// function leaves in its outputs on success and failure. Disc tests use the demo images or raw
// images that raw_image() assembles from the demo's ISO sectors, while ROM and error cases write
// small files into a temporary folder. The last test covers ModResourceLoader, which adds a cache
// on top of such loads.
const fs::path kDisc = VDZ_DEMO_DISC_DIR;
const fs::path kMode2Cut = VDZ_DONOR_DIR "/demo_mode2.bin";
// Well-formed, so it passes the check on the digest's shape. Rows that should fail at a later step
// use it, and it also serves as the digest that does not match.
const std::string kAnyDigest(64, 'a');

std::string sha256sum(const fs::path& file) {
    const vdz_test::ChildResult r = vdz_test::run_child({"sha256sum", file.string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // sha256sum prints the digest first and the file name after it; only the 64 hex digits are
    // kept.
    return r.out.substr(0, 64);
}

struct Loaded {
    bool ok = false;
    ModMediaBytes bytes;
    std::string error;
};

Loaded load(const fs::path& path, const std::string& format, std::uint64_t size, const std::string& sha256) {
    Loaded l;
    l.bytes = std::make_shared<const std::vector<std::uint8_t>>(1, 0); // must be emptied
    // Seeding both outputs lets every call confirm two rules: success clears the old error text,
    // and failure drops the old bytes.
    l.error = "stale";
    l.ok = load_mod_media(path, format, size, sha256, l.bytes, &l.error);
    if (l.ok) {
        EXPECT_EQ(l.error, "");
    } else {
        EXPECT_EQ(l.bytes, nullptr);
    }
    return l;
}

TEST(DonorMedia, DemoDiscGivesTheIsoBytesThroughEveryImageKind) {
    const std::vector<std::uint8_t> iso = vdz_test::read_bytes(kDisc / "demo.iso");
    const std::string digest = sha256sum(kDisc / "demo.iso");
    for (const char* image : {"demo.iso", "demo.cue", "demo.chd"}) {
        SCOPED_TRACE(image);
        // All three images are held to the size and digest of the plain ISO, so the loader has to
        // bring each container down to the same 2048-byte sectors.
        const Loaded l = load(kDisc / image, "psx-disc", iso.size(), digest);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_TRUE(*l.bytes == iso); // track 2's pregap and audio are left out
    }
}

TEST(DonorMedia, Mode2BytesComeOnlyFromRawSectors) {
    const std::uint64_t sectors = fs::file_size(kDisc / "demo.iso") / 2048;
    const std::vector<std::uint8_t> cut = vdz_test::read_bytes(kMode2Cut);
    // 2336 is a raw 2352-byte sector without its 12 sync and 4 header bytes, so subheader, data
    // and error-correction bytes stay in.
    ASSERT_EQ(cut.size(), sectors * 2336);
    const std::string digest = sha256sum(kMode2Cut);
    for (const char* image : {"demo.cue", "demo.chd"}) {
        SCOPED_TRACE(image);
        const Loaded l = load(kDisc / image, "psx-mode2", cut.size(), digest);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_TRUE(*l.bytes == cut);
    }
    // Size and digest are the correct ones for this disc, so the refusal can only come from the
    // ISO lacking raw sectors.
    const Loaded cooked = load(kDisc / "demo.iso", "psx-mode2", cut.size(), digest);
    EXPECT_EQ(cooked.error, "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
}

// The ISO's sectors as a single raw image of Mode 1 sectors (user data after the header)
// or Mode 2 Form 1 ones (after the subheader), with one sector's mode byte replaced.
fs::path raw_image(const fs::path& dir, std::uint8_t mode, std::uint32_t odd_sector = ~0u, std::uint8_t odd_mode = 0) {
    const std::vector<std::uint8_t> iso = vdz_test::read_bytes(kDisc / "demo.iso");
    std::vector<std::uint8_t> raw;
    for (std::size_t lba = 0; lba < iso.size() / 2048; ++lba) {
        std::vector<std::uint8_t> sector(2352, 0);
        sector[0] = 0;
        // Together with the zero bytes at 0 and 11 this forms the 12-byte sync pattern of a raw CD
        // sector.
        for (int i = 1; i <= 10; ++i) sector[i] = 0xFF;
        // Byte 15 is the mode byte of the header. The default odd_sector of ~0u matches no sector
        // of this small image, so without arguments every sector gets the same mode.
        sector[15] = lba == odd_sector ? odd_mode : mode;
        // User data starts after 12 sync and 4 header bytes in Mode 1, and after a further 8
        // subheader bytes in Mode 2.
        const std::size_t user = mode == 1 ? 16 : 24;
        // The subheader is stored twice, so the submode byte goes to both 18 and 22. 0x08 is the
        // data flag, and with the Form 2 bit clear the sector counts as Form 1.
        if (mode == 2) sector[18] = sector[22] = 0x08;
        std::copy(iso.begin() + lba * 2048, iso.begin() + (lba + 1) * 2048, sector.begin() + user);
        raw.insert(raw.end(), sector.begin(), sector.end());
    }
    // The name depends on the mode alone, so a second call with the same mode and folder
    // overwrites the earlier image.
    const fs::path path = dir / (std::string("mode") + char('0' + mode) + ".bin");
    vdz_test::write_bytes(path, raw);
    return path;
}

TEST(DonorMedia, RawSectorsOfEitherModeGiveTheirUserData) {
    vdz_test::TempDir dir;
    const std::vector<std::uint8_t> iso = vdz_test::read_bytes(kDisc / "demo.iso");
    const std::string digest = sha256sum(kDisc / "demo.iso");
    for (std::uint8_t mode : {1, 2}) {
        SCOPED_TRACE(int(mode));
        const Loaded l = load(raw_image(dir.path(), mode), "psx-disc", iso.size(), digest);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_TRUE(*l.bytes == iso);
    }
    // Sector 20 lies behind the volume descriptor at sector 16, so the volume is still recognised
    // and the refusal comes from the sector's mode.
    const Loaded audio = load(raw_image(dir.path(), 2, 20, 0), "psx-disc", iso.size(), digest);
    EXPECT_EQ(audio.error, "donor volume contains a non-data sector");
    // Mode 1 has no subheader to compare, so it is no Mode-2 donor.
    const Loaded mode1 = load(raw_image(dir.path(), 1), "psx-mode2", iso.size() / 2048 * 2336, kAnyDigest);
    EXPECT_EQ(mode1.error, "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
}

// A 64-byte ROM in its big-endian order, and the same bytes as the two other orders store them.
std::vector<std::uint8_t> rom_z64() {
    std::vector<std::uint8_t> rom = {0x80, 0x37, 0x12, 0x40};
    // Multiplying by 7 gives different values for all these positions modulo 256, so bytes put
    // back in the wrong order cannot go unnoticed.
    for (int i = 4; i < 64; ++i) rom.push_back(std::uint8_t(i * 7 + 1));
    return rom;
}

TEST(DonorMedia, N64RomsOfThreeByteOrdersGiveOneCanonicalForm) {
    vdz_test::TempDir dir;
    const std::vector<std::uint8_t> z64 = rom_z64();
    std::vector<std::uint8_t> v64(64), n64(64);
    for (int i = 0; i < 64; ++i) {
        // i ^ 1 swaps the bytes of each pair, while i ^ 3 below reverses each group of four.
        v64[i ^ 1] = z64[i]; // 37 80 40 12 ...
        n64[i ^ 3] = z64[i]; // 40 12 37 80 ...
    }
    ASSERT_EQ(v64[0], 0x37);
    ASSERT_EQ(n64[0], 0x40);
    vdz_test::write_bytes(dir / "game.z64", z64);
    vdz_test::write_bytes(dir / "game.v64", v64);
    vdz_test::write_bytes(dir / "game.n64", n64);
    // One digest, taken from the big-endian file, serves all three. The loader therefore has to
    // hash the reordered bytes and not the file as stored.
    const std::string digest = sha256sum(dir / "game.z64");
    for (const char* name : {"game.z64", "game.v64", "game.n64"}) {
        SCOPED_TRACE(name);
        const Loaded l = load(dir / name, "n64-rom", 64, digest);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_TRUE(*l.bytes == z64);
    }
}

TEST(DonorMedia, RefusalsCarryTheFirstFailingCheck) {
    vdz_test::TempDir dir;
    std::vector<std::uint8_t> rom = rom_z64();
    vdz_test::write_bytes(dir / "63.z64", std::vector<std::uint8_t>(rom.begin(), rom.begin() + 63));
    rom.resize(70, 0);
    vdz_test::write_bytes(dir / "70.z64", rom);
    std::vector<std::uint8_t> odd = rom_z64();
    // Replaces the first four bytes with a pattern that is none of the three known orders, at a
    // size that is otherwise acceptable.
    odd[0] = 0x12, odd[1] = 0x34, odd[2] = 0x56, odd[3] = 0x78;
    vdz_test::write_bytes(dir / "odd.z64", odd);
    vdz_test::write_file(dir / "ten", "0123456789");
    // Forty whole sectors of 'x' have a valid disc size but no ISO9660 descriptor, so the volume
    // check is reached.
    vdz_test::write_file(dir / "not_a_disc.iso", std::string(40 * 2048, 'x'));
    const std::string ten_digest = sha256sum(dir / "ten");
    std::string upper = ten_digest;
    for (char& c : upper) c = char(std::toupper(c));

    // A row is one call and the message it must give. Several rows are wrong in more than one way,
    // which pins the order of checks: the size 0 row has a correct digest, while the 63-byte ROM
    // declared as 64 must fail on file size before the ROM rules.
    struct Row {
        const char* name;
        fs::path path;
        std::string format;
        std::uint64_t size;
        std::string sha256;
        std::string message;
    };
    // 536,870,912 bytes is 512 MiB, so those rows are one byte over. The Mode-2 limit of
    // 1,051,200,000 is 450,000 sectors of 2336 bytes.
    const Row rows[] = {
        {"size 0", dir / "ten", "file", 0, ten_digest, "invalid donor size or SHA-256"},
        {"a file above 512 MiB", dir / "ten", "file", 536'870'913, ten_digest, "invalid donor size or SHA-256"},
        {"a disc above 512 MiB", dir / "ten", "psx-disc", 536'870'913, ten_digest, "invalid donor size or SHA-256"},
        {"Mode 2 above its limit", dir / "ten", "psx-mode2", 1'051'200'001, ten_digest,
         "invalid donor size or SHA-256"},
        // The largest Mode-2 donor passes the identity check and fails on the image.
        {"Mode 2 at its limit", dir / "gone.cue", "psx-mode2", 1'051'200'000, ten_digest,
         "cannot open Mode-2 donor disc"},
        {"an upper-case digest", dir / "ten", "file", 10, upper, "invalid donor size or SHA-256"},
        {"a short digest", dir / "ten", "file", 10, ten_digest.substr(1), "invalid donor size or SHA-256"},
        {"one byte more than declared", dir / "ten", "file", 9, ten_digest, "donor file size does not match"},
        {"a size check before the ROM rules", dir / "63.z64", "n64-rom", 64, kAnyDigest,
         "donor file size does not match"},
        {"63-byte ROM", dir / "63.z64", "n64-rom", 63, kAnyDigest, "invalid N64 ROM size"},
        {"70-byte ROM", dir / "70.z64", "n64-rom", 70, kAnyDigest, "invalid N64 ROM size"},
        {"unknown ROM order", dir / "odd.z64", "n64-rom", 64, kAnyDigest, "unrecognized N64 ROM byte order"},
        {"other bytes", dir / "ten", "file", 10, kAnyDigest, "donor SHA-256 does not match"},
        {"unknown format", dir / "ten", "folder", 10, ten_digest, "unsupported donor media format"},
        {"no disc image", dir / "gone.cue", "psx-disc", 2048 * 20, kAnyDigest, "cannot open donor disc"},
        {"no volume", dir / "not_a_disc.iso", "psx-disc", 40 * 2048, kAnyDigest,
         "donor disc is not a 2048-byte ISO9660 volume"},
        {"a disc size off by one sector", kDisc / "demo.cue", "psx-disc",
         fs::file_size(kDisc / "demo.iso") - 2048, kAnyDigest, "donor data-track size does not match"},
        {"a Mode-2 size off by one sector", kDisc / "demo.cue", "psx-mode2",
         fs::file_size(kDisc / "demo.iso") / 2048 * 2336 + 2336, kAnyDigest,
         "Mode-2 donor data-track size does not match"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(load(row.path, row.format, row.size, row.sha256).error, row.message);
    }

    // A missing file is the file system's own words.
    const Loaded missing = load(dir / "gone", "file", 10, ten_digest);
    EXPECT_FALSE(missing.ok);
    // Only the file name is looked for, because the system's wording differs between platforms.
    EXPECT_NE(missing.error.find("gone"), std::string::npos) << missing.error;

    // Without an error text the result alone tells.
    ModMediaBytes bytes;
    // The error pointer may be left out; the return value and the bytes still have to be right.
    EXPECT_FALSE(load_mod_media(dir / "ten", "file", 9, ten_digest, bytes));
    EXPECT_TRUE(load_mod_media(dir / "ten", "file", 10, ten_digest, bytes));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
}

TEST(DonorMedia, ResourceLoaderKeepsOnlySuccesses) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "donor.bin", "donor bytes");
    const std::string digest = sha256sum(dir / "donor.bin");
    ModPackage package = mods_test::feature_package("p", "1.0.0", {mods_test::feature("f")});
    ModResource resource = mods_test::resource("f", "donor");
    // The length of "donor bytes", which has to match the file exactly.
    resource.size = 11;
    resource.sha256 = digest;
    package.resources = {resource};
    ModSelection selection;
    // Points the resource at a file that does not exist yet, so the first load has to fail.
    selection.features["f"].resources["donor"] = dir / "late.bin";

    ModResourceLoader loader(package, selection);
    ModMediaBytes first, second;
    std::string error;
    EXPECT_FALSE(loader.load(resource, first, error)); // not there yet
    EXPECT_NE(error, "");
    fs::copy_file(dir / "donor.bin", dir / "late.bin");
    error.clear();
    // Same loader and same resource as the failed call: a failure must not be remembered, or the
    // file copied in since would never be seen.
    ASSERT_TRUE(loader.load(resource, first, error)) << error;
    fs::remove(dir / "late.bin");
    ASSERT_TRUE(loader.load(resource, second, error)); // from the cache: the file is gone
    // These are shared pointers, so equality means that both calls handed out the same buffer, not
    // just equal bytes.
    EXPECT_EQ(first, second);
    EXPECT_EQ(error, "");

    // A fresh loader reads the disk again.
    ModResourceLoader again(package, selection);
    // The cache belongs to one loader, so with the file removed a new one has nothing to fall back
    // on.
    EXPECT_FALSE(again.load(resource, second, error));
}

} // namespace
