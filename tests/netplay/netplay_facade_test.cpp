// The netplay, lobby, rollback and scheduler interface of a build without a transport:
// every entry exported under its plain name, each answering the result that sends its
// caller offline.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "netplay/delay_scheduler_hooks.h"
#include "netplay/lobby_client.h"
#include "netplay/netplay_session.h"
#include "netplay/rollback_hooks.h"
#include "program_exports.h"

namespace {

// Every entry of the interface's tables, as the interface lists them.
const char* const kEntryPoints[] = {
    "psx_netplay_active",
    "psx_netplay_start",
    "psx_netplay_transport_name",
    "psx_netplay_shutdown",
    "psx_netplay_cold_reset",
    "psx_netplay_bind_cpu",
    "psx_netplay_bind_guest_saves",
    "psx_netplay_is_running",
    "psx_netplay_is_host",
    "psx_netplay_is_spectator",
    "psx_netplay_host_spectates",
    "psx_netplay_is_resimulating",
    "psx_netplay_local_slot",
    "psx_netplay_local_port",
    "psx_netplay_input_player",
    "psx_netplay_sim_tick",
    "psx_netplay_seat_count",
    "psx_netplay_peer_seats",
    "psx_netplay_sim_pad",
    "psx_netplay_content_note",
    "psx_netplay_ice_failed",
    "psx_netplay_ice_stash_from_lobby",
    "psx_netplay_ice_stash_held",
    "psx_netplay_ice_stash_discard",
    "psx_netplay_local_view",
    "psx_netplay_local_view_shed",
    "psx_netplay_local_view_clear",
    "psx_netplay_present_local_view",
    "psx_netplay_needs_local_sample",
    "psx_netplay_live_pad_buttons",
    "psx_netplay_release_pads",
    "psx_netplay_stage_local",
    "psx_netplay_pad_trace_dev",
    "psx_netplay_input_desync",
    "psx_netplay_peer_disconnected",
    "psx_netplay_touch_peer_liveness",
    "psx_netplay_running_liveness_timeout_ms",
    "psx_netplay_input_delay",
    "psx_netplay_remote_lead",
    "psx_netplay_resolved_through",
    "psx_netplay_hash_confirm_through",
    "psx_netplay_rollback_mode",
    "psx_netplay_request_save",
    "psx_netplay_request_load",
    "psx_netplay_in_load_barrier",
    "psx_netplay_consume_load_apply_failed",
    "psx_netplay_poll_admit",
    "psx_netplay_pump",
    "psx_netplay_wait_recv",
    "psx_netplay_finish_frame",
    "psx_netplay_catchup_budget",
    "psx_netplay_catchup_consume_frame",
    "psx_netplay_poll_snap",
    "psx_netplay_on_rb_snap_loaded",
    "psx_netplay_cd_bisect_arm",
    "psx_netplay_cd_bisect_active",
    "psx_netplay_hc_fork_recovery_restart",
    "psx_netplay_hc_fork_recovery_clear",
    "psx_netplay_diag_tick",
    "psx_netplay_diag_snapshot",
    "psx_netplay_link_diag",
    "psx_netplay_admit_wait_info",
    "psx_lobby_default_url",
    "psx_lobby_game_version",
    "psx_lobby_spectator_slot_base",
    "psx_lobby_seat_valid",
    "psx_lobby_join_info",
    "psx_lobby_match_caps",
    "psx_lobby_mod_offer",
    "psx_lobby_turn_credentials",
    "psx_lobby_bios_offer",
    "psx_lobby_memcard_offer",
    "psx_lobby_display_name",
    "psx_lobby_player_id",
    "psx_lobby_disc_fp",
    "psx_lobby_host_player_id",
    "psx_lobby_ice_launch_error",
    "psx_lobby_automatch_error",
    "psx_lobby_ice_take_guest_agent",
    "psx_lobby_replay_room",
    "psx_lobby_ingest_record",
    "psx_lobby_json_str",
    "psx_lobby_mod_xfer_failed",
    "psx_lobby_settle_session_bios",
    "psx_lobby_connect",
    "psx_lobby_create",
    "psx_lobby_join",
    "psx_lobby_leave",
    "psx_lobby_ice_take_hub",
    "psx_lobby_kick",
    "psx_lobby_spectator_slot",
    "psx_lobby_local_wire_slot",
    "psx_lobby_move_member",
    "psx_lobby_mod_xfer_start",
    "psx_lobby_mod_xfer_progress",
    "psx_lobby_set_match_caps",
    "psx_lobby_member_latency_ms",
    "psx_lobby_send_server_chat",
    "psx_lobby_send_signal",
    "psx_lobby_request_turn_credentials",
    "psx_lobby_set_ready",
    "psx_lobby_send_chat",
    "psx_lobby_report_chat",
    "psx_lobby_set_blocks",
    "psx_lobby_automatch_request_rulesets",
    "psx_lobby_automatch_queue",
    "psx_lobby_automatch_cancel",
    "psx_lobby_automatch_accept",
    "psx_lobby_seat_move_self",
    "psx_lobby_seat_swap_request",
    "psx_lobby_seat_swap_respond",
    "psx_lobby_request_start",
    "psx_lobby_ready_message",
    "psx_lobby_start_message",
    "psx_lobby_connected",
    "psx_lobby_connecting",
    "psx_lobby_list_count",
    "psx_lobby_list_get",
    "psx_lobby_online_count",
    "psx_lobby_online_get",
    "psx_lobby_relay_host_pref",
    "psx_lobby_host_relay_status",
    "psx_lobby_relay_via_ice_pref",
    "psx_lobby_ice_available",
    "psx_lobby_host_ice_status",
    "psx_lobby_allow_spectators_pref",
    "psx_lobby_allow_spectators",
    "psx_lobby_max_spectators",
    "psx_lobby_spectator_count",
    "psx_lobby_local_is_spectator",
    "psx_lobby_in_lobby",
    "psx_lobby_is_host",
    "psx_lobby_need_mods_count",
    "psx_lobby_need_mods_get",
    "psx_lobby_need_mods_can_transfer",
    "psx_lobby_encode_match_caps",
    "psx_lobby_decode_match_caps",
    "psx_lobby_member_count",
    "psx_lobby_member_get",
    "psx_lobby_server_chat_count",
    "psx_lobby_server_chat_get",
    "psx_lobby_member_is_host",
    "psx_lobby_poll_signal",
    "psx_lobby_local_ready",
    "psx_lobby_all_ready",
    "psx_lobby_automatch_available",
    "psx_lobby_automatch_ruleset_count",
    "psx_lobby_automatch_ruleset_get",
    "psx_lobby_automatch_state",
    "psx_lobby_automatch_queued_secs",
    "psx_lobby_automatch_pool",
    "psx_lobby_automatch_found_get",
    "psx_lobby_automatch_room",
    "psx_lobby_seat_swap_incoming",
    "psx_lobby_seat_swap_outgoing",
    "psx_lobby_chat_count",
    "psx_lobby_chat_get",
    "psx_lobby_handoff_active",
    "psx_lobby_launch_pending",
    "psx_lobby_disconnect",
    "psx_lobby_set_display_name",
    "psx_lobby_pump",
    "psx_lobby_request_list",
    "psx_lobby_set_game_identity",
    "psx_lobby_set_disc_fp",
    "psx_lobby_set_max_slots",
    "psx_lobby_set_relay_host_pref",
    "psx_lobby_host_relay_release_port",
    "psx_lobby_set_relay_via_ice_pref",
    "psx_lobby_ice_discard",
    "psx_lobby_ice_destroy_agent",
    "psx_lobby_set_allow_spectators",
    "psx_lobby_set_mod_offer",
    "psx_lobby_mod_xfer_cancel",
    "psx_lobby_set_local_match_caps",
    "psx_lobby_resume_waiting_room_rtt",
    "psx_lobby_clear_signals",
    "psx_lobby_set_ice_signal_accept",
    "psx_lobby_set_bios_offer",
    "psx_lobby_set_memcard_offer",
    "psx_lobby_automatch_refuse_local",
    "psx_lobby_seat_swap_clear",
    "psx_lobby_chat_clear",
    "psx_lobby_set_last_error",
    "psx_lobby_clear_launch_pending",
    "psx_netplay_rb_cpu_for_present_digest",
    "psx_netplay_rb_take_replay_ticks",
    "psx_netplay_rb_replay_ticks_total",
    "psx_netplay_rb_top_level_resume_active",
    "psx_netplay_rb_recover_null_pc",
    "psx_netplay_rb_begin_rewind",
    "psx_netplay_rb_tip_extend",
    "psx_netplay_rb_rewind_suppressed",
    "psx_netplay_rb_fmv_defer_rewind",
    "psx_netplay_rb_fmv_media_active",
    "psx_netplay_rb_lockstep_no_invent",
    "psx_netplay_rb_fmv_settle_active",
    "psx_netplay_rb_fmv_desync_hold",
    "psx_netplay_rb_post_fmv_heal_eligible",
    "psx_netplay_rb_fmv_episode_unsafe",
    "psx_netplay_rb_media_kf_probe_match",
    "psx_netplay_rb_media_kf_on_ready",
    "psx_netplay_rb_media_kf_busy",
    "psx_netplay_rb_take_promote_sweep",
    "psx_netplay_rb_fmv_unlock_grace_active",
    "psx_netplay_rb_boot_dig0_gate",
    "psx_netplay_rb_boot_dig0_mismatch_since_ms",
    "psx_netplay_rb_active",
    "psx_netplay_rb_is_resimulating",
    "psx_netplay_rb_tip_holding",
    "psx_netplay_rb_episode_target",
    "psx_netplay_rb_tip_hold_invent_slack",
    "psx_netplay_rb_tip_hold_rereplay_pending",
    "psx_netplay_rb_tip_hold_rereplay_from",
    "psx_netplay_rb_tip_runway",
    "psx_netplay_rb_ignore_peer_frame_commit",
    "psx_netplay_rb_abort_resim_core_mismatch",
    "psx_netplay_rb_load_pending",
    "psx_netplay_rb_baseline_fork_cap",
    "psx_netplay_rb_try_admit",
    "psx_netplay_rb_confirmed_frontier",
    "psx_netplay_rb_confirmed_remaining",
    "psx_netplay_rb_episode_count",
    "psx_netplay_rb_phase",
    "psx_netplay_rb_snap_count",
    "psx_netplay_rb_sticky_bb_pc",
    "psx_netplay_rb_rtt_estimate_ms",
    "psx_netplay_rb_bind",
    "psx_netplay_rb_start",
    "psx_netplay_rb_shutdown",
    "psx_netplay_rb_cold_reset",
    "psx_netplay_rb_poll",
    "psx_netplay_rb_flush_resume",
    "psx_netplay_rb_request_snap",
    "psx_netplay_rb_clear_fmv_desync_hold",
    "psx_netplay_rb_request_post_fmv_heal_kf",
    "psx_netplay_rb_poll_replay_stall",
    "psx_netplay_rb_pump",
    "psx_netplay_rb_boot_dig0_note_local",
    "psx_netplay_rb_boot_dig0_note_peer",
    "psx_netplay_rb_tip_hold_block_quiet",
    "psx_netplay_rb_finish_frame",
    "psx_netplay_rb_ownership_step",
    "np_sched_real_delay_enabled",
    "np_sched_pre_admit",
    "np_sched_on_remote_miss",
    "np_sched_admit_stall_tag",
    "np_sched_bind",
    "np_sched_reset_session",
    "np_sched_wire_for_sim",
    "np_sched_sync_delay_from_session",
    "np_sched_note_remote_hit",
    "np_sched_post_admit",
    "np_sched_set_admit_stall",
    "np_sched_clear_admit_stall",
    "np_sched_note_mispredict",
    "np_sched_note_episode_boundary",
    "psx_netplay_timesync_on_episode_boundary",
    "np_sched_arm_absurd_invent_catchup",
};

TEST(NetplayFacade, TheProgramExportsEveryEntryPoint) {
    const std::set<std::string> exported = netplay_test::exported_functions(VDZ_PROGRAM);
    EXPECT_EQ(sizeof kEntryPoints / sizeof kEntryPoints[0], 259u);
    for (const char* name : kEntryPoints) EXPECT_TRUE(exported.count(name)) << name << " is not exported";
}

TEST(NetplayFacade, SessionAnswersSendEveryCallerOffline) {
    EXPECT_EQ(psx_netplay_active(), 0);
    EXPECT_EQ(psx_netplay_start(nullptr), -1);
    PsxNetplayConfig c;
    psx_netplay_config_defaults(&c);
    c.enabled = 1;
    EXPECT_EQ(psx_netplay_start(&c), -1);
    EXPECT_EQ(psx_netplay_active(), 0) << "still inactive after a start";
    EXPECT_STREQ(psx_netplay_transport_name(), "none");
    EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 1500u);
    EXPECT_EQ(psx_netplay_input_delay(), 2);
    EXPECT_EQ(psx_netplay_poll_admit(), 1);
    EXPECT_EQ(psx_netplay_local_slot(), -1);
    EXPECT_EQ(psx_netplay_local_port(), -1);
    EXPECT_EQ(psx_netplay_is_resimulating(), 0);
    EXPECT_EQ(psx_netplay_catchup_budget(), 0);
    EXPECT_EQ(psx_netplay_rollback_mode(), 0);

    uint16_t buttons = 0x1234;
    EXPECT_EQ(psx_netplay_live_pad_buttons(&buttons), 0);
    EXPECT_EQ(buttons, 0xFFFF);
    EXPECT_EQ(psx_netplay_live_pad_buttons(nullptr), 0);

    uint32_t tick = 9, local = 9, remote = 9;
    EXPECT_EQ(psx_netplay_input_desync(&tick, &local, &remote), 0);
    EXPECT_EQ(tick + local + remote, 27u) << "nothing written";
}

TEST(NetplayFacade, DiagnosticTextsSayOff) {
    char buf[32];
    int max_players = 5, players = 5;
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(psx_netplay_diag_snapshot(buf, sizeof buf, &max_players, &players), 0);
    EXPECT_STREQ(buf, "off");
    EXPECT_EQ(max_players + players, 0);
    char two[2] = {'x', 'x'};
    psx_netplay_diag_snapshot(two, sizeof two, nullptr, nullptr);
    EXPECT_STREQ(two, "o") << "truncated, always terminated";

    std::memset(buf, 'x', sizeof buf);
    psx_netplay_link_diag(buf, sizeof buf);
    EXPECT_STREQ(buf, "off");
    psx_netplay_link_diag(nullptr, 10);

    uint32_t wait_tick = 7;
    int lead = 7;
    EXPECT_EQ(psx_netplay_admit_wait_info(nullptr, 64, &wait_tick, &lead), nullptr);
    EXPECT_EQ(wait_tick, 0u);
    EXPECT_EQ(lead, 0);
    char one[2] = {'x', 'x'};
    EXPECT_EQ(psx_netplay_admit_wait_info(one, 1, nullptr, nullptr), one);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'x') << "size 1 writes only the terminator";
    char full[64];
    EXPECT_STREQ(psx_netplay_admit_wait_info(full, sizeof full, nullptr, nullptr), "off");
}

TEST(NetplayFacade, LobbyAnswers) {
    EXPECT_STREQ(psx_lobby_game_version(), "0.3.7");
    EXPECT_EQ(psx_lobby_spectator_slot_base(), 64);
    const struct {
        int seat, valid;
    } seats[] = {{0, 1}, {7, 1}, {8, 0}, {-1, 0}};
    for (const auto& s : seats) EXPECT_EQ(psx_lobby_seat_valid(s.seat), s.valid) << s.seat;
    EXPECT_EQ(psx_lobby_connect(), -1);
    EXPECT_EQ(psx_lobby_set_ready(), -1);
    EXPECT_EQ(psx_lobby_connected(), 0);
    EXPECT_EQ(psx_lobby_handoff_active(), 0);
    EXPECT_STREQ(psx_lobby_display_name(), "");
    EXPECT_EQ(psx_lobby_ice_take_guest_agent(), nullptr);

    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->valid, 0) << "no host match settings";
    for (const void* record : {psx_lobby_join_info(), psx_lobby_mod_offer(), psx_lobby_turn_credentials(),
                               psx_lobby_bios_offer(), psx_lobby_memcard_offer()}) {
        ASSERT_NE(record, nullptr);
        const uint8_t* b = static_cast<const uint8_t*>(record);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], 0);
    }

    char text[16];
    EXPECT_EQ(psx_lobby_replay_room("room", text, sizeof text), -1);
    EXPECT_STREQ(text, "this build has ") << "truncated to the buffer";
    EXPECT_EQ(psx_lobby_ingest_record("r", nullptr, 0), -1);
    std::strcpy(text, "left");
    EXPECT_EQ(psx_lobby_json_str("{}", "k", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "left");
    EXPECT_EQ(psx_lobby_mod_xfer_failed(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST(NetplayFacade, SessionBiosNeedsRoomForTheWholeToken) {
    char token[16];
    char text[8] = "keep";
    uint32_t crc = 0xDEADBEEF;
    std::memset(token, 'x', sizeof token);
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 8, &crc, text, sizeof text), -1);
    EXPECT_EQ(token[0], 'x');
    EXPECT_EQ(crc, 0xDEADBEEFu);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(psx_lobby_settle_session_bios(nullptr, 16, &crc, text, sizeof text), -1);
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 9, &crc, text, sizeof text), 0);
    EXPECT_STREQ(token, "openbios");
    EXPECT_EQ(crc, 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 9, nullptr, nullptr, 0), 0);
}

TEST(NetplayFacade, LobbyUrlComesFromTheEnvironmentWhenSet) {
    unsetenv("PSX_NET_LOBBY_URL");
    EXPECT_STREQ(psx_lobby_default_url(), "ws://localhost:8765");
    setenv("PSX_NET_LOBBY_URL", "", 1);
    EXPECT_STREQ(psx_lobby_default_url(), "ws://localhost:8765");
    setenv("PSX_NET_LOBBY_URL", "wss://lobby.test:9000", 1);
    EXPECT_STREQ(psx_lobby_default_url(), "wss://lobby.test:9000");
    unsetenv("PSX_NET_LOBBY_URL");
}

TEST(NetplayFacade, RollbackAndSchedulerHooks) {
    EXPECT_EQ(psx_netplay_rb_take_replay_ticks(), 0u);
    EXPECT_EQ(psx_netplay_rb_sticky_bb_pc(), 0u);
    uint32_t pc = 5;
    EXPECT_EQ(psx_netplay_rb_recover_null_pc(nullptr, &pc), 0);
    EXPECT_EQ(pc, 5u);

    CPUState src{}, dst{};
    src.pc = 0x80010000u;
    src.gpr[4] = 0x1234u;
    psx_netplay_rb_cpu_for_present_digest(&dst, &src);
    EXPECT_EQ(dst.gpr[4], 0x1234u);
    EXPECT_EQ(dst.pc, 0u);
    EXPECT_EQ(src.pc, 0x80010000u);
    psx_netplay_rb_cpu_for_present_digest(nullptr, &src);

    EXPECT_EQ(np_sched_real_delay_enabled(), 1);
    EXPECT_EQ(np_sched_pre_admit(), 0);
    EXPECT_EQ(np_sched_on_remote_miss(1, 2, 3, 4, 5, nullptr), 1);
    const char* tag = nullptr;
    EXPECT_EQ(np_sched_on_remote_miss(1, 2, 3, 4, 5, &tag), 1);
    EXPECT_STREQ(tag, "stub");
    EXPECT_STREQ(np_sched_admit_stall_tag(), "");
}

} // namespace
