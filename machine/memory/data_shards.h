/* Data shards: recording and replay of memoised guest functions. */
#ifndef VDZ_MACHINE_MEMORY_DATA_SHARDS_H
#define VDZ_MACHINE_MEMORY_DATA_SHARDS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern int g_ds_recording;
/* A guest thread switch poisons a recording in progress. */
PSX_EXPORT void ds_note_thread_switch(void);
PSX_EXPORT void ds_note_read(uint32_t addr, uint32_t width);
PSX_EXPORT void ds_note_write(uint32_t addr, uint32_t width);
PSX_EXPORT void ds_note_dma_write(uint32_t addr, uint32_t width);

PSX_END_DECLS

#endif
