/*
 * Gives C callers a disc view over an ISOReader handle, in which runtime mods can patch sectors,
 * append an extent and replace the CD audio layout. Sector reads ask the mod hook first, then the
 * image, and the patch hook sees the result last. The appended extent shows up as one extra data
 * track after the image's own. The iso_cdda_ calls use the mods' track list when it has entries
 * and the image's tracks otherwise. iso_open hands out the handle and iso_close must free it.
 */
#include "devices/disc/iso_interface.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "devices/chd/chd_file.h"
#include "devices/disc/disc_switches.h"
#include "devices/disc/iso_reader.h"
#include "devices/seams/debug.h"
#include "devices/seams/mods.h"

namespace {

constexpr int kSpanDiscRead = 16;

uint32_t extent_start() { return psx::devices_mods_seams.mod_runtime_disc_extent_start(); }
uint32_t disc_sectors(uint32_t image) { return psx::devices_mods_seams.mod_runtime_disc_sector_count(image); }
int cdda_count() { return psx::devices_mods_seams.mod_runtime_cdda_track_count(); }
uint32_t cdda_start(int track) { return psx::devices_mods_seams.mod_runtime_cdda_track_start(track); }

uint64_t span_begin() { return psx::devices_debug_seams.host_span_begin(); }
void span_end(uint64_t t, uint32_t lba) { psx::devices_debug_seams.host_span_end(kSpanDiscRead, t, lba); }

bool in_appended_extent(iso_handle* h, uint32_t lba) {
    const uint32_t e = extent_start();
    // A start of 0 means no extent: 0 - 1 wraps to the largest uint32_t, which no lba exceeds.
    // With a start of 1000 the test is 999 < lba, so 1000 is the first sector inside.
    return e - 1 < lba && lba < disc_sectors(h->GetSectorCount());
}

int read_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len, int raw) {
    const int need = raw ? 2352 : 2048;
    if (!h || !buf || len < need) return 0;
    const uint64_t t = span_begin();
    // Any answer but 1 leaves the sector to the image.
    if (psx::devices_mods_seams.mod_runtime_read_disc_extent(lba, raw, buf, len) != 1) {
        const bool ok = raw ? h->ReadRawSector(lba, buf) : h->ReadSector(lba, buf);
        span_end(t, lba);
        if (!ok) return 0;
    } else {
        span_end(t, lba);
    }
    // Patching comes last so that it reaches image and extent sectors alike. It gets the sector
    // size, not the possibly larger len.
    psx::devices_mods_seams.mod_runtime_patch_disc_sector(lba, raw, buf, need);
    return 1;
}

} // namespace

extern "C" {

iso_handle* iso_open(const char* path) {
    if (!path) return nullptr;
    auto* h = new (std::nothrow) PS1::ISOReader;
    if (!h) return nullptr;
    // A failed open frees the reader here, so callers get an open handle or null with nothing to
    // release.
    if (!h->Open(path)) {
        delete h;
        return nullptr;
    }
    return h;
}

void iso_close(iso_handle* h) { delete h; }

int iso_source_bin_path(iso_handle* h, char* buf, uint32_t size) {
    if (!h || !buf || size == 0) return 0;
    const std::string p = h->GetBinPath();
    // An exact fit is refused because the ending zero needs a byte too.
    if (p.empty() || p.size() >= size) return 0;
    std::memcpy(buf, p.c_str(), p.size() + 1);
    return 1;
}

int iso_read_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len) { return read_sector(h, lba, buf, len, 0); }
int iso_read_raw_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len) { return read_sector(h, lba, buf, len, 1); }

int iso_read_failed_hunk(iso_handle* h, uint32_t* hunk, char* why, uint32_t size) {
    // A negative hunk number means no failure was recorded.
    if (!h || h->LastFailedHunk() < 0) return 0;
    if (hunk) *hunk = uint32_t(h->LastFailedHunk());
    if (why && size) {
        const char* text = vdz::chd::chd_error_string(static_cast<vdz::chd::chd_error>(h->LastCHDError()));
        std::snprintf(why, size, "%s", text ? text : "unknown error");
    }
    return 1;
}

// Builds the 12-byte position Q for lba: control, track, index, relative time, absolute time and
// checksum. Before start it writes index 0 and a relative time that counts down to the track.
void psx_source_subq(uint32_t lba, uint32_t start, int track, int audio, uint8_t* q) {
    if (!q) return;
    // Adds 6 for each full ten to pack two decimal digits: 59 + 30 = 89, which is 0x59.
    auto bcd = [](uint32_t v) { return uint8_t(v + (v / 10) * 6); };
    auto msf = [&](uint32_t n, uint8_t* o) {
        o[0] = bcd(n / 4500);
        o[1] = bcd((n / 75) % 60);
        o[2] = bcd(n % 75);
    };
    q[0] = audio ? 0x01 : 0x41;
    q[1] = bcd(uint32_t(track) % 100);
    q[2] = lba >= start ? 1 : 0;
    msf(lba >= start ? lba - start : start - lba, q + 3);
    q[6] = 0;
    // Absolute time starts 150 sectors, or two seconds, before LBA 0: LBA 16 gives 166, which is
    // 00:02:16.
    msf(lba + 150, q + 7);
    uint16_t crc = 0;
    for (int i = 0; i < 10; ++i) {
        crc ^= uint16_t(q[i] << 8);
        for (int b = 0; b < 8; ++b) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    // The checksum covers the first ten bytes and is stored inverted, high byte first.
    crc = uint16_t(~crc);
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

int iso_read_subq(iso_handle* h, uint32_t lba, uint8_t* q, int len, int* valid) {
    if (!h || !q || !valid || len < 12) return 0;
    const bool in_extent = in_appended_extent(h, lba);
    bool ok_flag = false;
    if (psx::switches::kCdSourceClockTape.get()) {
        // Here the source is read even for extent sectors, and its failure fails the call; with
        // the switch off, extent sectors need no image read.
        if (!h->ReadSourceSubChannelQ(lba, q, &ok_flag)) return 0;
        if (in_extent) psx_source_subq(lba, extent_start(), h->TrackCount() + 1, 0, q);
        *valid = 1;
        return 1;
    }
    if (!in_extent) {
        if (!h->ReadSubChannelQ(lba, q, &ok_flag)) return 0;
    } else {
        psx_source_subq(lba, extent_start(), h->TrackCount() + 1, 0, q);
    }
    *valid = 1;
    return 1;
}

int iso_read_cdda_subq(iso_handle* h, uint32_t lba, uint8_t* q, int len, int* valid) {
    if (!h || !q || !valid || len < 12) return 0;
    bool ok_flag = false;
    // This read must succeed even when a mod layout then overwrites all twelve bytes.
    if (!h->ReadSourceSubChannelQ(lba, q, &ok_flag)) return 0;
    const int c = cdda_count();
    if (c > 0) {
        int track = 1;
        // Picks the last track starting at or before lba and stops at the first later start, so
        // starts must ascend. With starts 0, 500 and 900, lba 600 gives track 2.
        for (int i = 1; i <= c && cdda_start(i) <= lba; ++i) track = i;
        psx_source_subq(lba, cdda_start(track), track, track > 1 && track <= c, q);
    } else if (in_appended_extent(h, lba)) {
        psx_source_subq(lba, extent_start(), h->TrackCount() + 1, 0, q);
    }
    *valid = 1;
    return 1;
}

uint32_t iso_sector_count(iso_handle* h) { return h ? disc_sectors(h->GetSectorCount()) : 0; }

int iso_track_count(iso_handle* h) {
    if (!h) return 1;
    return h->TrackCount() + (extent_start() != 0 ? 1 : 0);
}

uint32_t iso_track_start_lba(iso_handle* h, int track) {
    if (!h) return 0;
    const uint32_t e = extent_start();
    if (e != 0 && track == h->TrackCount() + 1) return e;
    return h->TrackStartLBA(track);
}

uint32_t iso_track_pregap_lba(iso_handle* h, int track) {
    if (!h) return 0;
    const uint32_t e = extent_start();
    // The appended track has no pregap, so its start is returned.
    if (e != 0 && track == h->TrackCount() + 1) return e;
    return h->TrackPregapLBA(track);
}

int iso_track_is_audio(iso_handle* h, int track) {
    if (!h) return 0;
    if (extent_start() != 0 && track == h->TrackCount() + 1) return 0;
    return h->TrackIsAudio(track) ? 1 : 0;
}

int iso_cdda_track_count(iso_handle* h) {
    const int c = cdda_count();
    return c > 0 ? c : iso_track_count(h);
}

uint32_t iso_cdda_track_start_lba(iso_handle* h, int track) {
    return cdda_count() > 0 ? cdda_start(track) : iso_track_start_lba(h, track);
}

uint32_t iso_cdda_track_pregap_lba(iso_handle* h, int track) {
    return cdda_count() > 0 ? cdda_start(track) : iso_track_pregap_lba(h, track);
}

int iso_cdda_track_is_audio(iso_handle* h, int track) {
    const int c = cdda_count();
    // In a mod layout track 1 is data and the later ones are audio, as in iso_read_cdda_subq.
    if (c > 0) return track >= 2 && track <= c ? 1 : 0;
    return iso_track_is_audio(h, track);
}

// The hook's track 0 serves as the end of the disc, so its start is the sector count.
uint32_t iso_cdda_sector_count(iso_handle* h) { return cdda_count() > 0 ? cdda_start(0) : iso_sector_count(h); }

int iso_read_cdda_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len) {
    if (!h || !buf || len < 2352) return 0;
    // This way still passes the extent and patch hooks in read_sector; the mod layout below does
    // not.
    if (cdda_count() <= 0) return iso_read_raw_sector(h, lba, buf, len);
    uint32_t source = 0;
    const int r = psx::devices_mods_seams.mod_runtime_read_cdda_sector(lba, buf, len, &source);
    if (r == 1) return 1;
    // Here the image still supplies the sector, from the address the hook left in source.
    if (r == 2) return h->ReadRawSector(source, buf) ? 1 : 0;
    return 0;
}

} // extern "C"
