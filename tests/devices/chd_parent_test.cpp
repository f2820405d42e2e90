// Delta CHDs: children from chdman over a parent, read through the parent
// and compared with what chdman itself extracts with that parent.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>

#include "devices/chd/chd_file.h"
#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/child_process.h"

using namespace disc_test;
using namespace vdz::chd;

namespace {

// Closes the file on every way out of a test, including an ASSERT that returns early. f is still
// null there if the open failed or was never tried.
struct ChdHandle {
    chd_file* f = nullptr;
    ~ChdHandle() { chd_close(f); }
};

// ASSERT needs a function returning void, and it leaves only this one. After a failed chdman run
// the test is marked as failed, but the caller carries on with whatever files exist.
void run_ok(const std::vector<std::string>& argv) {
    const vdz_test::ChildResult r = vdz_test::run_child(argv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
}

// The .bin chdman extractcd writes: each track's stored sectors in order,
// audio little-endian, without the frames that pad tracks to 4.
Bytes bin_through_reader(chd_file* f) {
    const chd_header* h = chd_get_header(f);
    Bytes hunk(h->hunkbytes), out;
    // -1 matches no hunk number, so the first frame always causes a read. After that a hunk is
    // read again only when the frame moves into another one.
    int64_t cached = -1;
    // Counts frames as the CHD lays them out, padding included, so it runs on across tracks and is
    // not reset for each one.
    uint64_t frame = 0;
    for (uint32_t i = 0;; ++i) {
        char meta[256] = {};
        uint32_t len = 0;
        // The loop ends at the first track index without metadata. The buffer is zeroed and one
        // byte longer than the 255 offered, so the text stays terminated for sscanf.
        if (chd_get_metadata(f, CDROM_TRACK_METADATA2_TAG, i, meta, 255, &len, nullptr, nullptr) != CHDERR_NONE) break;
        char type[64] = {};
        int track = 0, frames = 0;
        // %*s reads the subtype without storing or counting it, hence three conversions, not four.
        EXPECT_EQ(std::sscanf(meta, "TRACK:%d TYPE:%63s SUBTYPE:%*s FRAMES:%d", &track, type, &frames), 3);
        for (int k = 0; k < frames; ++k, ++frame) {
            // A frame takes 2448 bytes. With hunks of four frames (9792 bytes), frame 5 starts at
            // 12240, which is hunk 1, offset 2448.
            const uint32_t n = uint32_t(frame * 2448 / h->hunkbytes);
            if (n != cached) {
                EXPECT_EQ(chd_read(f, n, hunk.data()), CHDERR_NONE) << n;
                cached = n;
            }
            const uint8_t* s = &hunk[frame * 2448 % h->hunkbytes];
            const size_t at = out.size();
            // Keeps the 2352 sector bytes and drops the 96 that follow them in the frame.
            out.insert(out.end(), s, s + 2352);
            if (std::string(type) == "AUDIO")
                for (size_t b = at; b < out.size(); b += 2) std::swap(out[b], out[b + 1]);
        }
        // Rounds up to the next multiple of four, where the next track starts: 301 becomes 304,
        // and 300 stays 300.
        frame = (frame + 3) / 4 * 4;
    }
    return out;
}

// The images that the tests share. The first row holds possible parents, the second the children
// and the cue sheet of the first child. overhang_bin is that child's source, kept in memory as the
// expected result.
struct Family {
    fs::path parent, parent_cdzl, parent_small_hunks, other_disc;
    fs::path child_cue, child, shifted_child, overhang_child, copied_child;
    Bytes overhang_bin;
};

// The pressed disc as parent. The child changes a few data sectors; the
// shifted child has four more Form 2 sectors, so its audio sits half a hunk
// off the parent's and references straddle parent hunks.
const Family& family() {
    // Built once, on the first call, and then reused, because each image costs a chdman run. The
    // order inside matters: a child can be made only after its parent exists.
    static const Family fam = [] {
        const DiscSet& d = discs();
        Family f;
        f.parent = make_chd(d.pressed_cue, "parent.chd", "");
        f.parent_cdzl = make_chd(d.pressed_cue, "parent_cdzl.chd", "cdzl,cdfl");
        f.parent_small_hunks = make_chd(d.pressed_cue, "parent_small.chd", "", 2448 * 4);
        f.other_disc = make_chd(d.cue, "other_disc.chd", "");

        Bytes bin = read_bytes(d.pressed_bin);
        Bytes user(2048, 0x5A);
        // Only these three sectors differ from the pressed disc, so the rest of the child can
        // refer to the parent. Each is rebuilt whole for its own address, not patched in its user
        // data alone.
        for (uint32_t lba : {20u, 21u, d.data_sectors + 3}) {
            PS1::cd::build_mode2_form1(lba, user.data(), &bin[size_t(lba) * 2352]);
        }
        write_bytes(scratch_dir() / "child.bin", bin);
        f.child_cue = scratch_dir() / "child.cue";
        std::string cue = [&] {
            const Bytes c = read_bytes(d.pressed_cue);
            return std::string(c.begin(), c.end());
        }();
        const std::string from = "pressed.bin";
        // The copied cue sheet must name the changed image. If "pressed.bin" were not found in it,
        // replace() would throw for a position past the end.
        write_text(f.child_cue, cue.replace(cue.find(from), from.size(), "child.bin"));
        f.child = make_child_chd(f.child_cue, "child.chd", f.parent);

        // The first sector after the pressed disc's Form 2 sectors, where the audio starts and the
        // four extra sectors go in.
        const uint32_t data_end = d.data_sectors + d.pressed_form2_sectors;
        const Bytes pressed = read_bytes(d.pressed_bin);
        // Joins the changed data sectors, four new Form 2 sectors, the untouched audio and an
        // optional tail, then writes the .bin and .cue. It returns the bytes so that a caller can
        // compare against them.
        auto shifted_disc = [&](const std::string& name, uint32_t tail_sectors) {
            Bytes b(bin.begin(), bin.begin() + size_t(data_end) * 2352);
            for (uint32_t i = 0; i < 4; ++i) {
                Bytes s(2352), payload(2324, uint8_t(i));
                // The new sectors carry on the disc's addresses from data_end, and each has its
                // own fill byte, so no two are alike.
                PS1::cd::build_mode2_form2(data_end + i, payload.data(), s.data());
                b.insert(b.end(), s.begin(), s.end());
            }
            b.insert(b.end(), pressed.begin() + size_t(data_end) * 2352, pressed.end());
            const Bytes tail = audio(tail_sectors, 99);
            b.insert(b.end(), tail.begin(), tail.end());
            write_bytes(scratch_dir() / (name + ".bin"), b);
            // The audio indexes move with the four added sectors: INDEX 00 of track 2 is at
            // data_end + 4, and INDEX 01 is 150 sectors (two seconds at 75 a second) later, at
            // data_end + 154.
            write_text(scratch_dir() / (name + ".cue"),
                       "FILE \"" + name +
                           ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    INDEX 00 " +
                           msf(data_end + 4) + "\n    INDEX 01 " + msf(data_end + 154) +
                           "\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 " + msf(data_end + 454) + "\n");
            return b;
        };
        // Unique audio at the end keeps every reference inside the parent.
        shifted_disc("shifted", 16);
        f.shifted_child = make_child_chd(scratch_dir() / "shifted.cue", "shifted_child.chd", f.parent);
        // No tail here, so the disc ends with the parent's own last audio, four sectors later than
        // in the parent.
        f.overhang_bin = shifted_disc("overhang", 0);
        f.overhang_child = make_child_chd(scratch_dir() / "overhang.cue", "overhang_child.chd", f.parent);

        // chdman copy: the child re-made over the other-codec parent.
        f.copied_child = scratch_dir() / "copied_child.chd";
        // -ip is the parent needed to read the child and -op the one the copy is written against.
        // Both hold the same disc, so the copy's contents must not change.
        run_ok({"chdman", "copy", "-i", f.child.string(), "-ip", f.parent.string(), "-o", f.copied_child.string(),
                "-op", f.parent_cdzl.string(), "-f"});
        return f;
    }();
    return fam;
}

// The child's logical data through its parent, against the SHA-1 chdman
// recorded when it wrote the child.
bool logical_data_matches_raw_sha1(chd_file* f) {
    // Hashes the data only, with no metadata, since that is what rawsha1 covers.
    const chd_header* h = chd_get_header(f);
    Bytes hunk(h->hunkbytes);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    uint64_t left = h->logicalbytes;
    for (uint32_t i = 0; i < h->totalhunks; ++i) {
        if (chd_read(f, i, hunk.data()) != CHDERR_NONE) {
            EVP_MD_CTX_free(ctx);
            return false;
        }
        // The last hunk can reach past the logical size, and that padding must stay out of the
        // hash. With 9792-byte hunks and 12240 logical bytes, the two steps hash 9792 and then
        // 2448.
        const size_t n = size_t(std::min<uint64_t>(left, h->hunkbytes));
        EVP_DigestUpdate(ctx, hunk.data(), n);
        left -= n;
    }
    uint8_t digest[20];
    EVP_DigestFinal_ex(ctx, digest, nullptr);
    EVP_MD_CTX_free(ctx);
    return std::memcmp(digest, h->rawsha1, 20) == 0;
}

// The name keeps one case's output apart from another's in the shared scratch directory, and -f
// lets a repeated run overwrite its old files.
Bytes chdman_extract(const fs::path& child, const fs::path& parent, const std::string& name) {
    const fs::path cue = scratch_dir() / (name + ".cue"), bin = scratch_dir() / (name + ".bin");
    run_ok({"chdman", "extractcd", "-i", child.string(), "-ip", parent.string(), "-o", cue.string(), "-ob",
            bin.string(), "-f"});
    return read_bytes(bin);
}

// Pointers to members rather than paths: the cases are created when the suite is registered, and
// this way family() and its chdman runs wait until a test needs them.
struct ChildCase {
    const char* name;
    fs::path Family::*child;
    fs::path Family::*parent;
};

// Makes gtest show the case's name in its messages instead of the raw bytes of the struct.
void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.name; }

class ChdChild : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChdChild, ReadsAsChdmanExtractsItWithItsParent) {
    const ChildCase& c = GetParam();
    const Family& fam = family();
    const Bytes want = chdman_extract(fam.*c.child, fam.*c.parent, std::string("extract_") + c.name);
    // Declared parent first, so the handles are destroyed in reverse: the child closes while the
    // parent it reads through is still open.
    ChdHandle parent, child;
    ASSERT_EQ(chd_open((fam.*c.parent).c_str(), CHD_OPEN_READ, nullptr, &parent.f), CHDERR_NONE);
    ASSERT_EQ(chd_open((fam.*c.child).c_str(), CHD_OPEN_READ, parent.f, &child.f), CHDERR_NONE);
    const Bytes got = bin_through_reader(child.f);
    ASSERT_EQ(got.size(), want.size());
    // A plain bool comparison keeps a mismatch from printing two whole disc images. The size is
    // asserted beforehand, so a short result is reported as such.
    EXPECT_TRUE(got == want);
    chd_stats st;
    chd_get_stats(child.f, &st);
    // Equal bytes alone would not show that the parent was used; a child holding all its own data
    // would pass too.
    EXPECT_GT(st.hunks_parent, 0u) << "the child must lean on its parent";
    EXPECT_TRUE(logical_data_matches_raw_sha1(child.f));
    if (std::string(c.name) == "straddling") {
        // The four-sector shift is there to produce hunks that draw on two neighbouring parent
        // hunks, and this count shows that such hunks were really read.
        EXPECT_GT(st.hunks_parent_split, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Children, ChdChild,
                         ::testing::Values(ChildCase{"createcd", &Family::child, &Family::parent},
                                           ChildCase{"other_codec_parent", &Family::child, &Family::parent_cdzl},
                                           ChildCase{"straddling", &Family::shifted_child, &Family::parent},
                                           ChildCase{"copy", &Family::copied_child, &Family::parent_cdzl}),
                         [](const auto& info) { return std::string(info.param.name); });

// chdman may point the last hunk of a child at parent units running past the
// parent's end, meaning zeros there: its own verify then stops with "Hunk out
// of range" and extractcd returns those frames wrong. Read as zeros, the child
// gives back its source and the SHA-1 chdman recorded for it.
TEST(ChdChild, ReferencePastTheParentsEndReadsAsZeros) {
    const Family& fam = family();
    ChdHandle parent, child;
    ASSERT_EQ(chd_open(fam.parent.c_str(), CHD_OPEN_READ, nullptr, &parent.f), CHDERR_NONE);
    ASSERT_EQ(chd_open(fam.overhang_child.c_str(), CHD_OPEN_READ, parent.f, &child.f), CHDERR_NONE);
    // Compared with the source bytes kept by family(), as chdman's own extract cannot serve as the
    // measure here.
    EXPECT_TRUE(bin_through_reader(child.f) == fam.overhang_bin);
    EXPECT_TRUE(logical_data_matches_raw_sha1(child.f));
}

TEST(ChdChild, WrongOrMissingParentsAreRefused) {
    const Family& fam = family();
    struct Case {
        const char* what;
        fs::path parent; // empty: none
        chd_error want;
    } cases[] = {
        {"no parent", {}, CHDERR_REQUIRES_PARENT},
        {"another disc", fam.other_disc, CHDERR_INVALID_PARENT},
        {"other hunk size", fam.parent_small_hunks, CHDERR_INVALID_PARENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChdHandle parent, child;
        // With no parent in the case, parent.f stays null and is passed on as such, which is how a
        // caller says it has none.
        if (!c.parent.empty()) {
            ASSERT_EQ(chd_open(c.parent.c_str(), CHD_OPEN_READ, nullptr, &parent.f), CHDERR_NONE);
        }
        EXPECT_EQ(chd_open(fam.child.c_str(), CHD_OPEN_READ, parent.f, &child.f), c.want);
        // A refused open must leave the handle null, or the destructor would close something that
        // was never opened.
        EXPECT_EQ(child.f, nullptr);
    }
    // A stand-alone image has no use for a parent.
    ChdHandle parent, plain;
    ASSERT_EQ(chd_open(fam.parent.c_str(), CHD_OPEN_READ, nullptr, &parent.f), CHDERR_NONE);
    // The parent itself is a good one, so the refusal comes from pairing it with an image that
    // needs none. The error differs from the one for a wrong parent.
    EXPECT_EQ(chd_open(fam.other_disc.c_str(), CHD_OPEN_READ, parent.f, &plain.f), CHDERR_INVALID_PARAMETER);
}

TEST(ChdChild, DoesNotMountAsADisc) {
    PS1::ISOReader r;
    // Open() takes just the path, so there is no way to hand over a parent. The reader must stay
    // closed and pass on the reason instead of mounting a disc with holes.
    EXPECT_FALSE(r.Open(family().child.string()));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.LastCHDError(), CHDERR_REQUIRES_PARENT);
}

} // namespace
