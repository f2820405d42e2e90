// The command table: one constant row per command name, each family's handlers beside it.
// Handlers run on the emulator thread with the request id and the whole request line and
// reply through debug_server_send_fmt / debug_server_send_line.
#pragma once

namespace psx::debug {

using CommandHandler = void (*)(int id, const char* line);

// Pairs a command word with the function that answers it. A new command needs its handler declared
// below and a row placed ahead of the null-named end row, since a scan that stops there cannot
// reach anything after it. If two rows share a name, the later one is never found.
struct DebugCommand {
    // Compared as exact bytes, so "Perf" and "perf" are different commands. Null is reserved for
    // the end row and must not appear in a real one.
    const char* name;
    // Returns nothing, so the handler has to send its own reply, on failure as well as on success.
    // The id it receives goes back in that reply, which lets the client pair answers with
    // requests.
    CommandHandler handler;
};

// The table, ended by a row with a null name.
extern const DebugCommand s_commands[];
// The first row whose name equals name byte for byte, or null.
const DebugCommand* find_command(const char* name);

} // namespace psx::debug

// Profiling and frame commands.
void handle_ping(int id, const char* line);
// Like its neighbours, this is declared outside psx::debug. A definition placed inside that
// namespace, or given other parameter types, would be a different function, and a table row naming
// this one would then fail to link.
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
// Registers, RAM, save-state requests, turbo, dirty break and the frame history.
void handle_get_registers(int id, const char* line);
void handle_read_ram(int id, const char* line);
void handle_write_ram(int id, const char* line);
void handle_savestate(int id, const char* line);
void handle_savestate_status(int id, const char* line);
void handle_snapshot_status(int id, const char* line);
void handle_turbo(int id, const char* line);
void handle_turbo_state(int id, const char* line);
void handle_pause(int id, const char* line);
void handle_continue(int id, const char* line);
void handle_step(int id, const char* line);
void handle_run_to_frame(int id, const char* line);
void handle_dirty_break_range(int id, const char* line);
void handle_dirty_break_clear(int id, const char* line);
void handle_dirty_break_state(int id, const char* line);
void handle_history(int id, const char* line);
void handle_get_frame(int id, const char* line);
void handle_frame_range(int id, const char* line);
void handle_frame_timeseries(int id, const char* line);
void handle_first_failure(int id, const char* line);
// Frame snapshots, pictures and the display ring.
void handle_read_frame_ram(int id, const char* line);
void handle_set_snapshot(int id, const char* line);
void handle_get_snapshots(int id, const char* line);
void handle_screenshot(int id, const char* line);
void handle_screenshot_file(int id, const char* line);
void handle_screenshot_hires(int id, const char* line);
void handle_screenshot_wide_hires(int id, const char* line);
void handle_wide_shot(int id, const char* line);
void handle_wide_full(int id, const char* line);
void handle_present_shot(int id, const char* line);
void handle_present_shot_seq(int id, const char* line);
void handle_host_osd_shot(int id, const char* line);
void handle_dump_buffer(int id, const char* line);
void handle_display_ring_get(int id, const char* line);
void handle_display_ring_aux(int id, const char* line);
void handle_display_ring_stats(int id, const char* line);
// Memory words, VRAM peek and function overrides.
void handle_mem_words(int id, const char* line);
void handle_vram_peek(int id, const char* line);
void handle_func_override(int id, const char* line);
// GPU command history.
void handle_gpu_opcodes(int id, const char* line);
void handle_gpu_ring_stats(int id, const char* line);
void handle_gpu_frame_dump(int id, const char* line);
void handle_a0_history(int id, const char* line);
void handle_c0_history(int id, const char* line);
void handle_capture_quads(int id, const char* line);
void handle_get_quads(int id, const char* line);
// Pad injection, the input route and the overlays.
void handle_set_input(int id, const char* line);
void handle_press(int id, const char* line);
void handle_clear_input(int id, const char* line);
void handle_pad_status(int id, const char* line);
void handle_input_route_clear(int id, const char* line);
void handle_input_route_append(int id, const char* line);
void handle_input_route_start(int id, const char* line);
void handle_input_route_stop(int id, const char* line);
void handle_input_route_status(int id, const char* line);
void handle_rewind_status(int id, const char* line);
void handle_overlay_status(int id, const char* line);
void handle_overlay_image(int id, const char* line);
// Host input injection.
void handle_debug_key(int id, const char* line);
void handle_host_pause(int id, const char* line);
void handle_host_key(int id, const char* line);
void handle_host_button(int id, const char* line);
void handle_menu_host(int id, const char* line);
void handle_host_mouse(int id, const char* line);
// Interrupts, timers, video timing, CD-ROM and DMA.
void handle_irq_state(int id, const char* line);
void handle_vblank_rate(int id, const char* line);
void handle_cycles_to_next_event(int id, const char* line);
void handle_timers_state(int id, const char* line);
void handle_cdrom_state(int id, const char* line);
void handle_dma_state(int id, const char* line);
void handle_cdrom_sector_dump(int id, const char* line);
void handle_cdrom_sector_history(int id, const char* line);
void handle_cdrom_command_history(int id, const char* line);
void handle_cdrom_trace_dump(int id, const char* line);
void handle_dma_trace_dump(int id, const char* line);
void handle_dma_cdrom_history(int id, const char* line);
void handle_cdrom_sector_history_clear(int id, const char* line);
void handle_cdrom_command_history_clear(int id, const char* line);
void handle_cdrom_trace_clear(int id, const char* line);
void handle_dma_trace_clear(int id, const char* line);
// Discs, the tray, the game menu, drive timing and load acceleration.
void handle_disc_select(int id, const char* line);
void handle_cd_reinsert(int id, const char* line);
void handle_runtime_menu(int id, const char* line);
void handle_cdrom_instant_rate(int id, const char* line);
void handle_cdrom_timing(int id, const char* line);
void handle_turbo_loads(int id, const char* line);
void handle_turbo_audio_sink(int id, const char* line);
void handle_disc_tray_log(int id, const char* line);
void handle_cd_read_log(int id, const char* line);
void handle_cdrom_bursts(int id, const char* line);
void handle_load_transitions(int id, const char* line);
void handle_cd_overwrite(int id, const char* line);
// Guest console text, the BIOS, HLE calls, card traffic, serial interrupts and EvCBs.
void handle_guest_tty_dump(int id, const char* line);
void handle_bios_info(int id, const char* line);
void handle_hle_dump(int id, const char* line);
void handle_card_trace_dump(int id, const char* line);
void handle_card_txn_dump(int id, const char* line);
void handle_card_read_summary(int id, const char* line);
void handle_card_read_summary_reset(int id, const char* line);
void handle_card_data_writes(int id, const char* line);
void handle_card_data_writes_reset(int id, const char* line);
void handle_sio_irq_dump(int id, const char* line);
void handle_sio_irq_window(int id, const char* line);
void handle_evcb_snapshot(int id, const char* line);
void handle_evcb_walk_dump(int id, const char* line);
void handle_evcb_walk_stats(int id, const char* line);
void handle_imask_trace(int id, const char* line);
void handle_card_handoff(int id, const char* line);
// Serial port, memory cards, SPU and audio.
void handle_sio_state(int id, const char* line);
void handle_mc_status(int id, const char* line);
void handle_card_buffer_dump(int id, const char* line);
void handle_sio_arm_audit(int id, const char* line);
void handle_sio_burst_stats(int id, const char* line);
void handle_pace_state(int id, const char* line);
void handle_sio_trace(int id, const char* line);
void handle_sio_trace_window(int id, const char* line);
void handle_chain_trace(int id, const char* line);
void handle_sio_pc_trace(int id, const char* line);
void handle_sio_pc_window(int id, const char* line);
void handle_sio_ctrl_reg_trace(int id, const char* line);
void handle_sio_ctrl_reg_window(int id, const char* line);
void handle_sio_ctrl_reg_clear(int id, const char* line);
void handle_spu_ram(int id, const char* line);
void handle_spu_events(int id, const char* line);
void handle_spu_events_reset(int id, const char* line);
void handle_audio_events(int id, const char* line);
void handle_audio_wav(int id, const char* line);
void handle_spu_status(int id, const char* line);
void handle_spu_voices(int id, const char* line);
void handle_audio_stats(int id, const char* line);
// Capture, present, frame generation, performance, HD and FMV.
void handle_capture_mark(int id, const char* line);
// Takes no arguments. The oldest and newest frame and sequence numbers it reports are the ones a
// client can then pass to handle_present_image_ring_get as "frame" or "sequence".
void handle_present_image_ring_stats(int id, const char* line);
// Takes no arguments. The renderer writes its own members and they are spliced in after "ok"; when
// it writes none the reply carries "active":0, so the client still gets a complete object.
void handle_render_thread(int id, const char* line);
// Takes no arguments and changes nothing through the request line. It works like
// handle_render_thread but falls back to "enabled":0 when the renderer has nothing to report.
void handle_frame_gen(int id, const char* line);
// Writes one presented image as a picture file. It needs "path" plus either "frame" or "sequence",
// and the sequence wins when both are given. With "frame":120 alone, the reply shows "frame":120
// and "sequence":-1. The image itself is not sent back, only its numbers and its size.
void handle_present_image_ring_get(int id, const char* line);
// Takes no arguments and reports eight 64-bit counters, read together in one call. This handler
// does not reset them, so a client that wants the activity over a period has to subtract two
// replies.
void handle_kernel_bless(int id, const char* line);
// Sets the display aspect on the GTE side from "num" and "den". Both are required and must be from
// 1 to 0x7FFFFFFF; 16 and 9 are accepted, while 16 and 0, or 16 alone, get an error and change
// nothing. Passing 4 and 3 turns the squash off.
void handle_ws_aspect(int id, const char* line);
// Asks the frontend, not the GTE, for a display aspect, so it is separate from handle_ws_aspect.
// The frontend may refuse, and the client then gets an error instead of an echo of its values.
// "adaptive" is optional and counts as off when absent.
void handle_display_aspect(int id, const char* line);
// Reports present cadence. "window_ms" and "reset" are both optional and default to 0; any "reset"
// other than 0 is passed on as 1. A negative window is treated as 0 instead of being rejected.
void handle_perf(int id, const char* line);
// Lists the HD texture uploads found at one position. "x" and "y" each default to 0, so a request
// without them asks about 0,0 and is not an error. Finding nothing gives a count of 0 and an empty
// list.
void handle_hd_uploads(int id, const char* line);
// Takes no arguments. When the renderer reports nothing, the reply is a bare "ok" with no further
// members, so a client must treat those members as optional.
void handle_fmv_hd(int id, const char* line);
// Asks the frontend to resize its window to "w" by "h". Both are required, and 64 and 16384 are
// themselves allowed. One error text covers a size out of range and a refusal by the frontend, so
// the client cannot tell the two apart.
void handle_window_size(int id, const char* line);
// Both a switch and a query. "on" and "projection_correction" are independent: 0 turns one off, a
// positive value turns it on, and a missing or negative value leaves it as it is. A request with
// neither therefore only reads the state.
void handle_ws_nw(int id, const char* line);
// Widescreen tuning.
void handle_scanline(int id, const char* line);
void handle_ws_backdrop_ring(int id, const char* line);
void handle_ws_ui_groups(int id, const char* line);
void handle_ws_backdrop_margin(int id, const char* line);
void handle_ws_backdrop_stretch(int id, const char* line);
void handle_ws_dbg_stretch(int id, const char* line);
void handle_ws_far_threshold(int id, const char* line);
void handle_ws_dome(int id, const char* line);
void handle_ws_dome_probe(int id, const char* line);
void handle_ws_census(int id, const char* line);
void handle_ktr6_freshfix(int id, const char* line);
// Renderer, present and post effects.
void handle_gl_coh_ring(int id, const char* line);
void handle_gl_present_ring(int id, const char* line);
void handle_present_ring(int id, const char* line);
void handle_gpu_timeline(int id, const char* line);
void handle_nclip_stats(int id, const char* line);
void handle_frame_perf(int id, const char* line);
void handle_batch_sites(int id, const char* line);
void handle_post_aa(int id, const char* line);
void handle_post_shader(int id, const char* line);
void handle_fmv_chroma(int id, const char* line);
void handle_texture_lod(int id, const char* line);
void handle_accurate_blending(int id, const char* line);
void handle_texture_filter(int id, const char* line);
void handle_bloom(int id, const char* line);
void handle_dithering(int id, const char* line);
void handle_gl_ws_ablate(int id, const char* line);
void handle_gl_interp(int id, const char* line);
void handle_stereo_stats(int id, const char* line);
void handle_render_pass_stats(int id, const char* line);
void handle_openxr_stats(int id, const char* line);
void handle_openxr_views(int id, const char* line);
void handle_openxr_control(int id, const char* line);
void handle_openxr_input(int id, const char* line);
void handle_openxr_hands(int id, const char* line);
void handle_frame_trace(int id, const char* line);
void handle_stereo_dump(int id, const char* line);
void handle_render_pass_dump(int id, const char* line);
void handle_render_pass_refuse(int id, const char* line);
void handle_gl_wide_fast(int id, const char* line);
void handle_gl_texwin_batch(int id, const char* line);
void handle_synth_recurse(int id, const char* line);
void handle_gl_fbo_peek(int id, const char* line);
void handle_gl_vram_diff(int id, const char* line);
// Video settings, HD textures and dynamic resolution.
void handle_video_info(int id, const char* line);
void handle_video_set(int id, const char* line);
void handle_display_timing(int id, const char* line);
void handle_hd_textures(int id, const char* line);
void handle_dynres(int id, const char* line);
void handle_dynres_force(int id, const char* line);
void handle_dynres_check(int id, const char* line);
