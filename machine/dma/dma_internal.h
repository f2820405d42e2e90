// State and steps shared by the DMA controller's own files (not exported).
#pragma once

#include <cstdint>

#include "machine/dma/dma_gpu_walker.h"
#include "machine/dma/dma_ports.h"

namespace psx::dma {

enum : int { kMdecIn = 0, kMdecOut = 1, kGpu = 2, kCdrom = 3, kSpu = 4, kPio = 5, kOtc = 6, kChannels = 7 };
enum : int { kAsyncMdecIn = 0, kAsyncMdecOut = 1, kAsyncCdrom = 2, kAsyncGpu = 3, kAsyncRecords = 4 };

constexpr uint32_t kChcrStart = 1u << 24;
constexpr uint32_t kChcrTrigger = 1u << 28;
constexpr uint32_t kChcrDoneMask = 0xEEFFFFFFu;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Channel {
    uint32_t madr, bcr, chcr;
};
struct AsyncRecord {
    uint8_t active, started;
    uint32_t total, remaining, credit, start;
};
struct PendingComplete {
    uint8_t active;
    uint32_t words, countdown;
};

// The controller: its channels and registers, the transfers under way, the linked-list
// walker and the models selected.
struct DmaState {
    Channel ch[kChannels];
    uint32_t dpcr;
    uint32_t dicr; // stored without bit 31
    AsyncRecord async[kAsyncRecords];
    PendingComplete pending[kChannels];
    DmaGpuLlWalker walker;
    uint32_t start_pc[kChannels];
    int source_model;        // any source-profile model selected
    int mdec_model;          // MDEC reference model selected
    bool force_source_model; // tests select the models directly
    bool force_mdec_model;
    uint32_t force_source_flags;
};
extern DmaState g_dma;

// The attached devices' ports (dma_ports.cpp); each member is always callable.
struct Ports {
    DmaGpuPort gpu;
    DmaCdromPort cdrom;
    DmaSpuPort spu;
    DmaMdecPort mdec;
};
extern Ports g_ports;

inline bool dpcr_enabled(int ch) { return (g_dma.dpcr >> (3 + 4 * ch)) & 1u; }
inline bool dicr_irq(uint32_t d) { return (d & 0x8000u) || ((d & 0x800000u) && (d & 0x7F000000u)); }
inline uint32_t dicr_read() { return (g_dma.dicr & 0x7FFFFFFFu) | (dicr_irq(g_dma.dicr) ? 0x80000000u : 0u); }

void complete_transfer(int ch);
uint64_t channel_word_count(int ch);
// Channel 3's transfer record and history, shared with the source-profile cd row.
void cd_record_start(uint32_t words);
void cd_record_finish(uint32_t next);
void cd_record_cancel();

// Channels 0 and 1 under the MDEC reference model (dma_mdec_rows.cpp).
struct MdecRow {
    uint8_t running, halts_cpu, stage, held;
    int32_t cursor, words_left, blk_words, blk_pos, node_count, link, credit;
    uint64_t served_until;
};
struct MdecRows {
    MdecRow row[2]; // channel 0 in, channel 1 out
    uint64_t clock; // up to which the MDEC model has run
};
extern MdecRows g_mdec_rows;
// Every row of the source-profile model has this shape.
using SourceRow = MdecRow;
// A row's credit never passes this.
inline constexpr int32_t kRowCreditCap = 1 << 30;
// Credits a row with the cycles since it was last served (capped) and marks it served
// to t; the caller then takes its steps and drops what credit is left.
void row_accrue_credit(MdecRow& r, uint64_t t);
void mdec_rows_serve_at(uint64_t t);
void mdec_rows_reset();
bool mdec_row_running(int ch);
void mdec_row_start(int ch);
void mdec_row_chcr_written(int ch);
void mdec_rows_service(uint64_t now);
int mdec_rows_halting();
void mdec_rows_tail_write(uint8_t* tail56);
bool mdec_rows_tail_read(const uint8_t* tail56, const Channel* channels, bool apply);

// The source-profile rows of channels 2, 3, 4 and 6 (dma_source_model.cpp).
uint32_t dsm_select_from_environment(); // exits with status 2 on a refused selection
void dsm_init(uint32_t flags);
int dsm_claim(int ch); // the row that channel's start would run, -1 for none
void dsm_start(int ch);
// A CHCR write under a source model; false: the normal procedure follows, with the value
// reduced to the kept bits (dsm_chcr_bits).
bool dsm_write_chcr(int ch, uint32_t value, uint32_t mask);
inline uint32_t dsm_chcr_bits(int ch) { return ch == kOtc ? 0x51000000u : 0x71770703u; }
bool dsm_write_begin(); // true when this write serves the model
void dsm_write_end(bool served);
void dsm_service_edges(uint64_t now);
uint32_t dsm_cycles_to_edge(uint64_t now);
constexpr uint32_t kSdb1Bytes = 308;
void dsm_tail_write(uint8_t* p);
// smd1: the MDEC tail before it, or null; false without a change when it is refused.
bool dsm_tail_read(const uint8_t* p, const uint8_t* smd1, bool apply);

// Linked-list side of channel 2.
void ll_start();
void ll_hold_cpu();
void ll_run_to_end();
void ll_record_cancel();
void ll_note_chcr2_read();
void ll_reset();

// Diagnostics.
enum : uint32_t { kTraceStart = 'S', kTraceComplete = 'C', kTraceDicrWrite = 'W' };
void trace(uint32_t kind, uint32_t ch, uint32_t arg, uint32_t addr, uint32_t value, uint32_t mask, uint32_t dicr_before,
           uint32_t dicr_after, uint32_t istat_before, uint32_t istat_after);
void cd_log_append(int32_t lba, uint32_t address, uint32_t length);
void cd_history_open(uint32_t words);
void cd_history_word(uint32_t word);
void cd_history_close(uint32_t end_address, uint32_t words_moved, bool ended_at_once);
void diag_reset();

} // namespace psx::dma
