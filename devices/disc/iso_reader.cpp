/*
 * Turns a disc image on the host into one flat axis of sectors addressed by LBA. Opening parses a
 * cue sheet, a CHD's track metadata or a lone file into a track table plus spans, each mapping a
 * stretch of LBAs to stored sectors or to a gap of zeros. Every sector read then finds the span
 * for its LBA and goes either to the CHD path, which caches one decoded hunk, or to the track-file
 * path, which keeps one read-ahead run. Both caches are changed by reads without a lock, so one
 * reader must not be shared between threads unsynchronised. Close returns all this state to empty,
 * and each Open starts with it.
 */
#include "devices/disc/iso_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "devices/chd/chd_file.h"
#include "devices/disc/cd_sector.h"
#include "devices/disc/cue_sheet.h"
#include "machine/memory/le_bytes.h"

namespace PS1 {
namespace fs = std::filesystem;
using namespace vdz::chd;

// Everything that belongs to one open CHD. The hunk pointer refers to memory owned by the CHD
// layer, so it must not be used once the destructor has closed the file.
struct CHDState {
    chd_file* file = nullptr;
    uint32_t hunk_bytes = 0;
    uint32_t frames_per_hunk = 0;
    int64_t cached_hunk = -1;
    uint32_t sector_count = 0;
    const uint8_t* hunk = nullptr; // the CHD layer's buffer for cached_hunk
    std::vector<CHDSpan> spans;

    ~CHDState() {
        if (file) chd_close(file);
    }
};

namespace {

constexpr uint32_t kRaw = cd::kRawSectorBytes;
constexpr uint32_t kCooked = cd::kUserDataBytes;
// Returned by hint_for_file when tracks sharing a file name different sector sizes. It is not a
// usable size, and stored_file_is_raw rejects it.
constexpr uint32_t kHintConflict = std::numeric_limits<uint32_t>::max();
// A pregap or postgap longer than a whole disc (100 minutes) is a lie.
constexpr uint64_t kMaxGapSectors = 100 * 60 * 75;

// Raw (2352) or cooked (2048) storage of a track file; false rejects it.
bool stored_file_is_raw(const vdz::chd::PositionedFile& file, uint32_t hint, bool* raw) {
    // 2336-byte sectors match neither stride the reader can step by, so such a file is refused
    // instead of being read at wrong offsets. Any other nonzero hint except 2352 selects cooked
    // storage.
    if (hint == kHintConflict || hint == 2336) return false;
    if (hint != 0) {
        *raw = hint == 2352;
        return true;
    }
    // With no hint the content decides: a file that starts with the 12-byte sync pattern is raw. A
    // file too short to hold those bytes is judged by whether its size is a multiple of the raw
    // sector size.
    uint8_t head[12] = {};
    if (file.read_up_to(0, head, sizeof head) == sizeof head)
        *raw = std::memcmp(head, cd::kSync, sizeof head) == 0;
    else
        *raw = file.size() % kRaw == 0;
    return true;
}

// Gives the one sector size that the tracks of a file agree on, skipping tracks that state none.
// Sizes 2352, 0, 2352 give 2352; 2352 and 2048 give kHintConflict; no stated size gives 0, which
// leaves the choice to the file's content.
uint32_t hint_for_file(const std::vector<VAVAdadizV4::CueTrackRef>& tracks, uint64_t file) {
    uint32_t hint = 0;
    for (const auto& t : tracks) {
        if (t.file_index != file || t.sector_size == 0) continue;
        if (hint == 0)
            hint = t.sector_size;
        else if (t.sector_size != hint)
            return kHintConflict;
    }
    return hint;
}

bool parse_chd_mode(const char* s, CHDTrackMode* mode) {
    // The position of a name is cast straight to CHDTrackMode, so this order must match the enum:
    // MODE2_RAW at index 6 becomes Mode2Raw. The comparison is exact, including case.
    static const char* const names[] = {"MODE1",       "MODE1_RAW",      "MODE2",     "MODE2_FORM1",
                                        "MODE2_FORM2", "MODE2_FORM_MIX", "MODE2_RAW", "AUDIO"};
    for (uint32_t i = 0; i < 8; ++i)
        if (std::strcmp(s, names[i]) == 0) {
            *mode = static_cast<CHDTrackMode>(i);
            return true;
        }
    return false;
}

} // namespace

ISOReader::ISOReader() = default;
ISOReader::~ISOReader() { Close(); }

void ISOReader::Close() {
    // Dropping the state also closes the CHD file and with it the buffer behind the cached hunk.
    chd_.reset();
    chd_error_ = 0;
    failed_hunk_ = -1;
    open_problem_.clear();
    open_notice_.clear();
    segments_.clear();
    // Marks the read-ahead run as empty. Without this, a read from segment 0 of the next image
    // could be served bytes of the previous one.
    run_segment_ = -1;
    run_sectors_ = 0;
    spans_.clear();
    tracks_.clear();
    volume_id_.clear();
    image_path_.clear();
    sector_count_ = 0;
    root_lba_ = 0;
    root_size_ = 0;
    open_ = false;
}

bool ISOReader::Open(const std::string& path) { return Open(path, nullptr); }

// The extension picks the route: .chd goes to OpenCHD, .cue supplies files and tracks, and any
// other name is taken as a single file with no track list. Failure leaves the reader closed,
// though the CHD error code or open_problem_ may be set to explain it.
bool ISOReader::Open(const std::string& path, const VAVAdadizV4::CueSheet* read) {
    Close();
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return false;
    if (VAVAdadizV4::path_has_extension_ci(path, ".chd")) return OpenCHD(path);

    std::vector<fs::path> files;
    std::vector<VAVAdadizV4::CueTrackRef> cue_tracks;
    if (VAVAdadizV4::path_has_extension_ci(path, ".cue")) {
        // A sheet passed in is copied, because its track list is moved out below and the caller's
        // sheet must stay intact.
        VAVAdadizV4::CueSheet sheet = read ? *read : VAVAdadizV4::parse_cue_sheet(path);
        if (!sheet.opened || sheet.files.empty() || sheet.has_non_binary_file() || !sheet.error.empty()) return false;
        for (const auto& f : sheet.files) {
            // A track named outside the sheet's folder is never opened.
            if (!VAVAdadizV4::cue_name_inside_folder(f.name)) return false;
            files.push_back(f.path);
        }
        cue_tracks = std::move(sheet.tracks);
    } else {
        files.emplace_back(path);
    }

    std::vector<std::string> notices;
    for (size_t i = 0; i < files.size(); ++i) {
        auto seg = std::make_unique<BinSegment>();
        seg->path = files[i].string();
        // Only regular files: a directory is no track file and a FIFO would
        // block the open.
        if (!fs::is_regular_file(files[i], ec)) {
            Close();
            return false;
        }
        if (seg->file.open(seg->path.c_str()) != vdz::chd::PositionedFile::OpenResult::Ok) {
            Close();
            return false;
        }
        const int64_t size = int64_t(seg->file.size());
        bool raw = false;
        // Files are numbered in sheet order, so i is the same number that each track carries as
        // file_index.
        if (size <= 0 || !stored_file_is_raw(seg->file, hint_for_file(cue_tracks, i), &raw)) {
            Close();
            return false;
        }
        seg->raw = raw;
        // The division drops a trailing partial sector, so the layout below counts whole sectors.
        const uint64_t count = uint64_t(size) / (raw ? kRaw : kCooked);
        if (const uint64_t partial = uint64_t(size) % (raw ? kRaw : kCooked); partial != 0 && !cue_tracks.empty())
            notices.push_back("\"" + files[i].filename().string() + "\" ends in a cut-off sector (" +
                              std::to_string(partial) + " bytes), which is not read: the copy may be incomplete.");
        if (count > std::numeric_limits<uint32_t>::max()) {
            Close();
            return false;
        }
        seg->sector_count = static_cast<uint32_t>(count);
        segments_.push_back(std::move(seg));
    }

    // Lay the files out on the LBA axis. Positions come from the sheet
    // unchecked, so the cursors run in 64 bits and a layout that leaves the
    // 32-bit LBA range refuses the image.
    constexpr uint64_t kMaxLba = std::numeric_limits<uint32_t>::max();
    bool overflow = false;
    // Adds one span, or sets overflow and adds nothing. The check comes before the casts to 32
    // bits, so a stored span cannot have wrapped. Segment -1 marks a gap, and gaps have the extra
    // limit of 450000 sectors (100 * 60 * 75).
    auto span = [&](uint64_t first, uint64_t count, int32_t seg, uint64_t sector) {
        if (first + count > kMaxLba || (seg < 0 && count > kMaxGapSectors)) {
            overflow = true;
            return;
        }
        spans_.push_back({uint32_t(first), uint32_t(count), seg, uint32_t(sector)});
    };
    // Here g is the next free LBA over all files, while o, reset for each file, is the first
    // sector of that file not yet placed. They drift apart as soon as a gap is inserted that no
    // file stores.
    uint64_t g = 0;
    for (size_t m = 0; m < segments_.size() && !overflow; ++m) {
        const uint64_t n = segments_[m]->sector_count;
        segments_[m]->first_lba = static_cast<uint32_t>(std::min(g, kMaxLba));
        uint64_t o = 0;
        std::vector<const VAVAdadizV4::CueTrackRef*> mine;
        for (const auto& t : cue_tracks)
            if (t.file_index == m) mine.push_back(&t);
        for (size_t k = 0; k < mine.size() && !overflow; ++k) {
            const auto& t = *mine[k];
            // A track whose data would begin at or past its file's end has none: the file
            // is shorter than the sheet says.
            if (t.index1 >= n) {
                const std::string file = fs::path(segments_[m]->path).filename().string();
                Close();
                open_problem_ = "Track " + std::to_string(t.number) + " of the cue sheet starts at sector " +
                                std::to_string(t.index1) + " of \"" + file + "\", but that file holds only " +
                                std::to_string(n) +
                                " sectors: it is shorter than the cue sheet says, so the copy is incomplete.";
                return false;
            }
            // The track's stretch of the file begins at INDEX 00 when it has one, since the sheet
            // then keeps the pregap in the file.
            const uint64_t s = t.has_index0 ? t.index0 : t.index1;
            // Never steps back over sectors already placed, so indexes out of order cannot map a
            // file sector twice; the next line keeps the position inside the file.
            const uint64_t u = std::max(s, o);
            const uint64_t v = std::min(u, n);
            // Places the sectors up to this track, which belong to the track before it. Take a
            // file of 5000 sectors with track 1 at INDEX 01 = 0 and track 2 at INDEX 00 = 1000,
            // INDEX 01 = 1150. Track 1 places nothing, track 2 places sectors 0 to 999, and the
            // tail step after the loop places the last 4000.
            if (o < v) {
                span(g, v - o, int32_t(m), o);
                g += v - o;
            }
            const uint64_t pregap_lba = g;
            uint64_t I = g;
            // A PREGAP is silence that the file does not hold, so it uses up LBAs but no file
            // sectors. The track's stored sectors then follow at I.
            if (t.pregap > 0) {
                span(g, t.pregap, -1, 0);
                I = g + t.pregap;
            }
            const uint64_t start = t.index1 >= v ? I + (t.index1 - v) : I;
            if (start > kMaxLba || pregap_lba > kMaxLba) overflow = true;
            tracks_.push_back(
                {t.number, t.audio, uint32_t(std::min(start, kMaxLba)), uint32_t(std::min(pregap_lba, kMaxLba))});
            // A postgap comes after the track's own data, so that data has to be placed now, up to
            // the next track's first sector or the end of the file. Without a postgap, placing it
            // is left to the next track or to the tail step.
            if (t.postgap > 0) {
                uint64_t e = n;
                if (k + 1 < mine.size()) {
                    const auto& nx = *mine[k + 1];
                    e = std::min(n, std::max<uint64_t>(v, nx.has_index0 ? nx.index0 : nx.index1));
                }
                if (v < e) {
                    span(I, e - v, int32_t(m), v);
                    I += e - v;
                }
                span(I, t.postgap, -1, 0);
                I += t.postgap;
                o = e;
            } else {
                o = v;
            }
            g = I;
        }
        // Places what is left of the file. For an image without a cue sheet this is the whole file
        // in one span.
        if (o < n) {
            span(g, n - o, int32_t(m), o);
            g += n - o;
        }
    }
    if (overflow || g > kMaxLba) {
        Close();
        return false;
    }
    sector_count_ = static_cast<uint32_t>(g);
    // An image without a track list is presented as one data track starting at LBA 0.
    if (tracks_.empty()) tracks_.push_back({1, false, 0, 0});
    image_path_ = segments_.front()->path;
    // Must be set before the volume descriptor is parsed, because ReadSector refuses a closed
    // reader. The parse result is ignored, so a disc without an ISO9660 volume still opens.
    open_ = true;
    for (const std::string& n : notices) open_notice_ += (open_notice_.empty() ? "" : "\n") + n;
    ParseVolumeDescriptor();
    return true;
}

// The pointer refers into the first segment and dies with it on Close or the next Open.
const vdz::chd::PositionedFile* ISOReader::FirstFile() const {
    if (!open_ || segments_.empty()) return nullptr;
    return &segments_.front()->file;
}

vdz::chd::chd_file* ISOReader::CHDFile() const { return open_ && chd_ ? chd_->file : nullptr; }

// Builds the whole state in locals and moves it into the reader at the end. An early return
// therefore closes the file through CHDState's destructor and leaves the reader closed.
bool ISOReader::OpenCHD(const std::string& path) {
    auto st = std::make_unique<CHDState>();
    // A delta image's parent is not looked for: only stand-alone images open.
    const chd_error err = chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &st->file);
    if (err != CHDERR_NONE) {
        chd_error_ = err;
        return false;
    }
    const chd_header* h = chd_get_header(st->file);
    // A hunk must hold a whole number of frames, since ReadCHDRaw finds a sector by dividing its
    // frame number by frames_per_hunk.
    if (!h || h->hunkbytes == 0 || h->hunkbytes % cd::kFrameBytes != 0) return false;
    st->hunk_bytes = h->hunkbytes;
    st->frames_per_hunk = h->hunkbytes / cd::kFrameBytes;
    st->cached_hunk = -1;

    // L is the next LBA on the disc and F the next frame in the CHD's storage. They differ because
    // unstored pregaps advance L alone and padding advances F alone.
    uint64_t L = 0, F = 0;
    std::vector<CDTrack> tracks;
    for (uint32_t i = 0; i < 99; ++i) {
        char meta[256] = {};
        uint32_t len = 0;
        int track = 0, frames = 0, pregap = 0, postgap = 0;
        char type[64] = {}, subtype[64] = {}, pgtype[64] = {}, pgsub[64] = {};
        chd_error err = chd_get_metadata(st->file, CDROM_TRACK_METADATA2_TAG, i, meta, 255, &len, nullptr, nullptr);
        if (err == CHDERR_NONE) {
            // At most 255 bytes were asked for, so the terminator fits in the 256-byte buffer even
            // when len reports a longer entry.
            meta[std::min<uint32_t>(len, 255)] = 0;
            if (std::sscanf(meta,
                            "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                            &track, type, subtype, &frames, &pregap, pgtype, pgsub, &postgap) != 8)
                return false;
        } else if (err != CHDERR_METADATA_NOT_FOUND) {
            return false;
        } else {
            // Entries in the newer format are tried first. An index found under neither tag ends
            // the track list, while any other error fails the open.
            err = chd_get_metadata(st->file, CDROM_TRACK_METADATA_TAG, i, meta, 255, &len, nullptr, nullptr);
            if (err == CHDERR_METADATA_NOT_FOUND) break;
            if (err != CHDERR_NONE) return false;
            meta[std::min<uint32_t>(len, 255)] = 0;
            if (std::sscanf(meta, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &track, type, subtype, &frames) != 4)
                return false;
        }
        CHDTrackMode mode;
        // Tracks must be numbered 1, 2, 3 and so on without a hole, and each needs at least one
        // frame.
        if (track != int(i + 1) || frames < 1 || !parse_chd_mode(type, &mode)) return false;
        const uint64_t r = L;
        uint64_t d = 0;
        // A pregap type starting with V means the pregap frames are stored and already counted in
        // FRAMES, so only INDEX 01 moves. With L = 10000, 20000 frames and a pregap of 150, the
        // track starts at 10150 and ends before 30000. If the pregap is not stored, the branch
        // below adds 150 zero sectors: the start is again 10150, but the end moves to 30150.
        if (pregap >= 1 && (pgtype[0] == 'V' || pgtype[0] == 'v')) {
            d = std::min<uint64_t>(uint64_t(frames), uint64_t(pregap));
        } else if (pregap >= 1) {
            if (uint64_t(pregap) > kMaxGapSectors) return false;
            st->spans.push_back({uint32_t(L), uint32_t(pregap), 0, mode, false});
            L += uint64_t(pregap);
        }
        if (L + uint64_t(frames) > std::numeric_limits<uint32_t>::max()) return false;
        st->spans.push_back({uint32_t(L), uint32_t(frames), F, mode, true});
        tracks.push_back({track, mode == CHDTrackMode::Audio, uint32_t(L + d), uint32_t(r)});
        // Each track's frames are padded to a multiple of four in storage, so the next track
        // begins at the rounded-up frame: 1001 frames from 0 put it at 1004. The padding has no
        // LBA.
        F = (F + uint64_t(frames) + 3) & ~uint64_t(3);
        L += uint64_t(frames);
        if (track == 99) break;
    }
    if (tracks.empty()) return false;
    st->sector_count = static_cast<uint32_t>(L);
    chd_ = std::move(st);
    tracks_ = std::move(tracks);
    image_path_ = path;
    open_ = true;
    ParseVolumeDescriptor();
    return true;
}

uint32_t ISOReader::GetSectorCount() const {
    if (!open_) return 0;
    return chd_ ? chd_->sector_count : sector_count_;
}

// Comparing lba - first_lba with count cannot wrap, as first_lba + count might near the top of the
// range. The pointer lasts until the spans are rebuilt or cleared.
const BinSpan* ISOReader::SpanForLBA(uint32_t lba) const {
    for (const BinSpan& s : spans_)
        if (lba >= s.first_lba && lba - s.first_lba < s.count) return &s;
    return nullptr;
}

// Needs an open CHD and room for 2352 bytes; mode_out may be null. The failed hunk is cleared
// first, so afterwards it tells whether this very read failed on a decode and not, say, on an LBA
// outside the spans.
bool ISOReader::ReadCHDRaw(uint32_t lba, uint8_t* buffer, CHDTrackMode* mode_out) {
    CHDState& st = *chd_;
    failed_hunk_ = -1;
    const CHDSpan* span = nullptr;
    for (const CHDSpan& s : st.spans)
        if (lba >= s.first_lba && lba - s.first_lba < s.count) {
            span = &s;
            break;
        }
    if (!span) return false;
    if (mode_out) *mode_out = span->mode;
    if (!span->stored) {
        std::memset(buffer, 0, kRaw);
        return true;
    }
    // For a span whose first_frame is 1004, the sector 5 past its start is frame 1009. With 8
    // frames to a hunk that is hunk 126, index 1.
    const uint64_t frame = span->first_frame + (lba - span->first_lba);
    const uint64_t hunk = frame / st.frames_per_hunk;
    const uint64_t index = frame % st.frames_per_hunk;
    if (hunk > std::numeric_limits<uint32_t>::max() || st.hunk_bytes < index * cd::kFrameBytes + kRaw) return false;
    // Sectors in the same hunk as the last read are taken from the decoded buffer, so reading in
    // order decodes each hunk once.
    if (int64_t(hunk) != st.cached_hunk || !st.hunk) {
        // Decoded in the CHD layer's own buffer: a hunk decoded ahead comes without a copy.
        const chd_error err = chd_read_view(st.file, uint32_t(hunk), &st.hunk);
        if (err != CHDERR_NONE) {
            // Forgets the cached hunk, so that the next read decodes afresh instead of copying
            // from a buffer that the failed call may have changed.
            st.cached_hunk = -1;
            st.hunk = nullptr;
            chd_error_ = err;
            failed_hunk_ = int64_t(hunk);
            return false;
        }
        st.cached_hunk = int64_t(hunk);
    }
    const uint8_t* src = st.hunk + index * cd::kFrameBytes;
    // Cooked track types keep only part of the sector at the start of the
    // frame; rebuild the whole sector so raw and user-data reads see the
    // standard layout.
    switch (span->mode) {
        case CHDTrackMode::Mode1: cd::build_mode1(lba, src, buffer); break;
        case CHDTrackMode::Mode2Form1: cd::build_mode2_form1(lba, src, buffer); break;
        case CHDTrackMode::Mode2Form2: cd::build_mode2_form2(lba, src, buffer); break;
        case CHDTrackMode::Mode2:
        case CHDTrackMode::Mode2FormMix:
            // The stored 2336 bytes are all that follows the 16-byte sync and header: 16 + 2336 =
            // 2352.
            cd::build_mode2_header(lba, buffer);
            std::memcpy(buffer + 16, src, 2336);
            break;
        case CHDTrackMode::Audio: {
            // Stored big-endian; callers get little-endian samples. Eight
            // samples at a time, then four: swap the bytes of each 16-bit lane.
            uint32_t i = 0;
#if defined(__SSE2__)
            for (; i + 16 <= kRaw; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + i),
                                 _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
            }
#endif
            // 2352 is a multiple of both 8 and 16, so neither loop runs past the sector. Bytes 12
            // 34 come out as 34 12, and the masks keep a byte from crossing into the neighbouring
            // sample.
            for (; i < kRaw; i += 8) {
                uint64_t v;
                std::memcpy(&v, src + i, 8);
                v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
                std::memcpy(buffer + i, &v, 8);
            }
            break;
        }
        // The raw modes already store the full 2352-byte sector.
        default: std::memcpy(buffer, src, kRaw); break;
    }
    return true;
}

// Sector k of a track file. A run of sectors comes in one system call and reads that move
// forward are served from it; any other read (a repeat, a step back, another file) reads a
// new run from k, so a sector read again comes from the file as it is now. A sector the
// file holds only in part is not read.
bool ISOReader::ReadSegmentSector(int32_t segment, uint64_t k, uint8_t* out) {
    BinSegment& seg = *segments_[size_t(segment)];
    const uint32_t size = seg.raw ? kRaw : kCooked;
    // After sector 100 is read the run covers 100 to 131 and run_next_ is 101. Then 101 comes from
    // memory, while 100 again or 132 starts a new run. As run_next_ is past run_first_ in a valid
    // run, testing it first keeps the subtraction from wrapping.
    if (run_segment_ != segment || k < run_next_ || k - run_first_ >= run_sectors_) {
        // Invalidated before the buffer is overwritten, so a failed read cannot leave the old
        // run's numbers describing new bytes.
        run_segment_ = -1;
        run_.resize(size_t(kReadAheadSectors) * size);
        const uint64_t got = seg.file.read_up_to(k * size, run_.data(), run_.size());
        if (got < size) return false;
        run_segment_ = segment;
        run_first_ = k;
        // Near the end of the file fewer sectors arrive, and a partial last one is not counted.
        run_sectors_ = uint32_t(got / size);
    }
    std::memcpy(out, run_.data() + size_t(k - run_first_) * size, size);
    run_next_ = k + 1;
    return true;
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t* buffer) {
    if (!buffer || !open_) return false;
    if (chd_) return ReadCHDRaw(lba, buffer, nullptr);
    const BinSpan* s = SpanForLBA(lba);
    if (!s) return false;
    if (s->segment < 0) {
        std::memset(buffer, 0, kRaw);
        return true;
    }
    // A cooked file has no sync, header or error correction bytes to return, so the raw read fails
    // and ReadSector has to be used.
    if (!segments_[size_t(s->segment)]->raw) return false;
    return ReadSegmentSector(s->segment, uint64_t(lba - s->first_lba) + s->first_sector, buffer);
}

uint32_t ISOReader::ReadRawSectors(uint32_t lba, uint32_t count, uint8_t* buffer) {
    if (!buffer || !open_) return 0;
    if (!chd_) return ReadSegmentRuns(lba, count, buffer, true);
    // CHD sectors go one at a time through the hunk cache. The loop ends at the first failure or
    // when lba + done would wrap past the last LBA.
    uint32_t done = 0;
    while (done < count && lba + done >= lba && ReadCHDRaw(lba + done, buffer + size_t(done) * kRaw, nullptr)) ++done;
    return done;
}

// Refuses a CHD, whose reads go through rebuilt raw sectors; ReadSector extracts user data from
// those.
uint32_t ISOReader::ReadCookedSectors(uint32_t lba, uint32_t count, uint8_t* buffer) {
    if (!buffer || !open_ || chd_) return 0;
    return ReadSegmentRuns(lba, count, buffer, false);
}

// Runs of track-file sectors of one size, each in one system call straight into buffer.
// Gaps read as zeros in raw form only, as single reads give them.
uint32_t ISOReader::ReadSegmentRuns(uint32_t lba, uint32_t count, uint8_t* buffer, bool raw) {
    const uint32_t size = raw ? kRaw : kCooked;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = lba + done;
        if (at < lba) break; // past the last LBA
        const BinSpan* s = SpanForLBA(at);
        if (!s) break;
        // Cut to what is left of both the request and the span. Asking for 20 sectors from 990
        // when a span ends at 999 takes 10 here, and the next pass continues in the following
        // span.
        const uint32_t n = std::min(count - done, s->count - (at - s->first_lba));
        uint8_t* dst = buffer + size_t(done) * size;
        if (s->segment < 0) {
            if (!raw) break;
            std::memset(dst, 0, size_t(n) * size);
            done += n;
            continue;
        }
        const BinSegment& seg = *segments_[size_t(s->segment)];
        if (seg.raw != raw) break;
        const uint64_t k = uint64_t(at - s->first_lba) + s->first_sector;
        // The read-ahead run is dropped so that no later single read is served bytes older
        // than these.
        run_segment_ = -1;
        const uint64_t got = seg.file.read_up_to(k * size, dst, uint64_t(n) * size);
        done += uint32_t(got / size);
        // A short read means the file ended early, so the run stops with just its whole sectors
        // counted.
        if (got < uint64_t(n) * size) break;
    }
    return done;
}

bool ISOReader::ReadSector(uint32_t lba, uint8_t* buffer) {
    if (!buffer || !open_) return false;
    uint8_t raw[kRaw];
    if (chd_) {
        CHDTrackMode mode = CHDTrackMode::Mode1;
        if (!ReadCHDRaw(lba, raw, &mode)) return false;
        // The sector's own header decides; without one the track type does.
        uint32_t offset = cd::user_data_offset(raw);
        // A sector with no sync has no header to trust, as in an unstored pregap that reads as
        // zeros, so a Mode 1 track falls back to its fixed offset.
        if (!cd::has_sync(raw) && (mode == CHDTrackMode::Mode1 || mode == CHDTrackMode::Mode1Raw)) offset = 16;
        std::memcpy(buffer, raw + offset, kCooked);
        return true;
    }
    const BinSpan* s = SpanForLBA(lba);
    if (!s) return false;
    if (s->segment < 0) {
        std::memset(buffer, 0, kCooked);
        return true;
    }
    if (segments_[size_t(s->segment)]->raw) {
        // Mode 1 sectors keep their user data at 16, Mode 2 ones at 24.
        if (!ReadRawSector(lba, raw)) return false;
        std::memcpy(buffer, raw + cd::user_data_offset(raw), kCooked);
        return true;
    }
    return ReadSegmentSector(s->segment, uint64_t(lba - s->first_lba) + s->first_sector, buffer);
}

// Looks up by track number, not by position in the table. An unknown number gives 0, which is also
// what a track at LBA 0 gives.
uint32_t ISOReader::TrackStartLBA(int track) const {
    for (const CDTrack& t : tracks_)
        if (t.number == track) return t.start_lba;
    return 0;
}

uint32_t ISOReader::TrackPregapLBA(int track) const {
    for (const CDTrack& t : tracks_)
        if (t.number == track) return t.pregap_lba;
    return 0;
}

bool ISOReader::TrackIsAudio(int track) const {
    for (const CDTrack& t : tracks_)
        if (t.number == track) return t.audio;
    return false;
}

bool ISOReader::ParseVolumeDescriptor() {
    uint8_t pvd[kCooked];
    // The primary volume descriptor sits at sector 16 and is recognised by type 1 and the
    // identifier CD001. On a mismatch the stored volume fields stay as they were.
    if (!ReadSector(16, pvd) || pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
    volume_id_.clear();
    // The volume name is a 32-byte padded field. Spaces are dropped wherever they stand, so MY
    // DISC becomes MYDISC.
    for (int i = 40; i < 72; ++i)
        if (pvd[i] != 0x00 && pvd[i] != 0x20) volume_id_.push_back(char(pvd[i]));
    // The root directory record starts at byte 156, with its extent at offset 2 and its length at
    // offset 10. Both numbers are stored in either byte order, little-endian first, and that half
    // is read.
    root_lba_ = psx::le::get32(pvd + 158);
    root_size_ = psx::le::get32(pvd + 166);
    return true;
}

// Computes the 12-byte Q report from the track table; no subchannel data is read from the image.
// An LBA past the end of the disc still gets a report, for the last track.
bool ISOReader::BuildQ(uint32_t lba, uint8_t* q, bool* valid) const {
    if (!q || !valid || !open_) return false;
    int number = 1;
    // Takes the track before the first one whose pregap lies beyond lba, or the last track if
    // there is none, so the table must be in ascending LBA order. An LBA ahead of the first pregap
    // counts as track 1.
    if (!tracks_.empty() && lba >= tracks_.front().pregap_lba) {
        number = tracks_.back().number;
        for (size_t i = 1; i < tracks_.size(); ++i)
            if (tracks_[i].pregap_lba > lba) {
                number = tracks_[i - 1].number;
                break;
            }
    }
    uint32_t start = 0;
    bool audio = false;
    for (const CDTrack& t : tracks_)
        if (t.number == number) {
            start = t.start_lba;
            audio = t.audio;
            break;
        }
    // The low nibble 1 marks a position report and the high nibble 4 a data track.
    q[0] = audio ? 0x01 : 0x41;
    q[1] = cd::to_bcd(uint32_t(number) % 100);
    // Index 0 means the pregap, where the relative time counts down to the start. With a pregap at
    // 1000 and a start at 1150, LBA 1050 reports index 0 and 100 frames to go, that is 00:01:25.
    q[2] = lba >= start ? 0x01 : 0x00;
    cd::frames_to_bcd_msf(lba >= start ? lba - start : start - lba, q + 3);
    q[6] = 0;
    cd::frames_to_bcd_msf(lba + cd::kLeadInFrames, q + 7);
    // The checksum covers the ten bytes before it and is stored inverted, high byte first, so it
    // has to be computed after they are all filled in.
    const uint16_t crc = static_cast<uint16_t>(~cd::crc16_q(q, 10));
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
    *valid = true;
    return true;
}

// Both Q reads give the same computed report.
bool ISOReader::ReadSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) { return BuildQ(lba, q, valid); }
bool ISOReader::ReadSourceSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) { return BuildQ(lba, q, valid); }

// Tells how the first track file is stored without opening a reader, using the same size hint and
// sync test as Open. The result in raw counts when the call returns true.
bool ISOReader::FirstFileIsRaw(const std::string& path, bool* raw) {
    if (!raw) return false;
    fs::path file = path;
    uint32_t hint = 0;
    if (VAVAdadizV4::path_has_extension_ci(path, ".cue")) {
        VAVAdadizV4::CueSheet sheet = VAVAdadizV4::parse_cue_sheet(path);
        if (!sheet.opened || sheet.files.empty()) return false;
        file = sheet.files.front().path;
        hint = hint_for_file(sheet.tracks, 0);
    }
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    vdz::chd::PositionedFile in;
    if (in.open(file.c_str()) != vdz::chd::PositionedFile::OpenResult::Ok || in.size() == 0) return false;
    return stored_file_is_raw(in, hint, raw);
}

} // namespace PS1
