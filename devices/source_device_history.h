/* Device histories of a comparison run, written at CPU boundaries when
 * PSX_SOURCE_DEVICE_HISTORY_PROBE is "1": the CD-ROM register trace ("cd-history.tsv",
 * repeated equal register reads left out), the SPU's control state ("spu-boundary.tsv") and
 * the DMA trace ("dma-history.tsv"), in PSX_INPUT_ROUTE_CAPTURE_DIR. Any inconsistency of the
 * trace rings or any file failure aborts: a history with holes is worse than none. */
#ifndef VDZ_DEVICES_SOURCE_DEVICE_HISTORY_H
#define VDZ_DEVICES_SOURCE_DEVICE_HISTORY_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void source_device_history_probe(uint32_t return_number);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::source_gpu {
// Closes the files and forgets everything (the switch included), for tests.
void device_history_reset_for_tests();
} // namespace psx::source_gpu
#endif

#endif
