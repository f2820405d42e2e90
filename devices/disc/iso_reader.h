// Disc image reader: cue sheets with BINARY track files, CHD images and
// single-file images (.iso, .bin, .img, .car or any other name), served as a
// flat run of CD sectors by LBA, with the track table, subchannel Q reports
// and ISO9660 lookup of the root and the folders directly in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/chd/positioned_file.h"

namespace vdz::chd {
struct chd_file;
}

namespace VAVAdadizV4 {
struct CueSheet;
}

namespace PS1 {

struct CDTrack {
    int32_t number = 0;
    bool audio = false;
    uint32_t start_lba = 0;  // INDEX 01
    uint32_t pregap_lba = 0; // INDEX 00 or the first inserted pregap sector
};

struct BinSpan {
    uint32_t first_lba = 0;
    uint32_t count = 0;
    int32_t segment = -1; // -1: a gap that reads as zeros
    uint32_t first_sector = 0;
};

struct BinSegment {
    std::string path;
    // Read by offset: a run of sectors is one system call, and nothing keeps a position.
    vdz::chd::PositionedFile file;
    uint32_t first_lba = 0;
    uint32_t sector_count = 0;
    bool raw = false; // 2352-byte sectors, else 2048
};

enum class CHDTrackMode : uint32_t {
    Mode1 = 0,
    Mode1Raw = 1,
    Mode2 = 2,
    Mode2Form1 = 3,
    Mode2Form2 = 4,
    Mode2FormMix = 5,
    Mode2Raw = 6,
    Audio = 7,
};

struct CHDSpan {
    uint32_t first_lba = 0;
    uint32_t count = 0;
    uint64_t first_frame = 0;
    CHDTrackMode mode = CHDTrackMode::Mode1;
    bool stored = true;
};

struct CHDState;

struct ISOFileEntry {
    std::string name;
    uint32_t lba = 0;
    uint32_t size = 0;
    bool directory = false;
};

class ISOReader {
  public:
    // Directory extents larger than this are read only up to it.
    static constexpr uint32_t kMaxDirectoryBytes = 1u << 20;

    ISOReader();
    ~ISOReader();
    ISOReader(const ISOReader&) = delete;
    ISOReader& operator=(const ISOReader&) = delete;

    bool Open(const std::string& path);
    // The same for a cue sheet at path already read (null: read it here).
    bool Open(const std::string& path, const VAVAdadizV4::CueSheet* sheet);
    void Close();
    bool IsOpen() const { return open_; }
    // The CHD layer's error code (a vdz::chd::chd_error) from the last failed
    // CHD open or hunk read; 0 when there was none.
    int LastCHDError() const { return chd_error_; }
    // The CHD hunk whose decode failed last (-1 when none did since the open).
    int64_t LastFailedHunk() const { return failed_hunk_; }
    // Why the last Open refused a cue sheet's tracks (empty when it did not, or for any
    // other cause), and what an open image is missing though it opened: both in words
    // for the player.
    const std::string& OpenProblem() const { return open_problem_; }
    const std::string& OpenNotice() const { return open_notice_; }

    bool ReadSector(uint32_t lba, uint8_t* buffer);
    bool ReadRawSector(uint32_t lba, uint8_t* buffer);
    // Up to count raw sectors from lba into buffer (count * 2352 bytes), each run of a
    // track file in one system call; returns how many were read before the first that
    // could not be (a cooked track file, the end, a short file).
    uint32_t ReadRawSectors(uint32_t lba, uint32_t count, uint8_t* buffer);
    // The same for sectors stored as 2048 bytes of user data (a cooked .iso or track
    // file): count * 2048 bytes, stopping at the first sector not stored so.
    uint32_t ReadCookedSectors(uint32_t lba, uint32_t count, uint8_t* buffer);
    const BinSpan* SpanForLBA(uint32_t lba) const;

    uint32_t GetSectorCount() const;
    int TrackCount() const { return static_cast<int>(tracks_.size()); }
    uint32_t TrackStartLBA(int track) const;
    uint32_t TrackPregapLBA(int track) const;
    bool TrackIsAudio(int track) const;
    const std::vector<CDTrack>& Tracks() const { return tracks_; }

    std::string GetVolumeID() const { return volume_id_; }
    std::string GetBinPath() const { return image_path_; }
    // The open first track file, for reading its bytes as stored without opening it
    // again; null for a CHD or a closed reader.
    const vdz::chd::PositionedFile* FirstFile() const;
    // The open CHD (null for any other image), for checks that read it whole with
    // chd_read, which leaves the hunk the reader holds (from chd_read_view) as it is.
    vdz::chd::chd_file* CHDFile() const;
    uint64_t GetRootDirectory() const { return (uint64_t(root_size_) << 32) | root_lba_; }
    bool ParseVolumeDescriptor();

    bool ReadSubChannelQ(uint32_t lba, uint8_t* q, bool* valid);
    bool ReadSourceSubChannelQ(uint32_t lba, uint8_t* q, bool* valid);

    static bool FirstFileIsRaw(const std::string& path, bool* raw);

    // ISO9660 lookup.
    std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
    std::vector<ISOFileEntry> ListFiles(const std::string& directory);
    bool FindFile(const std::string& path, ISOFileEntry* entry);
    uint64_t ReadFile(const std::string& path, uint8_t* buffer, uint64_t length);
    uint32_t GetFileSize(const std::string& path);
    // record must hold the whole record (its length byte counts the bytes).
    static bool ParseDirectoryRecord(const uint8_t* record, ISOFileEntry* entry);
    static uint32_t Read733(const uint8_t* field);

    // Sectors of a track file read ahead by one read: the drive reads in order, so the
    // next sectors come from memory.
    static constexpr uint32_t kReadAheadSectors = 32;

  private:
    bool OpenCHD(const std::string& path);
    bool ReadSegmentSector(int32_t segment, uint64_t sector, uint8_t* out);
    uint32_t ReadSegmentRuns(uint32_t lba, uint32_t count, uint8_t* buffer, bool raw);
    bool ReadCHDRaw(uint32_t lba, uint8_t* buffer, CHDTrackMode* mode);
    bool BuildQ(uint32_t lba, uint8_t* q, bool* valid) const;

    bool open_ = false;
    std::string volume_id_;
    std::string image_path_;
    uint32_t root_lba_ = 0;
    uint32_t root_size_ = 0;
    std::vector<CDTrack> tracks_;
    std::vector<std::unique_ptr<BinSegment>> segments_;
    std::vector<BinSpan> spans_;
    uint32_t sector_count_ = 0;
    std::unique_ptr<CHDState> chd_;
    int chd_error_ = 0;
    int64_t failed_hunk_ = -1;
    std::string open_problem_;
    std::string open_notice_;
    // The run of whole sectors last read from a track file, and the first of them a read
    // may still take from it.
    std::vector<uint8_t> run_;
    int32_t run_segment_ = -1;
    uint64_t run_first_ = 0, run_next_ = 0;
    uint32_t run_sectors_ = 0;
};

} // namespace PS1
