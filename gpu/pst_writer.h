/* The bounded little-endian cursor that every device's state-section writer appends to.
 * With `cur` null the cursor only counts (how a section measures its size); otherwise an
 * append that does not fit before `end` fails and changes nothing. */
#ifndef VDZ_GPU_PST_WRITER_H
#define VDZ_GPU_PST_WRITER_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PstWriter {
    uint8_t* cur;   /* next byte to write; null: count only */
    uint8_t* end;   /* one past the buffer */
    uint64_t total; /* bytes appended so far */
} PstWriter;

/* Each returns 1 when the value was appended, 0 (and nothing changed) otherwise. A null
 * source of pst_w_bytes appends zeros. */
PSX_EXPORT int pst_w_u8(PstWriter* w, uint8_t value);
PSX_EXPORT int pst_w_i16(PstWriter* w, int16_t value);
PSX_EXPORT int pst_w_u16(PstWriter* w, uint16_t value);
PSX_EXPORT int pst_w_i32(PstWriter* w, int32_t value);
PSX_EXPORT int pst_w_u32(PstWriter* w, uint32_t value);
PSX_EXPORT int pst_w_u64(PstWriter* w, uint64_t value);
PSX_EXPORT int pst_w_bytes(PstWriter* w, const void* data, size_t size);

PSX_END_DECLS

#endif
