// The command table: one constant row per command name, each family's handlers beside it.
// Handlers run on the emulator thread with the request id and the whole request line and
// reply through debug_server_send_fmt / debug_server_send_line.
#pragma once

namespace psx::debug {

using CommandHandler = void (*)(int id, const char* line);

struct DebugCommand {
    const char* name;
    CommandHandler handler;
};

// The table, ended by a row with a null name.
extern const DebugCommand s_commands[];
// The first row whose name equals name byte for byte, or null.
const DebugCommand* find_command(const char* name);

} // namespace psx::debug

// Profiling and frame commands.
void handle_ping(int id, const char* line);
void handle_frame(int id, const char* line);
// GTE commands.
void handle_gte_state(int id, const char* line);
void handle_gte_ring_dump(int id, const char* line);
void handle_gte_intpl_dump(int id, const char* line);
void handle_gte_frame_stats(int id, const char* line);
void handle_gte_latch_dump(int id, const char* line);
// CPU trace commands.
void handle_restore_trace(int id, const char* line);
void handle_restore_trace_window(int id, const char* line);
void handle_restore_trace_clear(int id, const char* line);
void handle_thread_trace(int id, const char* line);
void handle_thread_trace_clear(int id, const char* line);
void handle_thread_ctx_ring(int id, const char* line);
void handle_sreg_trace_dump(int id, const char* line);
void handle_sreg_trace_find(int id, const char* line);
void handle_sreg_trace_stats(int id, const char* line);
void handle_sreg_trace_clear(int id, const char* line);
void handle_probe_trace(int id, const char* line);
void handle_probe_clear(int id, const char* line);
// Quit, dispatch statistics and the function filter.
void handle_quit(int id, const char* line);
void handle_dispatch_stats(int id, const char* line);
void handle_segment_misses(int id, const char* line);
void handle_dispatch_check(int id, const char* line);
void handle_dispatch_tail(int id, const char* line);
void handle_card_mgr_trace(int id, const char* line);
void handle_card_mgr_clear(int id, const char* line);
void handle_fn_filter(int id, const char* line);
void handle_fn_disable(int id, const char* line);
void handle_fn_clear(int id, const char* line);
void handle_fn_stats(int id, const char* line);
void handle_fn_entry_dump(int id, const char* line);
void handle_fn_entry_tail(int id, const char* line);
void handle_fn_exit_dump(int id, const char* line);
