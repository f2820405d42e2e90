// Disc files as the game sees them, on ISO images genisoimage builds: replaced files,
// lookups by path, whole-file reads with their errors, the disc-read session and the
// mounted disc of a roster.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <regex>

#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_interface.h"
#include "devices/disc/iso_reader.h"
#include "modrt/disc/mod_disc.h"
#include "runtime_fixture.h"
#include "support/child_process.h"

namespace {

using namespace modrt_test;

// The i / 256 term keeps 256-byte blocks from repeating, since i * 31 alone comes back to the same
// byte every 256. Each sector therefore starts 8 higher than the one before: with seed 9, byte 0
// is 9 and byte 2048 is 17. A read that returned the wrong sector, or the wrong file's seed, shows
// up in a plain comparison.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + i / 256 + seed);
    return b;
}

// The CD-ROM EDC worked bit by bit: reflected CRC over 0xD8018001, from 0, no inversion.
uint32_t bitwise_edc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    return crc;
}

// Only the top byte needs the cast: the others are promoted to int and stay in range, while p[3]
// << 24 could reach the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// An ISO of DATA/FILE.BIN (3000 bytes), NAME (no extension), TWO.BIN (2049 bytes) and
// BIG.BIN (4097 bytes), padded to 1000 sectors, as the plan's disc.
struct IsoFixture : RuntimeFixture {
    fs::path iso = dir / "game.iso";
    // The sizes sit around sector edges. 2049 is one byte into a second sector and 4097 one byte
    // into a third, so a reader that rounds down loses a byte, and one that reports padded sizes
    // gives 4096 or 6144.
    Bytes file = pattern(3000, 1), two = pattern(2049, 2), big = pattern(4097, 3);

    // The plan is filled in by hand instead of being committed from packages, so the tests can
    // change the runtime's disc paths, extents and patches directly.
    IsoFixture() : RuntimeFixture(1) {
        make_iso(iso, dir / "root");
        ModResolution& plan = rt().plan;
        plan.ok = true;
        plan.fingerprint = std::string(64, 'd');
        plan.plugins.push_back({"test.files", "pkg", "f"});
        rt().measured_disc_path = iso.string();
        mod_runtime_enable_disc_patches();
    }
    // The hooks set by tests reach their data through static variables, one of which points at a
    // local of the test body. They have to be cleared before the next test can trigger them, and
    // current_plugin must not keep pointing into this fixture's plan.
    ~IsoFixture() {
        rt().activating = false;
        rt().current_plugin = nullptr;
        mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
        mod_runtime_set_progress_hook(nullptr);
    }
    // The fatal assertion returns from this helper only. The constructor or test that called it
    // carries on, with the failure recorded.
    void make_iso(const fs::path& out, const fs::path& root, const Bytes* changed_file = nullptr) {
        fs::create_directories(root / "DATA");
        vdz_test::write_bytes(root / "DATA/FILE.BIN", changed_file ? *changed_file : file);
        vdz_test::write_file(root / "NAME", "named\n");
        vdz_test::write_bytes(root / "TWO.BIN", two);
        vdz_test::write_bytes(root / "BIG.BIN", big);
        const vdz_test::ChildResult r =
            vdz_test::run_child({VDZ_GENISOIMAGE, "-quiet", "-o", out.string(), root.string()});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // The fixed length makes sector numbers predictable: the image holds sectors 0 to 999, so
        // the first replacement file is expected at sector 1000.
        fs::resize_file(out, 1000 * 2048);
    }
    // Replacements are accepted only in this state. The pointer goes into the plan's plugins
    // vector, so adding plugins afterwards could leave it dangling.
    void activate() {
        rt().activating = true;
        rt().current_plugin = &rt().plan.plugins[0];
    }
    // A file's or directory's first sector as isoinfo lists it.
    uint32_t isoinfo_lba(const std::string& name) {
        // This asks an outside tool about the image on disk, so the answer is the stock position
        // even after a replacement has moved the file for the runtime. The version suffix is
        // optional because directories have none. The name goes into the pattern unescaped, so its
        // dot matches any character.
        const vdz_test::ChildResult r = vdz_test::run_child({"isoinfo", "-l", "-i", iso.string()});
        std::smatch m;
        const std::regex line("\\[ *([0-9]+) [0-9]+\\]  " + name + "(;1)?\\s");
        EXPECT_TRUE(std::regex_search(r.out, m, line)) << r.out;
        return m.empty() ? 0 : uint32_t(std::stoul(m[1].str()));
    }
};

// Two calls: a null buffer of capacity 0 asks for the size, then a buffer of exactly that size
// takes the bytes. Any failure gives an empty result, which is why tests expecting a failure check
// for empty. Outside a session the two calls also mean two opens of the image.
Bytes read_file(const char* path) {
    uint32_t size = 0;
    if (psx_mod_read_disc_file(path, nullptr, 0, &size) != 1) return {};
    Bytes b(size);
    uint32_t got = 0;
    if (psx_mod_read_disc_file(path, b.data(), size, &got) != 1 || got != size) return {};
    return b;
}

TEST(ModDiscFiles, ReplacedFileLivesOnAppendedSectors) {
    IsoFixture f;
    int first = 0;
    uint32_t size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &first, &size), 1);
    EXPECT_EQ(uint32_t(first), f.isoinfo_lba("FILE.BIN"));
    EXPECT_EQ(size, 3000u);

    const Bytes fresh = pattern(5000, 9);
    EXPECT_EQ(psx_mod_replace_disc_file("\\DATA\\FILE.BIN;1", fresh.data(), 5000, &first), 0) << "outside activation";
    f.activate();
    ASSERT_EQ(psx_mod_replace_disc_file("\\DATA\\FILE.BIN;1", fresh.data(), 5000, &first), 1);
    EXPECT_EQ(first, 1000);
    ASSERT_EQ(f.rt().extents.size(), 1u);
    EXPECT_EQ(f.rt().extents[0].start, 1000u);
    // 5000 bytes need three sectors, 1000 to 1002, the last holding 5000 - 4096 = 904 bytes. A
    // disc of 1000 stock sectors therefore now counts 1003.
    EXPECT_EQ(f.rt().extents[0].count, 3u);
    EXPECT_EQ(mod_runtime_disc_sector_count(1000), 1003u);
    ASSERT_EQ(psx_mod_disc_file_extent("\\DATA\\FILE.BIN", &first, &size), 1);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(read_file("DATA/FILE.BIN"), fresh);

    // Each stored sector as the drive reads it: a data subheader, the file's bytes, the EDC.
    iso_handle* h = iso_open(f.iso.c_str());
    for (uint32_t s = 0; s < 3; ++s) {
        Bytes raw(2352);
        // In the 2352 raw bytes, 12 of sync and 4 of header come first, then the subheader at 16,
        // the user data at 24 and the EDC at 2072. The EDC covers the subheader and the data, 8 +
        // 2048 = 2056 bytes.
        ASSERT_EQ(iso_read_raw_sector(h, 1000 + s, raw.data(), 2352), 1);
        const uint8_t sub[8] = {0, 0, 8, 0, 0, 0, 8, 0};
        EXPECT_EQ(std::memcmp(raw.data() + 16, sub, 8), 0) << s;
        Bytes user(raw.begin() + 24, raw.begin() + 24 + 2048);
        Bytes want = slice(fresh, s * 2048, std::min<size_t>(2048, 5000 - s * 2048));
        // The unused tail of the last sector must read as zeros: 2048 - 904 = 1144 of them in
        // sector 1002.
        want.resize(2048, 0);
        EXPECT_EQ(user, want) << s;
        EXPECT_EQ(le32(raw.data() + 2072), bitwise_edc(raw.data() + 16, 2056)) << s;
    }
    // The drive finds the new record too: DATA's directory names the new extent and size.
    Bytes dir(2048);
    ASSERT_EQ(iso_read_sector(h, f.isoinfo_lba("DATA"), dir.data(), 2048), 1);
    iso_close(h);
    bool seen = false;
    // A directory record starts with its own length, which leads to the next record; a zero length
    // ends the list. The name's length is at byte 32 and the name at 33. The first sector is
    // stored little-endian at 2 and big-endian at 6, and the size begins at 10.
    for (size_t off = 0; off < 2048 && dir[off]; off += dir[off])
        if (std::string(reinterpret_cast<const char*>(&dir[off + 33]), dir[off + 32]) == "FILE.BIN;1") {
            seen = true;
            EXPECT_EQ(le32(&dir[off + 2]), 1000u);
            EXPECT_EQ(le32(&dir[off + 10]), 5000u);
            EXPECT_EQ(dir[off + 6], 0u); // big-endian copy: 00 00 03 E8
            EXPECT_EQ(dir[off + 9], 0xE8);
        }
    EXPECT_TRUE(seen);

    // A second replacement swaps the directory patch for its own.
    const Bytes again = pattern(100, 5);
    ASSERT_EQ(psx_mod_replace_disc_file("data/file.bin", again.data(), 100, &first), 1);
    // The new copy goes after the three sectors of the first one, which are not reused.
    EXPECT_EQ(first, 1003);
    EXPECT_EQ(f.rt().derived_disc_patches.size(), 1u);
    EXPECT_EQ(read_file("DATA/FILE.BIN"), again);
}

TEST(ModDiscFiles, RefusedReplacementsChangeNothing) {
    IsoFixture f;
    const Bytes data = pattern(10, 0);
    f.activate();
    // A nonzero start value shows that a refusal writes 0 to the output and does not just leave it
    // alone.
    int first = 5;
    struct Case {
        const char* name;
        const char* path;
        uint32_t size;
    } cases[] = {{"missing file", "DATA/NONE.BIN", 10},
                 {"a directory", "DATA", 10},
                 {"empty path", "", 10},
                 {"no bytes", "TWO.BIN", 0},
                 {"larger than a disc holds", "TWO.BIN", 737280001}};
    // The buffer holds 10 bytes whatever size a case claims, so the oversized case has to be
    // refused before any data is copied. Its limit is 360000 sectors of 2048 bytes, 737280000, and
    // the case asks for one byte more.
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_replace_disc_file(c.path, data.data(), c.size, &first), 0) << c.name;
        EXPECT_EQ(first, 0) << c.name;
    }
    // A derived patch over the record that is not an earlier replacement of it.
    uint32_t size = 0;
    int lba = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("TWO.BIN", &lba, &size), 1);
    ASSERT_EQ(psx_mod_replace_disc_file("TWO.BIN", data.data(), 10, &first), 1);
    // One extra byte is enough to make the patch no longer look like an earlier replacement's. The
    // next call must refuse it and also leave no second extent or buffer behind.
    f.rt().derived_disc_patches[0].bytes.push_back(0); // now 17 bytes long
    EXPECT_EQ(psx_mod_replace_disc_file("TWO.BIN", data.data(), 10, &first), 0);
    EXPECT_EQ(f.rt().extents.size(), 1u);
    EXPECT_EQ(f.rt().extent_buffers.size(), 1u);
    // A disc that would run past its last sector.
    f.rt().extents.clear();
    f.rt().derived_disc_patches.clear();
    // This extent covers sectors 1000 to 449849, so there is no room left even for the single
    // sector that 10 bytes need.
    f.rt().extents.push_back({1000, 449850 - 1000, nullptr});
    f.rt().next_extent_sector = 1000;
    EXPECT_EQ(psx_mod_replace_disc_file("BIG.BIN", data.data(), 10, &first), 0);
    f.rt().extents.clear();
}

TEST(ModDiscFiles, PathsMatchWithoutCaseVersionOrEmptyParts) {
    IsoFixture f;
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"DATA/FILE.BIN", true},
        {"data/file.bin", true},
        {"\\DATA\\FILE.BIN;1", true},
        {"DATA//FILE.BIN", true},
        {"/Data\\File.Bin", true},
        {"NAME.", true},
        {"name.", true},
        {"NAME", false},
        {"DATA/FILE.BI", false},
        {"FILE.BIN", false},
        {"DATA/FILE.BIN/X", false},
        {"..", false},
    };
    // A name without an extension keeps its dot on the disc, so "NAME." is found and "NAME" is
    // not. A file cannot serve as a folder on the way to another name, and ".." does not resolve
    // to the parent entry.
    for (const auto& c : cases) {
        int first = 0;
        uint32_t size = 0;
        EXPECT_EQ(psx_mod_disc_file_extent(c.path, &first, &size), c.found ? 1 : 0) << c.path;
    }
    EXPECT_EQ(read_file("name."), Bytes({'n', 'a', 'm', 'e', 'd', '\n'}));
}

TEST(ModDiscFiles, WholeFileReadsAndTheirErrors) {
    IsoFixture f;
    uint32_t length = 9;
    EXPECT_EQ(psx_mod_read_disc_file("TWO.BIN", nullptr, 0, &length), 1);
    EXPECT_EQ(length, 2049u);
    Bytes buf(2048);
    // A buffer one byte too small gets a refusal and a length of 0, not a shortened read. A null
    // buffer counts as a size query only when the capacity is 0 as well.
    EXPECT_EQ(psx_mod_read_disc_file("TWO.BIN", buf.data(), 2048, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(psx_mod_read_disc_file("TWO.BIN", nullptr, 10, &length), 0);
    EXPECT_EQ(read_file("TWO.BIN"), f.two);

    int hook_calls = 0;
    // The hook is a plain function pointer, so its lambda cannot capture and reaches the counter
    // through a static pointer.
    static int* calls = nullptr;
    calls = &hook_calls;
    mod_runtime_set_progress_hook([] { ++*calls; });
    EXPECT_EQ(read_file("BIG.BIN"), f.big);
    // read_file makes two calls here, so the count of two also shows that the size query does not
    // run the hook.
    EXPECT_EQ(hook_calls, 2) << "before the first sector and after the last";

    // The vector starts with a byte in it, so contents left over from before the call would show
    // in the size check.
    Bytes bytes{1};
    uint32_t first = 0, size = 0;
    std::string error;
    // A limit of 0 means no limit. The bytes come back as whole sectors, 4096 for this 2049-byte
    // file, while size keeps the exact length.
    ASSERT_TRUE(mod_runtime_read_disc_file_sectors("TWO.BIN", 0, bytes, first, size, &error)) << error;
    EXPECT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(size, 2049u);
    EXPECT_EQ(first, f.isoinfo_lba("TWO.BIN"));
    EXPECT_EQ(slice(bytes, 0, 2049), f.two);

    // The limit is inclusive and is compared with the file's exact size, not with its 6144 bytes
    // of sectors: 4096 refuses BIG.BIN and 4097 accepts it. A refusal also empties the vector
    // filled by the previous read.
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("BIG.BIN", 4096, bytes, first, size, &error));
    EXPECT_EQ(error, "BIG.BIN: unsupported size 4097");
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(mod_runtime_read_disc_file_sectors("BIG.BIN", 4097, bytes, first, size, &error)) << error;
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("DATA", 0, bytes, first, size, &error));
    EXPECT_EQ(error, "DATA: not found on the disc");
    f.rt().measured_disc_path = (f.dir / "gone.iso").string();
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("TWO.BIN", 0, bytes, first, size, &error));
    EXPECT_EQ(error, "TWO.BIN: cannot open disc");
    f.rt().measured_disc_path.clear();
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("TWO.BIN", 0, bytes, first, size, &error));
    EXPECT_EQ(error, "TWO.BIN: no disc mounted");
}

// The same files on a raw image of the ISO, Mode 1 and Mode 2 Form 1 sectors in turn under
// a cue sheet: whole-file reads give the files' bytes, and a Form 2 sector inside a file
// fails the read at that sector.
TEST(ModDiscFiles, RawImageReadsGiveTheFilesAndStopAtAFormTwoSector) {
    IsoFixture f;
    const Bytes iso = vdz_test::read_bytes(f.iso);
    ASSERT_EQ(iso.size(), 1000u * 2048);
    Bytes bin(1000 * 2352);
    for (uint32_t s = 0; s < 1000; ++s) {
        // User data starts at byte 16 of a Mode 1 sector and at byte 24 of a Mode 2 Form 1 sector.
        // With the kinds alternating, a reader has to look at each sector's own header, since the
        // cue sheet calls the whole track MODE2.
        if (s % 2)
            PS1::cd::build_mode1(s, &iso[s * 2048], &bin[s * 2352]);
        else
            PS1::cd::build_mode2_form1(s, &iso[s * 2048], &bin[s * 2352]);
    }
    vdz_test::write_bytes(f.dir / "raw.bin", bin);
    vdz_test::write_file(f.dir / "raw.cue", "FILE \"raw.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    f.rt().measured_disc_path = (f.dir / "raw.cue").string();

    Bytes bytes;
    uint32_t first = 0, size = 0;
    std::string error;
    ASSERT_TRUE(mod_runtime_read_disc_file_sectors("BIG.BIN", 0, bytes, first, size, &error)) << error;
    EXPECT_EQ(first, f.isoinfo_lba("BIG.BIN"));
    ASSERT_EQ(bytes.size(), 3u * 2048);
    EXPECT_EQ(slice(bytes, 0, 4097), f.big);
    EXPECT_EQ(read_file("DATA/FILE.BIN"), f.file);
    EXPECT_EQ(read_file("BIG.BIN"), f.big);

    // The middle one of BIG.BIN's three sectors is spoiled, so the read fails after a good sector
    // and must still hand back no bytes. The number is saved here because the failing call
    // receives first as an output.
    const uint32_t bad = first + 1;
    Bytes form2(2324, 0x33);
    PS1::cd::build_mode2_form2(bad, form2.data(), &bin[bad * 2352]);
    vdz_test::write_bytes(f.dir / "raw.bin", bin);
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("BIG.BIN", 0, bytes, first, size, &error));
    EXPECT_EQ(error, "BIG.BIN: unreadable sector " + std::to_string(bad));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(read_file("BIG.BIN").empty());
    EXPECT_EQ(read_file("DATA/FILE.BIN"), f.file);
}

// Directory records that lie: the lookup fails at once instead of walking them.
TEST(ModDiscFiles, MalformedDirectoriesFailTheLookup) {
    IsoFixture f;
    const Bytes stock = vdz_test::read_bytes(f.iso);
    // Sector 16 holds the primary volume descriptor, whose root directory record is at byte 156,
    // with the root's first sector 2 bytes into that record.
    const uint32_t root = le32(&stock[16 * 2048 + 156 + 2]);
    // The root's records: ".", "..", then BIG.BIN first in name order.
    const size_t dot = size_t(root) * 2048, dotdot = dot + stock[dot], first = dotdot + stock[dotdot];
    // Gives the byte offset in the image of DATA's record in the root. Zero can stand for "not
    // found" because the root directory lies after the volume descriptor.
    const size_t data_record = [&] {
        for (size_t off = dot; stock[off]; off += stock[off])
            if (stock[off + 32] == 4 && std::memcmp(&stock[off + 33], "DATA", 4) == 0) return off;
        return size_t(0);
    }();
    ASSERT_NE(data_record, 0u);
    // Writes a number the way ISO 9660 stores it, little-endian and then big-endian, so both
    // copies tell the same lie. 5000 becomes 88 13 00 00 00 00 13 88.
    const auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)), b[at + 7 - i] = uint8_t(v >> (8 * i));
    };
    // Fillers named "Z" up to a record at byte 1853 that claims 200 bytes.
    const auto run_past_the_sector = [](Bytes& b, size_t at) {
        // The seven fillers are well formed, so a walk gets past them to the bad record: 68 + 7 *
        // 255 = 1853, and 1853 + 200 = 2053 runs 5 bytes past the sector's 2048.
        for (int i = 0; i < 7; ++i, at += 255) {
            std::fill(b.begin() + long(at), b.begin() + long(at + 255), 0);
            b[at] = 255, b[at + 32] = 1, b[at + 33] = 'Z';
        }
        b[at] = 200, b[at + 32] = 1, b[at + 33] = 'Y';
    };
    // Each damage breaks one bound. A record needs 33 bytes plus at least one of name, so 33 is
    // one too short. A name as long as the record less 32 ends one byte beyond it. Sector 5000
    // lies outside an image of 1000.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"record shorter than 34 bytes", [&](Bytes& b) { b[first] = 33; }},
        {"record running past the sector", [&](Bytes& b) { run_past_the_sector(b, first); }},
        {"name longer than its record", [&](Bytes& b) { b[first + 32] = uint8_t(b[first] - 32); }},
        {"directory claiming four gigabytes", [&](Bytes& b) { put32(b, data_record + 10, 0xFFFFF800u); }},
        {"directory beyond the image", [&](Bytes& b) { put32(b, data_record + 2, 5000); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the stock image, so the damages do not add up.
        Bytes damaged = stock;
        c.damage(damaged);
        vdz_test::write_bytes(f.iso, damaged);
        int lba = 0;
        uint32_t size = 0;
        EXPECT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &lba, &size), 0) << c.name;
        EXPECT_EQ(lba, 0) << c.name;
    }
}

// Opens of a file, counted by the kernel. Closes are watched too: the kernel merges an event
// into an identical one still unread, and an open then follows a close, not an open.
struct OpenCounter {
    int fd = inotify_init1(IN_NONBLOCK);
    explicit OpenCounter(const fs::path& file) { inotify_add_watch(fd, file.c_str(), IN_OPEN | IN_CLOSE); }
    ~OpenCounter() { close(fd); }
    // Returns the opens since the last call and empties the queue. The descriptor does not block,
    // so the read fails once nothing is left, which ends the loop. Events vary in length: each is
    // a header plus len bytes of name.
    int take() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                n += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        return n;
    }
};

TEST(ModDiscFiles, ASessionKeepsOneImageOpen) {
    IsoFixture f;
    OpenCounter opens(f.iso);
    ASSERT_FALSE(read_file("TWO.BIN").empty());
    const int per_read = opens.take(); // two reader opens: the size, then the bytes
    ASSERT_GT(per_read, 0);
    ASSERT_EQ(per_read % 2, 0);
    // The cost of one reader open is measured, not assumed to be one kernel open, and the later
    // counts are compared with it.
    const int per_open = per_read / 2;
    {
        VAVAdadizV4::ModDiscReadSession session;
        VAVAdadizV4::ModDiscReadSession nested;
        EXPECT_EQ(read_file("TWO.BIN"), f.two);
        EXPECT_EQ(read_file("BIG.BIN"), f.big);
        EXPECT_EQ(opens.take(), per_open) << "two files, two reads each, one open";
        // Another image replaces the cached reader.
        const fs::path other = f.dir / "other.iso";
        f.make_iso(other, f.dir / "root2");
        PS1::ISOReader own;
        // Inside a session the caller's own reader stays closed and the session's shared one is
        // returned, the same pointer for the same path.
        PS1::ISOReader* a = VAVAdadizV4::mod_disc_read_reader(other.string(), own);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a, &own);
        EXPECT_EQ(VAVAdadizV4::mod_disc_read_reader(other.string(), own), a);
        EXPECT_FALSE(own.IsOpen());
        EXPECT_EQ(read_file("TWO.BIN"), f.two);
        // The session holds one reader, so going back to the first image costs one more open.
        // Opens of the other image are not counted, as only the first is watched.
        EXPECT_EQ(opens.take(), per_open);
    }
    ASSERT_FALSE(read_file("TWO.BIN").empty());
    EXPECT_EQ(opens.take(), per_read) << "outside the session each read opens the image";
}

TEST(ModDiscFiles, ReadsFollowTheMountedDisc) {
    IsoFixture f;
    const fs::path second = f.dir / "second.iso", derived = f.dir / "derived.iso";
    const Bytes second_file = pattern(3000, 40), derived_file = pattern(3000, 50);
    f.make_iso(second, f.dir / "r2", &second_file);
    f.make_iso(derived, f.dir / "r3", &derived_file);
    f.rt().effective_disc_path = derived;
    EXPECT_EQ(read_file("DATA/FILE.BIN"), derived_file) << "a single disc reads the plan's derived image";
    EXPECT_EQ(psx_mod_mounted_disc(), 0);

    // The resolvers are plain functions without captures, and the pointer they return must outlive
    // the call, so the path is static.
    static std::string mounted;
    mod_runtime_set_mounted_disc_resolver([] { return mounted.c_str(); }, [] { return 2; });
    mounted = second.string();
    EXPECT_EQ(read_file("DATA/FILE.BIN"), second_file);
    EXPECT_EQ(psx_mod_mounted_disc(), 2);
    // The path differs as text but names the same file, so the stock disc must be recognised and
    // its derived image read in its place.
    mounted = (f.dir / "." / "game.iso").string(); // the stock disc by another name
    EXPECT_EQ(read_file("DATA/FILE.BIN"), derived_file);
    // An empty path from the resolver means no disc is mounted. The read fails and does not fall
    // back to the derived image.
    mounted.clear();
    EXPECT_TRUE(read_file("DATA/FILE.BIN").empty());
}

TEST(ModDiscFiles, RejectedPlanFailsFileReads) {
    IsoFixture f;
    // This read succeeds first, so the failures below can only come from the flag.
    ASSERT_FALSE(read_file("TWO.BIN").empty());
    f.rt().disc_plan_rejected = true;
    uint32_t length = 0;
    EXPECT_EQ(psx_mod_read_disc_file("TWO.BIN", nullptr, 0, &length), 0);
    std::string error;
    Bytes bytes;
    uint32_t first = 0, size = 0;
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("TWO.BIN", 0, bytes, first, size, &error));
}

} // namespace
