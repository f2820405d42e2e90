// Replay files: the reader's replay checks on files put together byte by byte from the
// layout, the writer's file (bytes, entry order, name, removal on failure) read back
// independently, and the verdict file's text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "route_file_writer.h"
#include "savestate/replay/replay_file.h"
#include "support/temp_dir.h"

namespace {

using route_test::Bytes;
using route_test::entry;
using route_test::put16;
using route_test::put32;
using namespace psx::savestate;

// Size in bytes of one memory card image, 128 KiB.
constexpr uint32_t kCard = 131072;
const std::string kPin = "0123456789abcdef0123456789abcdef01234567";

// A replay as the layout describes it; each field can be spoilt by a case.
struct ReplaySpec {
    uint32_t frames = 5;
    uint32_t record_size = 12;
    // The anchor and the power-on entry are the two ways a replay can start. The reader wants
    // exactly one of them, and a power-on start needs the cards entry as well.
    bool anchor = false;
    bool power_on = true;
    bool cards = true;
    // Bit 0 stands for card 1 and bit 1 for card 2. The images of the set bits follow the mask, so
    // 2 means one image, that of card 2.
    uint32_t card_mask = 2;
    bool identity = true;
    bool end_marker = true;                            // an END marker at the frame count
    std::vector<std::pair<uint8_t, uint32_t>> markers; // kind, frame: in place of it
    // Has to match the frame of the END marker, so a case that moves the marker moves this too
    // unless the mismatch is its point.
    int checkpoint_frame = 5;                          // -1: none
    Bytes extra;                                       // more entries, after the rest

    // Writes whatever the fields say without checking it, since most cases want a file that breaks
    // a rule. The extra entries go before the markers and the checkpoint.
    Bytes build() const {
        Bytes ext;
        auto add = [&](const Bytes& e) { ext.insert(ext.end(), e.begin(), e.end()); };
        if (identity) add(route_test::identity(kPin));
        if (anchor) add(entry(0x301, Bytes{'P', 'S', 'X', 'B', 1, 2, 3}));
        if (power_on) add(entry(0x306, Bytes{0, 0, 0, 0}));
        if (cards) {
            // Each image is filled with 0x10 plus its bit number, so card 2's bytes are 0x11. A
            // mask of 4 sets neither bit the loop looks at, which leaves an entry of the mask word
            // alone.
            Bytes p;
            put32(p, card_mask);
            for (int bit = 0; bit < 2; ++bit)
                if (card_mask & (1u << bit)) p.insert(p.end(), kCard, uint8_t(0x10 + bit));
            add(entry(0x307, p));
        }
        add(extra);
        if (end_marker) add(route_test::marker(frames, 3));
        // The pairs hold the kind first, while marker() takes the frame first.
        for (auto [kind, frame] : markers) add(route_test::marker(frame, kind));
        if (checkpoint_frame >= 0) {
            Bytes c;
            put32(c, uint32_t(checkpoint_frame));
            put32(c, 0);
            // 4144 = 16 bytes of frame, zero word and cycles, 32 of SHA-256 and 512 page hashes of
            // 8 bytes. The zeros pass, so the reader does not judge the hashes.
            c.resize(4144, 0);
            add(entry(0x80000111u, c));
        }
        Bytes records;
        for (uint32_t n = 1; n <= frames; ++n) {
            if (record_size == 12) {
                route_test::dualshock_record(records, n, 0xFFFF, 0);
                continue;
            }
            // The 8-byte digital record: sequence number, buttons with none held, and a zero
            // half-word.
            put32(records, n);
            put16(records, 0xFFFF);
            put16(records, 0);
        }
        return route_test::v3(record_size, frames, ext, records);
    }
};

// The reader gets these as bare pointers, so their sizes must be the capacities it works with.
struct Tables {
    std::unique_ptr<InputRouteMeta> meta = std::make_unique<InputRouteMeta>();
    std::unique_ptr<ReplayFileInfo> info = std::make_unique<ReplayFileInfo>();
    std::vector<InputRouteDualShockStep> steps = std::vector<InputRouteDualShockStep>(INPUT_ROUTE_STEP_CAPACITY);
    std::vector<ReplayMarker> markers = std::vector<ReplayMarker>(INPUT_ROUTE_MAX_MARKERS);
    std::vector<InputRouteCheckpoint> checkpoints = std::vector<InputRouteCheckpoint>(INPUT_ROUTE_MAX_CHECKPOINTS);

    std::string read(FILE* f) {
        const char* r =
            input_route_v3_read_ex(f, meta.get(), steps.data(), markers.data(), checkpoints.data(), info.get());
        return r ? r : "";
    }
    std::string read(const Bytes& bytes) {
        // fmemopen takes a writable buffer, hence the copy. It must outlive the stream, which is
        // closed before the function returns.
        Bytes copy = bytes;
        FILE* f = fmemopen(copy.data(), copy.size(), "rb");
        const std::string r = read(f);
        std::fclose(f);
        return r;
    }
};

Bytes u32s(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) put32(b, w);
    return b;
}

// The pixel count is separate from the width and height so that a case can make them disagree. A
// 256 by 256 picture takes 4 + 4 * 65,536 = 262,148 bytes, and one more pixel gives the 262,152
// that is refused.
Bytes thumbnail(uint32_t w, uint32_t h, size_t pixels) {
    Bytes p;
    put16(p, uint16_t(w));
    put16(p, uint16_t(h));
    p.resize(4 + 4 * pixels, 0x7F);
    return p;
}

// A count word and 20 bytes per digest. All the digests are the same filler and still pass, so it
// is the length and the count that the cases below test.
Bytes digests(uint32_t count) {
    Bytes p;
    put32(p, count);
    p.resize(4 + 20 * size_t(count), 0x11);
    return p;
}

TEST(ReplayFileReader, ReadsAPowerOnReplayWithOneCard) {
    Tables t;
    ReplaySpec spec;
    spec.extra = route_test::text_entry(0x302, "cd_speed=2\nmods=none");
    ASSERT_EQ(t.read(spec.build()), "");
    EXPECT_EQ(t.meta->frame_count, 5u);
    EXPECT_EQ(t.info->power_on, 1);
    EXPECT_EQ(t.info->cards_present, 1);
    EXPECT_EQ(t.info->card_mask, 2u);
    EXPECT_STREQ(t.info->settings, "cd_speed=2\nmods=none");
    EXPECT_EQ(t.markers[0].kind, 3u);
    EXPECT_EQ(t.markers[0].frame, 5u);
    // Exactly one image, card 2's: 28-byte header, identity, power-on, cards entry head and mask.
    const Bytes bytes = spec.build();
    // The offset counts from the start of the file, so it can index the file's bytes directly.
    const size_t at = t.info->cards_offset;
    ASSERT_LE(at + kCard, bytes.size());
    EXPECT_EQ(bytes[at], 0x11);
    EXPECT_EQ(bytes[at + kCard - 1], 0x11);
    EXPECT_EQ(bytes[at - 4], 2); // the mask word before it
}

// spoil is a plain function pointer, so the lambdas in the table cannot capture anything.
struct Refusal {
    const char* name;
    void (*spoil)(ReplaySpec&);
    const char* reason; // "" accepted
};

// Each row changes a sound replay just enough to reach one check. The vblank row turns power_on
// off because build() would otherwise write entry 0x306 twice. In names, bytes from 0x80 up pass
// as UTF-8 while control bytes and DEL do not; settings may hold line feeds but no CR. Five frames
// allow six digests, one more than the frame count, and seven are refused.
const Refusal kRefusals[] = {
    {"anchor and power-on", [](ReplaySpec& s) { s.anchor = true; }, "replay has an anchor and a power-on start"},
    {"neither start", [](ReplaySpec& s) { s.power_on = s.cards = false; }, "replay anchor missing"},
    {"anchor alone", [](ReplaySpec& s) { s.anchor = true, s.power_on = s.cards = false; }, ""},
    {"power-on without cards", [](ReplaySpec& s) { s.cards = false; }, "replay cards missing"},
    {"no identity", [](ReplaySpec& s) { s.identity = false; }, "replay identity missing"},
    {"END at frame count - 1",
     [](ReplaySpec& s) {
         // END stands one frame early, at 4 of 5. The checkpoint moves with it; left at 5 it would
         // have no marker and could be refused for that instead. The "no marker" row drops its
         // checkpoint for the same reason.
         s.end_marker = false, s.markers = {{3, 4}}, s.checkpoint_frame = 4;
     },
     "replay END marker missing"},
    {"last marker not END",
     [](ReplaySpec& s) {
         // An END marker is there, at frame 2, but the last marker, at the frame count, has kind
         // 2. The checkpoint at 5 still has its marker.
         s.end_marker = false, s.markers = {{3, 2}, {2, 5}};
     },
     "replay END marker missing"},
    {"no marker", [](ReplaySpec& s) { s.end_marker = false, s.checkpoint_frame = -1; }, "replay END marker missing"},
    {"END checkpoint elsewhere",
     [](ReplaySpec& s) {
         // The checkpoint has a marker at frame 2, so the general route rule holds; what is
         // missing is a checkpoint at the END marker's frame.
         s.end_marker = false, s.markers = {{1, 2}, {3, 5}}, s.checkpoint_frame = 2;
     },
     "replay END checkpoint missing"},
    {"marker kind 4",
     [](ReplaySpec& s) {
         // Kinds 1 to 3 are known; 4 is the first one past them.
         s.end_marker = false, s.markers = {{4, 5}};
     },
     "marker kind"},
    {"card mask 4", [](ReplaySpec& s) { s.card_mask = 4; }, "replay cards length"},
    {"power-on vblank 1", [](ReplaySpec& s) { s.power_on = false, s.extra = entry(0x306, u32s({1})); },
     "replay power-on vblank"},
    {"largest thumbnail", [](ReplaySpec& s) { s.extra = entry(0x80000304u, thumbnail(256, 256, 256 * 256)); }, ""},
    {"thumbnail of 262,152 bytes",
     [](ReplaySpec& s) { s.extra = entry(0x80000304u, thumbnail(256, 256, 256 * 256 + 1)); },
     "replay thumbnail length"},
    {"thumbnail size mismatch", [](ReplaySpec& s) { s.extra = entry(0x80000304u, thumbnail(2, 2, 3)); },
     "replay thumbnail length"},
    {"thumbnail width 0", [](ReplaySpec& s) { s.extra = entry(0x80000304u, thumbnail(0, 2, 0)); },
     "replay thumbnail length"},
    {"name of 96 bytes", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000305u, std::string(96, 'n')); },
     ""},
    {"name of 97 bytes", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000305u, std::string(97, 'n')); },
     "replay name length"},
    {"name with a tab", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000305u, "a\tb"); },
     "replay name byte"},
    {"name with DEL", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000305u, "a\x7f"); },
     "replay name byte"},
    {"UTF-8 name", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000305u, "Gale \xC2\xB7 Crest"); }, ""},
    {"settings with CR", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x302, "a=1\r\nb=2"); },
     "replay settings byte"},
    {"settings of 4,097 bytes", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x302, std::string(4097, 'x')); },
     "replay settings length"},
    {"product with a tab", [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000308u, "a\tb"); },
     "replay product byte"},
    {"product of 1,025 bytes",
     [](ReplaySpec& s) { s.extra = route_test::text_entry(0x80000308u, std::string(1025, 'p')); },
     "replay product length"},
    {"frame count + 1 digests", [](ReplaySpec& s) { s.extra = entry(0x303, digests(6)); }, ""},
    {"frame count + 2 digests", [](ReplaySpec& s) { s.extra = entry(0x303, digests(7)); }, "replay digests length"},
    {"digest length mismatch",
     [](ReplaySpec& s) {
         // The count of 1 calls for 4 + 20 = 24 bytes, but the payload has 5.
         s.extra = entry(0x303, Bytes{1, 0, 0, 0, 9});
     },
     "replay digests length"},
    {"two settings",
     [](ReplaySpec& s) {
         s.extra = route_test::text_entry(0x302, "a=1");
         // The second entry is identical to the first, so the refusal is about the repeated tag
         // and not about differing contents.
         const Bytes again = route_test::text_entry(0x302, "a=1");
         s.extra.insert(s.extra.end(), again.begin(), again.end());
     },
     "duplicate replay settings"},
    {"empty anchor", [](ReplaySpec& s) { s.power_on = s.cards = false, s.extra = entry(0x301, Bytes{}); },
     "replay anchor length"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ReplayFileRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReplayFileRefusals, StopAtTheFirstFailedCheck) {
    ReplaySpec spec;
    GetParam().spoil(spec);
    Tables t;
    EXPECT_EQ(t.read(spec.build()), GetParam().reason);
    if (*GetParam().reason) {
        // A refused replay leaves both records zero.
        const auto* m = reinterpret_cast<const uint8_t*>(t.meta.get());
        const auto* i = reinterpret_cast<const uint8_t*>(t.info.get());
        EXPECT_TRUE(std::all_of(m, m + sizeof(InputRouteMeta), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(i, i + sizeof(ReplayFileInfo), [](uint8_t b) { return b == 0; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayFileRefusals, ::testing::ValuesIn(kRefusals), [](const auto& info) {
    std::string n;
    // GoogleTest accepts letters, digits and underscores in these names and wants them unique, so
    // two case names must differ in more than punctuation. "END at frame count - 1" becomes
    // END_at_frame_count___1. The cast keeps bytes from 0x80 up out of isalnum as negative values.
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(ReplayFileReader, RefusesDigitalAndTwoPortRecords) {
    Tables t;
    ReplaySpec digital;
    digital.record_size = 8;
    EXPECT_EQ(t.read(digital.build()), "digital records not admitted");
    // Their records have the size the reader wants, so it is the layout entry that gets them
    // refused.
    ReplaySpec two_ports; // two digital pads: 12-byte records too
    two_ports.extra = entry(0x201, Bytes{2, 0, 0, 0, 1, 1});
    EXPECT_EQ(t.read(two_ports.build()), "declared port layout not supported");
}

TEST(ReplayFileEntry, PadsToAMultipleOfFour) {
    char buf[64] = {};
    FILE* f = fmemopen(buf, sizeof buf, "wb");
    ASSERT_EQ(input_route_v3_put_entry(f, 0x80000305u, "abcde", 5), 1);
    // The position is read while the stream is open, and the buffer is compared after fclose,
    // which flushes the bytes into it. The entry takes 8 + 5 + 3 = 16 bytes, and its length field
    // keeps the unpadded 5.
    const long at = std::ftell(f);
    std::fclose(f);
    EXPECT_EQ(at, 16);
    const uint8_t want[16] = {0x05, 0x03, 0x00, 0x80, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    EXPECT_EQ(std::memcmp(buf, want, 16), 0);
}

// ---- The writer ----

class ReplayWriter : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    // recording() hands out bare pointers into inputs, ram and cards. A recording is therefore
    // good for as long as the fixture lives, and a second call to recording() refills inputs under
    // the first one.
    std::vector<ReplayFrameInput> inputs;
    std::vector<uint8_t> ram = std::vector<uint8_t>(2u << 20);
    std::vector<uint8_t> cards = std::vector<uint8_t>(2 * kCard);
    std::string saved_tz;

    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_tz = tz;
        // Display names show local time, so the zone is fixed here to make the expected text the
        // same on every machine.
        setenv("TZ", "CET-1", 1); // one hour east of UTC, no daylight saving
        tzset();
        // i * 7 alone repeats every 256 bytes and would make all 4 KiB pages equal. Adding the
        // page number i >> 12 makes page 1 start with 1 where page 0 starts with 0, so a hash
        // taken from the wrong page shows.
        for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i * 7 + (i >> 12));
        // The two cards have different bytes so that a test can tell which image was written.
        for (size_t i = 0; i < cards.size(); ++i) cards[i] = i < kCard ? 0xA1 : 0xB2;
    }
    void TearDown() override {
        if (saved_tz.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved_tz.c_str(), 1);
        tzset();
    }

    // 13 December 2026, 01:05 in the test's zone.
    static time_t dec13_0105() {
        std::tm utc{};
        utc.tm_year = 2026 - 1900;
        utc.tm_mon = 11;
        utc.tm_mday = 13;
        utc.tm_hour = 0;
        utc.tm_min = 5;
        // timegm reads the fields as UTC whatever TZ says, so 00:05 here is 01:05 one hour to the
        // east.
        return timegm(&utc);
    }

    ReplayRecording recording(uint32_t frames) {
        inputs.assign(frames, ReplayFrameInput{});
        // Frame 0 has 0xFFFF, frame 1 0xFFFE and so on, starting over after 256 frames, so
        // neighbouring frames differ.
        for (uint32_t i = 0; i < frames; ++i) inputs[i].buttons = uint16_t(0xFFFF ^ (i & 0xFF));
        ReplayRecording r;
        std::snprintf(r.identity.pin, sizeof r.identity.pin, "%s", kPin.c_str());
        std::snprintf(r.identity.disc_serial, sizeof r.identity.disc_serial, "SLUS-01234");
        std::snprintf(r.identity.bios_name, sizeof r.identity.bios_name, "SCPH1001");
        std::snprintf(r.identity.boot_mode, sizeof r.identity.boot_mode, "hle-calls");
        r.identity.disc_digest_kind = 1;
        std::memset(r.identity.disc_digest, 0xAB, 32);
        r.inputs = inputs.data();
        r.frame_count = frames;
        r.power_on = true;
        r.card_mask = 2;
        // Points at both images in a row even though the mask names just card 2; the writer has to
        // pick the second one.
        r.card_images = cards.data();
        r.product = "codegen=976cef21\nplatform=linux-x86_64\n";
        r.settings = "cd_speed=2\nmods=none";
        // One digest at the start and one at the frame count, the last frame a digest may name.
        r.digests = {{0, {1, 2, 3, 4}}, {frames, {5, 6, 7, 8}}};
        r.thumbnail.assign(128 * 96, 0xFF00FF00u);
        r.title = "T";
        r.started = dec13_0105();
        // Needs more than 32 bits, so the checkpoint's high word is tested too.
        r.end_cycles = 0x123456789ull;
        r.end_ram = ram.data();
        return r;
    }

    static Bytes slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Puts the little-endian bytes together by hand. The caller must make sure that four bytes
    // exist at that position.
    static uint32_t u32(const Bytes& b, size_t at) {
        return b[at] | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
};

TEST_F(ReplayWriter, NamesByLengthAndLocalStart) {
    // 3723 frames at 60 per second are 62 whole seconds, 1:02; at 50 they are 74, 1:14. Fractions
    // are dropped, and an empty title becomes "Replay".
    EXPECT_EQ(replay_display_name("T", 3723, 60, dec13_0105()), "T \xC2\xB7 1:02 \xC2\xB7 2026-12-13 01:05");
    EXPECT_EQ(replay_display_name("T", 3723, 50, dec13_0105()), "T \xC2\xB7 1:14 \xC2\xB7 2026-12-13 01:05");
    EXPECT_EQ(replay_display_name("", 60, 60, dec13_0105()), "Replay \xC2\xB7 0:01 \xC2\xB7 2026-12-13 01:05");
    // "a" then 60 two-byte characters: 68 bytes are left for the title, and byte 68 is the
    // second half of a character, so the cut falls back to 67.
    std::string title = "a";
    for (int i = 0; i < 60; ++i) title += "\xC3\xA9";
    const std::string name = replay_display_name(title, 3723, 60, dec13_0105());
    std::string want = "a";
    for (int i = 0; i < 33; ++i) want += "\xC3\xA9";
    EXPECT_EQ(name, want + " \xC2\xB7 1:02 \xC2\xB7 2026-12-13 01:05");
    // The length and the date with their separators take 28 bytes, which leaves 68 of the 96. The
    // title is cut to 67, so the name has 95.
    EXPECT_LE(name.size(), 96u);
}

TEST_F(ReplayWriter, WritesThePowerOnLayoutInOrderAndReadsItBack) {
    const std::string path = (dir / "a.zuridi").string();
    // This mask would strip group and other rights from a new file, yet 0644 is expected below, so
    // the writer must not leave the mode to the umask. The old mask is put back before the first
    // assertion, which could leave the test early.
    const mode_t old_mask = umask(077);
    const char* reason = write_recording(recording(3723), path.c_str());
    umask(old_mask);
    ASSERT_EQ(reason, nullptr) << reason;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const Bytes b = slurp(path);
    ASSERT_GE(b.size(), 28u);
    EXPECT_EQ(std::memcmp(b.data(), "PSXRTI3\0", 8), 0);
    EXPECT_EQ(u32(b, 8), 3u);
    EXPECT_EQ(u32(b, 12), 12u);
    EXPECT_EQ(u32(b, 16), 3723u);
    EXPECT_EQ(u32(b, 20), 0u);
    const uint32_t ext = u32(b, 24);
    // Nothing may stand between or after the three parts; the records take 12 * 3723 = 44,676
    // bytes.
    EXPECT_EQ(b.size(), 28u + ext + 12u * 3723);

    // Walk the entries by their framing alone.
    std::vector<uint32_t> tags;
    size_t at = 28;
    std::string name;
    size_t checkpoint_at = 0;
    while (at < 28 + ext) {
        const uint32_t tag = u32(b, at), len = u32(b, at + 4);
        tags.push_back(tag);
        if (tag == 0x80000305u) name.assign(b.begin() + long(at + 8), b.begin() + long(at + 8 + len));
        if (tag == 0x80000111u) checkpoint_at = at + 8;
        // The length field leaves out the padding, so it is rounded up to a multiple of 4 here. A
        // wrong length would send the walk astray, and the check of the end position after the
        // loop would catch it.
        at += 8 + ((len + 3) & ~3u);
    }
    EXPECT_EQ(at, 28u + ext);
    // The five identity entries, the power-on start with its cards, product, settings, digests,
    // thumbnail, name, END marker and checkpoint.
    const std::vector<uint32_t> want = {0x80000101u, 0x80000102u, 0x80000104u, 0x80000105u, 0x80000103u,
                                        0x306,       0x307,       0x80000308u, 0x302,       0x303,
                                        0x80000304u, 0x80000305u, 0x80000110u, 0x80000111u};
    EXPECT_EQ(tags, want);
    EXPECT_EQ(name, "T \xC2\xB7 1:02 \xC2\xB7 2026-12-13 01:05");

    // The END checkpoint: frame, 0, cycles, then each 4 KiB page's FNV-1a 64 after the SHA-256.
    ASSERT_NE(checkpoint_at, 0u);
    EXPECT_EQ(u32(b, checkpoint_at), 3723u);
    EXPECT_EQ(u32(b, checkpoint_at + 4), 0u);
    // 0x123456789 split into its low word and, in the next line, its high word of 1.
    EXPECT_EQ(u32(b, checkpoint_at + 8), 0x23456789u);
    EXPECT_EQ(u32(b, checkpoint_at + 12), 0x1u);
    for (uint32_t page : {0u, 1u, 511u}) {
        uint64_t h = 0xCBF29CE484222325ull;
        // The multiplication wraps modulo 2^64, as FNV-1a 64 requires. Pages 0, 1 and 511 are the
        // first, its neighbour and the last of 2 MiB.
        for (uint32_t i = 0; i < 4096; ++i) h = (h ^ ram[page * 4096 + i]) * 0x100000001B3ull;
        const size_t p = checkpoint_at + 48 + 8 * page;
        EXPECT_EQ(u32(b, p) | uint64_t(u32(b, p + 4)) << 32, h) << page;
    }
    // The first record: sequence 1, buttons, centred sticks, Analog 0.
    const size_t rec = 28 + ext;
    EXPECT_EQ(u32(b, rec), 1u);
    EXPECT_EQ(b[rec + 4] | b[rec + 5] << 8, 0xFFFF);
    EXPECT_EQ(b[rec + 6], 0x80);
    EXPECT_EQ(b[rec + 10], 0);

    // The walk above checked the bytes without the reader; this shows that the reader accepts them
    // as well.
    Tables t;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(t.read(f), "");
    std::fclose(f);
    EXPECT_EQ(t.meta->frame_count, 3723u);
    EXPECT_EQ(t.info->anchor_length, 0u);
    EXPECT_EQ(t.info->digest_count, 2u);
    EXPECT_EQ(t.info->power_on, 1);
    EXPECT_EQ(t.info->card_mask, 2u);
    EXPECT_EQ(t.info->thumb_width, 128u);
    EXPECT_EQ(t.info->thumb_height, 96u);
    EXPECT_EQ(b[t.info->cards_offset], 0xB2); // the one image is card 2
}

TEST_F(ReplayWriter, AnAnchorReplayCarriesNoPowerOnEntriesAndNoProduct) {
    ReplayRecording r = recording(10);
    // recording() still leaves a card mask, card images and a product set. None of them may reach
    // the file when the replay starts from an anchor.
    r.power_on = false;
    r.anchor.assign(1000, 0x5A);
    const std::string path = (dir / "b.zuridi").string();
    ASSERT_EQ(write_recording(r, path.c_str()), nullptr);
    Tables t;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(t.read(f), "");
    std::fclose(f);
    EXPECT_EQ(t.info->anchor_length, 1000u);
    EXPECT_EQ(t.info->power_on, 0);
    EXPECT_EQ(t.info->cards_present, 0);
    EXPECT_STREQ(t.info->product, "");
}

struct WriterRefusal {
    const char* name;
    void (*spoil)(ReplayRecording&);
    const char* reason;
};

// Most rows fail on the recording's own fields. The last one gives "pin hex", the route reader's
// text, so the recording is refused by reading the written file back, and that file must be gone
// afterwards.
const WriterRefusal kWriterRefusals[] = {
    {"no frames", [](ReplayRecording& r) { r.frame_count = 0; }, "frame count"},
    {"too many markers", [](ReplayRecording& r) { r.marker_count = 257; }, "marker capacity"},
    {"no inputs", [](ReplayRecording& r) { r.inputs = nullptr; }, "record layout"},
    {"anchor and power-on", [](ReplayRecording& r) { r.anchor.assign(4, 1); }, "replay anchor and power-on"},
    {"card mask 4", [](ReplayRecording& r) { r.card_mask = 4; }, "replay cards"},
    {"cards without images", [](ReplayRecording& r) { r.card_images = nullptr; }, "replay cards"},
    {"long product", [](ReplayRecording& r) { r.product.assign(1025, 'p'); }, "replay product length"},
    {"product with CR", [](ReplayRecording& r) { r.product = "a\r\n"; }, "replay product byte"},
    {"long settings", [](ReplayRecording& r) { r.settings.assign(4097, 's'); }, "replay settings length"},
    {"title with a tab", [](ReplayRecording& r) { r.title = "a\tb"; }, "replay name"},
    {"pin that does not read back", [](ReplayRecording& r) { r.identity.pin[0] = 'G'; }, "pin hex"},
};

void PrintTo(const WriterRefusal& r, std::ostream* os) { *os << r.name; }

// Takes WithParamInterface because ReplayWriter already derives from ::testing::Test;
// TestWithParam would bring in a second copy of that base.
class ReplayWriterRefusals : public ReplayWriter, public ::testing::WithParamInterface<WriterRefusal> {};

TEST_P(ReplayWriterRefusals, LeaveNoFile) {
    ReplayRecording r = recording(20);
    // Spoils a recording that would otherwise be written, so the reason comes from the one changed
    // field.
    GetParam().spoil(r);
    const std::string path = (dir / "c.zuridi").string();
    const char* reason = write_recording(r, path.c_str());
    EXPECT_STREQ(reason ? reason : "", GetParam().reason);
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayWriterRefusals, ::testing::ValuesIn(kWriterRefusals), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(ReplayWriter, NeverReplacesAFile) {
    // The stream in the next line is a temporary, so "mine" is flushed and closed before the
    // writer tries the same path.
    const std::string path = (dir / "d.zuridi").string();
    { std::ofstream(path) << "mine"; }
    EXPECT_STREQ(write_recording(recording(5), path.c_str()), "the file already exists or cannot be created");
    EXPECT_EQ(slurp(path), (Bytes{'m', 'i', 'n', 'e'}));
}

// ---- The verdict ----

TEST(ReplayVerdictFile, FailedStartHasTheFixedLayout) {
    vdz_test::TempDir dir;
    const std::string path = (dir / "verdict.json").string();
    // Apart from result and replay the verdict keeps its defaults. With no divergence its two
    // fields are null rather than 0 or "", and end_cycle does not appear at all.
    ReplayVerdict v;
    v.result = "failed";
    v.replay = "/r/a.zuridi";
    write_verdict(path.c_str(), v, "replay cards missing");
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text,
              "{\n"
              "  \"schema\": \"vavadadiz-replay-verdict/1\",\n"
              "  \"result\": \"failed\",\n"
              "  \"frames_played\": 0,\n"
              "  \"frames_total\": 0,\n"
              "  \"first_divergence_frame\": null,\n"
              "  \"divergence_parts\": null,\n"
              "  \"digests_checked\": 0,\n"
              "  \"recorded_build\": \"\",\n"
              "  \"player_build\": \"\",\n"
              "  \"recorded_exe_sha256\": \"\",\n"
              "  \"player_exe_sha256\": \"\",\n"
              "  \"recorded_platform\": \"\",\n"
              "  \"player_platform\": \"\",\n"
              "  \"recorded_codegen\": \"\",\n"
              "  \"player_codegen\": \"\",\n"
              "  \"cross_platform\": false,\n"
              "  \"power_on\": false,\n"
              "  \"replay\": \"/r/a.zuridi\",\n"
              "  \"reason\": \"replay cards missing\"\n"
              "}\n");
    // No temporary file may be left beside the verdict.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ReplayVerdictFile, EscapesQuotesBackslashesAndControlBytes) {
    ReplayVerdict v;
    const std::string text = verdict_text(v, "a\"b\\c\x01");
    // The match includes the closing brace, so the reason must also be the last field, without a
    // comma after it.
    EXPECT_NE(text.find("  \"reason\": \"a\\\"b\\\\c\\u0001\"\n}\n"), std::string::npos) << text;
}

TEST(ReplayVerdictFile, EndFieldsOnlyAtTheEnd) {
    ReplayVerdict v;
    v.result = "diverged";
    v.diverged = true;
    v.first_divergence_frame = 42;
    v.divergence_parts = "core,av";
    v.reached_end = true;
    // 2^40 = 1,099,511,627,776 does not fit in 32 bits and has to appear as a plain number. The
    // end_cycle field follows digests_checked and depends on reached_end.
    v.end_cycle = 1ull << 40;
    const std::string text = verdict_text(v, "");
    EXPECT_NE(text.find("\"first_divergence_frame\": 42,\n  \"divergence_parts\": \"core,av\",\n"
                        "  \"digests_checked\": 0,\n  \"end_cycle\": 1099511627776,\n"),
              std::string::npos)
        << text;
}

TEST(ReplayVerdictFile, AnUnwritablePathIsSkipped) {
    // Neither call may crash or throw: a verdict that cannot be written does not end the program,
    // and the writer does not create the missing folder.
    write_verdict("", ReplayVerdict{}, "x");
    write_verdict("/nonexistent-folder/v.json", ReplayVerdict{}, "x");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/v.json"));
}

} // namespace
