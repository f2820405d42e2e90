#include "machine/memory/data_shards.h"

extern "C" {
int g_ds_recording = 0;
void ds_note_thread_switch(void) {}
}
