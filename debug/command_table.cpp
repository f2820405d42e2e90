#include "debug/command_table.h"

#include <cstring>

namespace psx::debug {

// In the protocol's order; each family adds its rows where its run stands.
const DebugCommand s_commands[] = {
    // Profiling, phase, lockstep, translation, parity and latency.
    {"ping", handle_ping},
    {"frame", handle_frame},
    // CPU traces.
    {"restore_trace", handle_restore_trace},
    {"restore_trace_window", handle_restore_trace_window},
    {"restore_trace_clear", handle_restore_trace_clear},
    {"thread_trace", handle_thread_trace},
    {"thread_trace_clear", handle_thread_trace_clear},
    {"thread_ctx_ring", handle_thread_ctx_ring},
    {"sreg_trace_dump", handle_sreg_trace_dump},
    {"sreg_trace_find", handle_sreg_trace_find},
    {"sreg_trace_stats", handle_sreg_trace_stats},
    {"sreg_trace_clear", handle_sreg_trace_clear},
    {"probe_trace", handle_probe_trace},
    {"probe_clear", handle_probe_clear},
    // GTE.
    {"gte_state", handle_gte_state},
    {"gte_ring_dump", handle_gte_ring_dump},
    {"gte_intpl_dump", handle_gte_intpl_dump},
    {"gte_frame_stats", handle_gte_frame_stats},
    {"gte_latch_dump", handle_gte_latch_dump},
    // Quit, dispatch statistics and the function filter.
    {"quit", handle_quit},
    {"dispatch_stats", handle_dispatch_stats},
    {"segment_misses", handle_segment_misses},
    {"dispatch_check", handle_dispatch_check},
    {"dispatch_tail", handle_dispatch_tail},
    {"card_mgr_trace", handle_card_mgr_trace},
    {"card_mgr_clear", handle_card_mgr_clear},
    {"fn_filter", handle_fn_filter},
    {"fn_disable", handle_fn_disable},
    {"fn_clear", handle_fn_clear},
    {"fn_stats", handle_fn_stats},
    {"fn_entry_dump", handle_fn_entry_dump},
    {"fn_entry_tail", handle_fn_entry_tail},
    {"fn_exit_dump", handle_fn_exit_dump},
    {nullptr, nullptr},
};

const DebugCommand* find_command(const char* name) {
    if (!name) return nullptr;
    for (const DebugCommand* c = s_commands; c->name; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

} // namespace psx::debug
