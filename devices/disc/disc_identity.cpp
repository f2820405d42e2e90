/*
 * Works out what disc an image holds: its ISO9660 volume, boot serial, region, track layout
 * fingerprint and, on request, CRC-32 and fitness for netplay. identify_disc resolves and opens
 * the path, then identify_opened_disc takes the serial from SYSTEM.CNF and the layout from the
 * reader before inspect_chd or inspect_file examines the data. They all fill one DiscIdentity; a
 * failure is left there as text while fields already found stay. The netplay check comes last
 * because it judges those fields. Results of the CHD hunk check are kept for the whole process.
 */
#include "devices/disc/disc_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include <openssl/evp.h>
#include <system_error>

#include "devices/chd/chd_file.h"
#include "devices/disc/cue_sheet.h"
#include "devices/disc/disc_path.h"
#include "devices/disc/iso_reader.h"
#include "machine/core/checksums.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

constexpr size_t kSystemCnfBytes = 4096;
constexpr uint32_t kChdScanSectors = 8192;
constexpr uint64_t kFileScanBytes = 16u << 20;
constexpr size_t kCrcBlockBytes = 1u << 20;
// 100 minutes: more than any CD holds. Larger counts come from made-up gaps
// in the track metadata and would keep the CRC busy for hours over zeros.
constexpr uint32_t kMaxCrcSectors = 100 * 60 * 75;

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
    for (char& c : s) c = up(c);
    return s;
}

// The seven bytes that open a primary volume descriptor: type 1, the identifier CD001 and version
// 1. s must point at user data, past any raw sector header.
bool is_pvd_v1(const uint8_t* s) { return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1; }

std::string volume_id_of(const uint8_t* s) {
    std::string v(reinterpret_cast<const char*>(s + 40), 32);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

// Tests only the length and the dash of forms like SLUS-01234, which is what the substr calls in
// serial_found depend on.
bool is_key_shape(const std::string& k) { return k.size() == 10 && k[4] == '-'; }

// Plain byte search; text outside 7-bit ASCII never matches.
bool contains(const std::vector<uint8_t>& hay, const std::string& needle) {
    if (needle.empty() || needle.size() > hay.size()) return false;
    for (char c : needle)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    const auto* n = reinterpret_cast<const uint8_t*>(needle.data());
    return std::search(hay.begin(), hay.end(), n, n + needle.size()) != hay.end();
}

// Looks for the serial both as a key and as a boot file name: SLUS-01234 is also sought as
// SLUS_012.34. The scanned bytes must hold it in upper case; a matching boot serial is enough by
// itself.
bool serial_found(const std::vector<uint8_t>& scanned, const std::string& expected, const std::string& boot) {
    const std::string e = upper(expected);
    std::string e2 = e;
    if (is_key_shape(e)) e2 = e.substr(0, 4) + "_" + e.substr(5, 3) + "." + e.substr(8, 2);
    return contains(scanned, e) || contains(scanned, e2) || (!boot.empty() && boot == e);
}

// The disc's own serial (from SYSTEM.CNF through the track list) outranks the
// caller's expectation even when the content scan finds no header.
std::string region_of(const DiscIdentity& id, const std::string& expected_serial) {
    return region_from_serial(id.boot_serial.empty() ? expected_serial : id.boot_serial);
}

// Takes the running CRC-32 register, which callers start at 0xFFFFFFFF, and applies the closing
// inversion, so it must run once per image. Without compare, crc_matches is left untouched.
void finish_crc(DiscIdentity& id, uint32_t crc, uint32_t expected, bool compare) {
    id.content_crc32 = crc ^ 0xFFFFFFFFu;
    id.crc_computed = true;
    if (compare) id.crc_matches = id.content_crc32 == expected;
}

// The CHD layer's own words for the last failure, as a sentence to append.
std::string chd_failure_cause(const PS1::ISOReader& chd) {
    const auto err = static_cast<vdz::chd::chd_error>(chd.LastCHDError());
    if (err == vdz::chd::CHDERR_NONE) return "";
    return std::string(" The CHD reader reported: ") + vdz::chd::chd_error_string(err) + ".";
}

// What a pass over every hunk of a CHD found: the hunks that do not decode (their data is
// lost, whatever the header says) and whether the rest hashes to the SHA-1 the header
// records. Each hunk's own CRC only vouches for that hunk; the header's digest says the
// image is the one that was made. One answer per file and modification for the process,
// as start-up identifies one disc several times.
struct ChdDataCheck {
    // Stays true when no verdict was possible, as with no recorded digest or a damaged hunk; false
    // means that a full hash was made and differed.
    bool sha1_matches = true;
    std::vector<uint32_t> damaged_hunks; // the first few, in order
    uint32_t damaged_count = 0;
};

constexpr size_t kDamagedHunksNamed = 8;

// opened may be null, in which case the file is opened here and closed again; a handle passed in
// stays open for the caller. A stored answer holds only while size and modification time are
// unchanged, so an altered image is checked afresh.
ChdDataCheck chd_data_check(const fs::path& path, vdz::chd::chd_file* opened) {
    static std::mutex mutex;
    struct Seen {
        uintmax_t size;
        fs::file_time_type modified;
        ChdDataCheck check;
    };
    static std::map<std::string, Seen> seen;
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    const fs::file_time_type modified = fs::last_write_time(path, ec);
    if (ec) return {}; // the reader's own open reports an image it cannot see
    {
        // The lock covers only the look-up and, further down, the store, not the slow decoding in
        // between. Two threads may therefore both check the same image, and the later one
        // overwrites the entry.
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = seen.find(path.string());
        if (it != seen.end() && it->second.size == size && it->second.modified == modified) return it->second.check;
    }

    ChdDataCheck check;
    vdz::chd::chd_file* f = opened;
    if (f || vdz::chd::chd_open(path.c_str(), vdz::chd::CHD_OPEN_READ, nullptr, &f) == vdz::chd::CHDERR_NONE) {
        const vdz::chd::chd_header* h = vdz::chd::chd_get_header(f);
        // A header digest of all zeros counts as not recorded, and then nothing is compared.
        const bool recorded = std::any_of(std::begin(h->rawsha1), std::end(h->rawsha1), [](uint8_t b) { return b; });
        if (h->hunkbytes) {
            std::vector<uint8_t> hunk(h->hunkbytes);
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            // Once hashing turns false it stays false: a hash that lacks a hunk could only report
            // a false mismatch, so sha1_matches keeps its default.
            bool hashing = recorded && ctx && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
            uint64_t left = h->logicalbytes;
            // Every hunk is decoded, also past a damaged one, so that all the damage is named.
            for (uint32_t i = 0; left > 0 && i < h->totalhunks; ++i) {
                // The last hunk may reach past the logical end, and its padding must stay out of
                // the hash. With 19584-byte hunks and 50000 logical bytes, the three hunks
                // contribute 19584, 19584 and 10832.
                const size_t n = size_t(std::min<uint64_t>(left, h->hunkbytes));
                if (vdz::chd::chd_read(f, i, hunk.data()) != vdz::chd::CHDERR_NONE) {
                    if (check.damaged_hunks.size() < kDamagedHunksNamed) check.damaged_hunks.push_back(i);
                    ++check.damaged_count;
                    hashing = false;
                } else if (hashing) {
                    hashing = EVP_DigestUpdate(ctx, hunk.data(), n) == 1;
                }
                left -= n;
            }
            uint8_t digest[EVP_MAX_MD_SIZE];
            unsigned int digest_size = 0;
            // left is still above zero when the header counts too few hunks for its logical size;
            // the hash is then incomplete and is not compared.
            if (hashing && left == 0 && EVP_DigestFinal_ex(ctx, digest, &digest_size) == 1 && digest_size == 20)
                check.sha1_matches = std::memcmp(digest, h->rawsha1, 20) == 0;
            EVP_MD_CTX_free(ctx);
        }
        if (f != opened) vdz::chd::chd_close(f);
    }
    std::lock_guard<std::mutex> lock(mutex);
    seen[path.string()] = {size, modified, check};
    return check;
}

// The start warning's words for hunks that do not decode.
std::string damaged_hunks_notice(const ChdDataCheck& c) {
    // Damaged hunks 3 and 7 read "3 and 7". With ten damaged and eight named, commas run
    // throughout and the list ends in "and 2 more", so the last named number gets no "and" of its
    // own.
    std::string list;
    for (size_t i = 0; i < c.damaged_hunks.size(); ++i) {
        if (i) list += i + 1 == c.damaged_hunks.size() && c.damaged_count == c.damaged_hunks.size() ? " and " : ", ";
        list += std::to_string(c.damaged_hunks[i]);
    }
    if (c.damaged_count > c.damaged_hunks.size())
        list += " and " + std::to_string(c.damaged_count - c.damaged_hunks.size()) + " more";
    const bool one = c.damaged_count == 1;
    return std::string("The CHD image is damaged: ") + (one ? "hunk " : "hunks ") + list +
           (one ? " does" : " do") +
           " not decode. The game's reads of the sectors in " + (one ? "it" : "them") +
           " will fail with a drive read error, and the game may stop where it needs them.";
}

// Uses the caller's reader when it is open and a local one otherwise. Stages run in order: open,
// hunk check, volume descriptor, serial scan, CRC-32. A missing volume ends the work, while a
// failed scan records an error and still lets the CRC stage run.
void inspect_chd(DiscIdentity& id, PS1::ISOReader& opened, const fs::path& mount, const std::string& expected_serial,
                 uint32_t expected_crc, bool compare_crc, bool compute_crc) {
    PS1::ISOReader own;
    PS1::ISOReader& chd = opened.IsOpen() ? opened : own;
    if (!chd.IsOpen() && !chd.Open(mount.string())) {
        id.error = "Could not open or decode the CHD disc image.";
        if (chd.LastCHDError() == vdz::chd::CHDERR_REQUIRES_PARENT)
            id.error += " The image is a delta CHD that needs its parent; only stand-alone CHD images open.";
        return;
    }
    id.readable = true;
    // Damage is a notice and not an error, since other sectors can still be read. It replaces a
    // notice taken over from the reader, and lost hunks come first because they rule out a hash
    // comparison.
    const ChdDataCheck data = chd_data_check(mount, chd.CHDFile());
    if (data.damaged_count)
        id.notice = damaged_hunks_notice(data);
    else if (!data.sha1_matches)
        id.notice = "The CHD's data does not match the SHA-1 its header records: the image is damaged or was changed "
                    "after it was made, and the game may fail where the data differs.";
    uint8_t sec[2048];
    const bool got_descriptor = chd.ReadSector(16, sec);
    // Without a volume nothing more is looked for, not even the CRC-32.
    if (!got_descriptor || !is_pvd_v1(sec)) {
        id.error = "No ISO9660 CD001 header was found in the CHD data track.";
        // A hunk that does not decode is no missing header: the cause says which.
        if (!got_descriptor && chd.LastCHDError() != vdz::chd::CHDERR_NONE)
            id.error += " Its sector 16 could not be decoded." + chd_failure_cause(chd);
        id.region = region_of(id, expected_serial);
        return;
    }
    {
        id.has_iso9660 = true;
        id.volume_id = volume_id_of(sec);

        const uint32_t n = std::min(chd.GetSectorCount(), kChdScanSectors);
        std::vector<uint8_t> scan(size_t(n) * 2048);
        bool scanned = true;
        for (uint32_t lba = 0; lba < n && scanned; ++lba)
            scanned = chd.ReadSector(lba, scan.data() + size_t(lba) * 2048);
        if (!scanned) {
            id.error = "The CHD header is present, but its data track could not be scanned." + chd_failure_cause(chd);
        } else {
            // A serial from SYSTEM.CNF is kept; the scan only fills the gap. This has to come
            // before serial_found, which accepts the boot serial as one way to match.
            if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(scan);
            if (!expected_serial.empty()) id.serial_matches = serial_found(scan, expected_serial, id.boot_serial);
        }
        id.region = region_of(id, expected_serial);
    }

    if (!compute_crc) return;
    const uint32_t count = chd.GetSectorCount();
    if (count > kMaxCrcSectors) {
        id.error = "The CHD describes more sectors than a CD can hold; its CRC-32 was not computed.";
        return;
    }
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t raw[2352];
    // The CRC runs over whole 2352-byte sectors in LBA order, so it describes the disc's raw
    // contents and not the bytes of the compressed file.
    for (uint32_t lba = 0; lba < count; ++lba) {
        if (!chd.ReadRawSector(lba, raw)) {
            id.error = "The CHD opened, but a raw sector could not be decoded." + chd_failure_cause(chd);
            return;
        }
        crc = crc32_update(crc, raw, sizeof raw);
    }
    finish_crc(id, crc, expected_crc, compare_crc);
}

// Works on the data file's own bytes and not on sectors from the reader, so it can still identify
// an image whose track layout did not mount. As in inspect_chd, a failed scan does not stop the
// CRC-32.
void inspect_file(DiscIdentity& id, PS1::ISOReader& opened, const DiscPathResolution& res,
                  const std::string& expected_serial, uint32_t expected_crc, bool compare_crc, bool compute_crc) {
    const std::string open_error =
        res.message.empty() ? "Could not open the disc image or its CUE-referenced BIN file." : res.message;
    // A folder opens as a stream on Linux and then reads nothing; it is no image.
    std::error_code ec;
    const fs::file_status st = fs::status(res.data_file, ec);
    const uint64_t size = (!ec && fs::is_regular_file(st)) ? fs::file_size(res.data_file, ec) : 0;
    // An unusable sheet with nothing to fall back to leaves the sheet itself as
    // the data file; its text is no disc, and the sheet's own complaint (which
    // names the missing files) is the useful error.
    const bool sheet_text = path_has_extension_ci(res.data_file, ".cue") && !res.is_cue;
    // The reader already holds the data file open when it is its first track file.
    const vdz::chd::PositionedFile* shared = opened.FirstFile();
    // The reader's handle is of use only if it belongs to the file being identified; otherwise the
    // file is opened separately below.
    if (shared && !same_file_path(opened.GetBinPath(), res.data_file)) shared = nullptr;
    vdz::chd::PositionedFile own;
    if (!shared && (ec || !fs::is_regular_file(st) || sheet_text ||
                    own.open(res.data_file.c_str()) != vdz::chd::PositionedFile::OpenResult::Ok)) {
        id.error = open_error;
        return;
    }
    const vdz::chd::PositionedFile& f = shared ? *shared : own;
    id.readable = true;

    uint8_t pvd[2048];
    // Sector 16 of a raw image with its user data at byte 24: 16 * 2352 + 24 = 37656, and 2048
    // bytes more end at 39704.
    bool found = size >= 39704 && f.read_at(37656, pvd, sizeof pvd) && is_pvd_v1(pvd);
    // The same sector in an image of bare 2048-byte sectors: 16 * 2048 = 32768, ending at 34816.
    // The size test comes first, so a shorter file is not asked for bytes it lacks.
    if (!found) found = size >= 34816 && f.read_at(32768, pvd, sizeof pvd) && is_pvd_v1(pvd);
    // As for a CHD: without a volume nothing more is looked for, not even the CRC-32.
    if (!found) {
        id.error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
        id.region = region_of(id, expected_serial);
        return;
    }
    {
        id.has_iso9660 = true;
        id.volume_id = volume_id_of(pvd);

        std::vector<uint8_t> scan(size_t(std::min(size, kFileScanBytes)));
        if (!f.read_at(0, scan.data(), scan.size())) {
            id.error = "The ISO header is present, but the image could not be scanned.";
        } else {
            if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(scan);
            if (!expected_serial.empty()) id.serial_matches = serial_found(scan, expected_serial, id.boot_serial);
        }
        id.region = region_of(id, expected_serial);
    }

    if (!compute_crc) return;
    std::vector<uint8_t> block(kCrcBlockBytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint64_t at = 0; at < f.size();) {
        // A read may deliver less than a full block, so the offset moves on by what came and not
        // by the block size.
        const uint64_t got = f.read_up_to(at, block.data(), block.size());
        // An I/O error or a cut part-way would otherwise pass for the CRC of the whole image.
        if (got == 0) {
            id.error = "The disc image could not be read to its end for the CRC-32.";
            return;
        }
        crc = crc32_update(crc, block.data(), size_t(got));
        at += got;
    }
    finish_crc(id, crc, expected_crc, compare_crc);
}

} // namespace

std::string disc_roster_serial_key(const std::string& text) {
    std::string an;
    for (char c : text)
        if (is_alpha(c) || is_digit(c)) an.push_back(up(c));
    size_t letters = 0;
    while (letters < an.size() && is_alpha(an[letters])) ++letters;
    if ((letters == 4 || letters == 5) && an.size() >= letters + 5 &&
        std::all_of(an.begin() + letters, an.begin() + letters + 5, is_digit))
        return an.substr(0, 4) + "-" + an.substr(letters, 5);
    return upper(text);
}

// This text is what gets hashed, so a change to its wording, order or line breaks changes the
// fingerprints, and expected values recorded earlier no longer match. At least one track line is
// written, even if the reader counts none.
std::string disc_toc_text(const PS1::ISOReader& reader) {
    const int count = std::max(1, reader.TrackCount());
    std::string t = "vavadadiz-toc-v1\ntracks=" + std::to_string(count) +
                    "\nleadout=" + std::to_string(reader.GetSectorCount()) + "\n";
    for (int n = 1; n <= count; ++n)
        t += "t=" + std::to_string(n) + ",a=" + (reader.TrackIsAudio(n) ? "1" : "0") +
             ",start=" + std::to_string(reader.TrackStartLBA(n)) +
             ",pregap=" + std::to_string(reader.TrackPregapLBA(n)) + "\n";
    return t;
}

// Only the layout text is hashed, not sector contents: two images with the same track types,
// starts, pregaps and lead-out share a fingerprint.
std::string disc_toc_fingerprint(const PS1::ISOReader& reader) {
    const std::string t = disc_toc_text(reader);
    uint8_t digest[32];
    psx_sha256_compute(t.data(), t.size(), digest);
    return psx::sha256_hex(digest);
}

// Finds the first boot path whose file name is a serial. In "BOOT = cdrom:\SLUS_012.34;1" the tag
// matches in any case, the backslash is skipped, the name ends at the semicolon and the result is
// SLUS-01234. A name like MAIN.EXE gives no key, and the search goes on.
std::string scan_boot_serial(const std::vector<uint8_t>& b) {
    if (b.size() < 7) return {};
    static const char kTag[] = "CDROM:";
    for (size_t i = 0; i + 7 <= b.size(); ++i) {
        bool hit = true;
        for (size_t k = 0; k < 6 && hit; ++k) hit = up(char(b[i + k])) == kTag[k];
        if (!hit) continue;
        size_t p = i + 6;
        while (p < b.size() && (b[p] == '\\' || b[p] == '/')) ++p;
        std::string name;
        while (p < b.size() && name.size() < 33) {
            const uint8_t c = b[p];
            if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
            name.push_back(char(c));
            ++p;
        }
        // Folders in front of the file name are dropped, or their letters would run into the key.
        const size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        const std::string key = disc_roster_serial_key(name);
        if (is_key_shape(key)) return key;
    }
    return {};
}

// Only the first four characters count, so SLUS-01234 and SLUS_012.34 both give NTSC-U. An unknown
// or too short prefix gives an empty string, not a default region.
std::string region_from_serial(const std::string& serial) {
    if (serial.size() < 4) return {};
    const std::string p = upper(serial.substr(0, 4));
    struct Row {
        const char* prefix;
        const char* region;
    };
    static const Row kRows[] = {
        {"SCUS", "NTSC-U"}, {"SLUS", "NTSC-U"}, {"LSP9", "NTSC-U"}, {"SCES", "PAL"},
        {"SLES", "PAL"},    {"SCED", "PAL"},    {"SLED", "PAL"},    {"SCPS", "NTSC-J"},
        {"SLPS", "NTSC-J"}, {"SLPM", "NTSC-J"}, {"SCPM", "NTSC-J"}, {"ESPM", "NTSC-J"},
    };
    for (const Row& r : kRows)
        if (p == r.prefix) return r.region;
    return {};
}

// Reads nothing from the disc, so id must be filled in before. The first failed check sets the
// message and returns. The fingerprint comes last because it also covers track count and lead-out
// and would hide their clearer messages. A zero track count, require_leadout off or an empty
// fingerprint leaves that check out.
void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& x) {
    id.netplay_ok = true;
    id.netplay_message.clear();
    auto fail = [&](std::string m) {
        id.netplay_ok = false;
        id.netplay_message = std::move(m);
    };
    if (!id.toc_mounted) return fail("Disc TOC could not be opened for netplay.");
    if (x.require_full_cue && !id.is_chd && (id.cue_fell_back || !id.is_cue))
        return fail("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
    char buf[160];
    if (x.track_count > 0 && uint32_t(x.track_count) != id.track_count) {
        std::snprintf(buf, sizeof buf,
                      "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                      int(id.track_count), int(x.track_count));
        return fail(buf);
    }
    if (x.require_leadout && id.sector_count != x.leadout_lba) {
        std::snprintf(buf, sizeof buf, "Disc lead-out LBA %u != required %u.", unsigned(id.sector_count),
                      unsigned(x.leadout_lba));
        return fail(buf);
    }
    if (!x.toc_fingerprint.empty() && x.toc_fingerprint != id.toc_fingerprint)
        return fail("Disc TOC fingerprint does not match this build's required dump.");
}

// The result of Open is not tested here because identify_opened_disc asks the reader itself. If
// resolving or opening throws, the caller still gets an identity with an error and, if asked for,
// a netplay verdict.
DiscIdentity identify_disc(const fs::path& chosen, const std::string& expected_serial, uint32_t expected_crc32,
                           bool compare_crc, bool compute_crc, const NetplayDiscExpect* netplay) {
    DiscPathResolution res;
    PS1::ISOReader reader;
    try {
        res = resolve_disc_path(chosen);
        reader.Open(res.mount.string());
    } catch (const std::exception&) {
        DiscIdentity id;
        id.expected_serial_given = !expected_serial.empty();
        id.crc_check_requested = compare_crc;
        id.is_cue = res.is_cue;
        id.cue_fell_back = res.fell_back;
        id.cue_redirected = res.redirected;
        id.error = "Could not open the disc image or its CUE-referenced BIN file.";
        if (netplay) apply_netplay_disc_expect(id, *netplay);
        return id;
    }
    return identify_opened_disc(res, reader, expected_serial, expected_crc32, compare_crc, compute_crc, netplay);
}

// Expects res and reader to belong to the same disc. A standard exception ends the inspection but
// not the call: what was found so far is returned, and the netplay check still runs.
DiscIdentity identify_opened_disc(const DiscPathResolution& res, PS1::ISOReader& reader,
                                  const std::string& expected_serial, uint32_t expected_crc32, bool compare_crc,
                                  bool compute_crc, const NetplayDiscExpect* netplay) {
    DiscIdentity id;
    id.expected_serial_given = !expected_serial.empty();
    id.crc_check_requested = compare_crc;
    try {
        id.is_cue = res.is_cue;
        id.cue_fell_back = res.fell_back;
        id.cue_redirected = res.redirected;

        if (reader.IsOpen()) {
            id.toc_mounted = true;
            uint8_t sec[2048];
            if (reader.ReadSector(16, sec) && is_pvd_v1(sec)) {
                std::vector<uint8_t> cnf(kSystemCnfBytes);
                // Shrinks the buffer to the length read, so the scan does not see the unused
                // zeros; with nothing read it is empty and no serial comes back.
                cnf.resize(size_t(reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size())));
                id.boot_serial = scan_boot_serial(cnf);
            }
            id.track_count = uint32_t(std::max(1, reader.TrackCount()));
            id.sector_count = reader.GetSectorCount();
            id.toc_fingerprint = disc_toc_fingerprint(reader);
            id.notice = reader.OpenNotice();
        } else {
            // Not final: the image is still inspected below, and a failure there replaces this
            // text with its own.
            id.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
            // The reader's words name the track a cut-short file cannot hold.
            if (!reader.OpenProblem().empty()) id.error += " " + reader.OpenProblem();
        }

        std::string ext = res.mount.extension().string();
        for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        // The extension of the mounted path decides which inspection runs, not the contents.
        id.is_chd = ext == ".chd";
        if (id.is_chd)
            inspect_chd(id, reader, res.mount, expected_serial, expected_crc32, compare_crc, compute_crc);
        else
            inspect_file(id, reader, res, expected_serial, expected_crc32, compare_crc, compute_crc);
    } catch (const std::exception&) {
        if (id.error.empty()) id.error = "Could not open the disc image or its CUE-referenced BIN file.";
    }
    if (netplay) apply_netplay_disc_expect(id, *netplay);
    return id;
}

} // namespace VAVAdadizV4
