/* The JSON manifest ("psx-tas-stateio-v3") written beside each state a comparison run saves:
 * where the state stands (return, cycle, RAM digest) and what produced it (configuration,
 * executable, route, cards, input observer). */
#ifndef VDZ_GPU_SOURCE_STATEIO_MANIFEST_H
#define VDZ_GPU_SOURCE_STATEIO_MANIFEST_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define SOURCE_STATEIO_DIGEST_TEXT 65

/* Digest texts are fixed fields holding a terminated string; an empty card or observer
 * digest means none. */
typedef struct SourceStateioSaveInfo {
    uint32_t frame;
    uint32_t requested_frame; /* 0: the frame itself */
    uint32_t input_consumed;
    uint64_t cycle;
    uint64_t ram_digest;
    uint32_t bios_checksum;
    uint32_t entry_pc;
    uint64_t state_bytes;
    uint32_t disc_number;
    char config_digest[SOURCE_STATEIO_DIGEST_TEXT];
    char exe_sha256[SOURCE_STATEIO_DIGEST_TEXT];
    char route_sha256[SOURCE_STATEIO_DIGEST_TEXT];
    char card1_sha256[SOURCE_STATEIO_DIGEST_TEXT];
    char card2_sha256[SOURCE_STATEIO_DIGEST_TEXT];
    char input_observer_sha256[SOURCE_STATEIO_DIGEST_TEXT];
} SourceStateioSaveInfo;

/* 1 when the manifest was written; 0 on any failure, and always when `manifest_path`
 * exists already (it is never overwritten). `state_digest` may be null. */
PSX_EXPORT int source_tas_stateio_manifest_write(const char* manifest_path, const SourceStateioSaveInfo* info,
                                                 const char* state_path, const char* state_digest);

PSX_END_DECLS

#endif
