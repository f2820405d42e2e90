// The disc as a committed plan changes it for the drive: extents and audio tracks appended
// by an activating plugin, and sectors patched by the plan's guarded writes, overlays and
// derived patches, read through the drive's own disc reader.
#include <cstring>
#include <memory>

#include "devices/disc/iso_interface.h"
#include "modrt/disc/disc_preparation.h"
#include "modrt/disc/mod_disc.h"
#include "runtime_fixture.h"

namespace {

using namespace modrt_test;

// A stored sector is a raw one without its first 16 bytes of sync and header (2352 - 16 = 2336).
// It begins with the 8-byte subheader, so its user data starts at byte 8, against byte 24 in a raw
// sector.
constexpr uint32_t kStored = 2336;
constexpr uint32_t kRaw = 2352;
const std::string kFingerprint(64, 'c');

// Stored sectors whose subheader repeats (form 1 data) and whose bytes say which sector
// they are.
Bytes stored_sectors(uint32_t n) {
    Bytes b(size_t(n) * kStored);
    for (uint32_t s = 0; s < n; ++s) {
        uint8_t* d = &b[size_t(s) * kStored];
        // The 4-byte subheader is written twice. The submode 0x08 marks data, and its clear 0x20
        // bit makes the sector form 1.
        const uint8_t sub[8] = {1, 0, 0x08, 0, 1, 0, 0x08, 0};
        std::memcpy(d, sub, 8);
        // The step of 13 is odd, so two sectors fewer than 256 apart differ at every pattern byte,
        // and a read from the wrong sector shows up.
        for (uint32_t i = 8; i < kStored; ++i) d[i] = uint8_t(s * 13 + i);
    }
    return b;
}

// The fixture's disc under a committed plan of one plugin ("pkg"/"f") with the given
// resources, and the plugin activating while `activating` is set.
struct DiscLayerFixture : RuntimeFixture {
    explicit DiscLayerFixture(int sectors = 1000) : RuntimeFixture(sectors) {
        // The plan is filled in by hand, without resolving any package. The package and feature
        // ids of the plugin have to match those that resource() gives its entries, since a plugin
        // may only use resources of its own package.
        ModResolution& plan = rt().plan;
        plan.ok = true;
        plan.fingerprint = kFingerprint;
        plan.plugins.push_back({"test.disc", "pkg", "f"});
        rt().measured_disc_path = disc.string();
        mod_runtime_enable_disc_patches();
    }
    // This runs before the base class destructor, so the activation is over and the plugin pointer
    // is null by the time RuntimeFixture tears down.
    ~DiscLayerFixture() { stop_activation(); }

    void resource(const std::string& id, Bytes bytes, const std::string& package = "pkg") {
        ModResolution::Resource r;
        r.package_id = package;
        r.feature_id = "f";
        r.resource_id = id;
        r.data = std::make_shared<const Bytes>(std::move(bytes));
        rt().plan.resources.push_back(std::move(r));
    }
    // The current plugin points into the plan's own list, so leave that list alone until
    // stop_activation() clears the pointer.
    void activate() {
        rt().activating = true;
        rt().current_plugin = &rt().plan.plugins[0];
    }
    void stop_activation() {
        rt().activating = false;
        rt().current_plugin = nullptr;
    }
};

// Reads one raw sector through the drive's reader. Bytes the reader leaves alone stay 0xEE, and a
// failed open is reported as 0 through `ok`, so callers that pass `ok` can tell a failure from
// data.
Bytes raw_read(uint32_t lba, const fs::path& disc, int* ok = nullptr) {
    iso_handle* h = iso_open(disc.c_str());
    Bytes b(kRaw, 0xEE);
    const int r = h ? iso_read_raw_sector(h, lba, b.data(), int(b.size())) : 0;
    if (ok) *ok = r;
    iso_close(h);
    return b;
}

TEST(ModDiscLayer, ExtentsFollowTheImageAndReadAsMode2Sectors) {
    DiscLayerFixture f;
    const Bytes data = stored_sectors(6);
    f.resource("blob", data);
    f.activate();
    uint32_t start = 99;
    // The first extent starts right after the image's 1000 sectors (0 to 999). The second skips
    // one stored sector and starts at 1001, so across both extents LBA 1000 + n holds stored
    // sector n.
    ASSERT_EQ(psx_mod_append_disc_extent("blob", 0, 1, &start), 1);
    EXPECT_EQ(start, 1000u);
    ASSERT_EQ(psx_mod_append_disc_extent("blob", kStored, 5, &start), 1);
    EXPECT_EQ(start, 1001u);
    EXPECT_EQ(mod_runtime_disc_sector_count(1000), 1006u);
    EXPECT_EQ(mod_runtime_disc_extent_start(), 1000u);

    int ok = 0;
    const Bytes first = raw_read(1000, f.disc, &ok);
    ASSERT_EQ(ok, 1);
    // The sync pattern and header are not in the resource, so the layer has to make them. LBA 1000
    // + 150 = 1150 frames = 15 seconds of 75 and 25 over, which is 00:15:25 in BCD, followed by
    // mode 2.
    const uint8_t header[16] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x15, 0x25, 2};
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16), Bytes(header, header + 16));
    EXPECT_EQ(Bytes(first.begin() + 16, first.end()), slice(data, 0, kStored));
    // 1005 + 150 frames = 00:15:30; its user data is the sixth stored sector's.
    EXPECT_EQ(raw_read(1005, f.disc)[14], 0x30);
    iso_handle* h = iso_open(f.disc.c_str());
    Bytes user(2048);
    ASSERT_EQ(iso_read_sector(h, 1005, user.data(), 2048), 1);
    // Sector 5 of the resource, past its 8 subheader bytes.
    EXPECT_EQ(user, slice(data, 5 * kStored + 8, 2048));
    // Outside every extent the image answers.
    Bytes image(kRaw);
    // 999 and 1006 are the sectors just outside the extents at either end. A result of 0 means
    // that no extent covers the sector.
    EXPECT_EQ(mod_runtime_read_disc_extent(999, 1, image.data(), int(kRaw)), 0);
    ASSERT_EQ(iso_read_raw_sector(h, 999, image.data(), int(kRaw)), 1);
    EXPECT_EQ(image, slice(f.disc_bytes, 999 * kRaw, kRaw));
    EXPECT_EQ(mod_runtime_read_disc_extent(1006, 1, image.data(), int(kRaw)), 0);
    iso_close(h);
}

TEST(ModDiscLayer, ExtentRefusalsChangeNothing) {
    Bytes bad_sub = stored_sectors(5);
    // Byte 6 is the submode in the second subheader copy, and byte 2 holds the first. Only one
    // sector in the middle of the five is bad, so the refusal depends on checking the whole slice
    // and not just its first sector.
    bad_sub[3 * kStored + 6] = 0x28; // the fourth sector's second submode copy differs
    // The two range cases sit just past the limit: 5 * 2336 + 1 is one byte beyond the end of the
    // resource, and an offset of one sector leaves four sectors where five are asked for.
    struct Case {
        const char* name;
        const char* resource;
        uint64_t offset;
        uint32_t sectors;
        bool activating;
        bool out;
    } cases[] = {
        {"no out pointer", "blob", 0, 1, true, false},
        {"no sectors", "blob", 0, 0, true, true},
        {"outside activation", "blob", 0, 1, false, true},
        {"unknown resource", "nope", 0, 1, true, true},
        {"another package's resource", "theirs", 0, 1, true, true},
        {"offset beyond the resource", "blob", 5 * kStored + 1, 1, true, true},
        {"more sectors than the resource", "blob", kStored, 5, true, true},
        {"one sector's subheader does not repeat", "bad", 0, 5, true, true},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so that `next_extent_sector` can be expected to be still
        // 0: a refused call must not even reserve the start of the extent area.
        DiscLayerFixture f;
        f.resource("blob", stored_sectors(5));
        f.resource("theirs", stored_sectors(5), "other");
        f.resource("bad", bad_sub);
        if (c.activating) f.activate();
        uint32_t start = 77;
        EXPECT_EQ(psx_mod_append_disc_extent(c.resource, c.offset, c.sectors, c.out ? &start : nullptr), 0) << c.name;
        // A refusal also clears the caller's start. The 77 put there beforehand shows that the 0
        // was written by the call.
        if (c.out) {
            EXPECT_EQ(start, 0u) << c.name;
        }
        EXPECT_TRUE(f.rt().extents.empty()) << c.name;
        EXPECT_EQ(f.rt().next_extent_sector, 0u) << c.name;
        EXPECT_EQ(mod_runtime_disc_sector_count(1000), 1000u) << c.name;
    }
}

TEST(ModDiscLayer, ExtentsMayEndAtTheLastAddressableSector) {
    DiscLayerFixture f;
    constexpr uint32_t kChunk = 4500;
    // The same resource can back any number of extents, so one chunk serves all 99 appends. Its
    // zero bytes pass the subheader check because both copies are equal.
    f.resource("blob", Bytes(size_t(kChunk) * kStored, 0));
    f.activate();
    uint32_t start = 0;
    // 1000 image sectors, then 99 chunks reach 446,500; 3,350 more reach 449,850.
    for (int i = 0; i < 99; ++i) ASSERT_EQ(psx_mod_append_disc_extent("blob", 0, kChunk, &start), 1) << i;
    // `start` is left from the last append in the loop: 1000 + 98 * 4500 = 442,000.
    EXPECT_EQ(start, 1000u + 98 * kChunk);
    // A disc address goes up to 99:59:74, which is 450,000 frames; less the 150 before LBA 0, that
    // leaves 449,850 sectors. 446,500 + 3351 would be one too many, and the refusal must leave the
    // count as it was so that 3350 still fits.
    EXPECT_EQ(psx_mod_append_disc_extent("blob", 0, 3351, &start), 0);
    EXPECT_EQ(mod_runtime_disc_sector_count(1000), 446500u);
    ASSERT_EQ(psx_mod_append_disc_extent("blob", 0, 3350, &start), 1);
    EXPECT_EQ(start, 446500u);
    EXPECT_EQ(mod_runtime_disc_sector_count(1000), 449850u);
    EXPECT_EQ(psx_mod_append_disc_extent("blob", 0, 1, &start), 0);
}

// Every byte of a sector is its index plus the seed, modulo 256, so one byte value identifies the
// sector.
Bytes audio_sectors(uint32_t n, uint8_t seed) {
    Bytes b(size_t(n) * kRaw);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i / kRaw + seed);
    return b;
}

TEST(ModDiscLayer, AudioTracksFollowTheDataTrack) {
    DiscLayerFixture f;
    f.resource("music", join(audio_sectors(300, 1), audio_sectors(200, 7)));
    EXPECT_EQ(mod_runtime_cdda_track_count(), 0);
    f.activate();
    // The second track starts 300 raw sectors into the same resource. Audio offsets count in units
    // of 2352 bytes, not the 2336 of data extents. The last field names an image track and is 0
    // when a resource is used.
    const DOZIzeCddaTrack wanted[2] = {{"music", 0, 300, 0}, {"music", uint64_t(300) * kRaw, 200, 0}};
    uint32_t starts[2], counts[2];
    ASSERT_EQ(psx_mod_append_cdda_tracks(wanted, 2, starts, counts), 1);
    // Audio positions have a numbering of their own that begins at 150, whatever the size of the
    // data image. The tracks follow each other without a gap: 150 + 300 = 450, and 450 + 200 =
    // 650.
    EXPECT_EQ(starts[0], 150u);
    EXPECT_EQ(starts[1], 450u);
    EXPECT_EQ(counts[0], 300u);
    EXPECT_EQ(counts[1], 200u);
    EXPECT_EQ(mod_runtime_cdda_track_count(), 3);
    // Track 0 asks for the lead-out. The data track and numbers outside the disc give 0; the -1 is
    // stored unsigned and becomes negative again in the cast below.
    const uint32_t expect_start[][2] = {{2, 150}, {3, 450}, {0, 650}, {1, 0}, {4, 0}, {uint32_t(-1), 0}};
    for (const auto& [track, start] : expect_start) EXPECT_EQ(mod_runtime_cdda_track_start(int(track)), start) << track;

    // The drive's audio view: track 1 is data, tracks 2 and 3 audio, the lead-out at 650.
    iso_handle* h = iso_open(f.disc.c_str());
    EXPECT_EQ(iso_cdda_track_is_audio(h, 1), 0);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 3), 1);
    EXPECT_EQ(iso_cdda_sector_count(h), 650u);
    Bytes sector(kRaw);
    // Sector 451 is the second of track 3, so it has index 1 in the part of the resource made with
    // seed 7.
    ASSERT_EQ(iso_read_cdda_sector(h, 451, sector.data(), int(kRaw)), 1);
    EXPECT_EQ(sector, Bytes(kRaw, uint8_t(1 + 7)));
    EXPECT_EQ(iso_read_cdda_sector(h, 650, sector.data(), int(kRaw)), 0);
    iso_close(h);
}

TEST(ModDiscLayer, AudioAppendIsAllOrNothing) {
    DiscLayerFixture f;
    f.resource("music", audio_sectors(10, 0));
    f.activate();
    // This track stays in place throughout: it covers 150 to 153, giving two tracks and a lead-out
    // at 154.
    const DOZIzeCddaTrack one = {"music", 0, 4, 0};
    uint32_t s1[1], c1[1];
    ASSERT_EQ(psx_mod_append_cdda_tracks(&one, 1, s1, c1), 1);
    struct Case {
        const char* name;
        DOZIzeCddaTrack second;
    } cases[] = {
        {"no sectors", {"music", 0, 0, 0}},
        {"slice past the resource", {"music", kRaw, 10, 0}},
        {"resource and track both named", {"music", 0, 2, 2}},
        {"unknown resource", {"none", 0, 2, 0}},
        {"image track that is data", {nullptr, 0, 0, 1}},
        {"image track beyond the image", {nullptr, 0, 0, 5}},
        {"image track with a slice", {nullptr, 0, 3, 1}},
    };
    // The cases share one fixture, so anything a refused call left behind would also upset the
    // cases after it.
    for (const Case& c : cases) {
        // The first entry is valid by itself. If it were kept when the second is refused, there
        // would be three tracks and a lead-out at 159.
        const DOZIzeCddaTrack wanted[2] = {{"music", 0, 5, 0}, c.second};
        uint32_t starts[2] = {9, 9}, counts[2] = {9, 9};
        EXPECT_EQ(psx_mod_append_cdda_tracks(wanted, 2, starts, counts), 0) << c.name;
        // The OR is 0 only if all four outputs were cleared from their 9s, including those of the
        // valid first entry.
        EXPECT_EQ(starts[0] | starts[1] | counts[0] | counts[1], 0u) << c.name;
        EXPECT_EQ(mod_runtime_cdda_track_count(), 2) << c.name;
        EXPECT_EQ(mod_runtime_cdda_track_start(0), 154u) << c.name;
    }
    f.stop_activation();
    uint32_t starts[1] = {9}, counts[1] = {9};
    EXPECT_EQ(psx_mod_append_cdda_tracks(&one, 1, starts, counts), 0) << "outside activation";
    EXPECT_EQ(starts[0] | counts[0], 0u);
}

TEST(ModDiscLayer, AudioTracksStopAt98AndBeforeTheLastSector) {
    DiscLayerFixture f;
    constexpr uint32_t kLong = 4589; // 97 of them end at 150 + 445,133 = 445,283
    f.resource("music", Bytes(size_t(kLong) * kRaw, 0));
    f.activate();
    // 97 audio tracks take the numbers 2 to 98, which leaves room for one more.
    std::vector<DOZIzeCddaTrack> wanted(97, DOZIzeCddaTrack{"music", 0, kLong, 0});
    std::vector<uint32_t> starts(98), counts(98);
    ASSERT_EQ(psx_mod_append_cdda_tracks(wanted.data(), 97, starts.data(), counts.data()), 1);
    EXPECT_EQ(starts[96], 150u + 96 * kLong);
    // The lead-out start needs an address too, so audio has to stop one sector earlier than data
    // extents do. 4567 more sectors would put it at 449,850 and are refused; 4566 put it at
    // 449,849, the last address.
    const DOZIzeCddaTrack to_end = {"music", 0, 449850 - 445283, 0};
    EXPECT_EQ(psx_mod_append_cdda_tracks(&to_end, 1, starts.data(), counts.data()), 0);
    const DOZIzeCddaTrack short_of_end = {"music", 0, 449850 - 445283 - 1, 0};
    ASSERT_EQ(psx_mod_append_cdda_tracks(&short_of_end, 1, starts.data(), counts.data()), 1);
    EXPECT_EQ(mod_runtime_cdda_track_start(0), 449849u);
    // The data track counts as well: 1 + 98 = 99.
    EXPECT_EQ(mod_runtime_cdda_track_count(), 99);
    const DOZIzeCddaTrack more = {"music", 0, 1, 0};
    EXPECT_EQ(psx_mod_append_cdda_tracks(&more, 1, starts.data(), counts.data()), 0) << "a 99th track";
}

// Audio tracks of the image itself: a cue of 20 data sectors, track 2 with its pregap at 20
// and its audio at 30, track 3 with its pregap at 45 and its audio at 50 up to sector 60.
TEST(ModDiscLayer, ImageAudioTracksAreMappedOntoTheImage) {
    DiscLayerFixture f;
    Bytes bin(60 * kRaw);
    // Each sector is filled with its own number, so the data read back tells which image sector it
    // came from.
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = uint8_t(i / kRaw);
    vdz_test::write_bytes(f.dir / "cd.bin", bin);
    vdz_test::write_file(f.dir / "cd.cue", "FILE \"cd.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 00 00:00:20\n    INDEX 01 00:00:30\n"
                                           "  TRACK 03 AUDIO\n    INDEX 00 00:00:45\n    INDEX 01 00:00:50\n");
    // The path changes before activation, so that the image tracks named below are those of this
    // cue and not of the fixture's disc.
    f.rt().measured_disc_path = (f.dir / "cd.cue").string();
    f.activate();
    // The tracks are asked for in reverse order and numbered in the order given. Image track 3
    // comes first with sectors 50 to 59, then image track 2 with 30 to 44, since the pregap of the
    // next track is not part of it.
    const DOZIzeCddaTrack wanted[2] = {{nullptr, 0, 0, 3}, {nullptr, 0, 0, 2}};
    uint32_t starts[2], counts[2];
    ASSERT_EQ(psx_mod_append_cdda_tracks(wanted, 2, starts, counts), 1);
    EXPECT_EQ(starts[0], 150u);
    EXPECT_EQ(counts[0], 10u);
    EXPECT_EQ(starts[1], 160u);
    EXPECT_EQ(counts[1], 15u);
    uint32_t source = 0;
    Bytes sector(kRaw);
    // Sector 163 is 3 into the track at 160, so it maps to image sector 30 + 3 = 33. The result 2
    // goes with a sector that lies in the image, whose number is returned in `source`.
    EXPECT_EQ(mod_runtime_read_cdda_sector(163, sector.data(), int(kRaw), &source), 2);
    EXPECT_EQ(source, 33u);
    iso_handle* h = iso_open(f.rt().measured_disc_path.c_str());
    ASSERT_NE(h, nullptr);
    // The drive's reader follows the mapping by itself: 151 is 1 into the track at 150, hence
    // image sector 51.
    ASSERT_EQ(iso_read_cdda_sector(h, 151, sector.data(), int(kRaw)), 1);
    EXPECT_EQ(sector, Bytes(kRaw, 51));
    iso_close(h);
}

// A raw Mode 2 sector at LBA 5 of the given form, its bytes a pattern.
Bytes mode2_sector(bool form2) {
    Bytes s(kRaw);
    // The pattern also fills the header's address bytes, so patching has to go by the LBA it is
    // passed and not by the sector's own header.
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 3 + 1);
    s[15] = 2;
    // The 0x20 bit in both submode copies is what makes the sector form 2.
    s[18] = s[22] = form2 ? 0x28 : 0x08;
    return s;
}

ModResolution::Write write(ModPatchTarget target, uint64_t address, Bytes expected, Bytes replace) {
    ModResolution::Write w;
    w.target = target;
    w.address = address;
    w.expected = std::move(expected);
    w.replace = std::move(replace);
    return w;
}

struct PatchFixture : DiscLayerFixture {
    Bytes form1 = mode2_sector(false);
    PatchFixture() : DiscLayerFixture(8) {}
    // The index has to be rebuilt whenever the lists are replaced, because it refers to writes and
    // overlays by their position in them.
    void plan(std::vector<ModResolution::Write> writes, std::vector<ModResolution::Overlay> overlays = {}) {
        rt().plan.writes = std::move(writes);
        rt().plan.overlays = std::move(overlays);
        build_disc_index(rt());
    }
    // Takes the sector by value, so the caller's copy stays as it was read and can be compared
    // with the result. The 1 says that the buffer holds a raw sector; user-data reads pass 0.
    Bytes patched(Bytes sector, uint32_t lba = 5) {
        mod_runtime_patch_disc_sector(lba, 1, sector.data(), int(sector.size()));
        return sector;
    }
};

TEST(ModDiscLayer, RawForm1SectorGetsRawThenUserDataChanges) {
    PatchFixture f;
    const Bytes& s = f.form1;
    const uint64_t raw = 5 * kRaw, user = 5 * 2048;
    // A sparse write guards all four bytes at 40 to 43 but changes only those its fields name:
    // offset 2 with two bytes, which is 42 and 43.
    ModResolution::Write sparse = write(ModPatchTarget::disc_user, user + 40, slice(s, 24 + 40, 4), {});
    sparse.fields.push_back({2, {0xA2, 0xA3}});
    ModResolution::Overlay overlay;
    overlay.target = ModPatchTarget::disc_user;
    overlay.offset = user + 2046; // runs into sector 6
    overlay.data = {0xB0, 0xB1, 0xB2, 0xB3};
    // Byte 2340 lies behind the user area, which ends at 24 + 2048 = 2072, so this write belongs
    // to the raw sector alone.
    f.plan({write(ModPatchTarget::disc_raw, raw + 2340, slice(s, 2340, 2), {0xC0, 0xC1}),
            write(ModPatchTarget::disc_user, user + 10, slice(s, 24 + 10, 1), {0xD0}), sparse,
            // Crosses into sector 6: neither compared (its guard would fail) nor applied.
            write(ModPatchTarget::disc_raw, raw + 2350, {0, 0, 0, 0}, {1, 2, 3, 4})},
           {overlay});
    f.rt().derived_disc_patches.push_back({user + 100, {0xE0, 0xE1}});

    // User offsets move by 24 in a raw sector. Of the overlay's four bytes only two belong here,
    // at 2046 and 2047; the others fall into sector 6.
    Bytes expect = s;
    expect[2340] = 0xC0, expect[2341] = 0xC1;
    expect[24 + 10] = 0xD0;
    expect[24 + 42] = 0xA2, expect[24 + 43] = 0xA3;
    expect[24 + 2046] = 0xB0, expect[24 + 2047] = 0xB1;
    expect[24 + 100] = 0xE0, expect[24 + 101] = 0xE1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.patched(s), expect);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(f.rt().disc_plan_rejected);

    // Form 2 keeps its user area: only the raw write lands.
    Bytes form2 = mode2_sector(true);
    Bytes expect2 = form2;
    expect2[2340] = 0xC0, expect2[2341] = 0xC1;
    f.rt().plan.writes[0].expected = slice(form2, 2340, 2);
    EXPECT_EQ(f.patched(form2), expect2);

    // The drive's 2048-byte reads get the user-data changes alone.
    Bytes user_only = slice(s, 24, 2048);
    // The raw write has no place in a 2048-byte buffer. It lies outside the user area, so the
    // expected bytes can be cut from the raw result.
    mod_runtime_patch_disc_sector(5, 0, user_only.data(), 2048);
    EXPECT_EQ(user_only, slice(expect, 24, 2048));
    // Nothing changes before start-up turns the layer on.
    f.rt().disc_patches_enabled = false;
    EXPECT_EQ(f.patched(s), s);
}

TEST(ModDiscLayer, FailedGuardReturnsTheSectorAsReadAndEndsAllPatching) {
    PatchFixture f;
    const Bytes& s = f.form1;
    const uint64_t raw = 5 * kRaw, user = 5 * 2048;
    Bytes wrong = slice(s, 24 + 300, 2);
    // One flipped bit in the second byte is enough to fail the guard.
    wrong[1] ^= 1;
    // The raw write and the derived patch change the buffer before the user-data guard fails.
    f.plan({write(ModPatchTarget::disc_raw, raw + 2340, slice(s, 2340, 2), {0xC0, 0xC1}),
            write(ModPatchTarget::disc_user, user + 300, wrong, {0, 0})});
    f.rt().derived_disc_patches.push_back({user + 100, {0xE0}});
    // This one is meant for LBA 2, a sector without any guarded write. It serves the check after
    // the rejection.
    f.rt().derived_disc_patches.push_back({2 * 2048, {0xE5}});

    testing::internal::CaptureStderr();
    EXPECT_EQ(f.patched(s), s);
    // The position in the message is the LBA and the user-data offset at which the failed write
    // starts, not that of the differing byte.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vavadadiz: disc mod plan " + kFingerprint +
                                                          " rejected at LBA 5+300 (expected-byte guard failed; disc "
                                                          "overlay disabled)\n");
    EXPECT_TRUE(f.rt().disc_plan_rejected);

    // From then on nothing is patched, derived patches included, and extents read as stored.
    Bytes other = mode2_sector(false);
    // The derived patch would turn the first user byte from 0x49 (24 * 3 + 1 = 73) into 0xE5, so
    // it would show if it were still applied.
    EXPECT_EQ(f.patched(other, 2), other);
    f.resource("blob", stored_sectors(1));
    f.activate();
    uint32_t start = 0;
    // Rejecting the plan ends patching only: extents can still be appended and read. The derived
    // patch below aims at the first user byte of the new sector and must not land.
    ASSERT_EQ(psx_mod_append_disc_extent("blob", 0, 1, &start), 1);
    f.rt().derived_disc_patches.push_back({uint64_t(start) * 2048, {0xEE}});
    Bytes read(2048);
    iso_handle* h = iso_open(f.disc.c_str());
    ASSERT_EQ(iso_read_sector(h, start, read.data(), 2048), 1);
    iso_close(h);
    EXPECT_EQ(read, slice(stored_sectors(1), 8, 2048));
}

} // namespace
