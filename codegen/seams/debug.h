/* What compiled-code hosting needs of the debug server beyond the machine's seam
 * (implemented in debug/): host timing spans around loads and rescans. */
#ifndef VDZ_CODEGEN_SEAMS_DEBUG_H
#define VDZ_CODEGEN_SEAMS_DEBUG_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* PC of the guest's last store; its address fills a slot of the host callback table. */
PSX_EXPORT extern uint32_t g_debug_last_store_pc;

/* Host timing spans: the start time now, then the span's record when it ends. */
PSX_EXPORT uint64_t host_span_begin(void);
PSX_EXPORT void host_span_end(uint32_t kind, uint64_t start_us, uint32_t value);

/* Dispatch trace and probe log, handed to BIOS modules in their callback table. */
PSX_EXPORT void debug_server_trace_dispatch(uint32_t pc, uint32_t kind);
PSX_EXPORT void debug_server_log_probe(uint32_t kind, uint32_t value);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Span kinds the loader records. */
enum class LoaderSpan : uint32_t {
    PublicationCommit = 3, // value: the commit's result
    Rescan = 4,            // value: cache index size
    LibraryLoad = 5,       // value: the load's result
    LazyRegionLoad = 6,    // value: physical PC
};
} // namespace psx
#endif

#ifdef __cplusplus
namespace psx {
/* Compiled-code hosting's host timing spans and the BIOS module callbacks' debug entries,
 * through this table rather than the names so the layer links without the debug tools; debug/codegen_seams.cpp fills it
 * at start-up. Until then nothing is traced, logged or timed. */
struct CodegenDebugSeams {
    PSX_SEAM(host_span_begin);
    PSX_SEAM(host_span_end);
    PSX_SEAM(debug_server_trace_dispatch);
    PSX_SEAM(debug_server_log_probe);
};
extern CodegenDebugSeams codegen_debug_seams;

inline void host_span_end(LoaderSpan kind, uint64_t start_us, uint32_t value) {
    codegen_debug_seams.host_span_end(static_cast<uint32_t>(kind), start_us, value);
}
} // namespace psx
#endif

#endif
