/* The device ends of the DMA channels: what the controller calls to move words to and
 * from the GPU (channel 2), the CD-ROM drive (3), the SPU (4) and the MDEC (0 and 1).
 * A device attaches its port when it is brought up; a member left null, or a channel
 * with nothing attached, behaves as an idle device: it takes words and drops them and
 * has none to give. */
#ifndef VDZ_MACHINE_DMA_DMA_PORTS_H
#define VDZ_MACHINE_DMA_DMA_PORTS_H

#include <cstdint>

namespace psx {

struct DmaGpuPort {
    void (*write_gp0)(uint32_t word);
    // Guest location of the GP0 words that follow (the packet key of a RAM source).
    void (*set_gp0_source)(uint32_t key);
    uint32_t (*read_gpuread)();
    int (*queue_has_space)();
    uint32_t (*queue_cycles_to_event)(); // 0xFFFFFFFF: no timed queue
    void (*set_gp0_linked_list_node)(uint32_t node_addr, uint32_t words);
    // Widescreen ordering-table bookkeeping around linked-list transfers.
    void (*ws_begin_linked_list)();
    void (*ws_end_linked_list)();
    void (*ws_restore_linked_list_rank)(int32_t rank);
    void (*ws_prepass_linked_list)(uint32_t start_addr);
    void (*ws_validate_linked_list_header)(uint32_t node_addr, uint32_t header);
    void (*ws_validate_linked_list_node)(uint32_t node_addr, uint32_t words);
    // Source-profile rows: whether the GPU takes the next list node or block (1 yes, 0 not
    // yet, negative: its state is outside the profile), and the VRAM words it still expects.
    int (*source_ll_ready)();
    uint32_t (*vram_upload_words)();
};

struct DmaCdromPort {
    int (*ready)(); // a word waits in the data FIFO
    uint32_t (*read_word)();
    uint32_t (*sector_word_count)(); // words of a block transfer with BCR 0
    int32_t (*setloc_lba)();         // -1: none set
};

struct DmaSpuPort {
    void (*write_word)(uint32_t word);
    uint32_t (*read_word)();
    // Trace of a finished transfer: kind 8 into the SPU, 11 out of it; words; start address.
    void (*trace)(uint32_t kind, int32_t words, uint32_t address);
};

struct DmaMdecPort {
    int (*in_ready)(); // channel 0 may send a word
    void (*in_word)(uint32_t word);
    uint32_t (*in_words)(const uint32_t* words, uint32_t count); // words taken
    int (*out_ready)();                                          // channel 1 has a word
    uint32_t (*out_word)();
    // Diagnostics around a transfer: start address and words.
    void (*in_start)(uint32_t address, uint32_t words);
    void (*in_end)(uint32_t address, uint32_t words);
    void (*out_start)(uint32_t address, uint32_t words);
    void (*out_end)(uint32_t address, uint32_t words);
};

// Attach a device's port (null: detach, the channel idles). The port is copied.
void dma_attach_gpu(const DmaGpuPort* port);
void dma_attach_cdrom(const DmaCdromPort* port);
void dma_attach_spu(const DmaSpuPort* port);
void dma_attach_mdec(const DmaMdecPort* port);

} // namespace psx

#endif
