/* The GPU's ports and command intake: GP0 and GP1 writes from the bus and from GPU DMA,
 * GPUSTAT and GPUREAD, the accumulation of GP0 words into commands, the GPU's reset, and
 * its bring-up on the machine. */
#ifndef VDZ_GPU_GPU_PORTS_H
#define VDZ_GPU_GPU_PORTS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1024 x 512 16-bit pixels, row-major. */
PSX_EXPORT extern uint16_t vram[1024 * 512];

/* Runs once per game run, before the first guest instruction: reads the GPU switches and
 * resets the GPU with VRAM cleared in the power-on video standard. */
PSX_EXPORT void gpu_init(void);
PSX_EXPORT void gpu_reset_state(int clear_vram);
PSX_EXPORT void gpu_set_power_on_video_mode(int pal);

PSX_EXPORT void gpu_write_gp0(uint32_t word);
/* One word into the accumulator, whatever the routing. */
PSX_EXPORT void gpu_write_gp0_body(uint32_t word);
PSX_EXPORT void gpu_write_gp1(uint32_t word);
PSX_EXPORT uint32_t gpu_read_gpustat(void);
PSX_EXPORT uint32_t gpu_read_gpuread(void);
/* Source of the GP0 words that follow: 0x1F801810 for the port, else the guest address
 * a DMA word was fetched from. */
PSX_EXPORT void gpu_set_gp0_source(uint32_t source);

/* Linked-list DMA: 1 when the GPU accepts the next packet. */
PSX_EXPORT int gpu_dma_walk_ready(void);
PSX_EXPORT uint32_t gpu_dma_vram_upload_words(void);
/* Words of a GP0 command: 0 for no such command, -1 for a polyline. */
PSX_EXPORT int gpu_gp0_command_word_count(uint8_t command);
PSX_EXPORT void gpu_ws_begin_linked_list(void);
PSX_EXPORT void gpu_ws_end_linked_list(void);
/* A node starts when `continuing` is 0. The DMA passes the node's word count, so the rank
 * counts empty nodes, as the walker's does. */
PSX_EXPORT void gpu_set_gp0_linked_list_node(uint32_t address, uint32_t continuing);
PSX_EXPORT void gpu_ws_restore_linked_list_rank(int32_t rank);

/* Status-poll VBlanks raised by the poll aid. */
PSX_EXPORT extern uint64_t g_pollhack_vblank_count;

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the GPU to the machine (its GP0/GPUREAD and GP1/GPUSTAT windows, its end of DMA
 * channel 2 and its clock units), selects the software renderer and powers it on. */
void gpu_attach();
/* Hands the machine the GPU calls it makes through its seam table (the attach and the
 * cycle-timed model's bring-up do). */
void gpu_fill_machine_seams();
/* Words of a GP0 command, as gpu_gp0_command_word_count. */
int gp0_command_word_count(uint8_t command);
} // namespace psx
#endif

#endif
