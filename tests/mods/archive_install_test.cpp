// Installing a package from a ZIP archive: archives from Python's zipfile and raw deflate
// streams from zlib extract byte for byte; archives written here byte by byte break one
// rule each and are refused with nothing left in the catalog, "installed" or ".staging".
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mods/mod_package_manager.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace VAVAdadizV4;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds ZIP archives in memory, feeds them to ModPackageManager::install_archive and checks the
// published folder, the catalog and the staging area. Member holds what an entry claims,
// zip_archive writes those claims down without checking them, and so a test can falsify one field
// and leave the rest consistent. The ArchiveInstall fixture gives each test its own temporary mods
// root; install() expects success and refusal() expects failure with no trace. Both work on the
// same root and manager, so a test that installs repeatedly has to remove the root in between.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Starts from CRC value 0, and an empty input gives 0 back. That is why the members with empty
// content further down can state a CRC of 0 outright.
uint32_t zlib_crc(const Bytes& data) { return uint32_t(crc32(0, data.data(), uInt(data.size()))); }

// Text with long repeats and a stretch of noise, so every kind of deflate block shows up.
Bytes sample_payload(size_t size) {
    Bytes out;
    uint32_t x = 12345;
    while (out.size() < size) {
        // Works in runs of 4096 bytes: offsets 0 to 8191 are text, 8192 to 12287 are noise, and
        // then the pattern repeats.
        if ((out.size() / 4096) % 3 == 2) {
            // A fixed seed and unsigned wraparound make the noise identical on every run, so a
            // failure can be reproduced.
            x = x * 1103515245u + 12345u;
            out.push_back(uint8_t(x >> 16));
        } else {
            const char* line = "the quick brown fox jumps over the lazy dog 0123456789\n";
            // The line is 55 characters with its newline, so the modulus walks it exactly and
            // never reaches the terminating zero.
            out.push_back(uint8_t(line[out.size() % 55]));
        }
    }
    return out;
}

Bytes raw_deflate(const Bytes& in, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream s{};
    // Negative window bits ask zlib for a bare deflate stream with a 32 KiB window and no zlib
    // header or trailer, which is the form ZIP entries store.
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
    // reach Z_STREAM_END. The buffer is cut to the bytes really written afterwards.
    Bytes out(deflateBound(&s, uLong(in.size())));
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Deflate bits by hand: fields least significant bit first, Huffman codes most significant first.
struct BitWriter {
    Bytes out;
    // Starting at 8 means "no open byte", so the first put appends one before it sets a bit.
    int used = 8;
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            // Fills each byte from bit 0 upwards. For example put(1, 1) followed by put(1, 2) sets
            // bits 0 and 1 and leaves bit 2 clear, giving 0x03.
            out.back() |= uint8_t(((value >> i) & 1) << used++);
        }
    }
    void code(uint32_t value, int bits) {
        // Sends the bits one at a time from the top, and put masks off all but the lowest bit of
        // the shifted value. code(1, 7) therefore writes six zeros and then a one.
        for (int i = bits - 1; i >= 0; --i) put(value >> i, 1);
    }
};

// One archive member as written: its data as stored and the central directory's claims.
struct Member {
    std::string name;
    // Written out exactly as given. Its length becomes the compressed size, so that claim cannot
    // be falsified through a Member, only by patching the finished archive.
    Bytes data;
    uint16_t method = 0;
    uint16_t flags = 0;
    // For a consistent entry this is the CRC of the expanded content, not of the stored bytes.
    uint32_t crc = 0;
    // The expanded size the entry claims; it equals data.size() only when a stored entry is
    // honest.
    uint32_t size = 0;
};

Member stored(const std::string& name, const Bytes& content) {
    return {name, content, 0, 0, zlib_crc(content), uint32_t(content.size())};
}
Member stored(const std::string& name, const std::string& content) { return stored(name, bytes_of(content)); }
Member deflated(const std::string& name, const Bytes& content, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
    // Method 8 is deflate. The CRC and size are taken from the content before compression, as ZIP
    // requires.
    return {name, raw_deflate(content, level, strategy), 8, 0, zlib_crc(content), uint32_t(content.size())};
}

// Keeps the low 16 bits only, low byte first. Callers may pass a wider value, and its upper half
// is dropped silently.
void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
uint32_t le32_at(const Bytes& in, size_t at) {
    // The top byte is widened to unsigned before the shift, because shifting a promoted int by 24
    // could reach its sign bit. The lower three bytes fit in an int.
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | uint32_t(in[at + 3]) << 24;
}
void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Writes local headers with their data while collecting the matching central records on the side,
// then appends those records and the end record. Local and central headers carry the same claims,
// so a mismatch between them has to be patched into the result.
Bytes zip_archive(const std::vector<Member>& members, const std::string& comment = "") {
    Bytes out, directory;
    for (const Member& m : members) {
        // Taken before the local header is written, since the central record must point at the
        // header's signature and not at the data.
        const uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, m.flags);
        put16(out, m.method);
        put32(out, 0); // time and date
        put32(out, m.crc);
        put32(out, uint32_t(m.data.size()));
        put32(out, m.size);
        put16(out, uint32_t(m.name.size()));
        // No extra field, so a local header is always 30 bytes plus the name. The offset
        // arithmetic in the broken-archive test depends on this.
        put16(out, 0);
        put_text(out, m.name);
        out.insert(out.end(), m.data.begin(), m.data.end());

        // A central record comes to 46 bytes plus the name, with the compressed size at offset 20
        // and the expanded size at offset 24. Tests patch those positions by number.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, m.flags);
        put16(directory, m.method);
        put32(directory, 0);
        put32(directory, m.crc);
        put32(directory, uint32_t(m.data.size()));
        put32(directory, m.size);
        put16(directory, uint32_t(m.name.size()));
        put32(directory, 0); // extra and comment lengths
        put32(directory, 0); // disk, internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        put_text(directory, m.name);
    }
    const uint32_t directory_offset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    // The end record is 22 bytes plus the comment. With an empty comment it starts exactly 22
    // bytes before the end, and the directory offset sits 16 bytes into it.
    put32(out, 0x06054b50);
    put32(out, 0);
    // The entry count appears twice, once for this disk and once for the whole archive; with a
    // single disk they agree.
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, uint32_t(comment.size()));
    put_text(out, comment);
    return out;
}

std::string manifest_text(const std::string& version = "1.0.0", const std::string& tables = "") {
    // The id is fixed to "zpkg", which version_folder and the catalog checks rely on. Extra tables
    // go last, because in TOML any plain key after them would belong to those tables.
    return "format_version = 1\nid = \"zpkg\"\nversion = \"" + version +
           "\"\nname = \"Zip package\"\n[[target]]\ngame_id = \"*\"\n" + tables;
}
Member manifest(const std::string& version = "1.0.0") { return stored("manifest.toml", manifest_text(version)); }

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty set and no exception. The
    // staging checks therefore pass whether .staging is empty or was never created.
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

class ArchiveInstall : public ::testing::Test {
  protected:
    fs::path put(const Bytes& archive, const std::string& file = "package.zip") {
        vdz_test::write_bytes(dir.path() / file, archive);
        return dir.path() / file;
    }
    fs::path version_folder(const std::string& version = "1.0.0") { return root / "installed" / "zpkg" / version; }
    void install(const fs::path& archive) {
        std::string id, version, error;
        // A failed ASSERT leaves only this helper, not the test that called it, so later checks in
        // the caller still run.
        ASSERT_TRUE(manager.install_archive(archive, &id, &version, &error)) << error;
        EXPECT_EQ(id, "zpkg");
        EXPECT_EQ(version, "1.0.0");
        EXPECT_TRUE(listing(root / ".staging").empty());
    }
    // The message, after checking that nothing of the archive stayed anywhere.
    std::string refusal(const Bytes& archive) {
        const fs::path file = put(archive, "refused.zip");
        // The seeded id shows that a refused install does not write to its output arguments.
        std::string id = "unchanged", error;
        EXPECT_FALSE(manager.install_archive(file, &id, nullptr, &error));
        EXPECT_EQ(id, "unchanged");
        EXPECT_TRUE(listing(root / ".staging").empty()) << error;
        // Demands that "installed" does not exist at all, so refusal() can only be used on a root
        // where no package is currently installed.
        EXPECT_FALSE(fs::exists(root / "installed")) << error;
        EXPECT_TRUE(manager.catalog.empty()) << error;
        return error;
    }

    // The order of these three members matters: root is built from dir and manager from root.
    // Destruction runs the other way, so the manager is gone before its folder is deleted.
    vdz_test::TempDir dir;
    fs::path root = dir.path() / "mods";
    ModPackageManager manager{root};
};

TEST_F(ArchiveInstall, PythonZipfileArchiveInstallsByteForByte) {
    const fs::path source = dir.path() / "source";
    fs::create_directories(source);
    // 300,000 bytes is over nine times the 32 KiB deflate window, so extraction has to work well
    // beyond one window of history.
    const Bytes big = sample_payload(300'000);
    vdz_test::write_file(source / "manifest.toml", manifest_text());
    vdz_test::write_file(source / "b.txt", "backslash entry\n");
    vdz_test::write_bytes(source / "big.bin", big);
    const fs::path archive = dir.path() / "package.zip";
    // The backslashes are unescaped twice, by C++ and then by Python, so the entry is really named
    // a\b.txt. It must come out as file b.txt in folder a. The 'empty/' entry has no data and
    // stands for a folder.
    const vdz_test::ChildResult made = vdz_test::run_child(
        {"python3", "-c",
         "import sys, zipfile\n"
         "src, out = sys.argv[1], sys.argv[2]\n"
         "with zipfile.ZipFile(out, 'w') as z:\n"
         "    z.write(src + '/manifest.toml', 'manifest.toml', zipfile.ZIP_DEFLATED)\n"
         "    z.write(src + '/b.txt', 'a\\\\b.txt', zipfile.ZIP_STORED)\n"
         "    z.write(src + '/big.bin', 'data/big.bin', zipfile.ZIP_DEFLATED)\n"
         "    z.writestr('empty/', b'')\n",
         source.string(), archive.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;

    install(archive);
    const fs::path folder = version_folder();
    EXPECT_EQ(vdz_test::read_file(folder / "manifest.toml"), manifest_text());
    EXPECT_EQ(vdz_test::read_file(folder / "a" / "b.txt"), "backslash entry\n");
    EXPECT_EQ(vdz_test::read_bytes(folder / "data" / "big.bin"), big);
    EXPECT_TRUE(fs::is_directory(folder / "empty"));
    ASSERT_TRUE(manager.catalog.count("zpkg"));
    const ModPackage& p = manager.catalog["zpkg"]["1.0.0"];
    // The record must name the final folder and not the staging one the files passed through.
    EXPECT_EQ(p.directory, folder);
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
}

TEST_F(ArchiveInstall, EveryKindOfZlibStreamExtracts) {
    const Bytes payload = sample_payload(200'000);
    // Level 0 yields stored blocks, Z_FIXED the predefined Huffman codes, and Z_HUFFMAN_ONLY
    // streams without back-references. The default strategy covers ordinary matching at a fast and
    // a thorough level.
    const struct {
        int level, strategy;
    } kinds[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                 {6, Z_FIXED},           {6, Z_HUFFMAN_ONLY}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE("level " + std::to_string(kind.level) + " strategy " + std::to_string(kind.strategy));
        // Each round installs the same version again, which would be refused as already installed
        // if the previous folder were still there.
        fs::remove_all(root);
        manager.set_root(root);
        // Even an empty file has a non-empty deflate stream, so nothing.bin checks that a stream
        // may end without producing a byte.
        install(put(zip_archive({manifest(), deflated("x.bin", payload, kind.level, kind.strategy),
                                 deflated("nothing.bin", {}, kind.level, kind.strategy)})));
        EXPECT_EQ(vdz_test::read_bytes(version_folder() / "x.bin"), payload);
        EXPECT_TRUE(vdz_test::read_bytes(version_folder() / "nothing.bin").empty());
    }
}

TEST_F(ArchiveInstall, BrokenArchivesAreRefusedWithNothingLeft) {
    const Bytes text = bytes_of("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz");
    Member bad_crc = stored("x.bin", text);
    // Flips the lowest CRC bit here and the highest one in the deflated member below, so a
    // comparison that ignores part of the word would be noticed.
    bad_crc.crc ^= 1;
    Member bad_deflated_crc = deflated("x.bin", text);
    bad_deflated_crc.crc ^= 0x80000000u;
    // A final stored block whose length is 3 but whose complement field is 0 where 0xFFFC belongs.
    // The CRC and size are right for "abc", so only the complement gives it away.
    Member bad_nlen{"x.bin", {0x01, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}, 8, 0, zlib_crc(bytes_of("abc")), 3};
    // The low three bits of 0x07 are the final flag and block type 3, which deflate reserves.
    Member type3{"x.bin", {0x07, 0x00, 0x00, 0x00}, 8, 0, zlib_crc(bytes_of("abc")), 3};
    BitWriter early; // fixed block: copy length 3 at distance 1 before any output
    early.put(1, 1);
    early.put(1, 2);
    early.code(1, 7); // length symbol 257
    early.code(0, 5); // distance symbol 0
    early.code(0, 7); // end of block
    // The CRC and size describe three zero bytes. An inflater that read zeros from before the
    // start of its output would satisfy both, so the distance itself has to be checked.
    Member far{"x.bin", early.out, 8, 0, zlib_crc(Bytes(3, 0)), 3};
    Member short_output = deflated("x.bin", text); // the CRC stays that of the real output
    short_output.size += 1;
    Member long_output = deflated("x.bin", text);
    long_output.size -= 1;
    // Two things are unsupported at once: flag bit 0 marks encryption and method 12 is unknown to
    // the installer. The expected message fixes which check comes first.
    Member encrypted_odd = stored("x.bin", text);
    encrypted_odd.flags = 1;
    encrypted_odd.method = 12;
    Member odd_method = stored("x.bin", text);
    odd_method.method = 12;
    // Claims 128 MiB while holding only an empty deflate stream. The size limit can thus be tested
    // on declared sizes, without a large archive.
    Member huge_a{"a.bin", raw_deflate({}, 6), 8, 0, 0, 134'217'728};
    Member huge_b = huge_a;
    huge_b.name = "b.bin";
    huge_b.size += 1;
    Member uneven = stored("x.bin", text);
    // The text is 53 bytes and the claim becomes 52; a stored entry must have equal sizes.
    uneven.size -= 1;
    std::vector<Member> too_many{manifest()};
    for (int i = 0; i < 4096; ++i) too_many.push_back(stored("f" + std::to_string(i), ""));
    Bytes no_end = zip_archive({manifest()});
    // Clears the first signature byte of the end record, which lies 22 bytes from the end because
    // the comment is empty.
    no_end[no_end.size() - 22] = 0;
    // x.bin second, after the manifest: its local header and its central directory record.
    const Bytes two = zip_archive({manifest(), stored("x.bin", text)});
    // Skips the manifest's entry: 30 header bytes, 13 for the name "manifest.toml", then its data.
    const size_t local = 30 + 13 + manifest().data.size();
    // Reads the directory offset from the end record and steps over the manifest's central record
    // of 46 + 13 bytes.
    const size_t record = le32_at(two, two.size() - 22 + 16) + 46 + 13;
    Bytes no_local = two;
    no_local[local] = 0;
    Bytes past_end = two; // a stored size reaching past the end of the archive
    // Both size fields get 100,000, low byte first (A0 86 01 00). Changing only one would trip the
    // check for inconsistent stored sizes before the bounds check.
    for (size_t field : {record + 20, record + 24})
        for (int i = 0; i < 4; ++i) past_end[field + i] = uint8_t(100'000 >> (8 * i));

    // Each row pairs an archive with the exact message expected. The 21-byte one is a byte shorter
    // than the smallest end record, and an empty message means that only the start of the text is
    // compared.
    const struct {
        const char* what;
        Bytes archive;
        std::string message;
    } cases[] = {
        {"tiny", Bytes(21, 0), "not a ZIP archive"},
        {"no end record", no_end, "ZIP end record is missing"},
        {"parent", zip_archive({manifest(), stored("../x", "x")}), "unsafe ZIP path: ../x"},
        {"absolute", zip_archive({manifest(), stored("/x", "x")}), "unsafe ZIP path: /x"},
        {"drive", zip_archive({manifest(), stored("C:x", "x")}), "unsafe ZIP path: C:x"},
        {"backslash root", zip_archive({manifest(), stored("\\x", "x")}), "unsafe ZIP path: /x"},
        {"manifest in a folder", zip_archive({stored("pkg/manifest.toml", manifest_text())}),
         "archive root does not contain manifest.toml"},
        {"4097 entries", zip_archive(too_many), "ZIP archive has 4097 entries; a package may have at most 4096"},
        {"two manifests", zip_archive({manifest(), manifest("2.0.0")}), "ZIP archive has two entries named manifest.toml"},
        {"./ names the same file", zip_archive({manifest(), stored("Data.txt", "a"), stored("./Data.txt", "b")}),
         "ZIP archive has two entries for one file: Data.txt and ./Data.txt"},
        {"a doubled slash", zip_archive({manifest(), stored("d/x.bin", "a"), stored("d//x.bin", "b")}),
         "ZIP archive has two entries for one file: d/x.bin and d//x.bin"},
        {"a folder and a file", zip_archive({manifest(), stored("d/", ""), stored("d", "b")}),
         "ZIP archive has two entries for one file: d/ and d"},
        {"one byte over", zip_archive({manifest(), huge_a, huge_b}), "expanded archive exceeds the size limit"},
        {"encrypted first", zip_archive({manifest(), encrypted_odd}), "encrypted ZIP entries are not supported"},
        {"method 12", zip_archive({manifest(), odd_method}), "ZIP compression method is not supported"},
        {"stored crc", zip_archive({manifest(), bad_crc}), "ZIP entry checksum failed: x.bin"},
        {"deflated crc", zip_archive({manifest(), bad_deflated_crc}), "ZIP entry checksum failed: x.bin"},
        {"stored sizes", zip_archive({manifest(), uneven}), "stored ZIP entry has inconsistent size"},
        {"local header", no_local, "ZIP local entry is invalid"},
        {"data past the end", past_end, "ZIP entry payload is invalid"},
        {"nlen", zip_archive({manifest(), bad_nlen}), "cannot inflate ZIP entry: x.bin"},
        {"block type 3", zip_archive({manifest(), type3}), "cannot inflate ZIP entry: x.bin"},
        {"distance too far", zip_archive({manifest(), far}), "cannot inflate ZIP entry: x.bin"},
        {"a byte short", zip_archive({manifest(), short_output}), "cannot inflate ZIP entry: x.bin"},
        {"a byte long", zip_archive({manifest(), long_output}), "cannot inflate ZIP entry: x.bin"},
        {"bad manifest", zip_archive({stored("manifest.toml", "id = 3\n")}), ""},
    };
    // All cases share one manager and root. This works because refusal() confirms after each case
    // that nothing was left for the next to trip over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = refusal(c.archive);
        if (c.message.empty())
            EXPECT_EQ(message.rfind((root / ".staging").string(), 0), 0u) << message; // the staged manifest's path
        else
            EXPECT_EQ(message, c.message);
    }
}

TEST_F(ArchiveInstall, LimitsThemselvesAreAccepted) {
    std::vector<Member> most{manifest()};
    // Counts from 1, so the manifest and f1 to f4095 make exactly 4096 entries.
    for (int i = 1; i < 4096; ++i) most.push_back(stored("f" + std::to_string(i), ""));
    install(put(zip_archive(most)));
    EXPECT_TRUE(fs::exists(version_folder() / "f4095"));

    fs::remove_all(root);
    // 65,535 is the longest comment its 16-bit length field can express, which puts the end record
    // as far from the end of the file as the format allows.
    install(put(zip_archive({manifest(), stored("x.bin", "x")}, std::string(65'535, 'c'))));

    // A folder named twice is one folder: nothing is lost either way.
    fs::remove_all(root);
    install(put(zip_archive({manifest(), stored("d/", ""), stored("./d/", ""), stored("d/x.bin", "x")})));
    EXPECT_EQ(vdz_test::read_file(version_folder() / "d" / "x.bin"), "x");

    // Exactly 256 MiB declared passes the size check and fails only for the missing manifest.
    Member half{"a.bin", raw_deflate({}, 6), 8, 0, 0, 134'217'728};
    Member other = half;
    other.name = "b.bin";
    fs::remove_all(root);
    // refusal() expects an empty catalog, but the installs above left "zpkg" in it. Setting the
    // root again after its folder was removed clears that record.
    manager.set_root(root);
    // There is no manifest here on purpose: its bytes would push the total past 2 × 134,217,728.
    EXPECT_EQ(refusal(zip_archive({half, other})), "archive root does not contain manifest.toml");
}

TEST_F(ArchiveInstall, SecondInstallAndOldStagingAreRefused) {
    const Bytes archive = zip_archive({manifest(), stored("x.bin", "x")});
    install(put(archive));
    std::string error;
    EXPECT_FALSE(manager.install_archive(put(archive), nullptr, nullptr, &error));
    EXPECT_EQ(error, "package version is already installed");
    EXPECT_TRUE(listing(root / ".staging").empty());
    // The refused second attempt must leave the files of the first install as they were.
    EXPECT_EQ(vdz_test::read_file(version_folder() / "x.bin"), "x");

    const Bytes other = zip_archive({manifest("2.0.0"), stored("x.bin", "y")});
    // The staging folder is named after the CRC of the whole archive in decimal, so the test can
    // predict the name and occupy it beforehand.
    const fs::path staging = root / ".staging" / ("install-" + std::to_string(zlib_crc(other)));
    fs::create_directories(staging);
    vdz_test::write_file(staging / "keep.txt", "mine");
    EXPECT_FALSE(manager.install_archive(put(other), nullptr, nullptr, &error));
    EXPECT_EQ(error, "install staging path already exists; remove " + staging.string());
    // The folder was there before the install, so a refusal must not clean it up as if it were its
    // own.
    EXPECT_EQ(vdz_test::read_file(staging / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(version_folder("2.0.0")));
    EXPECT_FALSE(manager.catalog["zpkg"].count("2.0.0"));
}

// A pre-release is free text, so a version can hold "/" and ".." and name a folder far
// above the mods root.
TEST_F(ArchiveInstall, VersionThatClimbsOutIsRefused) {
    // The root has to exist before the listing is taken, or its later creation would look like a
    // stray folder.
    fs::create_directories(root);
    const std::set<std::string> before = listing(dir.path());
    // From installed/zpkg/1.0.0-x the four ".." steps lead to the parent of the mods root, so
    // "escape" would land in dir.path(), the folder being listed.
    EXPECT_EQ(refusal(zip_archive({manifest("1.0.0-x/../../../../escape"), stored("x.bin", "x")})),
              "package version is not a valid folder name");
    std::set<std::string> after = listing(dir.path());
    // refusal() itself writes refused.zip there, so that name is taken out before comparing.
    after.erase("refused.zip");
    EXPECT_EQ(after, before);
}

// The record is usable at once: its payload paths name the published folder.
TEST_F(ArchiveInstall, ResolveRightAfterInstallReadsThePublishedPatch) {
    const std::string patch = "patch bytes";
    std::string sha;
    {
        const fs::path file = dir.path() / "d.vcdiff";
        vdz_test::write_file(file, patch);
        // The digest comes from an external tool run on a copy outside the mods root; the manifest
        // quotes it as the patch's expected hash.
        sha = vdz_test::run_child({"sha256sum", file.string()}).out.substr(0, 64);
    }
    const std::string disc = "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + sha +
                             "\"\noutput_size = 10\noutput_sha256 = \"" + std::string(64, 'a') + "\"\n";
    install(put(zip_archive({stored("manifest.toml", manifest_text("1.0.0", disc)), stored("d.vcdiff", patch)})));
    std::string error;
    // Nothing reloads the catalog between the install and these calls, so resolve has to work from
    // the record that the install left in memory.
    ASSERT_TRUE(manager.set_enabled("zpkg", true, &error)) << error;
    const ModResolution plan = manager.resolve("VDZD-00042", std::string(64, 'e'), std::string(64, 'd'), false);
    ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors.front());
    ASSERT_EQ(plan.derived_discs.size(), 1u);
    // A path still pointing into .staging would name a folder that is gone once the install
    // finishes.
    EXPECT_EQ(fs::path(plan.derived_discs[0].patch), version_folder() / "d.vcdiff");
}

} // namespace
