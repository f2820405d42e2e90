// The drive's state and the steps its files share (not exported). One drive, one state
// struct: registers and FIFOs, drive state, streams, speed settings.
#pragma once

#include <cstdint>

#include "devices/cdrom/cdrom_models.h"
#include "devices/disc/iso_interface.h"
#include "machine/clock/guest_clock.h"

namespace psx::cdrom {

constexpr uint32_t kIrqLine = 2; // the controller's line at the interrupt controller
constexpr int kFifoBytes = 16;
constexpr int kSectorBytes = 2340; // a whole sector without its sync field
constexpr int kRingSlots = 8;
constexpr int32_t kNoLba = -1;

enum Command : uint8_t {
    kGetStat = 0x01,
    kSetloc = 0x02,
    kPlay = 0x03,
    kForward = 0x04,
    kBackward = 0x05,
    kReadN = 0x06,
    kMotorOn = 0x07,
    kStop = 0x08,
    kPause = 0x09,
    kInit = 0x0A,
    kMute = 0x0B,
    kDemute = 0x0C,
    kSetFilter = 0x0D,
    kSetMode = 0x0E,
    kGetParam = 0x0F,
    kGetlocL = 0x10,
    kGetlocP = 0x11,
    kSetSession = 0x12,
    kGetTN = 0x13,
    kGetTD = 0x14,
    kSeekL = 0x15,
    kSeekP = 0x16,
    kSetClock = 0x17,
    kGetClock = 0x18,
    kTest = 0x19,
    kGetID = 0x1A,
    kReadS = 0x1B,
    kReset = 0x1C,
    kGetQ = 0x1D,
    kReadTOC = 0x1E,
};

// The flag register holds one of these numbers, not a bit set.
enum Irq : uint8_t { kNoIrq = 0, kDataReady = 1, kComplete = 2, kAcknowledge = 3, kDataEnd = 4, kError = 5 };

enum Status : uint8_t {
    kStatError = 0x01,
    kStatMotor = 0x02,
    kStatSeekError = 0x04,
    kStatIdError = 0x08,
    kStatShellOpen = 0x10,
    kStatReading = 0x20,
    kStatSeeking = 0x40,
    kStatPlaying = 0x80,
};

enum Mode : uint8_t {
    kModeCdda = 0x01,
    kModeAutoPause = 0x02,
    kModeReport = 0x04,
    kModeXaFilter = 0x08,
    kModeIgnoreBit = 0x10,
    kModeWholeSector = 0x20,
    kModeXaAdpcm = 0x40,
    kModeDoubleSpeed = 0x80,
};

// Header state beyond the 0/1 of a data sector's header.
constexpr uint8_t kHeaderSeekDone = 0xFE; // position known after a seek, no sector header yet
constexpr uint8_t kHeaderNone = 0xFF;

// Minute, second, frame as plain numbers (not BCD).
struct Msf {
    uint8_t minute = 0, second = 0, frame = 0;
};

struct ParamFifo {
    uint8_t bytes[kFifoBytes] = {};
    uint8_t count = 0;
};
struct ResponseFifo {
    uint8_t bytes[kFifoBytes] = {};
    uint8_t len = 0, pos = 0;
};
struct RingSlot {
    uint8_t data[kSectorBytes] = {};
    int32_t count = 0;  // 0: empty
    int32_t loaded = 0; // the count at which the slot was last copied into the data FIFO
};
struct SectorRing {
    RingSlot slots[kRingSlots];
    int write = 0, read = 0;
};
struct DataFifo {
    uint8_t data[kSectorBytes] = {};
    int32_t count = 0, pos = 0;
};
// CD audio volume matrix: left-to-left, left-to-right, right-to-left, right-to-right.
struct Volumes {
    uint8_t ll = 0x80, lr = 0x00, rl = 0x00, rr = 0x80;
};
struct SecondResponse {
    uint8_t command = 0;
    bool pending = false;
    uint64_t due = 0;
};
struct QueuedCommand {
    uint8_t command = 0;
    uint8_t params[kFifoBytes] = {};
    uint8_t count = 0;
    bool busy = false;
};
// When the flag may reach the interrupt controller, and whether it has.
struct Presentation {
    uint64_t cycle = 0;
    bool presented = false;
    uint64_t set_count = 0, presented_count = 0;
};
// A sector delivered while the flag register was busy.
struct DataReadyRecord {
    bool pending = false;
    uint8_t status = 0;
    int slot = 0;
    uint64_t timing_seq = 0;
    uint64_t delivery_cycle = 0; // 0: none
};
struct ReadStream {
    bool reading = false;
    uint8_t command = 0;   // ReadN or ReadS
    int32_t delay = 0;     // cycles to the next sector; may go negative and carries over
    uint64_t deadline = 0; // absolute cycle of the next sector, 0: none
    bool sectors_delivered = false;
    int64_t hold = 0;
};
struct XaStream {
    bool active = false;
    uint8_t file = 0xFF, channel = 0xFF, coding = 0xFF;
    int32_t history[2][2] = {}; // left, right: the two previous outputs
};
struct CddaPlayback {
    bool playing = false;
    int32_t countdown = 0;
    int track = 0;
    int32_t lba = 0;
    bool data_end = false;
    uint32_t pushed = 0;
};
struct Header {
    uint8_t state = kHeaderNone; // 1: raw header, 0: rebuilt, or kHeaderSeekDone / kHeaderNone
    uint8_t mode = 0;
    uint8_t subheader[4] = {}; // file, channel, submode, coding info
};
// Survive a reset except the divisor, which returns to 1.
struct Speed {
    int32_t divisor = 1;
    int32_t game_divisor = 1;
    int32_t instant_rate = 32;
};
struct Counters {
    uint64_t fifo_misses = 0;
    uint64_t overwritten_unread = 0;
    uint64_t lost_sectors = 0; // replaced while pending
    uint64_t data_ready = 0;   // INT1s of delivered sectors
    uint64_t held_cycles = 0;  // cycles a fast read waited for the guest
    uint64_t cdda_sectors = 0; // CD-DA sectors pushed to the SPU
    uint64_t xa_sectors = 0;   // XA sectors decoded and pushed
    uint64_t pended = 0;       // sectors held back while the flag register was busy
    uint64_t holds = 0;        // steps a fast read waited for the guest
    uint64_t unreadable_sectors = 0; // reads the image could not serve (INT5, seek error)
};
// The error byte of a read that failed on the disc (after status | kStatSeekError).
inline constexpr uint8_t kErrorSeekFailed = 0x04;
// The last stored sector's bytes, or the data of the last XA or skipped sector.
struct LastSector {
    uint8_t data[kSectorBytes] = {};
    int32_t count = 0;
};
// What GetlocL and the diagnostics keep of the last data sector.
struct DeliveredSector {
    uint8_t mode_at_read = 0;
    int32_t length = 0;
    int32_t lba = kNoLba;
    uint32_t frame = 0;
};
// The reference clock's command timing and reset, and the read target of its pause.
struct RefTiming {
    uint64_t start_cycle = 0; // the queued command's next step
    int32_t phase = 0;        // -1 before the start delay, 0 parameters, 1 ready
    int32_t params_left = 0;
    uint64_t ack_hold = 0;  // no interrupt is raised before it; 0: none
    uint64_t reset_end = 0; // 0: no reset running
    int32_t reset_phase = 0;
    int32_t read_target = 0;
};
// The reference drive's read head while nothing reads.
struct Head {
    bool tracking = false;
    int32_t pos = 0, goal = 0;
    bool goal_valid = false;
    int64_t step = -1;     // next step cycle, -1: stopped
    int32_t reported = -1; // the position before the last step
};
// The reference CD audio model: two sectors buffered behind the head, reports from Q.
constexpr int kCddaSectorBytes = 2352;
struct SourceCdda {
    int32_t seeking = 0, valid_q = 0;
    int32_t requested_track = -1;
    int32_t played = 0;
    int32_t startup = 0; // 0 to 2: sectors buffered before playback starts
    int32_t buffer = 0;  // the buffer refilled next
    int32_t tens = 0xFF; // tens digit of the last report's absolute frame
    uint8_t buffers[2][kCddaSectorBytes] = {};
    uint8_t irq_bytes[8] = {};
    int32_t irq = 0, irq_len = 0; // a pending interrupt and its response length
};
// The reference core's data FIFO.
constexpr int kSourceFifoBytes = 4096;
struct SourceFifo {
    uint8_t data[kSourceFifoBytes] = {};
    int32_t pos = 0, size = 0;
    uint8_t pending[kSectorBytes] = {}; // the last stored sector
    int32_t pending_len = 0;
};
// The lid and its interrupt.
struct Tray {
    bool irq_pending = false; // a lid-open INT5 waits for a clear flag register
    // While open: when it closes by itself, -1: stays open. While closed under a drive
    // model: when spin-up completes, 0: none.
    int64_t deadline = 0;
    bool notice = false; // reference tray model: a lid change not yet processed
    uint8_t notice_byte = 0;
    bool restore_running = false;
    iso_handle* restore_kept = nullptr; // the image a restore mount rolls back to
};
constexpr int kRosterSlots = 8;
constexpr int kRosterPathBytes = 1024;
struct DiscRoster {
    char paths[kRosterSlots][kRosterPathBytes] = {};
    int count = 0;
    int selected = 0; // 1-based, 0: none
};

struct Drive {
    // Registers and FIFOs.
    uint8_t index = 0;
    uint8_t request = 0;
    uint8_t enable = 0x1F;
    uint8_t flag = kNoIrq;
    ParamFifo params;
    ResponseFifo response;
    SectorRing ring;
    DataFifo fifo;
    Volumes pending_volume, applied_volume;

    // Drive state.
    uint8_t status = kStatShellOpen;
    uint8_t mode = 0;
    uint8_t filter_file = 0, filter_channel = 0;
    bool muted = false;
    Msf setloc;
    int32_t setloc_lba = kNoLba;
    bool setloc_pending = false;
    bool far_setloc = false;
    Msf position;                   // the next sector to read
    int32_t delivered_lba = kNoLba; // the last sector handed to the guest
    Header header;
    bool paused = false;
    SecondResponse second;
    uint32_t second_armed = 0; // 1 once any second response was scheduled; only a reset clears it
    QueuedCommand queue;
    Presentation irq;
    DataReadyRecord data_ready;
    uint64_t stream_generation = 1;

    // The mounted image and the lid (nothing opens the lid yet).
    iso_handle* disc = nullptr;
    bool lid_open = false;
    bool shell_open_latch = false;

    Speed speed;
    int (*exception_probe)() = nullptr;

    Models models;
    RefTiming ref;
    Head head;
    SourceCdda scdda;
    SourceFifo sfifo;
    uint8_t last_q[12] = {};
    bool last_q_valid = false;

    ReadStream read;
    XaStream xa;
    bool xa_data_end = false; // an XA end-of-file sector waits for its INT4
    CddaPlayback cdda;
    Counters counters;
    LastSector last_sector;
    DeliveredSector delivered;
    Tray tray;
    DiscRoster roster;
};
extern Drive g_drive;

inline uint64_t now() { return psx_cycle_count; }
inline bool has_disc() { return g_drive.disc != nullptr && !g_drive.lid_open; }

// Positions. An LBA counts from 00:02:00; an LBA below -149 reads as 00:00:00.
inline int32_t msf_to_lba(const Msf& m) { return m.minute * 4500 + m.second * 75 + m.frame - 150; }
inline Msf lba_to_msf(int32_t lba) {
    const int32_t t = lba < -149 ? 0 : lba + 150;
    return Msf{(uint8_t)(t / 4500 % 100), (uint8_t)(t / 75 % 60), (uint8_t)(t % 75)};
}
inline uint8_t to_bcd(uint32_t v) { return (uint8_t)(v + (v / 10) * 6); }
inline uint8_t from_bcd(uint8_t b) { return (uint8_t)((b >> 4) * 10 + (b & 0x0F)); }
// A BCD byte no larger than limit with a low nibble of at most 9.
inline bool valid_bcd(uint8_t b, uint8_t limit) { return b <= limit && (b & 0x0F) <= 9; }

// What the drive's per-step calls test first: each returns at once without it, so the step
// (cdrom_advance, every device service) leaves the call out.
inline bool interrupt_to_present() {
    const Drive& d = g_drive;
    return now() >= d.irq.cycle && !d.irq.presented && (d.enable & d.flag & 7) != 0;
}
inline bool second_response_due() { return g_drive.second.pending && now() >= g_drive.second.due; }
inline bool data_ready_waiting() { return g_drive.data_ready.pending || g_drive.data_ready.delivery_cycle != 0; }
inline bool data_end_waiting() { return g_drive.cdda.data_end || g_drive.xa_data_end; }
inline bool reference_reset_running() { return g_drive.ref.reset_end != 0; }
inline bool lid_state_pending() { return g_drive.lid_open || g_drive.tray.irq_pending || g_drive.tray.deadline > 0; }

// Responses and interrupts (cdrom_interrupts.cpp).
void clear_response();
void push_response(uint8_t byte);
void set_interrupt(uint8_t irq);
void present_interrupt();
// Error responses (INT5), carrying the status without changing it.
void error_invalid_command();
void error_not_ready();
void error_wrong_parameter();
void error_already_spinning();
void error_audio_disc();

// The command processor (cdrom_commands.cpp).
void write_command(uint8_t command);
void release_queued_command();
void second_response_step();

// Sector buffers and the data FIFO (cdrom_registers.cpp).
void clear_sector_buffer();
bool load_data_fifo(bool forced);

// Streams (cdrom_streams.cpp). Starts and stops are here; the sector and CD audio steps
// that feed them come with the read stream.
void start_read_stream(uint8_t command);
void stop_read_stream();
bool read_continues_current_stream();
bool reject_audio_disc_data_read();
bool start_cdda_playback(int track);
void stop_cdda_playback();
void reset_xa_stream();
// The SPU's CD audio input, reset whenever the drive's audio stops or restarts.
void reset_cd_audio_input();
void deliver_pending_data_ready();
void read_stream_step(uint32_t elapsed);
void cdda_step(uint32_t elapsed);
void deliver_data_end_interrupts();
bool complete_restored_read();

// Sector reads (cdrom_sector_read.cpp).
constexpr int kRawSectorBytes = 2352;
void advance_msf(Msf& m);
// Reads the sector at m and files it: ring, XA decoder or last-sector buffer. Returns
// whether a data sector was stored in the ring.
bool read_sector_at_with_raw(const Msf& m, uint8_t* raw);
// Reads the sector at the current position, advances it and raises INT1 (or INT4 for a
// pending XA end of file).
void deliver_read_sector_with_raw(uint8_t* raw, uint64_t timing_seq = UINT64_MAX);
// Ends the stream as auto-pause and disc changes do.
void halt_read_stream();

// CD audio leaving the drive (cdrom_cd_audio.cpp): XA sectors and CD-DA sectors.
void play_xa_sector(const uint8_t* raw, int32_t lba);
void send_cd_audio(int16_t* frames, int32_t count);

// The reference DMA model's data FIFO (cdrom_source_fifo.cpp).
void source_fifo_request(uint8_t request);
bool source_fifo_readable();
uint8_t source_fifo_byte();
uint32_t source_fifo_word();
void source_fifo_note_sector(const uint8_t* bytes, int32_t count);
void source_fifo_clear();

// The command queue under the reference clock (cdrom_commands.cpp).
void reference_queue_step();

// CD audio volume matrix, applied in place to stereo frames (cdrom_cd_audio.cpp).
void apply_cd_volume(int16_t* frames, int32_t count);

// Lid and tray (cdrom_tray.cpp).
void begin_tray_open_cycle();
void present_lid_open_irq_if_ready();
void process_lid_state();
// The lid shuts on whatever disc is mounted (the shell-open bit stays until GetStat).
void close_lid();
void stop_everything_for_tray();
void process_source_lid_notice();

} // namespace psx::cdrom
