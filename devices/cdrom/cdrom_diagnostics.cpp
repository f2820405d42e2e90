// The drive's recorders: preallocated rings written in place, so tracing stays on during
// play. Getters and the JSON producers read them.
#include "devices/cdrom/cdrom_diagnostics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_reference.h"
#include "devices/cdrom/cdrom_switches.h"
#include "devices/seams/netplay.h"
#include "machine/core/host_time.h"
#include "machine/core/ring_records.h"
#include "machine/cpu/cpu_state.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

namespace psx::cdrom {
namespace {

// Everything below samples the live drive through this alias and writes none of its fields, so
// recording an event leaves the drive state it describes as it was.
Drive& d = g_drive;

// The limit is inclusive. After a sector at frame 100, one at frame 130 still extends the burst,
// while one at frame 131 opens a new one.
constexpr uint64_t kBurstGapFrames = 30;
// Exposure delays above this many cycles are counted apart in the statistics, as
// exposure_over_1x_sector.
constexpr uint64_t kOneSector = 451584;

// Each ring pairs an array with a running total that is both the next sequence number and, modulo
// the array size, the next slot to write. The newest record is therefore at (total - 1) % size,
// and a total above the size means that older records have been overwritten.
struct Recorders {
    CdromTraceRecord trace[CDROM_TRACE_SIZE];
    uint64_t trace_count = 0;
    CdromCommandRecord commands[CDROM_COMMAND_HISTORY_SIZE];
    uint64_t command_count = 0;
    CdromSectorRecord sectors[CDROM_SECTOR_HISTORY_SIZE];
    uint64_t sector_count = 0;
    CdromTimingRecord timing[CDROM_TIMING_SIZE];
    uint64_t timing_count = 0;
    // The initial value stands for no record: timing_slot rejects it because it is never below
    // timing_count.
    uint64_t exposed_seq = UINT64_MAX; // the record of the INT1 last set
    CdromBurst bursts[CDROM_BURST_SIZE];
    uint32_t burst_total = 0;
    // Holds the figures of the latest Play until record_command copies them into the history entry
    // of that same Play.
    CdromPlayRecord play = {};
};
Recorders s_rec;

// The statistics window of the timing records.
struct Window {
    // cdrom_timing_reset replaces this struct and leaves the timing ring alone. start_seq marks
    // the first record that belongs to the window, start_cycle the moment it opened.
    uint64_t start_seq = 0, start_cycle = 0;
    uint64_t stream_starts = 0;
    // Both arrays are indexed by WindowTotal. The JSON prints them by position as read_start,
    // pause, seek, motor and stop, so a change in the enum's order must be matched there.
    uint64_t counts[5] = {}, sums[5] = {};
} s_window;

// Stream starts that never delivered a sector before the next start or stop.
struct SilentReads {
    // run counts silent starts in a row and falls back to zero once a start is followed by a
    // timing record; longest keeps the highest run reached.
    uint64_t starts = 0, restarts = 0, run = 0, longest = 0;
    // A negative value means that no start is waiting to be judged, which is why the field is
    // signed.
    int64_t open = -1; // the timing-record count at the open start
} s_silent;

// Turns an absolute cycle into the cycles left. At cycle 1000, a due cycle of 1500 gives 500, one
// of 900 gives 0, and a distance too large for int32_t is held at 2147483647.
int32_t cycles_until(uint64_t cycle) {
    const uint64_t t = now();
    return cycle > t ? (int32_t)std::min<uint64_t>(cycle - t, 2147483647) : 0;
}

bool newest_burst_recent() {
    if (!s_rec.burst_total) return false;
    const CdromBurst& b = s_rec.bursts[(s_rec.burst_total - 1) % CDROM_BURST_SIZE];
    // last_frame is stored signed, so it goes through uint32_t first to avoid sign extension at
    // high frame numbers. Should the frame counter stand below last_frame, the unsigned difference
    // wraps to a huge value and the burst counts as old.
    return s_frame_count - (uint64_t)(uint32_t)b.last_frame <= kBurstGapFrames;
}

// Finds a record by sequence number, or gives null when it was not written yet or has been
// overwritten. With 5000 records written, 904 to 4999 are still held: 5000 - 904 is exactly 4096,
// while 903 is one too far back. The marking functions rely on the null to drop late marks.
CdromTimingRecord* timing_slot(uint64_t seq) {
    if (seq >= s_rec.timing_count || s_rec.timing_count - seq > CDROM_TIMING_SIZE) return nullptr;
    CdromTimingRecord& r = s_rec.timing[seq % CDROM_TIMING_SIZE];
    return r.seq == seq ? &r : nullptr;
}

// Comma-separated hex bytes, "-" when none.
void hex_list(char* out, size_t size, const uint8_t* b, int n) {
    if (n <= 0) {
        std::snprintf(out, size, "-");
        return;
    }
    size_t used = 0;
    out[0] = 0;
    // Each entry needs at most a comma, two digits and the terminator, hence the four bytes kept
    // free. Sixteen entries take 47 characters, which fits the 64-byte buffers of bisect_log.
    for (int i = 0; i < n && i < 16 && used + 4 < size; ++i)
        used += (size_t)std::snprintf(out + used, size - used, i ? ",%02x" : "%02x", b[i]);
}

} // namespace

// Every register access writes a record. Packed into vectors, its byte fields went through
// the stack and waited on a store they only partly overlap: field by field is quicker.
[[gnu::optimize("no-tree-slp-vectorize")]] void trace(char kind, uint32_t a, uint32_t value, uint8_t width) {
    // The mask replaces a modulo and is right only while CDROM_TRACE_SIZE is a power of two. The
    // slot is not zeroed first, so a field added to the record must be assigned here too, or it
    // keeps the value from the previous lap of the ring.
    const uint64_t seq = s_rec.trace_count++;
    CdromTraceRecord& r = s_rec.trace[seq & (CDROM_TRACE_SIZE - 1)];
    r.seq = seq;
    r.cycle = psx_cycle_count;
    // Register 31 is the MIPS return address, which tells who called the code that touched the
    // port. It reads 0 while no CPU state is attached.
    r.ra = debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0;
    r.a = a;
    r.value = value;
    r.func = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
    r.frame = (uint32_t)s_frame_count;
    r.i_stat = i_stat;
    r.kind = (uint8_t)kind;
    r.width = width;
    r.index = d.index;
    r.status = d.status;
    r.enable = d.enable;
    r.flag = d.flag;
    r.param_count = d.params.count;
    r.response_pos = d.response.pos;
    r.response_len = d.response.len;
    r.fifo_unread = d.fifo.pos < d.fifo.count;
    r.request = d.request;
    r.mode = d.mode;
    r.pending_cmd = d.second.command;
    r.pending = d.second.pending;
    r.reading = d.read.reading;
    r.stream_cmd = d.read.command;
    r.fifo_pos = d.fifo.pos;
    r.fifo_count = d.fifo.count;
    // due is consulted only while something is pending; otherwise the delay is recorded as 0.
    r.pending_delay = d.second.pending ? cycles_until(d.second.due) : 0;
    r.read_delay = d.read.delay;
}

// Unlike trace, this clears the slot first, so unused parameter and response bytes and the Play
// figures read as zero rather than as leftovers of an older command.
void record_command(char kind, uint8_t command, const uint8_t* params, int count) {
    const uint64_t seq = s_rec.command_count++;
    CdromCommandRecord& r = s_rec.commands[seq & (CDROM_COMMAND_HISTORY_SIZE - 1)];
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.cycle = now();
    r.frame = (uint32_t)s_frame_count;
    r.func = g_debug_current_func_addr;
    r.last_store_pc = g_debug_last_store_pc;
    r.i_stat = i_stat;
    r.kind = (uint8_t)kind;
    r.command = command;
    // Sixteen is the size of the params array, and the clamped count also bounds the copy below. A
    // negative count becomes 0.
    r.param_count = (uint8_t)std::clamp(count, 0, 16);
    if (params) std::memcpy(r.params, params, r.param_count);
    r.status = d.status;
    r.request = d.request;
    r.enable = d.enable;
    r.flag = d.flag;
    r.mode = d.mode;
    r.setloc_m = d.setloc.minute;
    r.setloc_s = d.setloc.second;
    r.setloc_f = d.setloc.frame;
    r.cur_m = d.position.minute;
    r.cur_s = d.position.second;
    r.cur_f = d.position.frame;
    r.stream_cmd = d.read.command;
    r.reading = d.read.reading;
    r.pending = d.second.pending;
    r.pending_cmd = d.second.command;
    r.queued_cmd = d.queue.command;
    r.busy = d.queue.busy;
    r.reference_clock = d.models.clock;
    r.tape_cursor = (int32_t)g_tape.cursor;
    r.draw_count = (int32_t)g_tape.draws;
    // The figures are attached only to an issued Play and only if they were computed on this very
    // cycle. The comparison keeps the figures of an earlier Play out of a later entry.
    if (kind == 'C' && command == kPlay && s_rec.play.valid && s_rec.play.cycle == now()) r.play = s_rec.play;
    r.response_len = std::min<uint8_t>(d.response.len, 16);
    std::memcpy(r.response, d.response.bytes, r.response_len);
}

// Prints one line of drive state per call for comparing netplay runs. The check comes first, so
// the formatting and the disc lookups cost nothing while the comparison is off.
void bisect_log(const char* word, uint8_t command) {
    if (!psx::devices_netplay_seams.psx_netplay_cd_bisect_active()) return;
    char params[64], resp[64];
    hex_list(params, sizeof params, d.params.bytes, d.params.count);
    hex_list(resp, sizeof resp, d.response.bytes, d.response.len);
    // The track lookups are made just for the two commands that ask about the disc layout; other
    // commands print 0 tracks and a td_lba of -1, as do these two without a disc.
    const int tracks = command == kGetTN && d.disc ? iso_cdda_track_count(d.disc) : 0;
    int32_t td_lba = -1;
    if (command == kGetTD && d.params.count > 0 && d.disc) {
        const uint8_t p = d.params.bytes[0];
        // Track 0 and 0xAA both stand for the end of the disc, so they report the sector count.
        // Other values are BCD: 0x12 asks for the start of track 12, not 18.
        td_lba = p == 0 || p == 0xAA ? (int32_t)iso_cdda_sector_count(d.disc)
                                     : (int32_t)iso_cdda_track_start_lba(d.disc, from_bcd(p));
    }
    std::fprintf(stderr,
                 "vavadadiz: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
                 "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
                 "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
                 word, 0u, (unsigned long long)now(), interrupts_get_cycles_since_vblank(), command, d.params.count,
                 params, d.status, d.response.len, resp, d.flag, d.mode, d.read.reading ? 1 : 0,
                 d.second.pending ? 1 : 0, d.second.pending ? cycles_until(d.second.due) : 0, d.second.command,
                 d.setloc.minute, d.setloc.second, d.setloc.frame, d.setloc_lba, d.position.minute, d.position.second,
                 d.position.frame, tracks, td_lba, 0);
}

// Has its own switch, separate from the netplay check that guards bisect_log, so either kind of
// line can appear without the other.
void bisect_read_arm(int32_t delay, int32_t lba) {
    if (!switches::kCdBisect.get()) return;
    std::fprintf(stderr,
                 "vavadadiz: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                 "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                 (unsigned long long)now(), interrupts_get_cycles_since_vblank(), delay, d.mode, d.speed.divisor,
                 d.read.command, lba, d.position.minute, d.position.second, d.position.frame, d.flag,
                 cycles_until(d.irq.cycle));
}

// Judges the open start by whether timing_count moved since it was opened. If it opened at 40 and
// the count is still 40, no sector came and the run grows; at 41 or more the run ends. With
// nothing open it returns at once, so a second close counts nothing twice.
void silent_read_close() {
    if (s_silent.open < 0) return;
    if ((uint64_t)s_silent.open == s_rec.timing_count) {
        ++s_silent.restarts;
        s_silent.longest = std::max(s_silent.longest, ++s_silent.run);
    } else {
        s_silent.run = 0;
    }
    s_silent.open = -1;
}

void silent_read_open() {
    // The earlier start has to be judged before open is overwritten, or back-to-back starts
    // without a sector would go uncounted.
    silent_read_close();
    s_silent.open = (int64_t)s_rec.timing_count;
    ++s_silent.starts;
    // This count restarts with the statistics window, while starts above runs on across
    // cdrom_timing_reset.
    ++s_window.stream_starts;
}

void play_record_clear() { s_rec.play = CdromPlayRecord{}; }
// Must run on the same cycle as, and before, the record_command call for the issued Play, because
// that call copies the figures only when the cycles match.
void play_record_set(const PlayRecord& record) { s_rec.play = record; }

// Timing records, bursts and silent-read counts are left out, so timing sequence numbers already
// handed out can still be marked.
void histories_reset() {
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_sector_history();
}

// Called per sector read. It either extends the newest burst or opens another when the last one is
// too long ago.
void note_read_burst(int32_t) {
    const int32_t frame = (int32_t)s_frame_count;
    const uint64_t ms = psx_host_mono_ms();
    if (!newest_burst_recent()) {
        CdromBurst& b = s_rec.bursts[s_rec.burst_total % CDROM_BURST_SIZE];
        // The new burst starts with zero sectors because the shared code below counts the current
        // one; its first sector thus leaves it at 1.
        b = CdromBurst{frame, frame, ms, ms, 0, 0, 0};
        ++s_rec.burst_total;
    }
    CdromBurst& b = s_rec.bursts[(s_rec.burst_total - 1) % CDROM_BURST_SIZE];
    b.last_frame = frame;
    b.last_ms = ms;
    ++b.sectors;
    // Rate and divisor describe the latest sector, not an average over the burst. A warm route
    // takes precedence over the drive's own speed and is marked by a divisor of 0.
    const int32_t route = warm_route_rate();
    b.rate = route ? route : d.speed.instant_rate;
    b.divisor = route ? 0 : d.speed.divisor;
    if (route) warm_route_note_served();
}

// Starts the record of one sector and returns its sequence number, which the caller passes back to
// the marking functions as later stages happen. A number is used rather than a pointer because the
// slot may be reused in between.
uint64_t timing_open(uint64_t scheduled, int32_t lba) {
    const uint64_t seq = s_rec.timing_count++;
    CdromTimingRecord& r = s_rec.timing[seq % CDROM_TIMING_SIZE];
    r = CdromTimingRecord{};
    r.seq = seq;
    r.scheduled = scheduled;
    r.actual = now();
    r.frame = (uint32_t)s_frame_count;
    r.lba = lba;
    return seq;
}

void timing_mark(uint64_t seq, uint8_t flags) {
    if (CdromTimingRecord* r = timing_slot(seq)) r->flags |= flags;
}

// Besides the cycle, this remembers which record's interrupt is now set, since timing_mark_exposed
// is told only the cycle and not the sector.
void timing_mark_armed(uint64_t seq, uint64_t cycle) {
    if (CdromTimingRecord* r = timing_slot(seq)) {
        r->flags |= kTimingArmed;
        r->armed = cycle;
        s_rec.exposed_seq = seq;
    }
}

void timing_mark_exposed(uint64_t cycle) {
    CdromTimingRecord* r = timing_slot(s_rec.exposed_seq);
    // Only the first exposure is kept. Repeated calls for the same interrupt would otherwise push
    // the cycle later and inflate the delay.
    if (!r || (r->flags & kTimingExposed)) return;
    r->flags |= kTimingExposed;
    r->exposed = cycle;
}

void timing_note(WindowTotal what, int64_t delay) {
    const int i = (int)what;
    ++s_window.counts[i];
    // A negative delay still counts as an event but adds nothing: -20 followed by 100 leaves a
    // count of 2 and a sum of 100.
    s_window.sums[i] += (uint64_t)std::max<int64_t>(0, delay);
}

// Stores the facts of one sector with the first bytes of its data. The slot is cleared first, so
// bytes past the kept ones are zero.
void record_sector(const SectorNote& n) {
    const uint64_t seq = s_rec.sector_count++;
    CdromSectorRecord& r = s_rec.sectors[seq & (CDROM_SECTOR_HISTORY_SIZE - 1)];
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.lba = n.lba;
    r.length = n.length;
    r.frame = (uint32_t)s_frame_count;
    r.mode_at_read = d.mode;
    r.header_state = n.header_state;
    r.header_mode = n.header_mode;
    r.file = n.subheader[0];
    r.channel = n.subheader[1];
    r.submode = n.subheader[2];
    r.coding = n.subheader[3];
    r.stored = n.stored;
    r.played_xa = n.played_xa;
    r.skipped = n.skipped;
    // Limits the copy to the record's array: 2048 bytes offered keep 128, and a negative count
    // keeps none.
    r.kept = (uint8_t)std::clamp<int32_t>(n.byte_count, 0, CDROM_SECTOR_HISTORY_BYTES);
    if (n.bytes) std::memcpy(r.bytes, n.bytes, r.kept);
}

// Shares the ring and the sequence with record_sector, so both kinds of sector appear in one
// order. header8 must point to eight readable bytes, as it is copied without a null check.
void record_resident_sector(int32_t lba, int32_t length, const uint8_t* header8, const uint8_t* bytes, int32_t n) {
    const uint64_t seq = s_rec.sector_count++;
    CdromSectorRecord& r = s_rec.sectors[seq & (CDROM_SECTOR_HISTORY_SIZE - 1)];
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.lba = lba;
    r.length = length;
    r.frame = (uint32_t)s_frame_count;
    r.mode_at_read = d.mode;
    // A resident completion: the flag, then the header mode and subheader packed.
    uint8_t* packed = &r.header_state;
    // The nine bytes written from here cover the consecutive byte fields from header_state to
    // skipped. Reordering or widening those fields in the struct would change what a resident
    // record holds.
    packed[0] = 1;
    std::memcpy(packed + 1, header8, 8);
    r.kept = (uint8_t)std::clamp<int32_t>(n, 0, CDROM_SECTOR_HISTORY_BYTES);
    if (bytes) std::memcpy(r.bytes, bytes, r.kept);
}

} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

int32_t cdrom_get_setloc_lba(void) { return g_drive.setloc_lba; }
// Reports the same field as cdrom_get_setloc_lba, so the two cannot differ.
int32_t cdrom_get_stream_start_lba(void) { return g_drive.setloc_lba; }
uint64_t cdrom_get_stream_generation(void) { return g_drive.stream_generation; }
int cdrom_load_in_progress(void) {
    if (g_drive.xa.active) return 0;
    // A recent burst counts as loading even when the drive is not reading, which bridges pauses of
    // up to 30 frames between the reads of one load. Active XA overrides both.
    return g_drive.read.reading || newest_burst_recent();
}
int cdrom_fmv_stream_pending(void) { return g_drive.xa.active || (g_drive.read.reading && (g_drive.mode & 0x68)); }
// Stricter than cdrom_data_read_active: a read with the XA mode bit set, or one made while CD
// audio plays, is not counted as a data load.
int cdrom_data_load_read_now(void) {
    return g_drive.read.reading && !g_drive.xa.active && !(g_drive.mode & kModeXaAdpcm) && !g_drive.cdda.playing;
}
int cdrom_data_read_active(void) { return g_drive.read.reading && !g_drive.xa.active; }
int cdrom_xa_mode_enabled(void) { return (g_drive.mode & kModeXaAdpcm) ? 1 : 0; }

int32_t cdrom_get_delivered_lba(void) { return g_drive.delivered_lba; }
uint64_t cdrom_get_dataready_fires(void) { return g_drive.counters.data_ready; }
int cdrom_xa_stream_active(void) { return g_drive.xa.active ? 1 : 0; }

uint32_t cdrom_get_bursts(CdromBurst* out, uint32_t n) {
    if (!out) return 0;
    const uint32_t have = std::min<uint32_t>(s_rec.burst_total, CDROM_BURST_SIZE);
    const uint32_t copy = std::min(n, have);
    // Copies newest first. With 130 bursts recorded, out[0] is burst 129 from slot 1 and out[127]
    // is burst 2, the oldest still held.
    for (uint32_t i = 0; i < copy; ++i) out[i] = s_rec.bursts[(s_rec.burst_total - 1 - i) % CDROM_BURST_SIZE];
    return copy;
}
uint32_t cdrom_get_burst_total(void) { return s_rec.burst_total; }

// Any pointer may be null. A start that is still open is included in starts but not yet judged as
// silent.
void cdrom_silent_read_stats(uint64_t* starts, uint64_t* restarts_without_sector, uint64_t* longest_run) {
    if (starts) *starts = s_silent.starts;
    if (restarts_without_sector) *restarts_without_sector = s_silent.restarts;
    if (longest_run) *longest_run = s_silent.longest;
}

// Moves the start of the window to the next record without erasing any, so earlier ones can still
// be fetched by sequence number.
void cdrom_timing_reset(void) {
    s_window = Window{};
    s_window.start_seq = s_rec.timing_count;
    s_window.start_cycle = now();
}
uint64_t cdrom_timing_total(void) { return s_rec.timing_count; }

int cdrom_timing_record(uint64_t seq, CdromTimingRecord* out) {
    const CdromTimingRecord* r = timing_slot(seq);
    if (!r) return 0;
    // A null out still returns 1, which lets a caller ask whether a record is still held.
    if (out) *out = *r;
    return 1;
}

// Writes the members of a JSON object without the surrounding braces, which the caller has to add.
// The result is the full length snprintf needed, so a value of size or more means the text was cut
// short.
int cdrom_timing_stats_json(char* buffer, uint32_t size) {
    if (!buffer || size < 1) return 0;
    const uint64_t total = s_rec.timing_count;
    // The window may reach further back than the ring. With start_seq 1000 and 6000 records in
    // total, the oldest still held is 1904, so the figures cover 1904 to 5999.
    uint64_t first = std::max(s_window.start_seq, total > CDROM_TIMING_SIZE ? total - CDROM_TIMING_SIZE : 0);
    uint64_t records = total - first, data = 0, exact = 0, early = 0, late = 0, late_sum = 0, late_max = 0;
    uint64_t bins[5] = {}, armed = 0, arm_sum = 0, arm_max = 0, exposed = 0, exp_sum = 0, exp_max = 0, exp_over = 0;
    uint64_t pended = 0, lost = 0, refills = 0, oldest_sched = UINT64_MAX, newest_actual = 0;
    for (uint64_t s = first; s < total; ++s) {
        const CdromTimingRecord& r = s_rec.timing[s % CDROM_TIMING_SIZE];
        oldest_sched = std::min(oldest_sched, r.scheduled);
        newest_actual = std::max(newest_actual, r.actual);
        // Punctuality is judged for delivered sectors alone, while the span above takes in the
        // schedule of every record in the window.
        if (r.flags & kTimingDelivered) {
            ++data;
            if (r.actual < r.scheduled) {
                ++early;
            } else if (r.actual == r.scheduled) {
                ++exact;
                ++bins[0];
            } else {
                const uint64_t l = r.actual - r.scheduled;
                ++late;
                late_sum += l;
                late_max = std::max(late_max, l);
                // Bin 0 holds the exact ones, the others go up to 64, 1024 and 5000 cycles and
                // beyond. A sector 70 cycles late goes into bin 2.
                ++bins[l <= 64 ? 1 : l <= 1024 ? 2 : l <= 5000 ? 3 : 4];
            }
        }
        if (r.flags & kTimingArmed) {
            // Measured from the actual arrival rather than the schedule, so lateness is not
            // counted twice. An earlier armed cycle gives 0 instead of wrapping.
            const uint64_t a = r.armed > r.actual ? r.armed - r.actual : 0;
            ++armed;
            arm_sum += a;
            arm_max = std::max(arm_max, a);
        }
        if (r.flags & kTimingExposed) {
            const uint64_t e = r.exposed > r.actual ? r.exposed - r.actual : 0;
            ++exposed;
            exp_sum += e;
            exp_max = std::max(exp_max, e);
            if (e > kOneSector) ++exp_over;
        }
        if (r.flags & kTimingPended) ++pended;
        if (r.flags & kTimingLost) ++lost;
        if (r.flags & kTimingRefilled) ++refills;
    }
    // Without records oldest_sched is still UINT64_MAX, so the subtraction is made only when there
    // is something to measure and the order is right.
    const uint64_t span = records && newest_actual > oldest_sched ? newest_actual - oldest_sched : 0;
    const uint64_t window = now() - s_window.start_cycle;
    const uint64_t* c = s_window.counts;
    const uint64_t* sum = s_window.sums;
    using ull = unsigned long long;
    const int n = std::snprintf(
        buffer, size,
        "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
        "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
        "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
        "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
        "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
        "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
        "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,"
        "\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
        (ull)s_window.stream_starts, (ull)records, (ull)(total >= CDROM_TIMING_SIZE ? total - CDROM_TIMING_SIZE : 0),
        (ull)data, (ull)exact, (ull)early, (ull)late, (ull)(late ? late_sum / late : 0), (ull)late_max, (ull)bins[0],
        (ull)bins[1], (ull)bins[2], (ull)bins[3], (ull)bins[4], (ull)armed, (ull)(armed ? arm_sum / armed : 0),
        (ull)arm_max, (ull)exposed, (ull)(exposed ? exp_sum / exposed : 0), (ull)exp_max, (ull)exp_over, (ull)pended,
        (ull)lost, (ull)refills, (ull)span, (ull)window, (ull)c[0], (ull)sum[0], (ull)c[1], (ull)sum[1], (ull)c[2],
        (ull)sum[2], (ull)c[3], (ull)sum[3], (ull)c[4], (ull)sum[4], (ull)(sum[0] + sum[1] + sum[2] + sum[3] + sum[4]));
    return n < 0 ? 0 : n;
}

// Hands out the live ring, not a copy, so later events overwrite what the caller is reading. With
// a total of 70000 the newest record is in slot 4463 and the oldest, sequence 4464, in the slot
// after it.
uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out) {
    if (out) *out = s_rec.trace;
    return s_rec.trace_count;
}
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out) {
    if (out) *out = s_rec.commands;
    return s_rec.command_count;
}
uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord** out) {
    if (out) *out = s_rec.sectors;
    return s_rec.sector_count;
}
void cdrom_debug_clear_trace(void) { psx::clear_written_records(s_rec.trace, &s_rec.trace_count); }
void cdrom_debug_clear_command_history(void) { psx::clear_written_records(s_rec.commands, &s_rec.command_count); }
void cdrom_debug_clear_sector_history(void) { psx::clear_written_records(s_rec.sectors, &s_rec.sector_count); }

uint32_t cdrom_debug_copy_last_sector(uint32_t offset, uint32_t length, uint8_t* buffer, CdromLastSectorInfo* info) {
    const Drive& dr = g_drive;
    // The info is filled before the range checks, so a caller can pass a null buffer to learn the
    // state alone; the return value is then 0.
    if (info) {
        *info = CdromLastSectorInfo{};
        info->fifo_unread = dr.fifo.pos < dr.fifo.count;
        info->fifo_pos = dr.fifo.pos;
        info->fifo_count = dr.fifo.count;
        info->delivered_lba = dr.delivered_lba;
        info->delivered_length = dr.delivered.length;
        info->frame = dr.delivered.frame;
        info->mode_at_read = dr.delivered.mode_at_read;
        info->header_state = dr.header.state;
    }
    // Never past the delivered length nor the buffer that holds it.
    const uint32_t have = (uint32_t)std::clamp<int32_t>(dr.delivered.length, 0, kSectorBytes);
    // This test has to precede the subtraction below, which is unsigned and would wrap for an
    // offset past the end. With 2048 bytes available, offset 2000 and length 100 copy 48.
    if (!buffer || offset >= have) return 0;
    const uint32_t n = std::min(length, have - offset);
    std::memcpy(buffer, dr.last_sector.data + offset, n);
    return n;
}

// Gathers the drive state in one call. Delays are given as cycles left from now rather than as
// absolute cycles, so they are meaningful without the cycle counter.
void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (!out) return;
    const Drive& dr = g_drive;
    *out = CdromDebugSnapshot{};
    out->trace_count = s_rec.trace_count;
    out->index = dr.index;
    out->status = dr.status;
    out->request = dr.request;
    out->enable = dr.enable;
    out->flag = dr.flag;
    out->mode = dr.mode;
    out->setloc_minute = dr.setloc.minute;
    out->setloc_second = dr.setloc.second;
    out->setloc_frame = dr.setloc.frame;
    out->pending_command = dr.second.command;
    out->queued_command = dr.queue.command;
    out->busy = dr.queue.busy;
    out->queued_param_count = dr.queue.count;
    out->has_disc = has_disc();
    out->param_count = dr.params.count;
    out->response_pos = dr.response.pos;
    out->response_len = dr.response.len;
    out->fifo_pos = dr.fifo.pos;
    out->fifo_unread = dr.fifo.pos < dr.fifo.count;
    out->fifo_count = dr.fifo.count;
    out->reading = dr.read.reading;
    out->minute = dr.position.minute;
    out->second = dr.position.second;
    out->frame = dr.position.frame;
    out->stream_command = dr.read.command;
    out->filter_file = dr.filter_file;
    out->filter_channel = dr.filter_channel;
    out->muted = dr.muted;
    out->read_delay = dr.read.delay;
    // Reads 0 once the interrupt's cycle has been reached, so 0 does not tell a past one from one
    // due now.
    out->presentation_delay = cycles_until(dr.irq.cycle);
    out->pending = dr.second.pending;
    out->pending_delay = dr.second.pending ? cycles_until(dr.second.due) : 0;
    out->pending_armed = (int32_t)dr.second_armed;
    out->speed_divisor = dr.speed.divisor;
    out->i_stat = (int32_t)i_stat;
    out->delivered_lba = dr.delivered_lba;
    out->delivered_length = dr.delivered.length;
    out->delivered_frame = (int32_t)dr.delivered.frame;
    out->mode_at_read = dr.delivered.mode_at_read;
    out->header_state = dr.header.state;
    const Counters& c = dr.counters;
    out->pended = c.pended;
    out->lost = c.lost_sectors;
    out->fifo_misses = c.fifo_misses;
    out->overwritten_unread = c.overwritten_unread;
    out->holds = c.holds;
    out->held_cycles = c.held_cycles;
    out->data_ready_pending = dr.data_ready.pending;
}

} // extern "C"

psx::CdromStreamCounters psx::cdrom_stream_counters() {
    const Counters& c = g_drive.counters;
    // The values are matched to the struct by position, so this list must follow the order of its
    // members.
    return {c.lost_sectors, c.fifo_misses, c.overwritten_unread, c.held_cycles, c.cdda_sectors, c.xa_sectors};
}

uint32_t g_cd_overwrite_count = 0;
uint32_t g_cd_overwrite_first_prev = 0, g_cd_overwrite_first_new = 0, g_cd_overwrite_first_frame = 0;
uint32_t g_cd_overwrite_last_prev = 0, g_cd_overwrite_last_new = 0, g_cd_overwrite_last_frame = 0;
