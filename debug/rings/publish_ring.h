/* The publish ring: each place where the runtime hands a guest program counter back to
 * execution, always recorded from the first guest instruction. Read only through these
 * getters. */
#ifndef VDZ_DEBUG_PUBLISH_RING_H
#define VDZ_DEBUG_PUBLISH_RING_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/debug.h"

PSX_BEGIN_DECLS

#define PSX_PUBLISH_RING 1024u

/* site: 1 epc_real .. 10 interp_exit (psx_publish_site_name); dispatchable: 1 when the
 * program counter is non-zero and not the scheduler's sentinel. */
typedef struct PsxPublishRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t site;
    uint32_t pc;
    uint32_t value;
    uint32_t dispatchable;
} PsxPublishRecord;

/* Records ever noted. */
PSX_EXPORT uint64_t psx_publish_seq(void);
/* The record of that sequence number while it is among the newest 1,024, else null. */
PSX_EXPORT const PsxPublishRecord* psx_publish_get(uint64_t seq);
/* The newest held record whose program counter matches in its low 29 bits, else null. */
PSX_EXPORT const PsxPublishRecord* psx_publish_last_for(uint32_t pc);
PSX_EXPORT const char* psx_publish_site_name(uint32_t site);

PSX_END_DECLS

#endif
