/*
 * Holds the single table of device ports, g_ports, through which the DMA controller reaches its
 * devices, and fills it in. The table starts with an idle device in every slot. Each attach
 * function runs the caller's port through with_idle, which replaces null members, so the
 * controller can call a member without a null check.
 */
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

// The entries are positional and must follow the member order of DmaGpuPort. no_event also stands
// in for vram_upload_words, so an idle GPU reports kNone expected words rather than zero.
constexpr DmaGpuPort kIdleGpu{drop_word, drop_word, no_word,   always,    no_event,  drop_pair, drop,
                              drop,      drop_rank, drop_word, drop_pair, drop_pair, always,    no_event};
constexpr DmaCdromPort kIdleCdrom{never, no_word, whole_sector_words, no_lba};
constexpr DmaSpuPort kIdleSpu{drop_word, no_word, drop_trace};
constexpr DmaMdecPort kIdleMdec{always,    drop_word, take_all,  never,    no_word,
                                drop_pair, drop_pair, drop_pair, drop_pair};

// The port as attached, with each member it leaves null taken from the idle device.
template <typename Port, typename... Member>
Port with_idle(const Port* port, const Port& idle, Member... members) {
    // A null port starts as the idle device itself, so the fold below then changes nothing.
    Port p = port ? *port : idle;
    ((p.*members = p.*members ? p.*members : idle.*members), ...);
    return p;
}

} // namespace

// constinit puts the idle devices in place during static initialization, so constructors that run
// before main can already use the table.
constinit Ports g_ports{kIdleGpu, kIdleCdrom, kIdleSpu, kIdleMdec};

} // namespace psx::dma

namespace psx {

using dma::g_ports;

void dma_attach_gpu(const DmaGpuPort* port) {
    using P = DmaGpuPort;
    // The list has to name every member of the port: one left out would pass through with_idle
    // still null.
    g_ports.gpu = dma::with_idle(port, dma::kIdleGpu, &P::write_gp0, &P::set_gp0_source, &P::read_gpuread,
                                 &P::queue_has_space, &P::queue_cycles_to_event, &P::set_gp0_linked_list_node,
                                 &P::ws_begin_linked_list, &P::ws_end_linked_list, &P::ws_restore_linked_list_rank,
                                 &P::ws_prepass_linked_list, &P::ws_validate_linked_list_header,
                                 &P::ws_validate_linked_list_node, &P::source_ll_ready, &P::vram_upload_words);
}

void dma_attach_cdrom(const DmaCdromPort* port) {
    using P = DmaCdromPort;
    g_ports.cdrom =
        dma::with_idle(port, dma::kIdleCdrom, &P::ready, &P::read_word, &P::sector_word_count, &P::setloc_lba);
}

void dma_attach_spu(const DmaSpuPort* port) {
    using P = DmaSpuPort;
    g_ports.spu = dma::with_idle(port, dma::kIdleSpu, &P::write_word, &P::read_word, &P::trace);
}

void dma_attach_mdec(const DmaMdecPort* port) {
    using P = DmaMdecPort;
    g_ports.mdec = dma::with_idle(port, dma::kIdleMdec, &P::in_ready, &P::in_word, &P::in_words, &P::out_ready,
                                  &P::out_word, &P::in_start, &P::in_end, &P::out_start, &P::out_end);
}

} // namespace psx
