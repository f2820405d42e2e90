// Hands compiled-code hosting the calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "codegen/seams/debug.h"

namespace {
const bool filled = [] {
    psx::CodegenDebugSeams& s = psx::codegen_debug_seams;
    s.host_span_begin = host_span_begin;
    s.host_span_end = host_span_end;
    s.debug_server_trace_dispatch = debug_server_trace_dispatch;
    s.debug_server_log_probe = debug_server_log_probe;
    return true;
}();
} // namespace
