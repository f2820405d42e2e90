/* Host timing spans: host work of interest (disc reads, code capture, loading and
 * publishing compiled code, parts of the host frame) timed on whatever thread does it and
 * kept in a lock-free ring of 65,536 for the debug server. Spans under 50 microseconds are
 * not kept. Times are microseconds since the first host clock read of the process. */
#ifndef VDZ_DEBUG_HOST_SPANS_H
#define VDZ_DEBUG_HOST_SPANS_H

#include <stdint.h>

#include "codegen/seams/debug.h"
#include "devices/seams/debug.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { HOST_SPAN_RING = 65536, HOST_SPAN_MIN_US = 50 };

typedef struct PsxHostSpan {
    uint64_t start_us;
    uint32_t duration_us; /* 0xFFFFFFFF when longer */
    int32_t frame;        /* of the last frame stamp */
    int32_t argument;
    uint16_t kind;
    uint16_t main_thread; /* recorded on the thread that made the last frame stamp */
} PsxHostSpan;

PSX_EXPORT uint64_t host_clock_us(void);
PSX_EXPORT void host_span_record(uint32_t kind, uint64_t start_us, uint64_t duration_us, uint32_t argument);
PSX_EXPORT uint64_t host_span_total(void);
/* 1 and the span when sequence seq is still held and not being written, else 0. */
PSX_EXPORT int host_span_get(uint64_t seq, PsxHostSpan* out);
/* The kind's name; "?" past the last kind (16, disc_read). */
PSX_EXPORT const char* host_span_kind_name(uint32_t kind);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
void host_spans_clear(); // tests
} // namespace psx::debug
#endif

#endif
