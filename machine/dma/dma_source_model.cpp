// The source-profile transfer model of channels 2, 3, 4 and 6, with the MDEC reference rows of
// dma_mdec_rows.cpp served at the same edges. Rows move words only at 128-cycle edges of guest
// time, so their state is a function of the edge sequence alone: two runs of the same route
// agree word for word, and a snapshot restores them exactly.
#include "machine/dma/dma_source_model.h"

#include <cstring>
#include <string_view>

#include "machine/clock/guest_clock.h"
#include "machine/clock/store_gate.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_internal.h"
#include "machine/dma/dma_rows.h"
#include "machine/dma/dma_switches.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/interrupts_switches.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/devices.h"

namespace psx::dma {
namespace {

// The order is a contract: values below kRowMdecIn index s.row, the last two index g_mdec_rows,
// and the snapshot stores the rows in this sequence. Upload and linked list are separate rows on
// the same channel 2.
enum : int { kRowOtc, kRowUpload, kRowLl, kRowCd, kRowSpu, kRowMdecIn, kRowMdecOut, kRows };
constexpr int kRowChannel[kRows] = {kOtc, kGpu, kGpu, kCdrom, kSpu, kMdecIn, kMdecOut};
constexpr const char* kRowName[kRows] = {"otc", "upload", "ll", "cd", "spu", "mdec_in", "mdec_out"};

// kFlagGpu is a two-bit field holding a model number from 1 to 3, not a flag of its own.
// kFlagRuntime is never stored in the model; dsm_flags adds it from the live state.
enum : uint32_t { kFlagGpu = 3, kFlagCd = 4, kFlagOtc = 8, kFlagSpu = 16, kFlagRuntime = 32 };

constexpr int32_t kStopBudget = 2048;
constexpr uint32_t kWaitCap = 200;
// Four flag bytes, seven 32-bit fields and one 64-bit cycle make 40 bytes. Seven rows plus two
// 32-bit waits and the 64-bit clock make a wire of 296 bytes.
constexpr uint32_t kRowBytes = 40;
constexpr uint32_t kWireBytes = kRows * kRowBytes + 16;

struct Model {
    SourceRow row[kRowMdecIn]; // otc, upload, ll, cd, spu; the MDEC rows live in g_mdec_rows
    uint32_t flags;
    // The wait as last computed from the rows. The value the CPU side sees is g_dma_cpu_read_wait,
    // which can lag behind this one while the source GPU runtime is on.
    uint32_t wait_live;
    // Set between dsm_write_begin and dsm_write_end, so that a register write nested inside
    // another does not serve the rows again.
    bool in_write;
};
Model s;

SourceRow& row(int r) { return r >= kRowMdecIn ? g_mdec_rows.row[r - kRowMdecIn] : s.row[r]; }
Channel& chan(int r) { return g_dma.ch[kRowChannel[r]]; }
bool runtime_on() { return psx::source_gpu_runtime_on(); }
uint32_t gpu_model() { return s.flags & kFlagGpu; }

bool any_running() {
    for (int r = 0; r < kRows; ++r)
        if (row(r).running) return true;
    return false;
}

// The service cycle survives the clearing because the next edge and the test for an already served
// cycle are both derived from served_until.
void clear_row(int r) {
    SourceRow& w = row(r);
    const uint64_t served = w.served_until;
    w = {};
    w.served_until = served;
}

// A cursor at 0x800000 or above: the transfer ends on a bus error, as the console's does.
void bus_error(int r) {
    if (r == kRowCd) cd_record_cancel();
    clear_row(r);
    channel_bus_error(chan(r));
}

// Keeps the published wait, the load gate and the read penalty in step. Storing
// g_dma_cpu_read_wait on its own would leave the gate in its old state.
void publish_wait(uint32_t w) {
    g_dma_cpu_read_wait = w;
    psx_load_gate_set(PSX_LOAD_GATE_DMA_READ_WAIT, w != 0);
    dma_cpu_read_penalty = w;
}

// Recomputes both effects of the rows on the CPU: a full halt, and a read wait when nothing halts
// it. It must run after anything that changes a row or its CHCR, since hold_cpu and the gate rely
// on its results.
void eval_halt_stall() {
    bool halted = false;
    for (int r = 0; r < kRows; ++r) {
        SourceRow& w = row(r);
        w.halts_cpu = r != kRowLl && row_halts(w, chan(r).chcr);
        halted = halted || w.halts_cpu;
    }
    uint32_t wait = 0;
    const Channel& c = g_dma.ch[kGpu];
    // Only a running upload row in SyncMode 1 without chopping slows reads, and not while the GPU
    // refuses its next block. The wait is the block size less one, capped: 16 words give 15, 0x400
    // words give 200, and a size of 0 gives none.
    if (row(kRowUpload).running && !halted && (c.chcr & 0x700u) == 0x200u) {
        const uint32_t bs = c.bcr & 0xFFFFu;
        if (!(from_ram(c.chcr) && g_ports.gpu.source_ll_ready() == 0) && bs)
            wait = bs - 1 < kWaitCap ? bs - 1 : kWaitCap;
    }
    s.wait_live = wait;
    // With the source GPU runtime on, the new value is held back until dma_cpu_read_wait_boundary
    // publishes it.
    if (!runtime_on()) publish_wait(wait);
}

bool halting() {
    for (int r = 0; r < kRows; ++r)
        if (row(r).halts_cpu) return true;
    return false;
}

// Completion of a row's transfer: a CD read into RAM closes its record (MADR3 keeps its value).
void finish(int r) {
    // The row is ended first, so code reached from the completion already sees it as idle.
    row_end(row(r));
    const int ch = kRowChannel[r];
    if (r == kRowCd && !from_ram(g_dma.ch[kCdrom].chcr))
        cd_record_finish(g_dma.ch[kCdrom].madr);
    else
        complete_transfer(ch);
}

// One word of a block; false when the transfer ended on a bus error.
bool block_word(int r, int32_t& credit) {
    SourceRow& w = row(r);
    Channel& c = chan(r);
    const int ch = kRowChannel[r];
    const bool chop = chopping(c.chcr);
    // With chopping the registers are the authority, not the row: a change to MADR or BCR between
    // two words takes effect on the next one.
    if (chop) row_chop_load(w, c);
    // The test needs the raw cursor, because ram_index masks bit 23 away and would fold the
    // address back into RAM.
    if (w.cursor & 0x800000) {
        bus_error(r);
        return false;
    }
    const uint32_t at = ram_index(static_cast<uint32_t>(w.cursor));
    g_dma_cur_madr = at;
    const bool out_of_ram = from_ram(c.chcr);
    switch (ch) {
        case kGpu:
            if (out_of_ram) {
                // The source address has to be set before the word is written, since it describes
                // the GP0 words that follow.
                g_ports.gpu.set_gp0_source(at);
                g_ports.gpu.write_gp0(ram_get(at));
            } else {
                ram_put(at, g_ports.gpu.read_gpuread());
            }
            break;
        case kCdrom:
            if (!out_of_ram) {
                // The word is taken from the drive and entered in the history even if its address
                // lies beyond the RAM and ram_put drops it.
                const uint32_t word = g_ports.cdrom.read_word();
                ram_put(at, word);
                cd_history_word(word);
                if (ram_ok(at)) dirty_ram_mark_executable_range(at, 4);
            }
            break;
        case kSpu:
            if (out_of_ram)
                g_ports.spu.write_word(ram_get(at));
            else
                ram_put(at, g_ports.spu.read_word());
            break;
        default: break;
    }
    row_word_done(w, c.chcr);
    // The cost may take the credit below zero, and the debt carries over. An SPU row starting with
    // 64 moves two words (16, then -32); 128 accrued cycles bring it to 96, enough for two more
    // (48, then 0).
    if (ch == kSpu)
        credit -= 48;
    else if (ch == kCdrom)
        credit -= out_of_ram ? 1 : 9;
    else
        credit -= (c.chcr & 0x100u) ? 8 : 1;
    if (chop) row_chop_store(w, c);
    // The asynchronous CD record mirrors the row's count. It is unsigned, so a negative count is
    // stored as 0.
    if (r == kRowCd && g_dma.async[kAsyncCdrom].active)
        g_dma.async[kAsyncCdrom].remaining = static_cast<uint32_t>(w.words_left > 0 ? w.words_left : 0);
    return true;
}

bool device_ready(int r) {
    const Channel& c = chan(r);
    // A negative answer, meaning a GPU state outside the profile, counts as ready here; only
    // ll_steps stops the run on it.
    if (kRowChannel[r] == kGpu && from_ram(c.chcr)) return g_ports.gpu.source_ll_ready() != 0;
    return true;
}

void block_steps(int r) {
    SourceRow& w = row(r);
    Channel& c = chan(r);
    // Any positive credit buys a whole word or block opening, whatever it costs. A row stopped by
    // credit keeps its stage and cursor and goes on from there at a later service.
    while (w.running && w.credit > 0) {
        if (!w.stage) {
            if (!device_ready(r)) {
                // Nothing has been opened yet, so the next service simply asks the device again.
                // The credit left over is dropped by the caller, so waiting does not save up
                // cycles.
                w.held = 1;
                return;
            }
            row_open_block(w, c);
            if (sync_mode(c.chcr) == 1) {
                // The block count drops when a block opens, not when it ends, and row_next_block
                // tests what is left. BCR 0x00020010 becomes 0x00010010 for the first block of 16
                // words and 0x00000010 for the second, after which the transfer finishes. A count
                // of 0 wraps to 0xFFFF and so runs 65,536 blocks.
                c.bcr = ((((c.bcr >> 16) - 1u) & 0xFFFFu) << 16) | (c.bcr & 0xFFFFu);
                w.link = w.cursor;
                if (r == kRowUpload) w.credit -= 7;
            }
        }
        // The opening charge of an upload block can use up the credit: 5 becomes -2. The block
        // then stays open and its first word waits for a later service.
        if (w.credit <= 0) return;
        if (!block_word(r, w.credit)) return;
        if (w.words_left > 0) continue;
        if (row_next_block(w, c)) continue;
        finish(r);
    }
}

// Looks at the top byte alone and treats each word of a node as a command of its own: 0xE1000200
// passes, while 0x2C808080 ends the run unless the source GPU runtime is on.
bool bounded_command(uint32_t word) {
    const uint32_t op = word >> 24;
    return op == 0x00 || op == 0x01 || (op >= 0xE1 && op <= 0xE6);
}

// One word of the current list node, sent to the GPU.
void ll_word(SourceRow& w, bool check) {
    const uint32_t at = ram_index(static_cast<uint32_t>(w.cursor));
    const uint32_t word = ram_get(at);
    // stop_row passes check as false, so the rest of a stopped node goes out without the profile
    // test.
    if (check && !runtime_on() && !bounded_command(word))
        profile_violation("source GPU linked list: command outside the bounded profile");
    g_dma_cur_madr = at;
    g_ports.gpu.set_gp0_source(at);
    g_ports.gpu.write_gp0(word);
    // List words are always read upwards; CHCR bit 1, which row_word_done honours, has no effect
    // here.
    w.cursor = static_cast<int32_t>((static_cast<uint32_t>(w.cursor) + 4u) & 0xFFFFFFu);
    w.words_left -= 1;
    w.blk_pos += 1;
}

void ll_steps() {
    SourceRow& w = row(kRowLl);
    Channel& c = g_dma.ch[kGpu];
    while (w.running && w.credit > 0) {
        if (!w.stage) {
            const int ready = g_ports.gpu.source_ll_ready();
            if (ready == 0) {
                w.held = 1;
                return;
            }
            if (ready < 0) profile_violation("source GPU linked list: GPU state outside the profile");
            w.held = 0;
            // The end marker 0xFFFFFF also has bit 23 set. It is recognised below when a node
            // closes, before this test can see it; a list started with MADR at 0xFFFFFF therefore
            // ends on a bus error.
            if (c.madr & 0x800000u) {
                bus_error(kRowLl);
                return;
            }
            const uint32_t node = c.madr & 0x1FFFFCu;
            const uint32_t header = ram_get(ram_index(node));
            // MADR moves to the next node as soon as the header is read, so link keeps the address
            // of the node in progress. Header 0x04001000 means four words here and the next node
            // at 0x001000.
            c.madr = header & 0xFFFFFFu;
            w.words_left = static_cast<int32_t>(header >> 24);
            w.blk_words = w.words_left;
            w.blk_pos = 0;
            w.link = static_cast<int32_t>(node);
            g_ports.gpu.set_gp0_linked_list_node(node, header >> 24);
            w.cursor = static_cast<int32_t>(node + 4u);
            w.node_count += 1;
            // Opening costs 15 with words and 10 without, and each word costs 1 more, so a node of
            // four words takes 19. The start credit of 64 covers seven empty nodes, ending at -6.
            w.credit -= w.words_left ? 15 : 10;
            w.stage = 1;
        } else if (w.words_left > 0) {
            ll_word(w, true);
            w.credit -= 1;
        }
        // An empty node gets here in the same pass that opened it, so it closes at once even when
        // its header has used up the credit.
        if (w.stage && w.words_left <= 0) {
            w.stage = 0;
            if (c.madr == 0xFFFFFFu) {
                finish(kRowLl);
                return;
            }
        }
    }
}

void otc_steps() {
    SourceRow& w = row(kRowOtc);
    Channel& c = g_dma.ch[kOtc];
    while (w.running && w.credit >= 1) {
        if (!w.stage) {
            // Without the trigger bit the row stays running but held, and looks at CHCR again at
            // its next service.
            if (!(c.chcr & kChcrTrigger)) {
                w.held = 1;
                return;
            }
            row_open_block(w, c);
            w.link = w.cursor;
        }
        if (w.cursor & 0x800000) {
            bus_error(kRowOtc);
            return;
        }
        const uint32_t cursor = static_cast<uint32_t>(w.cursor);
        g_dma_cur_madr = ram_index(cursor);
        // Each entry points to the word below it and the last one ends the list. From MADR 0x1000
        // with three words, 0x1000 receives 0xFFC, 0xFFC receives 0xFF8, and 0xFF8 receives
        // 0xFFFFFF.
        ram_put(ram_index(cursor), w.words_left == 1 ? 0xFFFFFFu : (cursor - 4u) & 0x1FFFFFu);
        // Stepping down from address 0 wraps to 0xFFFFFC, which has bit 23 set, so any words still
        // due end in a bus error.
        w.cursor = static_cast<int32_t>((cursor - 4u) & 0xFFFFFFu);
        w.words_left -= 1;
        w.blk_pos += 1;
        w.credit -= 1;
        if (w.words_left <= 0) finish(kRowOtc);
    }
}

void take_steps(int r) {
    if (r == kRowLl)
        ll_steps();
    else if (r == kRowOtc)
        otc_steps();
    else
        block_steps(r);
}

// The rows of this file in their serving order.
constexpr int kServeOrder[] = {kRowUpload, kRowLl, kRowCd, kRowSpu, kRowOtc};

void serve_at(uint64_t t) {
    if (g_dma.mdec_model) {
        mdec_rows_serve_at(t);
    } else {
        // With the MDEC model off, its clock and rows still follow the served time. Every row then
        // shares the same idea of the next edge, and snapshots keep the rule that no row is served
        // past the clock.
        if (g_mdec_rows.clock < t) g_mdec_rows.clock = t;
        for (int r : {int(kRowMdecIn), int(kRowMdecOut)})
            if (t > row(r).served_until) row(r).served_until = t;
    }
    for (int r : kServeOrder) {
        SourceRow& w = row(r);
        // An idle row only has its service cycle moved; credit goes to running rows alone.
        row_accrue_credit(w, t);
        if (w.running) {
            take_steps(r);
            row_drop_spare_credit(w);
        }
    }
    eval_halt_stall();
}

bool dormant() { return !s.flags && !g_dma.mdec_model; }

// The latest cycle, not the earliest, fixes the next edge, so an edge that one row has passed is
// not served again for the others.
uint64_t latest_served() {
    uint64_t m = 0;
    for (int r = 0; r < kRows; ++r)
        if (row(r).served_until > m) m = row(r).served_until;
    return m;
}

// Serves an exact cycle, which need not be an edge. If any row has already reached it, no words
// move and only the halts and the wait are computed again.
void serve_cycle(uint64_t cycle) {
    for (int r = 0; r < kRows; ++r)
        if (cycle <= row(r).served_until) {
            eval_halt_stall();
            return;
        }
    serve_at(cycle);
}

// The CPU waits out a transfer that holds the bus, edge by edge.
void hold_cpu() {
    // Each round advances the CPU to an edge and serves it, which evaluates the halts afresh, so
    // the loop ends once no row holds the bus.
    while (halting() && !runtime_on()) {
        cpu_wait_to_next_edge();
        dsm_service_edges(psx_get_cycle_count());
    }
}

// Searches the rows of this file only and returns the first match, or -1 when none is running;
// MDEC rows are never reported.
int row_of_channel_running(int ch) {
    for (int r = 0; r < kRowMdecIn; ++r)
        if (kRowChannel[r] == ch && row(r).running) return r;
    return -1;
}

// A cleared start bit stops a running row at once: the rest of the current node or block
// goes out within a budget, then the row is dropped without completion.
void stop_row(int r) {
    SourceRow& w = row(r);
    if (r == kRowLl) {
        // The remaining words go out without regard to credit. A cursor reaching bit 23 just ends
        // the drain, with no bus error raised.
        for (int n = 0; w.stage && w.words_left > 0 && n < kStopBudget && !(w.cursor & 0x800000); ++n)
            ll_word(w, false);
    } else if (r != kRowOtc) {
        // The budget is in cycles, not words: at 48 a word, an SPU row sends at most 43 more. An
        // OTC row sends nothing further.
        int32_t budget = kStopBudget;
        while (w.running && w.stage && w.words_left > 0 && budget > 0 && w.cursor < 0x800000)
            if (!block_word(r, budget)) break;
    }
    // If the drain ended in a bus error, the row is no longer running and its record has already
    // been cancelled, so this is skipped.
    if (r == kRowCd && w.running) {
        cd_record_cancel();
        g_dma.pending[kCdrom] = {};
    }
    clear_row(r);
    eval_halt_stall();
}

// Row codec: four flag bytes, seven 32-bit fields, the 64-bit service cycle.
void put_row(uint8_t* p, const SourceRow& w) {
    p[0] = w.running;
    p[1] = w.halts_cpu;
    p[2] = w.stage;
    p[3] = w.held;
    const int32_t f[7] = {w.cursor, w.words_left, w.blk_words, w.blk_pos, w.node_count, w.link, w.credit};
    // The fields fill bytes 4 to 31. get_row lists them in the same order, and a change to one
    // list must be made in the other.
    for (int i = 0; i < 7; ++i) psx::le::put32(p + 4 + 4 * i, static_cast<uint32_t>(f[i]));
    put64(p + 32, w.served_until);
}
SourceRow get_row(const uint8_t* p) {
    SourceRow w{};
    w.running = p[0];
    w.halts_cpu = p[1];
    w.stage = p[2];
    w.held = p[3];
    int32_t* f[7] = {&w.cursor, &w.words_left, &w.blk_words, &w.blk_pos, &w.node_count, &w.link, &w.credit};
    for (int i = 0; i < 7; ++i) *f[i] = static_cast<int32_t>(psx::le::get32(p + 4 + 4 * i));
    w.served_until = get64(p + 32);
    return w;
}

// A parsed snapshot held apart from the live state, so that one that fails machine_valid leaves
// the running model untouched.
struct Wire {
    SourceRow row[kRows];
    uint32_t wait_live, wait_published;
    uint64_t clock;
};

Wire parse_wire(const uint8_t* p) {
    Wire v{};
    for (int r = 0; r < kRows; ++r) v.row[r] = get_row(p + kRowBytes * r);
    v.wait_live = psx::le::get32(p + kRows * kRowBytes);
    v.wait_published = psx::le::get32(p + kRows * kRowBytes + 4);
    v.clock = get64(p + kRows * kRowBytes + 8);
    return v;
}

bool machine_valid(const Wire& v) {
    if (v.wait_live > kWaitCap || v.wait_published > kWaitCap) return false;
    for (const SourceRow& w : v.row) {
        if (w.running > 1 || w.halts_cpu > 1 || w.stage > 1 || w.held > 1 || (w.stage && !w.running)) return false;
        // The unsigned comparison also rejects negative values, so both addresses must fit in 24
        // bits.
        if (uint32_t(w.cursor) >= 1u << 24 || uint32_t(w.link) >= 1u << 24) return false;
        if (w.words_left > 0x10000 || w.blk_words > 0x10000) return false;
        if (w.credit < -kStopBudget || w.credit > kRowCreditCap) return false;
        // Service cycles later than the model clock cannot come from normal serving, which moves
        // the clock first.
        if (w.served_until > v.clock) return false;
    }
    return true;
}

void apply_wire(const Wire& v) {
    for (int r = 0; r < kRows; ++r) row(r) = v.row[r];
    s.wait_live = v.wait_live;
    // Goes through publish_wait so the load gate and the penalty are restored along with the
    // number.
    publish_wait(v.wait_published);
    g_mdec_rows.clock = v.clock;
}

// The SMD1 rows as the wire carries them: running, stage, cursor, words_left, credit, service.
bool same_mdec_rows(const Wire& v, const uint8_t* smd1) {
    // The same MDEC rows are stored in both tails, and the two copies must agree. An SMD1 row
    // takes 22 bytes: two flag bytes, three 32-bit fields and the 64-bit service cycle, after a
    // 12-byte head.
    if (get64(smd1 + 4) != v.clock) return false;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* q = smd1 + 12 + 22 * i;
        const SourceRow& w = v.row[kRowMdecIn + i];
        if (q[0] != w.running || q[1] != w.stage || psx::le::get32(q + 2) != uint32_t(w.cursor) ||
            psx::le::get32(q + 6) != uint32_t(w.words_left) || psx::le::get32(q + 10) != uint32_t(w.credit) ||
            get64(q + 14) != w.served_until)
            return false;
    }
    return true;
}

// One model name out of its accepted list: its index + 1, 0 when unknown.
template <size_t N>
uint32_t named(const std::string& value, const char* const (&names)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (value == names[i]) return uint32_t(i + 1);
    return 0;
}

} // namespace

void dsm_init(uint32_t flags) {
    s = {};
    // The runtime bit is stripped because runtime_on is asked afresh each time; a stored copy
    // could go stale.
    s.flags = flags & ~kFlagRuntime;
    publish_wait(0);
}

// Picks the row from the CHCR currently in the channel, so the new value must be stored before the
// call. Returns -1 when no model covers the transfer; a linked list needs GPU model 2 or 3, other
// GPU transfers any model.
int dsm_claim(int ch) {
    const uint32_t chcr = g_dma.ch[ch].chcr;
    switch (ch) {
        case kGpu:
            if (sync_mode(chcr) == 2) return gpu_model() >= 2 ? kRowLl : -1;
            return gpu_model() ? kRowUpload : -1;
        case kCdrom: return (s.flags & kFlagCd) ? kRowCd : -1;
        case kSpu: return (s.flags & kFlagSpu) ? kRowSpu : -1;
        case kOtc: return (s.flags & kFlagOtc) ? kRowOtc : -1;
        default: return -1;
    }
}

void dsm_start(int ch) {
    const int r = dsm_claim(ch);
    if (r < 0) return;
    const Channel& c = g_dma.ch[ch];
    if (r == kRowLl && !from_ram(c.chcr)) profile_violation("source GPU linked list: direction to RAM");
    if (r != kRowOtc && r != kRowLl && sync_mode(c.chcr) >= 2)
        profile_violation("source DMA: SyncMode 2/3 outside channel 2");
    // Widened to 64 bits before multiplying; BCR 0x00100010 gives 256 words. The linked-list and
    // OTC rows do not use this product.
    const uint64_t words = uint64_t(c.bcr & 0xFFFFu) * (c.bcr >> 16);
    if (r == kRowUpload && sync_mode(c.chcr) == 1 && from_ram(c.chcr) && words > g_ports.gpu.vram_upload_words())
        profile_violation("source GPU upload: the GPU is not expecting this many VRAM words");
    if (r == kRowCd && !from_ram(c.chcr)) {
        cd_record_start(static_cast<uint32_t>(channel_word_count(kCdrom)));
        if (!(g_dma.ch[kCdrom].chcr & kChcrStart)) return; // nothing to move: already completed
    }
    if (r == kRowSpu) g_ports.spu.trace(from_ram(c.chcr) ? 8u : 11u, static_cast<int32_t>(words), c.madr & 0x1FFFFCu);
    SourceRow& w = row(r);
    row_begin(w);
    // The first words move at once on the start credit, without waiting for an edge. The halts are
    // then evaluated before hold_cpu, which reads them.
    take_steps(r);
    row_drop_spare_credit(w);
    eval_halt_stall();
    hold_cpu();
}

bool dsm_write_chcr(int ch, uint32_t value, uint32_t mask) {
    // True means the write has been dealt with in full; false leaves it to the caller's normal
    // procedure, as for the MDEC channels or when no model is selected.
    if (!s.flags || ch == kMdecIn || ch == kMdecOut) return false;
    Channel& c = g_dma.ch[ch];
    const uint32_t before = c.chcr;
    // The mask selects which bits this write touches, and the rest come from the old value before
    // unsupported bits are cleared. On channel 6 a full write of 0xFFFFFFFF leaves 0x51000002, bit
    // 1 being forced so that the address steps down.
    uint32_t reduced = ((c.chcr & ~mask) | (value & mask)) & 0x71770703u;
    if (ch == kOtc) reduced = (reduced & 0x51000000u) | 2u;
    const int running = row_of_channel_running(ch);
    if (running >= 0) {
        // The new bits govern the row from its next word on, and stop_row drains under them too.
        // Setting the start bit again does not restart the transfer.
        c.chcr = reduced;
        if (!(reduced & kChcrStart)) stop_row(running);
        return true;
    }
    const bool rising = (reduced & kChcrStart) && !(before & kChcrStart);
    const bool falling = !(reduced & kChcrStart) && (before & kChcrStart);
    c.chcr = reduced;
    // A rising start on a claimed channel, or the normal OTC, goes on through the normal
    // procedure with the reduced value (its start then runs the row); channel 5 only stores.
    if (dsm_claim(ch) >= 0 || ch == kPio || ch == kOtc) {
        if (ch == kOtc && falling) g_dma.pending[kOtc] = {};
        if (!rising || ch == kPio) return true;
    }
    // The old value goes back, so the normal procedure finds the register as it was before the
    // write and can see the start bit rise.
    c.chcr = before;
    return false;
}

// Brings the rows up to the present before a register changes, so words due earlier still move
// under the old values. The result must be handed to dsm_write_end.
bool dsm_write_begin() {
    if (dormant() || s.in_write) return false;
    s.in_write = true;
    const uint64_t now = psx_get_cycle_count();
    if (runtime_on()) {
        psx::machine_gpu_seams.source_gpu_runtime_dma_write();
    } else {
        dsm_service_edges(now);
        serve_cycle(now);
    }
    return true;
}

void dsm_write_end(bool served) {
    // A nested write got false from dsm_write_begin, so it returns here and leaves in_write to the
    // outer write.
    if (!served) return;
    if (s.flags) eval_halt_stall();
    s.in_write = false;
}

void dsm_service_edges(uint64_t now) {
    if (dormant()) return;
    const uint64_t latest = latest_served();
    // The first edge strictly after the latest service: with rows served to 300 and now at 700,
    // the edges 384, 512 and 640 are served.
    uint64_t edge = (latest & ~(kEdge - 1)) + kEdge;
    if (edge > now) return;
    // With nothing to move, the rows jump straight to the last edge passed instead of visiting
    // each one. The MDEC model rules this out, since its clock has to advance through the edges.
    if (!any_running() && !g_dma.mdec_model) {
        const uint64_t base = now & ~(kEdge - 1);
        for (int r = 0; r < kRows; ++r)
            if (row(r).served_until < base) row(r).served_until = base;
        if (g_mdec_rows.clock < base) g_mdec_rows.clock = base;
        eval_halt_stall();
        return;
    }
    for (; edge <= now; edge += kEdge) serve_at(edge);
}

uint32_t dsm_cycles_to_edge(uint64_t now) {
    // The MDEC reference model runs on the edges whether or not a transfer does.
    if (dormant() || (!any_running() && !g_dma.mdec_model)) return kNone;
    const uint64_t edge = (latest_served() & ~(kEdge - 1)) + kEdge;
    // An edge already due is reported as 1 cycle, never 0. Served to 300 with now at 310, the
    // answer is 74.
    return edge > now ? static_cast<uint32_t>(edge - now) : 1u;
}

void dsm_tail_write(uint8_t* p) {
    std::memcpy(p, "SDB1", 4);
    psx::le::put32(p + 4, dsm_flags());
    psx::le::put32(p + 8, g_psx_ram_size);
    dma_src_wire_write(p + 12);
}

bool dsm_tail_read(const uint8_t* p, const uint8_t* smd1, bool apply) {
    if (std::memcmp(p, "SDB1", 4) != 0) return false;
    // A snapshot fits only a run with the same models, the same runtime state and the same RAM
    // size.
    if (psx::le::get32(p + 4) != dsm_flags() || psx::le::get32(p + 8) != g_psx_ram_size) return false;
    const Wire v = parse_wire(p + 12);
    if (!machine_valid(v)) return false;
    if (smd1 && !same_mdec_rows(v, smd1)) return false;
    // With apply false the data is only checked, so a caller can validate it before changing
    // anything.
    if (apply) apply_wire(v);
    return true;
}

} // namespace psx::dma

using namespace psx::dma;

extern "C" {

int dma_source_transfer_active(void) { return any_running() ? 1 : 0; }

uint32_t dma_source_transfer_active_mask(void) {
    uint32_t m = 0;
    // Upload and linked list both report as bit 2, the channel they share.
    for (int r = 0; r < kRows; ++r)
        if (row(r).running) m |= 1u << kRowChannel[r];
    return m;
}

int dma_cpu_source_halted(void) { return halting() ? 1 : 0; }

void dma_source_dma_live(int* upload_running, int* ll_running, int* spu_running) {
    if (upload_running) *upload_running = row(kRowUpload).running;
    if (ll_running) *ll_running = row(kRowLl).running;
    if (spu_running) *spu_running = row(kRowSpu).running;
}

void dma_source_gpu_service_at(uint64_t cycle) {
    if (dormant()) return;
    // The passed edges come first, then the exact cycle. Serving only the exact cycle would turn
    // the whole gap into one accrual, limited by the credit cap.
    dsm_service_edges(cycle);
    serve_cycle(cycle);
}

void dma_source_gpu_service_at_exact(uint64_t cycle) {
    if (!dormant()) serve_cycle(cycle);
}

void dma_source_mdec_service_at_exact(uint64_t cycle) {
    // Serves every row, not just the MDEC ones, exactly as the GPU entry point does.
    if (!dormant()) serve_cycle(cycle);
}

uint32_t dma_cpu_read_wait_published(void) { return g_dma_cpu_read_wait; }

uint32_t dma_cpu_read_wait_boundary(uint32_t x) {
    // Makes the computed wait visible at a moment the caller chooses; x is handed back unchanged.
    publish_wait(s.wait_live);
    return x;
}

uint32_t dsm_flags(void) { return s.flags | (runtime_on() ? kFlagRuntime : 0u); }

int dma_src_active(void) { return ((s.flags & (kFlagGpu | kFlagCd | kFlagOtc)) || g_dma.mdec_model) ? 1 : 0; }

size_t dma_src_wire_bytes(void) { return kWireBytes; }

void dma_src_wire_write(uint8_t* buf) {
    if (!buf) return;
    for (int r = 0; r < kRows; ++r) put_row(buf + kRowBytes * r, row(r));
    psx::le::put32(buf + kRows * kRowBytes, s.wait_live);
    psx::le::put32(buf + kRows * kRowBytes + 4, g_dma_cpu_read_wait);
    put64(buf + kRows * kRowBytes + 8, g_mdec_rows.clock);
}

int dma_src_wire_read(const uint8_t* buf, size_t size) {
    // The size must match exactly, and nothing is applied unless the whole wire is valid.
    if (!buf || size != kWireBytes) return 0;
    const Wire v = parse_wire(buf);
    if (!machine_valid(v)) return 0;
    apply_wire(v);
    return 1;
}

int dma_src_perturb(const char* name) {
    if (!name) return 0;
    const std::string_view n(name);
    // Flips the lowest bit of one named piece of state and returns 1, or 0 for an unknown name.
    // These three names are tested first because their prefixes are not row names; the others take
    // the form row.field, such as ll.cursor.
    if (n == "wait.live") {
        s.wait_live ^= 1u;
        return 1;
    }
    if (n == "wait.published") {
        publish_wait(g_dma_cpu_read_wait ^ 1u);
        return 1;
    }
    if (n == "mdec.clock") {
        g_mdec_rows.clock ^= 1u;
        return 1;
    }
    const size_t dot = n.find('.');
    if (dot == std::string_view::npos) return 0;
    const std::string_view rn = n.substr(0, dot), field = n.substr(dot + 1);
    for (int r = 0; r < kRows; ++r) {
        if (rn != kRowName[r]) continue;
        SourceRow& w = row(r);
        uint8_t* bytes[] = {&w.running, &w.halts_cpu, &w.stage, &w.held};
        const char* byte_names[] = {"running", "halts_cpu", "stage", "held"};
        for (int i = 0; i < 4; ++i)
            if (field == byte_names[i]) {
                *bytes[i] ^= 1u;
                return 1;
            }
        int32_t* words[] = {&w.cursor, &w.words_left, &w.blk_words, &w.blk_pos, &w.node_count, &w.link, &w.credit};
        const char* word_names[] = {"cursor", "words_left", "blk_words", "blk_pos", "node_count", "link", "credit"};
        for (int i = 0; i < 7; ++i)
            if (field == word_names[i]) {
                *words[i] ^= 1;
                return 1;
            }
        if (field == "served_until") {
            w.served_until ^= 1u;
            return 1;
        }
        return 0;
    }
    return 0;
}

} // extern "C"

namespace psx::dma {

// The models a comparison run names; a wrong name, or any model without an input route,
// stops the start.
uint32_t dsm_select_from_environment() {
    // The position in the list is the model number that gpu_model returns, and dsm_claim takes
    // linked lists from 2 upwards, so the order matters.
    static const char* const kGpuNames[] = {"octoshock-2.2.2-vram-upload", "octoshock-2.2.2-bounded-linked-list",
                                            "octoshock-2.2.2-bounded-quad"};
    static const char* const kCdNames[] = {"octoshock-2.2.2"};
    static const char* const kOtcNames[] = {"octoshock-2.2.2-otc"};
    const bool route = psx::switches::kInputRouteFile.get();
    uint32_t flags = 0;
    if (const auto v = psx::switches::kDmaGpuModel.get(); v && !v->empty()) {
        const uint32_t m = named(*v, kGpuNames);
        if (!m || !route) profile_violation("invalid source GPU model or missing route");
        // Choosing a GPU model also brings in the SPU row, which has no setting of its own here.
        flags |= m | kFlagSpu;
    }
    if (const auto v = psx::switches::kDmaCdModel.get(); v && !v->empty()) {
        if (!named(*v, kCdNames) || !route) profile_violation("invalid source CD model or missing route");
        flags |= kFlagCd;
    }
    if (const auto v = psx::switches::kDmaInputRouteModel.get(); v && !v->empty()) {
        if (!named(*v, kOtcNames) || !route) profile_violation("invalid source OTC model or missing route");
        flags |= kFlagOtc;
    }
    return flags;
}

} // namespace psx::dma
