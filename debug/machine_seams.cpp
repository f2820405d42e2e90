// Hands the machine the debug calls it makes through its seam table, as the program (or a
// test program linking this layer) starts.
#include "machine/core/post_mortem.h"
#include "machine/seams/debug.h"

namespace {
const bool filled = [] {
    {
        psx::PostMortemSeams& s = psx::post_mortem_seams;
        s.debug_server_is_running = debug_server_is_running;
        s.debug_server_port = debug_server_port;
        s.debug_server_poll = debug_server_poll;
        s.psx_soft_exit_signal = psx_soft_exit_signal;
        s.psx_soft_exit_origin = psx_soft_exit_origin;
        s.psx_crash_trace_set_exit_origin = psx_crash_trace_set_exit_origin;
        s.psx_crash_trace_dump = psx_crash_trace_dump;
        s.freeze_heartbeat_fatal_dump = freeze_heartbeat_fatal_dump;
    }
    psx::MachineDebugSeams& s = psx::machine_debug_seams;
    s.card_data_writes_check = card_data_writes_check;
    s.crash_trace_dispatch_seq_get = crash_trace_dispatch_seq_get;
    s.crash_trace_dispatch_ring_get = crash_trace_dispatch_ring_get;
    s.debug_server_log_restore_event = debug_server_log_restore_event;
    s.debug_server_log_thread_event = debug_server_log_thread_event;
    s.debug_server_wait_if_paused = debug_server_wait_if_paused;
    s.debug_server_trace_mmio_read = debug_server_trace_mmio_read;
    s.debug_server_trace_mmio_write = debug_server_trace_mmio_write;
    s.debug_server_trace_ram_read_watch = debug_server_trace_ram_read_watch;
    s.device_trace_note = device_trace_note;
    s.event_ring_record = event_ring_record;
    s.event_ring_record_aux = event_ring_record_aux;
    s.gpu_timeline_note = gpu_timeline_note;
    s.parity_trace_is_armed = parity_trace_is_armed;
    s.parity_trace_note_write = parity_trace_note_write;
    s.parity_trace_record = parity_trace_record;
    s.psx_interp_preload_counters = psx_interp_preload_counters;
    s.psx_interp_preload_close = psx_interp_preload_close;
    s.psx_publish_note = psx_publish_note;
    s.psx_unknown_dispatch_record = psx_unknown_dispatch_record;
    s.starvation_watchdog_check = starvation_watchdog_check;
    s.starvation_ring_pc_sample = starvation_ring_pc_sample;
    return true;
}();
} // namespace
