// The serial-port byte trace of a capture, line by line at each boundary, and the drive,
// DMA and device histories it keeps at completion. Each ring is read by sequence number
// from its newest window; an entry out of sequence means the ring moved under the dump.
#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/sio/sio_trace.h"
#include "machine/dma/dma_diagnostics.h"
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_observer_state.h"
#include "savestate/seams/debug.h"

namespace psx::savestate::route {

namespace {

using Text = std::string;

// Takes any unsigned field or flag: a bool prints as 0 or 1 and a byte as a number, not a
// character. A negative value would wrap here, -1 printing as 18446744073709551615, so signed
// fields such as the LBAs go through inum instead.
Text num(uint64_t v) { return std::to_string(v); }
Text inum(int64_t v) { return std::to_string(v); }

// A plain handle with no destructor: whoever opens the file must call close() once on the normal
// path. On a failed write line() closes the file itself and ends the process, so callers need no
// error path of their own.
struct Dump {
    std::FILE* file;
    const char* write_failure;
    void line(const Text& s) const {
        if (std::fwrite(s.data(), 1, s.size(), file) != s.size()) {
            std::fclose(file);
            observation_failed(write_failure);
        }
    }
    void close() const {
        // Buffered bytes may reach the disk only in fclose, so a full disk can first show here.
        // Ignoring this result would pass a cut-off file as complete.
        if (std::fclose(file) != 0) observation_failed(write_failure);
    }
};

// The last `window` entries of a ring of `size` indexed by sequence, oldest first.
template <typename Record, typename Emit>
void dump_ring(const char* name, const Record* ring, uint64_t total, uint64_t size, uint64_t window,
               const char* mismatch, const char* write_failure, Emit emit) {
    // The file is opened before the ring is looked at, so a null ring or a total of 0 still goes
    // through open and close and simply gets no lines.
    const Dump d{input_route_observer_output(name), write_failure};
    // The test keeps the unsigned subtraction from wrapping. With a window of 8192, a total of
    // 10000 starts at 1808, and a total of 5 starts at 0.
    const uint64_t first = total > window ? total - window : 0;
    for (uint64_t seq = first; ring && seq < total; ++seq) {
        // The mask stands in for a modulo, so size must be a power of two: with size 8, sequence
        // 13 lands in slot 5. The window must not exceed size, or the oldest entries asked for
        // would already be replaced and the check below would fail.
        const Record& r = ring[seq & (size - 1)];
        // A slot reused after total was taken holds a later number, for instance 21 where 13 was
        // expected in a ring of 8. The dump then stops rather than mix old and new entries.
        if (r.seq != seq) {
            std::fclose(d.file);
            observation_failed(mismatch);
        }
        // emit may return without writing, so a file can hold fewer lines than the window has
        // entries.
        emit(d, r);
    }
    d.close();
}

// The text starts with a comma and closes only its own object, so it can be added to a record that
// is still open and already has a field.
Text play_object(const CdromPlayRecord& p) {
    return ",\"source_cdda_play\":{\"cycle\":" + num(p.cycle) + ",\"new_seek\":" + num(p.new_seek) +
           ",\"requested_track\":" + num(p.requested_track) + ",\"motor\":" + num(p.motor) +
           ",\"paused\":" + num(p.paused) + ",\"mode\":" + num(p.mode) + ",\"was_playing\":" + num(p.was_playing) +
           ",\"was_seeking\":" + num(p.was_seeking) + ",\"setloc_pending\":" + num(p.setloc_pending) +
           ",\"head_valid\":" + num(p.head_valid) + ",\"head_lba\":" + inum(p.head_lba) +
           ",\"head_target_lba\":" + inum(p.head_target_lba) + ",\"head_due_cycle\":" + num(p.head_due_cycle) +
           ",\"origin_lba\":" + inum(p.origin_lba) + ",\"target_lba\":" + inum(p.target_lba) +
           ",\"lower_bound_cycles\":" + num(p.lower_bound_cycles) + ",\"jitter_cycles\":" + num(p.jitter_cycles) +
           ",\"delay_cycles\":" + num(p.delay_cycles) + ",\"computed_due_cycle\":" + num(p.computed_due_cycle) +
           ",\"random_cursor_before\":" + num(p.random_cursor_before) +
           ",\"random_cursor_after\":" + num(p.random_cursor_after) +
           ",\"random_calls_before\":" + num(p.random_calls_before) +
           ",\"random_calls_after\":" + num(p.random_calls_after) + "}";
}

void dump_commands() {
    const CdromCommandRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    dump_ring("cd-commands.jsonl", ring, total, CDROM_COMMAND_HISTORY_SIZE, 8192,
              "CD command history sequence mismatch", "CD command metadata write",
              [](const Dump& d, const CdromCommandRecord& r) {
                  Text params;
                  // At most 16 parameters are printed, whatever count the record carries. The
                  // comma goes before each one but the first, so 1 and 2 give "1,2" and no
                  // parameters give an empty array.
                  for (int i = 0; i < std::min<int>(r.param_count, 16); ++i) params += (i ? "," : "") + num(r.params[i]);
                  Text s = "{\"seq\":" + num(r.seq) + ",\"frame\":" + num(r.frame) + ",\"cycle\":" + num(r.cycle) +
                           ",\"kind\":" + num(r.kind) + ",\"cmd\":" + num(r.command) + ",\"mode\":" + num(r.mode) +
                           ",\"pc\":" + num(r.last_store_pc) + ",\"func\":" + num(r.func) + ",\"stat\":" +
                           num(r.status) + ",\"reading\":" + num(r.reading) + ",\"read_msf\":[" + num(r.cur_m) + "," +
                           num(r.cur_s) + "," + num(r.cur_f) + "],\"params\":[" + params + "]";
                  // These fields and the play object are present only for records that carry them,
                  // so a reader must treat both as optional. The outer brace is left open until
                  // the last line for this reason.
                  if (r.reference_clock)
                      s += ",\"source_clock\":true,\"random_cursor\":" + inum(r.tape_cursor) +
                           ",\"random_calls\":" + inum(r.draw_count);
                  if (r.play.valid) s += play_object(r.play);
                  d.line(s + "}\n");
              });
}

void dump_sectors() {
    const CdromSectorRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_sector_history(&ring);
    dump_ring("cd-sectors.jsonl", ring, total, CDROM_SECTOR_HISTORY_SIZE, 8192, "CD sector history sequence mismatch",
              "CD sector metadata write", [](const Dump& d, const CdromSectorRecord& r) {
                  d.line("{\"seq\":" + num(r.seq) + ",\"frame\":" + num(r.frame) + ",\"lba\":" + inum(r.lba) +
                         ",\"size\":" + inum(r.length) + ",\"mode\":" + num(r.mode_at_read) +
                         ",\"data_delivered\":" + num(r.stored) + "}\n");
              });
}

void dump_bursts() {
    CdromBurst newest_first[CDROM_BURST_SIZE];
    // Copies the bursts out, n of them with the newest at index 0, so there is no live ring to
    // check while writing.
    const uint32_t n = cdrom_get_bursts(newest_first, CDROM_BURST_SIZE);
    const Dump d{input_route_observer_output("cd-bursts.jsonl"), "CD burst metadata write"};
    // Walks backwards to write the oldest burst first. The decrement sits in the test so the
    // unsigned index never goes below zero in the body: n = 3 visits 2, 1, 0 and n = 0 visits
    // nothing.
    for (uint32_t i = n; i-- > 0;) {
        const CdromBurst& b = newest_first[i];
        d.line("{\"start_frame\":" + inum(b.first_frame) + ",\"end_frame\":" + inum(b.last_frame) +
               ",\"sectors\":" + inum(b.sectors) + ",\"divisor\":" + inum(b.divisor) + "}\n");
    }
    d.close();
}

void dump_dma() {
    const CdDmaHistoryRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    dump_ring("cd-dma.jsonl", ring, total, CD_DMA_HISTORY_SIZE, 8192, "CD DMA history sequence mismatch",
              "CD DMA metadata write", [](const Dump& d, const CdDmaHistoryRecord& r) {
                  // "completed" is worked out here, not stored: 512 words moved of 512 requested
                  // gives 1, 511 of 512 gives 0, and a request for 0 words counts as completed.
                  d.line("{\"seq\":" + num(r.seq) + ",\"frame_start\":" + num(r.frame_start) + ",\"frame_end\":" +
                         num(r.frame_end) + ",\"address\":" + num(r.start_address) + ",\"requested_words\":" +
                         num(r.words_requested) + ",\"moved_words\":" + num(r.words_moved) + ",\"lba\":" +
                         inum(r.delivered_lba) + ",\"sector_offset\":" + inum(r.fifo_pos_start) +
                         ",\"completed\":" + num(r.words_moved >= r.words_requested ? 1 : 0) + ",\"pc\":" +
                         num(r.last_store_pc) + "}\n");
              });
}

void dump_timing() {
    const Dump d{input_route_observer_output("cd-timing.jsonl"), "CD timing metadata write"};
    const uint64_t total = cdrom_timing_total();
    // The window is the whole ring, so the oldest entry has no margin: one new record during the
    // dump can replace it.
    for (uint64_t seq = total > CDROM_TIMING_SIZE ? total - CDROM_TIMING_SIZE : 0; seq < total; ++seq) {
        CdromTimingRecord r{};
        // Records come one at a time through an accessor, so dump_ring does not fit. A refused
        // lookup and a record with another sequence number are treated alike.
        if (!cdrom_timing_record(seq, &r) || r.seq != seq) {
            std::fclose(d.file);
            observation_failed("CD timing history sequence mismatch");
        }
        d.line("{\"seq\":" + num(r.seq) + ",\"frame\":" + num(r.frame) + ",\"lba\":" + inum(r.lba) +
               ",\"due_cycle\":" + num(r.scheduled) + ",\"buffer_cycle\":" + num(r.actual) +
               ",\"irq_arm_cycle\":" + num(r.armed) + ",\"intc_cycle\":" + num(r.exposed) + ",\"flags\":" +
               num(r.flags) + "}\n");
    }
    d.close();
}

void dump_device_events() {
    std::FILE* f = input_route_observer_output("device-events.json");
    const int written = event_ring_dump_stream(f);
    // fclose stands first in the condition so that the file is closed even when the dump itself
    // reported a negative count.
    if (std::fclose(f) != 0 || written < 0) observation_failed("device event metadata write");
}

void dump_registers() {
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    // The sequence check in dump_ring runs before the filter below, so skipped entries are still
    // checked. They leave gaps in the "seq" values of the file, which are not lost records.
    dump_ring("cd-registers.jsonl", ring, total, CDROM_TRACE_SIZE, 65536, "CD register history sequence mismatch",
              "CD register metadata write", [](const Dump& d, const CdromTraceRecord& r) {
                  // DMA reads and the half-word register reads say nothing of the drive's state.
                  if (r.kind == 'D' || (r.kind == 'R' && r.a % 4 == 2)) return;
                  d.line("{\"seq\":" + num(r.seq) + ",\"cycle\":" + num(r.cycle) + ",\"frame\":" + num(r.frame) +
                         ",\"kind\":" + num(r.kind) + ",\"addr\":" + num(r.a) + ",\"val\":" + num(r.value) +
                         ",\"pc\":" + num(r.last_store_pc) + ",\"guest_ra\":" + num(r.ra) + ",\"index\":" +
                         num(r.index) + ",\"istat\":" + num(r.i_stat) + ",\"irq_enable\":" + num(r.enable) +
                         ",\"irq_flag\":" + num(r.flag) + ",\"response_read\":" + num(r.response_pos) +
                         ",\"response_count\":" + num(r.response_len) + ",\"sector_available\":" +
                         num(r.fifo_unread) + ",\"sector_pos\":" + inum(r.fifo_pos) + "}\n");
              });
}

} // namespace

// Passing no pointers asks for the running count alone. It is the same count write_sio_trace uses
// as its end, so storing it in sio_next makes the trace begin with the next entry.
uint32_t sio_trace_position() { return sio_get_trace(nullptr, nullptr); }

// Writes the entries from o.sio_next up to the current count and marks each with boundary f. It
// must run again before more than SIO_TRACE_RECORDS new entries arrive.
void write_sio_trace(Observer& o, uint32_t f) {
    const SioTraceRecord* ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_trace(&ring, &index);
    // The subtraction is modulo 2^32, so it stays right when the counter wraps: total 5 with
    // sio_next 0xFFFFFFFE gives 7 entries. Exactly one full ring still passes.
    if (total - o.sio_next > SIO_TRACE_RECORDS) observation_failed("SIO trace overwritten");
    // The loop tests for inequality, not less-than, so it also survives that wrap. Adding the ring
    // size in the slot formula keeps the unsigned value from going below zero: in a ring of 8 with
    // index 2, the entry three back is (2 + 8 - 3) % 8 = 7.
    for (uint32_t seq = o.sio_next; seq != total; ++seq) {
        // The newest entry sits just before the write index.
        const SioTraceRecord& r = ring[(index + SIO_TRACE_RECORDS - (total - seq)) % SIO_TRACE_RECORDS];
        if (r.seq != seq) observation_failed("SIO trace sequence mismatch");
        const Text s = "{\"boundary\":" + num(f) + ",\"seq\":" + num(seq) + ",\"tx\":" + num(r.sent) + ",\"rx\":" +
                       num(r.rx) + ",\"ctrl\":" + num(r.ctrl) + ",\"dev_pre\":" + num(r.device_before) +
                       ",\"dev_post\":" + num(r.device_after) + "}\n";
        if (std::fwrite(s.data(), 1, s.size(), o.sio_file) != s.size()) observation_failed("SIO trace write");
    }
    // Moved on only after every line is written, so the next boundary starts exactly where this
    // one ended, with no entry repeated or left out.
    o.sio_next = total;
    if (std::fflush(o.sio_file) != 0) observation_failed("SIO trace flush");
}

// Each dump opens and closes its own file. A failure in one ends the process, so the files after
// it in this order are not written.
void dump_histories() {
    dump_commands();
    dump_sectors();
    dump_bursts();
    dump_dma();
    dump_timing();
    dump_device_events();
    dump_registers();
}

} // namespace psx::savestate::route
