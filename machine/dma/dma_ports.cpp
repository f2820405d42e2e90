#include "machine/dma/dma_ports.h"

#include "machine/dma/dma_internal.h"

namespace psx::dma {
namespace {

// An idle device on each channel: takes words and drops them, has none to give, never busy.
void drop_word(uint32_t) {}
void drop() {}
void drop_rank(int32_t) {}
void drop_pair(uint32_t, uint32_t) {}
void drop_trace(uint32_t, int32_t, uint32_t) {}
uint32_t no_word() { return 0; }
int never() { return 0; }
int always() { return 1; }
uint32_t no_event() { return kNone; }
uint32_t whole_sector_words() { return 512; }
int32_t no_lba() { return -1; }
uint32_t take_all(const uint32_t*, uint32_t count) { return count; }

constexpr DmaGpuPort kIdleGpu{drop_word, drop_word, no_word,   always,    no_event,  drop_pair,
                              drop,      drop,      drop_rank, drop_word, drop_pair, drop_pair};
constexpr DmaCdromPort kIdleCdrom{never, no_word, whole_sector_words, no_lba};
constexpr DmaSpuPort kIdleSpu{drop_word, no_word, drop_trace};
constexpr DmaMdecPort kIdleMdec{always,    drop_word, take_all,  never,    no_word,
                                drop_pair, drop_pair, drop_pair, drop_pair};

} // namespace

constinit Ports g_ports{kIdleGpu, kIdleCdrom, kIdleSpu, kIdleMdec};

} // namespace psx::dma

namespace psx {

using dma::g_ports;

void dma_attach_gpu(const DmaGpuPort* port) {
    const DmaGpuPort& idle = dma::kIdleGpu;
    DmaGpuPort p = port ? *port : idle;
    if (!p.write_gp0) p.write_gp0 = idle.write_gp0;
    if (!p.set_gp0_source) p.set_gp0_source = idle.set_gp0_source;
    if (!p.read_gpuread) p.read_gpuread = idle.read_gpuread;
    if (!p.queue_has_space) p.queue_has_space = idle.queue_has_space;
    if (!p.queue_cycles_to_event) p.queue_cycles_to_event = idle.queue_cycles_to_event;
    if (!p.set_gp0_linked_list_node) p.set_gp0_linked_list_node = idle.set_gp0_linked_list_node;
    if (!p.ws_begin_linked_list) p.ws_begin_linked_list = idle.ws_begin_linked_list;
    if (!p.ws_end_linked_list) p.ws_end_linked_list = idle.ws_end_linked_list;
    if (!p.ws_restore_linked_list_rank) p.ws_restore_linked_list_rank = idle.ws_restore_linked_list_rank;
    if (!p.ws_prepass_linked_list) p.ws_prepass_linked_list = idle.ws_prepass_linked_list;
    if (!p.ws_validate_linked_list_header) p.ws_validate_linked_list_header = idle.ws_validate_linked_list_header;
    if (!p.ws_validate_linked_list_node) p.ws_validate_linked_list_node = idle.ws_validate_linked_list_node;
    g_ports.gpu = p;
}

void dma_attach_cdrom(const DmaCdromPort* port) {
    const DmaCdromPort& idle = dma::kIdleCdrom;
    DmaCdromPort p = port ? *port : idle;
    if (!p.ready) p.ready = idle.ready;
    if (!p.read_word) p.read_word = idle.read_word;
    if (!p.sector_word_count) p.sector_word_count = idle.sector_word_count;
    if (!p.setloc_lba) p.setloc_lba = idle.setloc_lba;
    g_ports.cdrom = p;
}

void dma_attach_spu(const DmaSpuPort* port) {
    const DmaSpuPort& idle = dma::kIdleSpu;
    DmaSpuPort p = port ? *port : idle;
    if (!p.write_word) p.write_word = idle.write_word;
    if (!p.read_word) p.read_word = idle.read_word;
    if (!p.trace) p.trace = idle.trace;
    g_ports.spu = p;
}

void dma_attach_mdec(const DmaMdecPort* port) {
    const DmaMdecPort& idle = dma::kIdleMdec;
    DmaMdecPort p = port ? *port : idle;
    if (!p.in_ready) p.in_ready = idle.in_ready;
    if (!p.in_word) p.in_word = idle.in_word;
    if (!p.in_words) p.in_words = idle.in_words;
    if (!p.out_ready) p.out_ready = idle.out_ready;
    if (!p.out_word) p.out_word = idle.out_word;
    if (!p.in_start) p.in_start = idle.in_start;
    if (!p.in_end) p.in_end = idle.in_end;
    if (!p.out_start) p.out_start = idle.out_start;
    if (!p.out_end) p.out_end = idle.out_end;
    g_ports.mdec = p;
}

} // namespace psx
