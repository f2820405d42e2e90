/*
 * Maps the text name of a debug command to the function that carries it out. The data is one
 * constant array of name and handler pairs, closed by a row whose two members are null, and a
 * lookup walks it from the top until a name matches or that closing row is reached. Nothing here
 * runs a handler: the lookup gives back the matching row, and calling through it is left to
 * whoever asked. The array is const and the search keeps no state between calls, so lookups need
 * no set-up call and don't affect one another.
 */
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
    // Interrupts, timers, video timing, CD-ROM and DMA.
    {"irq_state", handle_irq_state},
    {"vblank_rate", handle_vblank_rate},
    {"cycles_to_next_event", handle_cycles_to_next_event},
    {"timers_state", handle_timers_state},
    {"cdrom_state", handle_cdrom_state},
    {"dma_state", handle_dma_state},
    {"cdrom_sector_dump", handle_cdrom_sector_dump},
    {"cdrom_sector_history", handle_cdrom_sector_history},
    {"cdrom_command_history", handle_cdrom_command_history},
    {"cdrom_trace_dump", handle_cdrom_trace_dump},
    {"dma_trace_dump", handle_dma_trace_dump},
    {"dma_cdrom_history", handle_dma_cdrom_history},
    {"cdrom_sector_history_clear", handle_cdrom_sector_history_clear},
    {"cdrom_command_history_clear", handle_cdrom_command_history_clear},
    {"cdrom_trace_clear", handle_cdrom_trace_clear},
    {"dma_trace_clear", handle_dma_trace_clear},
    // Discs, the tray, the game menu, drive timing and load acceleration.
    {"disc_select", handle_disc_select},
    {"cd_reinsert", handle_cd_reinsert},
    {"runtime_menu", handle_runtime_menu},
    {"cdrom_instant_rate", handle_cdrom_instant_rate},
    {"cdrom_timing", handle_cdrom_timing},
    {"turbo_loads", handle_turbo_loads},
    {"turbo_audio_sink", handle_turbo_audio_sink},
    {"disc_tray_log", handle_disc_tray_log},
    {"cd_read_log", handle_cd_read_log},
    {"cdrom_bursts", handle_cdrom_bursts},
    {"load_transitions", handle_load_transitions},
    {"cd_overwrite", handle_cd_overwrite},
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
    // Registers and RAM.
    {"get_registers", handle_get_registers},
    {"read_ram", handle_read_ram},
    {"dump_ram", handle_read_ram},
    {"write_ram", handle_write_ram},
    // Memory words, VRAM peek and function overrides.
    {"mem_words", handle_mem_words},
    {"vram_peek", handle_vram_peek},
    {"func_override", handle_func_override},
    // Run control, save states and the frame history.
    {"savestate", handle_savestate},
    {"savestate_status", handle_savestate_status},
    {"snapshot_status", handle_snapshot_status},
    {"turbo", handle_turbo},
    {"turbo_state", handle_turbo_state},
    {"pause", handle_pause},
    {"continue", handle_continue},
    {"step", handle_step},
    {"run_to_frame", handle_run_to_frame},
    {"dirty_break_range", handle_dirty_break_range},
    {"dirty_break_clear", handle_dirty_break_clear},
    {"dirty_break_state", handle_dirty_break_state},
    {"history", handle_history},
    {"get_frame", handle_get_frame},
    {"frame_range", handle_frame_range},
    {"frame_timeseries", handle_frame_timeseries},
    {"first_failure", handle_first_failure},
    // Frame snapshots, pictures and the display ring.
    {"read_frame_ram", handle_read_frame_ram},
    {"set_snapshot", handle_set_snapshot},
    {"get_snapshots", handle_get_snapshots},
    {"screenshot", handle_screenshot},
    {"screenshot_file", handle_screenshot_file},
    {"screenshot_hires", handle_screenshot_hires},
    {"screenshot_wide_hires", handle_screenshot_wide_hires},
    {"wide_shot", handle_wide_shot},
    {"wide_full", handle_wide_full},
    {"present_shot", handle_present_shot},
    {"present_shot_seq", handle_present_shot_seq},
    {"host_osd_shot", handle_host_osd_shot},
    {"dump_buffer", handle_dump_buffer},
    {"display_ring_get", handle_display_ring_get},
    {"display_ring_aux", handle_display_ring_aux},
    {"display_ring_stats", handle_display_ring_stats},
    // GPU command history.
    {"gpu_opcodes", handle_gpu_opcodes},
    {"gpu_ring_stats", handle_gpu_ring_stats},
    {"gpu_frame_dump", handle_gpu_frame_dump},
    {"a0_history", handle_a0_history},
    {"c0_history", handle_c0_history},
    {"capture_quads", handle_capture_quads},
    {"get_quads", handle_get_quads},
    // Host input injection.
    {"debug_key", handle_debug_key},
    {"host_pause", handle_host_pause},
    {"host_key", handle_host_key},
    {"host_button", handle_host_button},
    {"menu_host", handle_menu_host},
    {"host_mouse", handle_host_mouse},
    // Pad injection, the input route and the overlays.
    {"set_input", handle_set_input},
    {"press", handle_press},
    {"clear_input", handle_clear_input},
    {"pad_status", handle_pad_status},
    {"input_route_clear", handle_input_route_clear},
    {"input_route_append", handle_input_route_append},
    {"input_route_start", handle_input_route_start},
    {"input_route_stop", handle_input_route_stop},
    {"input_route_status", handle_input_route_status},
    {"rewind_status", handle_rewind_status},
    {"overlay_status", handle_overlay_status},
    {"overlay_image", handle_overlay_image},
    {nullptr, nullptr},
};

// Returns a pointer to the matching row inside the static table, not a copy, so it stays valid for
// as long as the program runs and must not be freed. Two names may share a handler: "dump_ram"
// fails against the "read_ram" row, matches the row after it, and that row also holds
// handle_read_ram. Code that needs to tell such aliases apart has to look at the row's name, since
// the handler pointer is the same. If a name were ever listed twice, the earlier row would win and
// the later one could not be reached.
const DebugCommand* find_command(const char* name) {
    // strcmp has undefined behaviour on a null pointer, so a missing name is turned away before
    // the walk and gives the same result as an unknown one.
    if (!name) return nullptr;
    // The null name in the last row is the only thing that ends this walk, as no length is
    // checked. New rows must go above it: a row placed below would never be found, and without it
    // the loop would read past the array. The test also keeps a null c->name away from strcmp.
    // Whole names are compared, with case: "turbo" passes over the earlier "turbo_loads" row and
    // goes on to its own, where a prefix match would have stopped too soon, and "Ping" does not
    // find "ping".
    for (const DebugCommand* c = s_commands; c->name; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    // Reached when the closing row comes up without a match, which includes an empty string, since
    // no row has an empty name. Callers must test for null before using the row.
    return nullptr;
}

} // namespace psx::debug
