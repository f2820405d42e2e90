// Resident packs over ISO images genisoimage builds: the PSXRES01 file checked by a parser
// of our own in Python, damaged caches rejected and rebuilt, pruning, the cache folders,
// request checks, stock and modified files, derive callbacks, the LBA lookup and the status
// and event texts.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>

#include "debug/seams/mods.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "modrt/disc/mod_disc.h"
#include "modrt/resident/resident_pack.h"
#include "runtime_fixture.h"
#include "support/child_process.h"
#include "support/test_bios_backend.h"

namespace {

using namespace modrt_test;

// Repeatable test bytes. The i / 256 term keeps one 256-byte block from repeating the last: with
// seed 1, byte 0 is 1 and byte 256 is 2. A copy taken from the wrong sector therefore shows up,
// and the seeds keep the files apart.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + i / 256 + seed);
    return b;
}

// The call returns 1 when the whole text fits, so a buffer that became too small fails the test
// here instead of as broken JSON later.
std::string status() {
    std::vector<char> buf(1 << 16);
    EXPECT_EQ(psx_resident_status_json(buf.data(), buf.size()), 1);
    return buf.data();
}

// Records stand in the order in which their title and format were first prepared. at() throws when
// the record is missing, which fails the test cleanly.
nlohmann::json status_of(size_t i) { return nlohmann::json::parse(status()).at(i); }

// Sets one environment variable for a scope and then restores it, including the case that it was
// not set at all. A null value unsets it, which the cache folder tests need to tell apart from an
// empty one. Guards on the same variable nest, the inner one restoring the outer one's value.
struct Env {
    std::string name;
    std::optional<std::string> old;
    Env(const char* n, const char* value) : name(n) {
        // The old value is copied before the change, since the pointer from getenv need not stay
        // valid after setenv.
        if (const char* o = std::getenv(n)) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~Env() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// An ISO of A.BIN (3000 bytes), B.BIN (5000), C.BIN (A's bytes) and D.BIN (100), with a
// committed plan and PSX_RESIDENT_CACHE in the temporary folder.
struct Resident : RuntimeFixture {
    fs::path iso = dir / "game.iso";
    // Has to be declared before env, whose initialiser reads it: members are initialised in the
    // order of declaration.
    fs::path cache = dir / "cache";
    Bytes a = pattern(3000, 1), b = pattern(5000, 2), d = pattern(100, 4);
    Env env{"PSX_RESIDENT_CACHE", cache.c_str()};
    // The request is a chain of plain pointers: spec.files points into this vector, and its
    // entries point into digests. A test that replaces the vector must set spec.files and
    // file_count again.
    std::vector<PSXResidentFileSpec> files;
    std::vector<std::string> digests;
    PSXResidentSpec spec{};

    Resident() : RuntimeFixture(1) {
        make_iso(iso, dir / "root", 0);
        // The plan is filled in by hand. Its fingerprint is what allows a pack to be cached:
        // without one, packs are built in memory on each request.
        rt().plan.ok = true;
        rt().plan.fingerprint = std::string(64, 'd');
        rt().measured_disc_path = iso.string();
        // The digests cover the file in whole sectors with the zero padding, so for A.BIN 4096
        // bytes are hashed and not 3000.
        digests = {sha256_hex(held(a)), sha256_hex(held(b)), sha256_hex(held(a)), sha256_hex(held(d))};
        // An expected size of 0 leaves the size unchecked, while B.BIN's 5000 must match. D.BIN
        // has no digest and so counts as modified.
        files = {{"A.BIN", 0, digests[0].c_str()},
                 {"B.BIN", 5000, digests[1].c_str()},
                 {"C.BIN", 0, digests[2].c_str()},
                 {"D.BIN", 0, nullptr}};
        spec.struct_size = sizeof spec;
        spec.title = "GAME";
        spec.format = "fmt";
        spec.files = files.data();
        spec.file_count = uint32_t(files.size());
    }
    // A pad file in front moves every other file by `shift` sectors.
    void make_iso(const fs::path& out, const fs::path& root, uint32_t shift) {
        fs::create_directories(root);
        vdz_test::write_bytes(root / "A.BIN", a);
        vdz_test::write_bytes(root / "B.BIN", b);
        vdz_test::write_bytes(root / "C.BIN", a);
        vdz_test::write_bytes(root / "D.BIN", d);
        // The pad is a whole number of sectors, so a shift of 3 moves the files behind it by
        // exactly 3.
        if (shift) vdz_test::write_bytes(root / "0PAD.BIN", Bytes(shift * 2048, 7));
        // Without the sort file the order on the disc would be the tool's choice, and the tests
        // that compute one file's LBA from another's could not rely on it.
        const vdz_test::ChildResult r =
            vdz_test::run_child({VDZ_GENISOIMAGE, "-quiet", "-sort", sort_file(root).string(), "-o", out.string(),
                                 root.string()});
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    // Files in a fixed order on the disc: the pad, A, B, C, D.
    fs::path sort_file(const fs::path& root) {
        // Named after the root folder, so a second image built from "root2" gets a sort file of
        // its own.
        const fs::path p = dir / (root.filename().string() + ".sort");
        std::ofstream out(p);
        int weight = 100;
        // A higher weight places a file earlier on the disc, so the weights fall from 100. A line
        // for 0PAD.BIN is written even when the image has no pad.
        for (const char* n : {"0PAD.BIN", "A.BIN", "B.BIN", "C.BIN", "D.BIN"}) out << (root / n).string() << ' ' << weight-- << '\n';
        return p;
    }
    // A file's bytes in whole sectors, as the disc holds them (zeros behind the end).
    static Bytes held(Bytes bytes) {
        // Rounds up to whole sectors: 3000 gives (3000 + 2047) / 2048 = 2, so 4096 bytes, 5000
        // gives 6144 and 100 gives 2048. An exact multiple stays as it is.
        bytes.resize((bytes.size() + 2047) / 2048 * 2048, 0);
        return bytes;
    }
    // Expects exactly one pack, as a leftover or duplicate would leave it unclear which file a
    // test goes on to read or damage. Files with another extension are not counted.
    fs::path only_pack() {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(cache / "GAME"))
            if (e.path().extension() == ".pack") found.push_back(e.path());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path() : found[0];
    }
};

// Looks the path up on the currently measured disc, so the answer changes when a test switches
// measured_disc_path. A failed lookup is reported and gives 0.
uint32_t lba_of(const char* path) {
    int lba = 0;
    uint32_t size = 0;
    EXPECT_EQ(psx_mod_disc_file_extent(path, &lba, &size), 1) << path;
    return uint32_t(lba);
}

// One derived blob per file (its first 16 bytes) and, for file 0, a copy of file 2's bytes.
int derive_heads(PSXResidentSink* sink, uint32_t file, const uint8_t* data, uint32_t size, uint32_t, void*) {
    // The parameters carry the file index and the size passed to the callback, so that the reader
    // side can check they survive the trip through the file. That size is the one in whole
    // sectors, 6144 for B.BIN.
    const uint32_t params[4] = {file, size, 0xAABBCCDDu, 7};
    // The kind differs per file, 0x10 to 0x13, and a refused emit is passed on as 0, which fails
    // the preparation.
    if (!psx_resident_emit(sink, file, 0x10 + file, params, data, 16)) return 0;
    return psx_resident_emit(sink, file, 0x20, nullptr, data, size);
}

TEST(ResidentPack, FileLayoutCheckedByAnIndependentParser) {
    Resident f;
    f.spec.derive = derive_heads;
    // Nothing is cached yet, so this call reads the disc, runs the callback and writes the file
    // examined below.
    const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr) << status();
    const nlohmann::json s = status_of(0);
    EXPECT_EQ(s["state"], "prepared");
    const fs::path file = f.only_pack();
    EXPECT_EQ(s["path"], file.string());

    // A and C hold the same bytes and share one blob, as do the whole-file derived copies.
    uint32_t size = 0, held = 0;
    // Equal pointers prove that the blob is shared. Equal contents would also be found in two
    // separate copies.
    EXPECT_EQ(psx_resident_file(pack, 0, &size, &held), psx_resident_file(pack, 2, nullptr, nullptr));
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(held, 4096u);
    EXPECT_EQ(s["files"], 4);
    // Two derived entries for each of the four files. The whole-file copies have the same bytes as
    // the files, so they add entries but no blobs.
    EXPECT_EQ(s["derived"], 8);
    // Blobs: A, B, D and three distinct heads (A's and C's are the same bytes).
    EXPECT_EQ(s["blobs"], 6);
    EXPECT_EQ(psx_resident_modified_files(pack), 1u) << "D has no expected digest";

    const uint64_t F = 4, D = 8, B = 6, L = s["bytes"];
    // The 96 fixed bytes are the 64-byte head and the 32-byte table digest. With 4 files, 8
    // derived entries and 6 blobs the tables add 80, 224 and 288 bytes, which puts the data at
    // 688.
    EXPECT_EQ(fs::file_size(file), 96 + 20 * F + 28 * D + 48 * B + L);
    std::vector<std::string> argv = {vdz_test::python_interpreter(),
                                     std::string(VDZ_SOURCE_DIR) + "/tests/modrt/resident_pack_check.py",
                                     file.string(),
                                     std::string(64, 'd'),
                                     "GAME",
                                     "fmt",
                                     "0/0"};
    // Three arguments per file. A null digest is passed as an empty string, since an argument list
    // cannot carry a null in the middle.
    for (const PSXResidentFileSpec& fs : f.files) {
        argv.push_back(fs.path);
        argv.push_back(std::to_string(fs.expected_size));
        argv.push_back(fs.expected_sha256 ? fs.expected_sha256 : "");
    }
    const vdz_test::ChildResult r = vdz_test::run_child(argv);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // The checker prints the file, derived and blob counts and the data length it found itself, so
    // they are compared with the runtime's numbers.
    EXPECT_EQ(r.out, "ok 4 8 6 " + std::to_string(L) + "\n") << r.err;

    // The same request again is served from the file, byte for byte the same.
    const Bytes before = vdz_test::read_bytes(file);
    // Counters are compared as differences, because earlier work in the same process may already
    // have raised them.
    const uint64_t verified = counter("resident.verified");
    pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(status_of(0)["state"], "verified");
    EXPECT_EQ(counter("resident.verified"), verified + 1);
    // Takes the 5000 bytes of the file proper. The held data goes on with zeros up to 6144.
    EXPECT_EQ(Bytes(psx_resident_file(pack, 1, nullptr, nullptr), psx_resident_file(pack, 1, nullptr, nullptr) + 5000),
              f.b);
    // The 9 is a marker that shows whether the call writes the output.
    uint32_t dfile = 9, kind = 0, dsize = 0, params[4] = {};
    // Each file emits two blobs, so entries 0 and 1 belong to file 0 and entry 2 is the head of
    // file 1, B.BIN, with kind 0x10 + 1.
    const uint8_t* head = psx_resident_derived(pack, 2, &dfile, &kind, params, &dsize);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(dfile, 1u);
    EXPECT_EQ(kind, 0x11u);
    EXPECT_EQ(dsize, 16u);
    EXPECT_EQ(params[1], 6144u);
    EXPECT_EQ(params[2], 0xAABBCCDDu);
    EXPECT_EQ(Bytes(head, head + 16), slice(f.b, 0, 16));
    EXPECT_EQ(vdz_test::read_bytes(file), before);
    EXPECT_EQ(fs::directory_iterator(f.cache / "GAME") == fs::directory_iterator(), false);
}

TEST(ResidentPack, DamagedOrStaleCacheIsRejectedOnceAndRebuilt) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool rejected;
    };
    // Offsets: F at 12, blob entries after the 4 file entries, the table digest after them.
    const size_t table_end = 64 + 20 * 4 + 48 * 3;
    // Makes the table digest valid again after an edit. Without it the digest check could reject
    // the file first, and the version, file count and reserved word would not be tested for
    // themselves.
    const auto redigest = [=](Bytes& b) {
        uint8_t sha[32];
        unsigned n = 0;
        EVP_Digest(b.data(), table_end, sha, &n, EVP_sha256(), nullptr);
        std::memcpy(b.data() + table_end, sha, 32);
    };
    // The cases take different checks. A changed length and a table byte need no new digest, and
    // the last byte lies in the data, outside the table digest, so the data's own check has to
    // find it. The reserved word, 12 bytes into the first blob entry, is ignored and the cache
    // stays valid.
    const Case cases[] = {
        {"one byte longer", [](Bytes& b) { b.push_back(0); }, true},
        {"one byte shorter", [](Bytes& b) { b.pop_back(); }, true},
        {"a table byte flipped", [](Bytes& b) { b[64] ^= 1; }, true},
        {"a blob byte flipped", [](Bytes& b) { b.back() ^= 0x80; }, true},
        {"version 2", [=](Bytes& b) { b[8] = 2; redigest(b); }, true},
        {"another file count", [=](Bytes& b) { b[12] = 3; redigest(b); }, true},
        {"a reserved blob word set", [=](Bytes& b) { b[64 + 80 + 12] = 0x5A; redigest(b); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case gives an empty cache folder, so the first preparation always
        // writes the file to be damaged.
        Resident f;
        const uint64_t rejected = counter("resident.cache_rejected");
        ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
        EXPECT_EQ(counter("resident.cache_rejected"), rejected) << "an absent file is no rejection";
        const fs::path file = f.only_pack();
        Bytes bytes = vdz_test::read_bytes(file);
        c.damage(bytes);
        vdz_test::write_bytes(file, bytes);
        // A rejected cache must not fail the request: the pack is built from the disc again, and
        // the bad file is replaced.
        ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
        EXPECT_EQ(counter("resident.cache_rejected"), rejected + (c.rejected ? 1 : 0));
        EXPECT_EQ(status_of(0)["state"], c.rejected ? "prepared" : "verified");
        // A third request tells a rebuilt file from one that is rejected every time: the counter
        // may not rise again.
        ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
        EXPECT_EQ(status_of(0)["state"], "verified") << "the rebuilt file is good";
        EXPECT_EQ(counter("resident.cache_rejected"), rejected + (c.rejected ? 1 : 0));
    }
}

TEST(ResidentPack, FilesThatMovedOnTheDiscRejectTheCache) {
    Resident f;
    ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
    // Has to be read before the disc path changes, as the lookup goes to the current image.
    const uint32_t old_lba = lba_of("B.BIN");
    const fs::path moved = f.dir / "moved.iso";
    f.make_iso(moved, f.dir / "root2", 3);
    f.rt().measured_disc_path = moved.string();
    // Makes sure that the new image really differs in position, or the rejection below would prove
    // nothing.
    ASSERT_EQ(lba_of("B.BIN"), old_lba + 3);
    const uint64_t rejected = counter("resident.cache_rejected");
    // Names, contents and plan fingerprint are unchanged, so the old pack is found, but the
    // positions it holds are wrong for this disc. Reusing it would give file LBAs 3 sectors too
    // low.
    const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(counter("resident.cache_rejected"), rejected + 1);
    EXPECT_EQ(status_of(0)["state"], "prepared");
    EXPECT_EQ(psx_resident_file_lba(pack, 1), old_lba + 3);
}

TEST(ResidentPack, PruningKeepsTheNewestOfTheFormat) {
    Resident f;
    // The limit counts the packs beside the one just written. Of five old ones the newest three
    // stay, and with the new pack four files of the format remain.
    f.spec.keep = 3;
    const fs::path folder = f.cache / "GAME";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    // Oldest first; "fmt-x" packs count as "fmt".
    const char* older[] = {"fmt-00000000000000000000000000000001.pack", "fmt-x-00000000000000000000000000000002.pack",
                           "fmt-00000000000000000000000000000003.pack", "fmt-00000000000000000000000000000004.pack",
                           "fmt-00000000000000000000000000000005.pack"};
    int age = 10;
    for (const char* n : older) {
        vdz_test::write_file(folder / n, "old");
        // Ages of 10 down to 6 hours, set explicitly, because files written one after another
        // could otherwise share a timestamp and leave their order open.
        fs::last_write_time(folder / n, now - std::chrono::hours(age--));
    }
    // Older than all the others, so it would be the first to go if packs of another format were
    // counted.
    vdz_test::write_file(folder / "other-00000000000000000000000000000001.pack", "x");
    fs::last_write_time(folder / "other-00000000000000000000000000000001.pack", now - std::chrono::hours(100));
    // The name starts with the format but does not end in .pack, so pruning must leave it even
    // though it is old.
    vdz_test::write_file(folder / "fmt-00000000000000000000000000000009.pack.77.tmp", "x");
    fs::last_write_time(folder / "fmt-00000000000000000000000000000009.pack.77.tmp", now - std::chrono::hours(100));

    ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
    EXPECT_FALSE(fs::exists(folder / older[0]));
    EXPECT_FALSE(fs::exists(folder / older[1]));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(fs::exists(folder / older[i])) << older[i];
    EXPECT_TRUE(fs::exists(folder / "other-00000000000000000000000000000001.pack"));
    EXPECT_TRUE(fs::exists(folder / "fmt-00000000000000000000000000000009.pack.77.tmp"));
    EXPECT_TRUE(fs::exists(status_of(0)["path"].get<std::string>()));
}

TEST(ResidentPack, CacheFolderFromTheEnvironment) {
    struct Case {
        const char* name;
        // An empty optional leaves the variable unset and "" sets it to nothing. The two differ:
        // an empty PSX_RESIDENT_CACHE falls through to the next choice, while an empty
        // XDG_CACHE_HOME gives no cache directory even though HOME is set.
        std::optional<std::string> resident, xdg, home;
        bool plan;
        std::string state;     // "" for "prepared"
        std::string path_dir;  // the pack's folder, "" for no path
    };
    vdz_test::TempDir t;
    vdz_test::write_file(t / "plain", "a file, not a folder");
    // A path below a regular file, so creating the folder fails whatever rights the user running
    // the test has.
    const std::string blocked = (t / "plain" / "sub").string();
    // PSX_RESIDENT_CACHE comes first, then XDG_CACHE_HOME, then .cache under HOME. The first gets
    // just the title as a subfolder, the other two also "seamless".
    const Case cases[] = {
        {"PSX_RESIDENT_CACHE", (t / "own").string(), (t / "xdg").string(), std::nullopt, true, "", (t / "own" / "GAME").string()},
        {"empty PSX_RESIDENT_CACHE falls to XDG", "", (t / "xdg").string(), (t / "home").string(), true, "",
         (t / "xdg" / "GAME" / "seamless").string()},
        {"HOME", std::nullopt, std::nullopt, (t / "home").string(), true, "",
         (t / "home" / ".cache" / "GAME" / "seamless").string()},
        {"XDG_CACHE_HOME empty", std::nullopt, "", (t / "home").string(), true,
         "prepared (memory only: no cache directory)", ""},
        {"no plan", (t / "own").string(), std::nullopt, std::nullopt, false, "prepared (uncached: no mod plan)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resident f;
        // Created after the fixture, so these guards override its own cache setting and are undone
        // before it.
        Env e1("PSX_RESIDENT_CACHE", c.resident ? c.resident->c_str() : nullptr);
        Env e2("XDG_CACHE_HOME", c.xdg ? c.xdg->c_str() : nullptr);
        Env e3("HOME", c.home ? c.home->c_str() : nullptr);
        if (!c.plan) f.rt().plan.fingerprint.clear();
        const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
        ASSERT_NE(pack, nullptr);
        const nlohmann::json s = status_of(0);
        EXPECT_EQ(s["state"], c.state.empty() ? "prepared" : c.state);
        // A pack that lives in memory has no file, and its record says so with an empty path and
        // not with the path it would have had.
        if (c.path_dir.empty()) {
            EXPECT_EQ(s["path"], "");
        } else {
            const fs::path p = s["path"].get<std::string>();
            EXPECT_EQ(p.parent_path().string(), c.path_dir);
            EXPECT_TRUE(fs::exists(p));
            EXPECT_EQ(p.filename().string().substr(0, 4), "fmt-");
        }
        // The pack is usable in each case. Where it is cached, or whether it is, does not change
        // what the caller gets.
        EXPECT_EQ(psx_resident_file_count(pack), 4u);
    }
    // A folder that cannot be created: the filesystem's message, and a usable pack.
    Resident f;
    Env e("PSX_RESIDENT_CACHE", blocked.c_str());
    const uint64_t failed = counter("resident.cache_write_failed");
    const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr);
    // The state carries the system's own text for the failure. A cache that cannot be written is
    // counted and reported, but the preparation still succeeds.
    EXPECT_EQ(status_of(0)["state"], "prepared (memory only: " + std::make_error_code(std::errc::not_a_directory).message() + ")");
    EXPECT_EQ(counter("resident.cache_write_failed"), failed + 1);
    EXPECT_EQ(Bytes(psx_resident_file(pack, 3, nullptr, nullptr), psx_resident_file(pack, 3, nullptr, nullptr) + 100), f.d);
}

TEST(ResidentPack, InvalidRequestsLeaveNoRecord) {
    Resident f;
    // A valid preparation first, so there is a record that an invalid request could wrongly
    // change.
    ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
    const std::string before = status();
    // Must outlive the table, because the case that uses it stores a pointer to its characters.
    const std::string short_digest(63, 'a');
    struct Case {
        const char* name;
        std::function<void(PSXResidentSpec&, std::vector<PSXResidentFileSpec>&)> change;
    } cases[] = {
        {"struct_size 71", [](PSXResidentSpec& s, auto&) { s.struct_size = 71; }},
        {"title with a dot", [](PSXResidentSpec& s, auto&) { s.title = "GA.ME"; }},
        {"title with a colon", [](PSXResidentSpec& s, auto&) { s.title = "GA:ME"; }},
        {"empty title", [](PSXResidentSpec& s, auto&) { s.title = ""; }},
        {"format with a slash", [](PSXResidentSpec& s, auto&) { s.format = "a/b"; }},
        {"mode 2", [](PSXResidentSpec& s, auto&) { s.mode = 2; }},
        {"no files", [](PSXResidentSpec& s, auto&) { s.file_count = 0; }},
        {"empty path", [](PSXResidentSpec&, auto& v) { v[1].path = ""; }},
        {"63-digit digest", [&](PSXResidentSpec&, auto& v) { v[2].expected_sha256 = short_digest.c_str(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on copies, so its change does not reach the next one. The copied spec
        // still points to the fixture's files and has to be redirected before the change is
        // applied.
        PSXResidentSpec spec = f.spec;
        std::vector<PSXResidentFileSpec> files = f.files;
        spec.files = files.data();
        c.change(spec, files);
        const uint64_t invalid = counter("resident.invalid_spec");
        EXPECT_EQ(psx_resident_prepare(&spec), nullptr);
        // An invalid request raises its own counter and leaves the status text alone, whereas a
        // preparation that starts and fails replaces the record.
        EXPECT_EQ(counter("resident.invalid_spec"), invalid + 1);
        EXPECT_EQ(status(), before);
    }
    EXPECT_EQ(psx_resident_prepare(nullptr), nullptr);
}

TEST(ResidentPack, StockAndModifiedFilesByDigestAndMode) {
    Resident f;
    std::string upper = f.digests[1];
    // The digests are compared as text in lower case. An upper-case one is accepted as a valid
    // request, but the file then counts as modified.
    for (char& c : upper) c = char(std::toupper(c));
    f.files[1].expected_sha256 = upper.c_str();
    const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(psx_resident_file_stock(pack, 0), 1u);
    EXPECT_EQ(psx_resident_file_stock(pack, 1), 0u) << "upper-case never matches";
    EXPECT_EQ(psx_resident_file_stock(pack, 3), 0u) << "no digest";
    // B.BIN for its upper-case digest and D.BIN for having none.
    EXPECT_EQ(psx_resident_modified_files(pack), 2u);

    // Mode 1 turns a file that differs from its digest into a failure of the whole preparation. In
    // mode 0 the same file was just marked as modified.
    f.spec.mode = 1;
    const uint64_t failed = counter("resident.prepare_failed");
    EXPECT_EQ(psx_resident_prepare(&f.spec), nullptr);
    // The failure takes over the record of the earlier success for the same title and format, and
    // its file count goes back to 0.
    nlohmann::json s = status_of(0);
    EXPECT_EQ(s["state"], "failed");
    EXPECT_EQ(s["error"], "B.BIN: differs from the original disc");
    EXPECT_EQ(s["files"], 0);
    EXPECT_EQ(counter("resident.prepare_failed"), failed + 1);

    // Strict mode with the right digest; a file without one never fails.
    f.files[1].expected_sha256 = f.digests[1].c_str();
    ASSERT_NE(pack = psx_resident_prepare(&f.spec), nullptr);
    EXPECT_EQ(psx_resident_file_stock(pack, 1), 1u);
    // An expected size other than the file's makes it modified despite the digest.
    f.spec.mode = 0;
    // One byte less than B.BIN's 5000. The digest still matches, so the size alone must decide.
    f.files[1].expected_size = 4999;
    ASSERT_NE(pack = psx_resident_prepare(&f.spec), nullptr);
    EXPECT_EQ(psx_resident_file_stock(pack, 1), 0u);
}

// A result of 0 means that the callback failed, not that it had nothing to add.
int derive_nothing(PSXResidentSink*, uint32_t, const uint8_t*, uint32_t, uint32_t, void*) { return 0; }
int derive_elsewhere(PSXResidentSink* sink, uint32_t file, const uint8_t* data, uint32_t, uint32_t, void*) {
    // File 0 emits for itself and passes. File 1 then emits for file 0, so the error has to name
    // B.BIN.
    return psx_resident_emit(sink, file == 1 ? 0 : file, 1, nullptr, data, 4);
}
int derive_out_of_range(PSXResidentSink* sink, uint32_t, const uint8_t* data, uint32_t, uint32_t, void*) {
    // The valid indexes are 0 to 3, so 4 is the first one out of range. The refused emit returns
    // 0, and the callback hands that on as its own failure.
    return psx_resident_emit(sink, 4, 1, nullptr, data, 4);
}

TEST(ResidentPack, FailedPreparationsKeepTheReason) {
    struct Case {
        const char* name;
        PSXResidentDeriveFn derive;
        const char* path;
        std::string error;
    } cases[] = {
        {"derive returned 0", derive_nothing, nullptr, "A.BIN: derive failed"},
        {"derived blob of another file", derive_elsewhere, nullptr, "B.BIN: derived blob names another file"},
        {"emit refused", derive_out_of_range, nullptr, "A.BIN: derive failed"},
        {"missing file", nullptr, "NONE.BIN", "NONE.BIN: not found on the disc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resident f;
        f.rt().plan.fingerprint.clear(); // built each time: the key does not cover derive
        // A good preparation first, so the failure has to replace an existing record and clear its
        // byte count.
        ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
        f.spec.derive = c.derive;
        // The spec points into this same vector, so changing the path here is enough for the next
        // request to see it.
        if (c.path) f.files[2].path = c.path;
        EXPECT_EQ(psx_resident_prepare(&f.spec), nullptr);
        const nlohmann::json s = status_of(0);
        EXPECT_EQ(s["state"], "failed");
        EXPECT_EQ(s["error"], c.error);
        EXPECT_EQ(s["bytes"], 0);
        EXPECT_EQ(nlohmann::json::parse(status()).size(), 1u) << "one record per title and format";
    }
}

// While the outer pack derives its first file, the callback prepares packs of the same files
// for other titles and formats: enough new records that the list of residents must move.
struct Nested {
    // Points to the spec being prepared, which the callback copies for its nested requests.
    const PSXResidentSpec* outer = nullptr;
    // Owns the titles, because the nested specs hold bare pointers to their characters. They have
    // to last until the outer call returns.
    std::vector<std::string> titles;
    int prepared = 0;
};
int derive_with_nested_packs(PSXResidentSink* sink, uint32_t file, const uint8_t* data, uint32_t size, void* user) {
    auto* n = static_cast<Nested*>(user);
    // The callback runs once per file, so the nested packs are prepared on the first one and while
    // the outer pack is still incomplete.
    if (file == 0) {
        for (int i = 0; i < 9; ++i) {
            PSXResidentSpec other = *n->outer;
            // Without this the copy would carry the same callback, which would prepare nested
            // packs again without end.
            other.derive = nullptr;
            other.user = nullptr;
            other.title = n->titles[size_t(i)].c_str();
            // The formats alternate as well, with "fmt" for even numbers and "other" for odd ones.
            // The titles alone already make nine separate records.
            other.format = i % 2 ? "other" : "fmt";
            if (psx_resident_prepare(&other)) ++n->prepared;
        }
    }
    return psx_resident_emit(sink, file, 0x30, nullptr, data, size < 8 ? size : 8);
}
// Fits the helper to the callback type, whose fifth argument it does not need.
int derive_with_nested_packs_fn(PSXResidentSink* sink, uint32_t file, const uint8_t* data, uint32_t size, uint32_t,
                                void* user) {
    return derive_with_nested_packs(sink, file, data, size, user);
}

TEST(ResidentPack, APackPreparedInsideADeriveCallbackLeavesTheOuterRecordWhole) {
    Resident f;
    Nested n;
    n.outer = &f.spec;
    for (int i = 0; i < 9; ++i) n.titles.push_back("OTHER" + std::to_string(i));
    f.spec.derive = derive_with_nested_packs_fn;
    f.spec.user = &n;
    const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(n.prepared, 9);
    EXPECT_EQ(psx_resident_file_count(pack), 4u);
    const nlohmann::json all = nlohmann::json::parse(status());
    // The outer record comes first because it is created before its files are derived, and the
    // nine nested ones follow in the order of their calls.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0]["title"], "GAME");
    EXPECT_EQ(all[0]["format"], "fmt");
    EXPECT_EQ(all[0]["state"], "prepared");
    EXPECT_EQ(all[0]["error"], "");
    // One blob per file for the outer pack. The nested packs have none, so a count written to the
    // wrong record would show.
    EXPECT_EQ(all[0]["derived"], 4);
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i]["title"], "OTHER" + std::to_string(i - 1));
        EXPECT_EQ(all[i]["state"], "prepared");
        EXPECT_EQ(all[i]["derived"], 0);
    }
    // The pack handed back is the outer one: its four derived blobs, its files where the disc has them.
    EXPECT_EQ(psx_resident_derived_count(pack), 4u);
    EXPECT_EQ(psx_resident_file_lba(pack, 1), lba_of("B.BIN"));
}

TEST(ResidentPack, FindLbaStaysInsideOneFile) {
    Resident f;
    // A and C only: B's sectors lie between them.
    f.files = {f.files[0], f.files[2]};
    // Assigning to the vector may move its storage, so the pointer in the spec has to be taken
    // again.
    f.spec.files = f.files.data();
    f.spec.file_count = 2;
    const PSXResidentPack* pack = psx_resident_prepare(&f.spec);
    ASSERT_NE(pack, nullptr);
    const uint32_t a = lba_of("A.BIN"), b = lba_of("B.BIN"), c = lba_of("C.BIN");
    // The sizes fix the layout: A.BIN takes two sectors and B.BIN three, with no gap. The cases
    // below depend on it, so a different layout stops the test here.
    ASSERT_EQ(b, a + 2);
    ASSERT_EQ(c, b + 3);
    const uint8_t* a0 = psx_resident_file(pack, 0, nullptr, nullptr);
    // Index 1 is C.BIN in this pack. It holds A.BIN's bytes and shares the blob, so c0 equals a0,
    // and the file index is what tells the two apart.
    const uint8_t* c0 = psx_resident_file(pack, 1, nullptr, nullptr);
    // The limit is the held data and not the file's size: A.BIN ends at byte 3000 but may be read
    // up to 4096. From a + 1 there are 2048 bytes left, so 2049 fails, while a length of 0 at a +
    // 2 still gives the end pointer.
    struct Case {
        const char* name;
        uint32_t lba, length;
        const uint8_t* want;
        uint32_t file;
    } cases[] = {
        {"first sector", a, 2048, a0, 0},
        {"last sector, past the file's size", a + 1, 2048, a0 + 2048, 0},
        {"whole file", a, 4096, a0, 0},
        {"zero bytes at the data's end", a + 2, 0, a0 + 4096, 0},
        {"between two files", b + 1, 1, nullptr, 0},
        {"below the first file", a - 1, 1, nullptr, 0},
        {"running past the data", a + 1, 2049, nullptr, 0},
        {"the other file", c + 1, 2048, c0 + 2048, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // 99 is no valid index, so it shows that a failed lookup leaves the output untouched.
        uint32_t file = 99;
        EXPECT_EQ(psx_resident_find_lba(pack, k.lba, k.length, &file), k.want);
        EXPECT_EQ(file, k.want ? k.file : 99u);
    }
    EXPECT_EQ(psx_resident_find_lba(nullptr, a, 1, nullptr), nullptr);
    // The pack has two files and no derived blobs, so these indexes are the first ones past the
    // end. They give null or 0 and not an access out of bounds.
    EXPECT_EQ(psx_resident_file(pack, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(psx_resident_file_lba(pack, 2), 0u);
    EXPECT_EQ(psx_resident_derived(pack, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(ResidentPack, GuestRangesHashInOrder) {
    CPUState cpu{};
    vdz_test::reset_machine(&cpu);
    Bytes bytes = pattern(700, 9);
    for (size_t i = 0; i < bytes.size(); ++i) psx_write_byte(0x80010000u + uint32_t(i), bytes[i]);
    const std::string empty = sha256_hex({});
    // Start and end are the same, and the end is exclusive, so this is a valid range of no bytes
    // and matches the digest of empty input.
    const uint32_t nothing[] = {0x80010000u, 0x80010000u};
    EXPECT_EQ(psx_resident_guest_ranges_match(nothing, 1, empty.c_str()), 1);
    // Two adjoining ranges of 0x200 = 512 and 0xBC = 188 bytes, together the 700 written above.
    // Their digest equals that of the whole only if they are hashed in order as one stream.
    const uint32_t two[] = {0x80010000u, 0x80010200u, 0x80010200u, 0x800102BCu};
    EXPECT_EQ(psx_resident_guest_ranges_match(two, 2, sha256_hex(bytes).c_str()), 1);
    std::string upper = sha256_hex(bytes);
    for (char& c : upper) c = char(std::toupper(c));
    EXPECT_EQ(psx_resident_guest_ranges_match(two, 2, upper.c_str()), 0);
    const uint32_t backwards[] = {0x80010000u, 0x80010200u, 0x80010300u, 0x80010200u};
    // The digest is that of the first range alone. It would match if the backwards range were
    // skipped, so the whole request must be refused.
    EXPECT_EQ(psx_resident_guest_ranges_match(backwards, 2, sha256_hex(slice(bytes, 0, 512)).c_str()), 0);
    // No ranges at all is refused, even though the digest of empty input is given. That differs
    // from one empty range, which matches.
    EXPECT_EQ(psx_resident_guest_ranges_match(two, 0, empty.c_str()), 0);
}

TEST(ResidentPack, StatusText) {
    std::vector<char> buf(64);
    ASSERT_EQ(psx_resident_status_json(buf.data(), buf.size()), 1);
    EXPECT_STREQ(buf.data(), "[]");
    Resident f;
    // A line break and a two-byte UTF-8 character: the title check lets both through, and the text
    // must then escape the first and keep the second as it is.
    f.spec.title = "GA\nME\xC3\xA9";
    ASSERT_NE(psx_resident_prepare(&f.spec), nullptr);
    const std::string text = status();
    EXPECT_NE(text.find("\"title\":\"GA\\u000aME\xC3\xA9\""), std::string::npos) << text;
    // Exactly as long as the text, so just the terminating zero does not fit. The call must refuse
    // and leave the buffer untouched instead of cutting the text off.
    std::vector<char> exact(text.size(), 'x');
    EXPECT_EQ(psx_resident_status_json(exact.data(), exact.size()), 0);
    EXPECT_EQ(exact[0], 'x') << "nothing written";
    std::vector<char> fits(text.size() + 1);
    EXPECT_EQ(psx_resident_status_json(fits.data(), fits.size()), 1);
    EXPECT_EQ(std::string(fits.data()), text);
    const nlohmann::json s = nlohmann::json::parse(text).at(0);
    EXPECT_EQ(s["title"], "GA\nME\xC3\xA9");
    EXPECT_EQ(s["format"], "fmt");
    EXPECT_EQ(s["files"], 4);
    EXPECT_EQ(s["bytes"], 4096 + 6144 + 2048) << "A, B, D; C shares A's blob";
    EXPECT_GE(s["ms"].get<double>(), 0.0);
}

TEST(ResidentPack, EventRing) {
    std::vector<char> buf(4 << 20);
    ASSERT_EQ(psx_resident_events_json(buf.data(), buf.size(), 0, -1, 4096), 1);
    EXPECT_STREQ(buf.data(), "{\"total\":0,\"capacity\":8192,\"entries\":[]}");

    // Eight more events than the ring holds, so the oldest, 0 to 7, are overwritten. A hundred
    // events share each frame, and the last one, 8199, falls in frame 81.
    for (uint32_t i = 0; i < 8200; ++i) {
        s_frame_count = i / 100;
        // Even events have no name and show as "?". The file number starts below zero, and the
        // last argument runs through 0, 1 and 2 to show how served is stored.
        psx_resident_record(i % 2 ? "serve" : nullptr, int32_t(i) - 5, i, 2048 * i, int(i % 3));
    }
    ASSERT_EQ(psx_resident_events_json(buf.data(), buf.size(), 0, -1, 100000), 1);
    nlohmann::json j = nlohmann::json::parse(buf.data());
    // The total counts all events ever recorded, also those the ring has dropped. The entries stop
    // at the capacity, however many are asked for.
    EXPECT_EQ(j["total"], 8200);
    ASSERT_EQ(j["entries"].size(), 8192u);
    EXPECT_EQ(j["entries"][0]["seq"], 8);
    EXPECT_EQ(j["entries"][0]["op"], "?");
    // Event 8 was recorded with file 8 - 5 = 3.
    EXPECT_EQ(j["entries"][0]["file"], 3);
    EXPECT_EQ(j["entries"][8191]["seq"], 8199);
    EXPECT_EQ(j["entries"][8191]["op"], "serve");
    // 8199 % 3 is 0, and for event 8198 the remainder is 2, which is reported as 1.
    EXPECT_EQ(j["entries"][8191]["served"], 0);
    EXPECT_EQ(j["entries"][8190]["served"], 1) << "any non-zero value is 1";
    EXPECT_EQ(j["entries"][8191]["frame"], 81);

    // Frames 10 to 11, newest 150 of them: 50 of frame 10 and 100 of frame 11, oldest first.
    ASSERT_EQ(psx_resident_events_json(buf.data(), buf.size(), 10, 11, 150), 1);
    j = nlohmann::json::parse(buf.data());
    ASSERT_EQ(j["entries"].size(), 150u);
    // Frames 10 and 11 are events 1000 to 1199. The newest 150 of those start at 1050, and they
    // are still listed in rising order.
    EXPECT_EQ(j["entries"][0]["seq"], 1050);
    EXPECT_EQ(j["entries"][149]["seq"], 1199);

    // A limit of 0 asks for no entries but still returns the counts.
    ASSERT_EQ(psx_resident_events_json(buf.data(), buf.size(), 0, -1, 0), 1);
    EXPECT_STREQ(buf.data(), "{\"total\":8200,\"capacity\":8192,\"entries\":[]}");
    EXPECT_EQ(psx_resident_events_json(buf.data(), 10, 0, -1, 1), 0);
}

TEST(ResidentPack, PackPastTheFileLimitIsNotWritten) {
    vdz_test::TempDir t;
    // Filled in by hand, since a pack of this size could not be built from the small test image.
    PSXResidentPack pack;
    pack.files.push_back({20, 2048, 2048, 1, 0});
    pack.blobs.push_back({0, 2048, {}});
    // The buffer stays at 2048 bytes. The total below is just a claimed figure, so the test needs
    // neither the memory nor the disk space.
    pack.buffers.emplace_back(2048, 0);
    // With one file and one blob the file has 96 + 20 + 48 bytes before the data. Subtracting them
    // from 0x80000000 gives the largest data size allowed, and the 1 goes past it.
    pack.total = 0x80000000ull - 96 - 20 - 48 + 1; // one byte over as a file
    std::string error;
    const fs::path p = t / "c" / "fmt-0.pack";
    EXPECT_FALSE(VAVAdadizV4::resident::write_pack(pack, p, {}, "fmt", 3, error));
    EXPECT_EQ(error, "pack size limit");
    // The folder is missing as well, so the limit is checked before anything is created on disk.
    EXPECT_FALSE(fs::exists(t / "c"));
}

// Loading holds the data region in one allocation: one the system refuses is a cache that
// cannot be used, never an abort.
TEST(ResidentPack, RefusedAllocationRejectsTheCache) {
    vdz_test::TempDir t;
    // A valid head claiming 1.5 GiB of data in a sparse file.
    const uint64_t L = 3ull << 29;
    PSXResidentPack pack;
    pack.files.push_back({20, 2048, 2048, 1, 0});
    // The blob is the file's zero tail, with its true digest: only the allocation can fail.
    PSXResidentPack::Blob zeros{L - 2048, 2048, {}};
    psx_sha256_compute(Bytes(2048, 0).data(), 2048, zeros.sha256.data());
    pack.blobs.push_back(zeros);
    pack.buffers.emplace_back(2048, 0);
    pack.total = L;
    const fs::path p = t / "fmt-1.pack";
    std::string error;
    // Written small, then grown: the head is all that is checked before the allocation.
    PSXResidentPack small = pack;
    // The small version puts the blob at the start of 2048 bytes of data. That is consistent in
    // itself, so write_pack accepts it and produces a proper head to patch.
    small.blobs[0].offset = 0;
    small.total = 2048;
    ASSERT_TRUE(VAVAdadizV4::resident::write_pack(small, p, {}, "fmt", 3, error)) << error;
    Bytes bytes = vdz_test::read_bytes(p);
    // Patch L and the blob offset, then the table digest.
    for (int i = 0; i < 8; ++i) bytes[56 + i] = uint8_t(L >> (8 * i)), bytes[84 + i] = uint8_t((L - 2048) >> (8 * i));
    uint8_t sha[32];
    unsigned n = 0;
    // 132 = 64 + 20 + 48 bytes of head and tables. The digest takes the next 32, so the data
    // starts at 164.
    EVP_Digest(bytes.data(), 132, sha, &n, EVP_sha256(), nullptr);
    std::memcpy(bytes.data() + 132, sha, 32);
    // Cuts the data off so that the resize below fills the whole region. Bytes added that way read
    // as zeros, which matches the blob's digest, and on most filesystems they take no disk space.
    bytes.resize(164);
    vdz_test::write_bytes(p, bytes);
    fs::resize_file(p, 164 + L);

    // The limit on address space holds for the whole process, and a failed allocation might abort
    // it. In a child neither can harm the test runner.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for what the child maps already and 512 MiB more, short of the 1.5 GiB.
        unsigned long pages = 0;
        // The first number in statm is the size of the process's address space in pages. It has to
        // be added in, because the limit counts what is already mapped.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        const bool loaded = VAVAdadizV4::resident::load_pack(p, {}, 1).has_value();
        // Leaves without running destructors or exit handlers, which would otherwise delete the
        // parent's temporary folder. The code is 0 when the load was refused, as it should be.
        _exit(loaded ? 1 : 0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    // An abort would end the child by a signal, so this separates a crash from a load that wrongly
    // succeeded.
    ASSERT_TRUE(WIFEXITED(st)) << "the child died of signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

} // namespace
