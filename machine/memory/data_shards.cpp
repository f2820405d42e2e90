#include "machine/memory/data_shards.h"

extern "C" {
int g_ds_recording = 0;
void ds_note_thread_switch(void) {}
void ds_note_read(uint32_t, uint32_t) {}
void ds_note_write(uint32_t, uint32_t) {}
void ds_note_dma_write(uint32_t, uint32_t) {}
}
