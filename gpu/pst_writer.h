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

/* The readers' side: a cursor over [cur, end). Each read copies a little-endian value into
 * `out` (when non-null) and advances, returning 1, or returns 0 and changes nothing when
 * the cursor is null or fewer bytes remain than the value needs. */
typedef struct PstReader {
    const uint8_t* cur;
    const uint8_t* end;
} PstReader;

PSX_EXPORT int pst_r_u8(PstReader* r, uint8_t* out);
PSX_EXPORT int pst_r_u16(PstReader* r, uint16_t* out);
PSX_EXPORT int pst_r_u32(PstReader* r, uint32_t* out);
PSX_EXPORT int pst_r_i32(PstReader* r, int32_t* out);
PSX_EXPORT int pst_r_u64(PstReader* r, uint64_t* out);
PSX_EXPORT int pst_r_bytes(PstReader* r, void* out, size_t size);

PSX_END_DECLS

#endif
