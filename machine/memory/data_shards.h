/* Data shards: recording and replay of memoised guest functions. Compiled code calls
 * psx_datashard_enter at the entry of a selected function and psx_datashard_ret at its
 * return; a call whose arguments and every byte it read match a recorded one is replayed
 * (its stores, registers and cycles) instead of run. */
#ifndef VDZ_MACHINE_MEMORY_DATA_SHARDS_H
#define VDZ_MACHINE_MEMORY_DATA_SHARDS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The recorder's space: RAM offsets, then the scratchpad. */
#define PSX_DS_SPACE 0x800400u
#define PSX_DS_SCRATCH_BASE 0x800000u
/* Distinct bytes one recording may touch. */
#define PSX_DS_BUDGET 0x400000u
#define PSX_DS_BUCKETS 64u
/* Longest clock step of a replay. */
#define PSX_DS_REPLAY_STEP 2048u
/* ".dss" file: magic, then the header up to the ranges. */
#define PSX_DS_FILE_MAGIC "PDS1"
#define PSX_DS_FILE_HEADER 124u

/* Nonzero while a call is being recorded. */
PSX_EXPORT extern int g_ds_recording;
/* 1 when the call was replayed (ctx->pc holds the return address), 0 when it must run. */
PSX_EXPORT int psx_datashard_enter(CPUState* ctx, uint32_t key);
PSX_EXPORT void psx_datashard_ret(CPUState* ctx);
/* Bus notes while recording. A guest thread switch, an I/O access or a DMA store poisons. */
PSX_EXPORT void ds_note_thread_switch(void);
PSX_EXPORT void ds_note_read(uint32_t addr, uint32_t width);
PSX_EXPORT void ds_note_write(uint32_t addr, uint32_t width);
PSX_EXPORT void ds_note_dma_write(uint32_t addr, uint32_t width);
PSX_EXPORT void ds_note_mmio(void);
/* Off until the debug server turns it on. */
PSX_EXPORT void ds_set_enabled(uint32_t flag);
/* Shard files go to "<root>/<game>/datashards"; none while root or game is empty. */
PSX_EXPORT void ds_init(const char* root, const char* game);
/* JSON members without braces; the snprintf result. */
PSX_EXPORT int ds_stats_json(char* buf, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The interrupt check a replay runs between its clock steps; the kernel attaches it. */
void data_shards_attach_replay_poll(void (*poll)(CPUState* ctx, uint32_t pc));
/* Shards, recorder, counters and directory back to process start (tests). */
void data_shards_reset_for_tests();
/* Test seam: the recorder's arrays fail to allocate while set. */
void data_shards_fail_allocation_for_tests(bool fail);
} // namespace psx
#endif

#endif
