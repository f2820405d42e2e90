// Channels 0 and 1 under the MDEC's reference timing model: each transfer is a row served at
// fixed 128-cycle edges of guest time, spending a per-word cost out of a credit of cycles,
// and the model's own clock advances with the edges. Output words land where the model's
// row adjustment puts them, so its 8x8 blocks arrive in RAM as whole macroblock rows.
#include <cstring>
#include <initializer_list>

#include "machine/clock/guest_clock.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_internal.h"
#include "machine/dma/dma_rows.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/devices.h"

namespace psx::dma {

MdecRows g_mdec_rows;

namespace {

MdecRow& row_of(int ch) { return g_mdec_rows.row[ch == kMdecIn ? 0 : 1]; }

void bus_error(int ch) {
    row_of(ch) = {};
    channel_bus_error(g_dma.ch[ch]);
}

// One word of the current block; false when the transfer ended on a bus error.
bool block_word(int ch, int32_t& credit) {
    MdecRow& r = row_of(ch);
    Channel& c = g_dma.ch[ch];
    const bool chop = chopping(c.chcr);
    if (chop) row_chop_load(r, c);
    if (r.cursor & 0x800000) {
        bus_error(ch);
        return false;
    }
    const uint32_t at = ram_index(static_cast<uint32_t>(r.cursor));
    g_dma_cur_madr = at;
    if (ch == kMdecIn) {
        if (from_ram(c.chcr)) {
            g_ports.mdec.in_word(ram_get(at));
        } else {
            ram_put(at, 0u);
        }
    } else if (!from_ram(c.chcr)) {
        int32_t offset = 0;
        const uint32_t word = psx::machine_devices_seams.mdec_source_dma_read(&offset);
        const uint32_t dest = ram_index(static_cast<uint32_t>(r.cursor) + 4u * static_cast<uint32_t>(offset));
        ram_put(dest, word);
    }
    row_word_done(r, c.chcr);
    credit -= (c.chcr & 0x100u) ? 8 : 1;
    if (chop) row_chop_store(r, c);
    return true;
}

bool device_ready(int ch) { return ch == kMdecIn ? g_ports.mdec.in_ready() != 0 : g_ports.mdec.out_ready() != 0; }

void finish(int ch) {
    row_end(row_of(ch));
    complete_transfer(ch);
}

void take_steps(int ch) {
    MdecRow& r = row_of(ch);
    Channel& c = g_dma.ch[ch];
    while (r.running && r.credit > 0) {
        if (!r.stage) {
            if (!device_ready(ch)) {
                r.held = 1;
                return;
            }
            row_open_block(r, c);
            if (sync_mode(c.chcr) == 1) c.bcr = ((((c.bcr >> 16) - 1u) & 0xFFFFu) << 16) | (c.bcr & 0xFFFFu);
            r.link = r.cursor;
        }
        if (!block_word(ch, r.credit)) return;
        if (r.words_left > 0) continue;
        if (row_next_block(r, c)) continue;
        finish(ch);
    }
}

void eval_halts() {
    for (int ch : {int(kMdecIn), int(kMdecOut)}) {
        MdecRow& r = row_of(ch);
        r.halts_cpu = row_halts(r, g_dma.ch[ch].chcr);
    }
}

void advance_model_clock(uint64_t t) {
    uint64_t& clock = g_mdec_rows.clock;
    uint32_t steps = 0;
    while (clock < t) {
        uint64_t rest = t - clock;
        if (rest > kEdge && steps < 4096) rest = kEdge;
        if (rest > 0x7FFFFFFFu) rest = 0x7FFFFFFFu;
        psx::machine_devices_seams.mdec_source_advance(static_cast<uint32_t>(rest));
        clock += rest;
        ++steps;
    }
}

} // namespace

void row_accrue_credit(MdecRow& r, uint64_t t) {
    if (t <= r.served_until) return;
    uint64_t gap = t - r.served_until;
    if (gap > uint64_t(kRowCreditCap)) gap = kRowCreditCap;
    r.served_until = t;
    if (r.running) {
        const int64_t sum = int64_t(r.credit) + int64_t(gap);
        r.credit = static_cast<int32_t>(sum > kRowCreditCap ? kRowCreditCap : sum);
    }
}

void mdec_rows_serve_at(uint64_t t) {
    advance_model_clock(t);
    for (int ch : {int(kMdecIn), int(kMdecOut)}) {
        MdecRow& r = row_of(ch);
        row_accrue_credit(r, t);
        if (r.running) {
            take_steps(ch);
            row_drop_spare_credit(r);
        }
    }
    eval_halts();
}

// The rows and the model's clock start at the current cycle, not at 0: the first service
// then has no stretch of past guest time to catch up on.
void mdec_rows_reset() {
    const uint64_t now = psx_get_cycle_count();
    g_mdec_rows = {};
    g_mdec_rows.clock = now;
    for (MdecRow& r : g_mdec_rows.row) r.served_until = now;
}

bool mdec_row_running(int ch) { return row_of(ch).running != 0; }

// The edges serve every row of the model in its order, these two first.
void mdec_rows_service(uint64_t now) { dsm_service_edges(now); }

void mdec_row_start(int ch) {
    Channel& c = g_dma.ch[ch];
    if (sync_mode(c.chcr) >= 2) profile_violation("source DMA: SyncMode 2/3 outside channel 2");
    MdecRow& r = row_of(ch);
    row_begin(r);
    take_steps(ch);
    row_drop_spare_credit(r);
    eval_halts();
    // A transfer that holds the bus keeps the CPU waiting edge by edge until it lets go; the
    // cycles the CPU has run but not yet charged count first. The source GPU runtime holds
    // the CPU itself.
    while (row_of(ch).halts_cpu && !psx::source_gpu_runtime_on()) {
        cpu_wait_to_next_edge();
        mdec_rows_service(psx_get_cycle_count());
    }
}

// A CHCR write on a running row: a cleared start bit stops it at once, after the rest of
// its current block within a budget of 2,048 cycles; no completion follows.
void mdec_row_chcr_written(int ch) {
    MdecRow& r = row_of(ch);
    if (!r.running || (g_dma.ch[ch].chcr & kChcrStart)) return;
    int32_t budget = 2048;
    while (r.running && r.stage && r.words_left > 0 && budget > 0 && r.cursor < 0x800000)
        if (!block_word(ch, budget)) break;
    r = MdecRow{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, r.served_until};
    eval_halts();
}

int mdec_rows_halting() { return row_of(kMdecIn).halts_cpu || row_of(kMdecOut).halts_cpu; }

namespace {
void put_row(uint8_t* p, const MdecRow& r) {
    p[0] = r.running;
    p[1] = r.stage;
    psx::le::put32(p + 2, static_cast<uint32_t>(r.cursor));
    psx::le::put32(p + 6, static_cast<uint32_t>(r.words_left));
    psx::le::put32(p + 10, static_cast<uint32_t>(r.credit));
    put64(p + 14, r.served_until);
}
} // namespace

void mdec_rows_tail_write(uint8_t* p) {
    std::memcpy(p, "SMD1", 4);
    put64(p + 4, g_mdec_rows.clock);
    put_row(p + 12, g_mdec_rows.row[0]);
    put_row(p + 34, g_mdec_rows.row[1]);
}

bool mdec_rows_tail_read(const uint8_t* p, const Channel* channels, bool apply) {
    if (std::memcmp(p, "SMD1", 4) != 0) return false;
    MdecRows loaded{};
    loaded.clock = get64(p + 4);
    for (int i = 0; i < 2; ++i) {
        const uint8_t* q = p + 12 + 22 * i;
        MdecRow& r = loaded.row[i];
        if (q[0] > 1 || q[1] > 1 || (q[1] && !q[0])) return false;
        r.running = q[0];
        r.stage = q[1];
        const uint32_t cursor = psx::le::get32(q + 2);
        const uint32_t words_left = psx::le::get32(q + 6);
        const auto credit = static_cast<int32_t>(psx::le::get32(q + 10));
        r.served_until = get64(q + 14);
        if (cursor > 0xFFFFFFu || words_left > 0x10000u || credit < -2048 || credit > kRowCreditCap ||
            r.served_until > loaded.clock)
            return false;
        r.cursor = static_cast<int32_t>(cursor);
        r.words_left = static_cast<int32_t>(words_left);
        r.credit = credit;
        const Channel& c = channels[i == 0 ? kMdecIn : kMdecOut];
        const uint32_t bs = c.bcr & 0xFFFFu;
        r.blk_words = static_cast<int32_t>(bs ? bs : 0x10000u);
        r.blk_pos = r.blk_words > r.words_left ? r.blk_words - r.words_left : 0;
        r.link = static_cast<int32_t>(c.madr & 0xFFFFFFu);
        r.halts_cpu = row_halts(r, c.chcr);
    }
    if (apply) g_mdec_rows = loaded;
    return true;
}

} // namespace psx::dma
