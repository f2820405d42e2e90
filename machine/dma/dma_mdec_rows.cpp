// Channels 0 and 1 under the MDEC's reference timing model: each transfer is a row served at
// fixed 128-cycle edges of guest time, spending a per-word cost out of a credit of cycles,
// and the model's own clock advances with the edges. Output words land where the model's
// row adjustment puts them, so its 8x8 blocks arrive in RAM as whole macroblock rows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "machine/clock/guest_clock.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_internal.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/devices.h"

namespace psx::dma {

MdecRows g_mdec_rows;

namespace {

constexpr uint64_t kEdge = 128;

MdecRow& row_of(int ch) { return g_mdec_rows.row[ch == kMdecIn ? 0 : 1]; }
uint32_t sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }
bool from_ram(uint32_t chcr) { return chcr & 1u; }

[[noreturn]] void profile_violation(const char* what) {
    std::fprintf(stderr, "[dma-model] %s\n", what);
    std::fflush(stderr);
    std::exit(2);
}

uint32_t ram_index(uint32_t a) { return a & g_psx_ram_mask & 0x7FFFFCu; }
bool ram_ok(uint32_t idx) { return g_psx_ram && g_psx_ram_size >= 4 && idx <= g_psx_ram_size - 4; }

void bus_error(int ch) {
    const uint32_t before = dicr_read();
    row_of(ch) = {};
    g_dma.ch[ch].chcr &= kChcrDoneMask;
    g_dma.dicr |= 0x8000u;
    if (!dicr_irq(before) && dicr_irq(g_dma.dicr)) psx_irq_raise(3, (g_dma.dicr >> 24) & 0x7Fu);
}

// One word of the current block; false when the transfer ended on a bus error.
bool block_word(int ch, int32_t& credit) {
    MdecRow& r = row_of(ch);
    Channel& c = g_dma.ch[ch];
    const bool chopping = (c.chcr & 0x700u) == 0x100u;
    if (chopping) {
        r.cursor = c.madr & 0xFFFFFFu;
        r.words_left = static_cast<int32_t>(c.bcr & 0xFFFFu);
    }
    if (r.cursor & 0x800000) {
        bus_error(ch);
        return false;
    }
    const uint32_t at = ram_index(static_cast<uint32_t>(r.cursor));
    g_dma_cur_madr = at;
    if (ch == kMdecIn) {
        if (from_ram(c.chcr)) {
            g_ports.mdec.in_word(ram_ok(at) ? psx::le::load(g_psx_ram + at, 4) : 0);
        } else if (ram_ok(at)) {
            psx::le::store(g_psx_ram + at, 0u, 4);
            dirty_ram_note_host_block(at, 4);
        }
    } else if (!from_ram(c.chcr)) {
        int32_t offset = 0;
        const uint32_t word = psx::machine_devices_seams.mdec_source_dma_read(&offset);
        const uint32_t dest = ram_index(static_cast<uint32_t>(r.cursor) + 4u * static_cast<uint32_t>(offset));
        if (ram_ok(dest)) {
            psx::le::store(g_psx_ram + dest, word, 4);
            dirty_ram_note_host_block(dest, 4);
        }
    }
    const bool back = c.chcr & 2u;
    r.cursor = static_cast<int32_t>((static_cast<uint32_t>(r.cursor) + (back ? 0xFFFFFCu : 4u)) & 0xFFFFFFu);
    r.words_left -= 1;
    r.blk_pos += 1;
    credit -= (c.chcr & 0x100u) ? 8 : 1;
    if (chopping) {
        c.madr = static_cast<uint32_t>(r.cursor);
        c.bcr = (c.bcr & 0xFFFF0000u) | (static_cast<uint32_t>(r.words_left) & 0xFFFFu);
    }
    return true;
}

bool device_ready(int ch) { return ch == kMdecIn ? g_ports.mdec.in_ready() != 0 : g_ports.mdec.out_ready() != 0; }

void finish(int ch) {
    MdecRow& r = row_of(ch);
    r.words_left = 0;
    r.credit = 0;
    r.running = r.halts_cpu = r.stage = r.held = 0;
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
            r.stage = 1;
            r.held = 0;
            r.blk_pos = 0;
            r.node_count += 1;
            const uint32_t bs = c.bcr & 0xFFFFu;
            const int32_t n = static_cast<int32_t>(bs ? bs : 0x10000u);
            if (sync_mode(c.chcr) == 1) c.bcr = ((((c.bcr >> 16) - 1u) & 0xFFFFu) << 16) | bs;
            r.blk_words = n;
            r.cursor = static_cast<int32_t>(c.madr & 0xFFFFFFu);
            r.link = r.cursor;
            r.words_left = n;
        }
        if (!block_word(ch, r.credit)) return;
        if (r.words_left > 0) continue;
        if (sync_mode(c.chcr) == 1) {
            c.madr = static_cast<uint32_t>(r.cursor);
            r.stage = 0;
            if ((c.bcr >> 16) != 0) continue;
        }
        finish(ch);
    }
}

void eval_halts() {
    for (int ch : {int(kMdecIn), int(kMdecOut)}) {
        MdecRow& r = row_of(ch);
        r.halts_cpu = r.running && r.stage && r.words_left > 0 && (g_dma.ch[ch].chcr & 0x700u) == 0;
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
            if (r.running && r.credit > 0) r.credit = 0;
        }
    }
    eval_halts();
}

namespace {

uint64_t latest_served() {
    uint64_t m = row_of(kMdecIn).served_until;
    if (row_of(kMdecOut).served_until > m) m = row_of(kMdecOut).served_until;
    return m;
}

} // namespace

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
    r = {};
    r.running = 1;
    r.credit = 64;
    r.served_until = psx_get_cycle_count();
    take_steps(ch);
    if (r.running && r.credit > 0) r.credit = 0;
    eval_halts();
    // A transfer that holds the bus keeps the CPU waiting edge by edge until it lets go; the
    // cycles the CPU has run but not yet charged count first. The source GPU runtime holds
    // the CPU itself.
    while (row_of(ch).halts_cpu && !psx::source_gpu_runtime_on()) {
        psx_cyc_batch_flush();
        const uint64_t now = psx_get_cycle_count();
        psx_advance_cycles(static_cast<uint32_t>(((now & ~(kEdge - 1)) + kEdge) - now));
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
    psx::le::put32(p + 14, static_cast<uint32_t>(r.served_until));
    psx::le::put32(p + 18, static_cast<uint32_t>(r.served_until >> 32));
}
uint64_t get64(const uint8_t* p) { return psx::le::get32(p) | (uint64_t(psx::le::get32(p + 4)) << 32); }
} // namespace

void mdec_rows_tail_write(uint8_t* p) {
    std::memcpy(p, "SMD1", 4);
    psx::le::put32(p + 4, static_cast<uint32_t>(g_mdec_rows.clock));
    psx::le::put32(p + 8, static_cast<uint32_t>(g_mdec_rows.clock >> 32));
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
        r.halts_cpu = r.running && r.stage && r.words_left > 0 && (c.chcr & 0x700u) == 0;
    }
    if (apply) g_mdec_rows = loaded;
    return true;
}

} // namespace psx::dma
