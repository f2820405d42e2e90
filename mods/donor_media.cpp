// Loading one donor into its canonical bytes. Every check throws its message; the one
// handler at the end turns any standard error (file system, allocation) into the text
// the caller shows, and the disc reader, a local, closes the image on every path.
#include "mods/donor_media.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "devices/disc/iso_reader.h"
#include "machine/core/checksums.h"
#include "mods/internal/feature_rules.h"
#include "mods/internal/iso9660_fields.h"
#include "mods/manifest_rules.h"
#include "mods/plan_text.h"

namespace VAVAdadizV4 {
namespace {

namespace fs = std::filesystem;

// A raw sector of 2352 bytes is 12 of sync, 4 of header and 2336 of the rest. Sectors count from
// 0, so a track needs 17 of them to include sector 16.
constexpr std::uint32_t kUserBytes = 2048;
constexpr std::uint32_t kRawBytes = 2352;
constexpr std::uint32_t kMode2Bytes = 2336; // after the 12-byte sync and 4-byte header
constexpr std::uint32_t kVolumeSector = 16; // the primary volume descriptor
constexpr std::uint32_t kMinimumTrack = 17; // up to and including it
constexpr std::uint64_t kMaxRomBytes = 64ull << 20;
constexpr std::uint64_t kMinRomBytes = 64;

// Gives the void helpers below one way out: the exception unwinds to load_mod_media, which turns
// it into the caller's error text.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

using iso9660::be32;
using iso9660::le32;

// ISO9660 stores the block size twice, little-endian then big-endian: 2048 is 00 08 followed by 08
// 00.
bool has_2048_byte_blocks(const std::uint8_t* d) { return d[128] == 0 && d[129] == 8 && d[130] == 8 && d[131] == 0; }

// The first track must be data from sector 0; it runs up to track 2's pregap.
bool data_track_at_start(const PS1::ISOReader& reader) {
    return !reader.TrackIsAudio(1) && reader.TrackStartLBA(1) == 0;
}

// Yields a count as well as an end: if track 2's pregap starts at sector 200,000, the data is
// sectors 0 to 199,999. With one track it is the whole image.
std::uint32_t data_track_sectors(const PS1::ISOReader& reader) {
    return reader.TrackCount() >= 2 ? reader.TrackPregapLBA(2) : reader.GetSectorCount();
}

// A donor is one large buffer written once: on huge pages its first touch costs a
// fraction of the page faults (a 64 MiB image otherwise faults longer than it reads).
void size_donor(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
    // Order matters: reserve gets the memory without touching it, the advice is given, and resize
    // then zero-fills it, which is the first touch. Advising after resize would come too late for
    // those faults.
    bytes.reserve(size);
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // The start is rounded up and the end down to 2 MiB, so no page outside the buffer is advised.
    // A 64 MiB buffer at address 5 MiB gives the range 6 to 68 MiB; a small buffer may give none.
    // The result is ignored because the advice affects speed, not contents.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + size) & ~(kHuge - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    bytes.resize(size);
}

// Puts 2048 user bytes in out. Byte 15 of a raw sector is its mode, which decides where the data
// starts: 16 in Mode 1, 24 in Mode 2. If no raw sector can be read, the reader's own 2048-byte
// read is tried before giving up.
void read_disc_sector(PS1::ISOReader& reader, std::uint32_t lba, std::uint8_t* out) {
    std::uint8_t raw[kRawBytes];
    if (reader.ReadRawSector(lba, raw)) {
        switch (raw[15]) {
            case 1: std::memcpy(out, raw + 16, kUserBytes); return;
            case 2: std::memcpy(out, raw + 24, kUserBytes); return; // after the subheader, as Form 1
            default: fail("donor volume contains a non-data sector");
        }
    }
    if (!reader.ReadSector(lba, out)) fail("cannot read donor volume sector");
}

void read_plain_file(const fs::path& path, const std::string& format, std::uint64_t size,
                     std::vector<std::uint8_t>& bytes) {
    if (fs::file_size(path) != size) fail("donor file size does not match");
    const bool rom = format == "n64-rom";
    // The multiple of 4 also keeps the swap loops below inside the buffer.
    if (rom && (size < kMinRomBytes || size > kMaxRomBytes || size % 4 != 0)) fail("invalid N64 ROM size");
    std::ifstream in(path, std::ios::binary);
    size_donor(bytes, size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // A short read sets the stream's fail state; the peek catches a file that has grown since its
    // size was taken.
    if (!in || in.peek() != std::ifstream::traits_type::eof()) fail("cannot read complete donor file");
    if (!rom) return;

    std::uint8_t* b = bytes.data();
    // The first four bytes tell the byte order. 80 37 12 40 is the canonical one and stays; 37 80
    // 40 12 has each pair swapped; 40 12 37 80 has each 4-byte word reversed. The digest is taken
    // afterwards, so one expected SHA-256 fits all three forms of a ROM.
    if (b[0] == 0x80 && b[1] == 0x37 && b[2] == 0x12 && b[3] == 0x40) return;
    if (b[0] == 0x37 && b[1] == 0x80 && b[2] == 0x40 && b[3] == 0x12) {
        for (std::uint64_t i = 0; i < size; i += 2) std::swap(b[i], b[i + 1]);
    } else if (b[0] == 0x40 && b[1] == 0x12 && b[2] == 0x37 && b[3] == 0x80) {
        for (std::uint64_t i = 0; i < size; i += 4) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
    } else {
        fail("unrecognized N64 ROM byte order");
    }
}

void read_user_data(const fs::path& path, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    PS1::ISOReader reader;
    if (!reader.Open(path.string())) fail("cannot open donor disc");
    std::uint8_t pvd[kUserBytes];
    read_disc_sector(reader, kVolumeSector, pvd);
    if (!iso9660::is_primary_volume_descriptor(pvd) || !has_2048_byte_blocks(pvd))
        fail("donor disc is not a 2048-byte ISO9660 volume");
    // The track length must match the declared size exactly: 1000 sectors need 2,048,000 bytes.
    // The volume size is stored in both byte orders, which must agree, and may exceed the track
    // but not fall short of it. All this is settled before the large buffer is allocated.
    const std::uint32_t sectors = data_track_sectors(reader);
    const std::uint32_t volume = le32(pvd + 80);
    if (!data_track_at_start(reader) || volume != be32(pvd + 84) || volume < sectors || sectors < kMinimumTrack ||
        std::uint64_t(sectors) * kUserBytes != size)
        fail("donor data-track size does not match");
    size_donor(bytes, size);
    for (std::uint32_t lba = 0; lba < sectors; ++lba)
        read_disc_sector(reader, lba, bytes.data() + std::uint64_t(lba) * kUserBytes);
}

void read_mode2(const fs::path& path, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    PS1::ISOReader reader;
    if (!reader.Open(path.string())) fail("cannot open Mode-2 donor disc");
    const std::uint32_t sectors = data_track_sectors(reader);
    if (!data_track_at_start(reader) || sectors < kMinimumTrack || std::uint64_t(sectors) * kMode2Bytes != size)
        fail("Mode-2 donor data-track size does not match");
    size_donor(bytes, size);
    std::uint8_t raw[kRawBytes];
    for (std::uint32_t lba = 0; lba < sectors; ++lba) {
        // A Mode 2 sector with subheader carries its 4 subheader bytes twice, at 16 and at 20.
        // Differing copies, another mode or a failed raw read all refuse the donor.
        if (!reader.ReadRawSector(lba, raw) || raw[15] != 2 || std::memcmp(raw + 16, raw + 20, 4) != 0)
            fail("donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
        std::memcpy(bytes.data() + std::uint64_t(lba) * kMode2Bytes, raw + 16, kMode2Bytes);
    }
    // Sector 16 is read from the copied bytes: 16 * 2336 + 8 = 37,384, the 8 skipping both
    // subheader copies. The minimum of 17 sectors checked above keeps this inside the buffer.
    const std::uint8_t* pvd = bytes.data() + std::uint64_t(kVolumeSector) * kMode2Bytes + 8;
    const std::uint32_t volume = le32(pvd + 80);
    if (!iso9660::is_primary_volume_descriptor(pvd) || volume != be32(pvd + 84) || volume < sectors ||
        !has_2048_byte_blocks(pvd))
        fail("Mode-2 donor has an invalid ISO9660 volume");
}

} // namespace

bool load_mod_media(const fs::path& path, const std::string& format, std::uint64_t size, const std::string& sha256,
                    ModMediaBytes& out, std::string* error) {
    // Cleared first, so a failed load leaves out empty instead of holding an earlier donor.
    out.reset();
    if (error) error->clear();
    try {
        const std::uint64_t limit = format == "psx-mode2" ? kMode2DonorLimit : kDonorLimit;
        // Refuses a bad size or digest text before any file is opened or memory taken for it.
        if (size < 1 || size > limit || !is_lowercase_sha256(sha256)) fail("invalid donor size or SHA-256");
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        if (format == "file" || format == "n64-rom")
            read_plain_file(path, format, size, *bytes);
        else if (format == "psx-disc")
            read_user_data(path, size, *bytes);
        else if (format == "psx-mode2")
            read_mode2(path, size, *bytes);
        else
            fail("unsupported donor media format");
        // Hashes the canonical bytes, after any ROM swapping or sector stripping, so the expected
        // digest must describe that form and not the file on disk. The buffer stays local until
        // the digest matches, and the caller does not see unverified data.
        std::vector<std::uint8_t> digest(32);
        psx_sha256_compute(bytes->data(), bytes->size(), digest.data());
        if (hex_bytes(digest) != sha256) fail("donor SHA-256 does not match");
        out = std::move(bytes);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool ModResourceLoader::load(const ModResource& resource, ModMediaBytes& out, std::string& error) {
    // Keyed by feature and id together, so two features may use the same resource id. A hit hands
    // out the bytes already loaded and leaves error untouched.
    const auto key = std::make_pair(resource.feature, resource.id);
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        out = hit->second;
        return true;
    }
    const fs::path path = effective_resource_path(package_, selection_, resource.feature, resource.id, {});
    // A negative declared size wraps above every limit and is refused as such.
    if (!load_mod_media(path, resource.format, static_cast<std::uint64_t>(resource.size), resource.sha256, out, &error))
        return false;
    // Reached by successful loads alone, so a failed one is tried again on the next call.
    cache_.emplace(key, out);
    return true;
}

} // namespace VAVAdadizV4
