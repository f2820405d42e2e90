/*
 * Checks a netplay session's disc and listening address, fills in its match settings, checks the
 * seat and then asks the transport to start. The two check helpers return -1 to go on or an exit
 * status, which start_netplay_match passes straight up. The disc verdict is left in the shared
 * netplay_disc_check state and told to the lobby; the settings are written into s.opts.netplay, so
 * configure_match has to run before psx_netplay_start receives them. A bad disc or address ends
 * the start with status 1 whatever keep_lobby says, while seat and transport failures consult it
 * first.
 */
#include "app/stages/netplay_start.h"

#include <cstdio>
#include <cstring>

#include "app/disc/disc_choice.h"
#include "app/disc/disc_roster.h"
#include "app/settings/game_config_apply.h"
#include "app/disc/netplay_disc_check.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "debug/reports/crash_trace.h"
#include "devices/disc/disc_identity.h"
#include "frontend/input/devices/player_devices.h"
#include "machine/clock/guest_clock.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/host_glue.h"
#include "netplay/netplay_match.h"
#include "netplay/netplay_session.h"
#include "startup/session_values.h"

namespace psx::app {

const char kDefaultPlanFingerprint[65] = "0000000000000000000000000000000000000000000000000000000000000000";

namespace {

constexpr const char* kDiscTitle = "Disc not valid for online play";
constexpr const char* kMatchTitle = "Match could not start";

void refuse(const char* kind, const char* title, const std::string& message) {
    const int warnings = start_warnings().count;
    refuse_start(kind, title, message.c_str(), warnings);
}

// The netplay start's refusal: the player's text in the box, the report's in the record.
void refuse_start_reported(const char* box_text, const char* report_text) {
    psx_start_refusal_set("netplay_start", kMatchTitle, report_text);
    // The box needs a launcher run that is not headless; the refusal record, the stderr line and
    // the exit origin are set either way.
    if (g_launcher_runs && !g_headless) show_warning_box(kMatchTitle, box_text);
    std::fprintf(stderr, "vavadadiz: start refused (%s)\n", "netplay_start");
    psx_crash_trace_set_exit_origin("start_refused");
}

// N1. -1 to go on, else the exit status.
int check_disc(const SessionSetup& s) {
    NetplayDiscCheck& check = netplay_disc_check();
    if (!s.disc_path.empty()) {
        const GameTitleState& title = game_title_state();
        const std::string serial = VAVAdadizV4::disc_roster_expected_serial(
            title.all_discs, title.disc_serials, title.program_discs, s.disc_path, title.expected_serial);
        const VAVAdadizV4::NetplayDiscExpect expect = netplay_expect_for_disc(s.disc_path);
        // The admitted disc was identified against the same serial; only the match's
        // expectation is judged anew.
        VAVAdadizV4::DiscIdentity id;
        // Reusing the admitted identity avoids identifying the image twice. It holds only if the
        // expected serial is unchanged, because the identity was judged against that serial;
        // otherwise the disc is identified again with the match's expectation.
        const DiscChoice* admitted = admitted_disc_choice_for(s.disc_path);
        if (admitted && admitted->expected_serial == serial) {
            id = admitted->identity;
            VAVAdadizV4::apply_netplay_disc_expect(id, expect);
        } else {
            id = VAVAdadizV4::identify_disc(s.disc_path, serial, 0, false, false, &expect);
        }
        // A policy pass alone is not enough: without a TOC fingerprint the disc stays invalid for
        // online play. The lobby gets the fingerprint when there is one, even if the policy
        // failed, and the message otherwise.
        const bool has_fp = !id.toc_fingerprint.empty();
        check.fingerprint = id.toc_fingerprint;
        check.online_disc_valid = has_fp && id.netplay_ok;
        psx_lobby_set_disc_fp(has_fp ? id.toc_fingerprint.c_str() : id.netplay_message.c_str());
        if (check.online_disc_valid) return -1;
        const std::string& note = id.netplay_message;
        std::fprintf(stderr, "vavadadiz: netplay refused \u2014 disc mount not valid for online (%s)\n",
                     note.empty() ? "TOC fingerprint missing or policy failed" : note.c_str());
        refuse("netplay_disc", kDiscTitle,
               "This disc image cannot be used for online play, so the match cannot start.\n\n" +
                   (note.empty() ? std::string("Its track list could not be read or does not match the disc this "
                                               "build needs.")
                                 : note));
        return 1;
    }
    // With no disc path there is nothing to identify, so the verdict already held in the shared
    // check decides, and it must come with a fingerprint.
    if (check.online_disc_valid && !check.fingerprint.empty()) return -1;
    std::fprintf(
        stderr, "vavadadiz: netplay refused \u2014 no verified disc TOC fingerprint (mount the supported .cue dump)\n");
    refuse("netplay_disc", kDiscTitle,
           "Online play needs a verified disc image and none is selected, so the match cannot start. Select the disc "
           "image this build needs: its .cue file, or a .chd.");
    return 1;
}

// N2.
int check_address(const PsxNetplayConfig& c) {
    // Only an empty bind text is refused here; its form is not examined, and the peer is merely
    // printed.
    if (c.bind[0]) return -1;
    std::fprintf(stderr, "vavadadiz: netplay refused \u2014 empty bind (bind='%s' peer='%s' session=%u)\n", c.bind,
                 c.peer, c.session_id);
    refuse("netplay_address", kMatchTitle, "No address to listen on was given for this match, so it cannot start.");
    return 1;
}

// N3 and N4.
void configure_match(PsxNetplayConfig& c) {
    c.input_player = 0;
    c.slots = 1;
    // Clearing the text first means a session that skips the branch below carries an empty plan
    // fingerprint, not one left from earlier.
    c.session_plan_fp[0] = '\0';
    const GameTitleState& title = game_title_state();
    if (title.content_negotiation && (c.ice_hub == 2 || !psx_lobby_match_caps()->valid)) {
        const PsxModPlanFingerprint fp = mod_runtime_session_plan_fp();
        std::snprintf(c.session_plan_fp, sizeof c.session_plan_fp, "%s", fp.hex);
    }
    const int scale = psx_guest_cycle_scale_config();
    // Scale 1 leaves the fingerprint untouched, even when it is empty. At any other scale the tag
    // is mixed in, and an empty fingerprint becomes a full 64-character one, so peers with
    // differing scales or batch profiles get differing texts from the same plan.
    if (scale == 1) return;
    const bool batched = g_psx_gcs_batch != 0;
    const std::string mixed = mix_cycle_scale_tag(c.session_plan_fp, cycle_scale_tag(scale, batched));
    std::snprintf(c.session_plan_fp, sizeof c.session_plan_fp, "%s", mixed.c_str());
    std::printf("vavadadiz: netplay requires guest_cycle_scale %u, batch profile %d on every peer\n",
                static_cast<unsigned>(scale), batched ? 1 : 0);
}

} // namespace

// Scale 2 with the batched profile gives 0x0002BA7C. Scales 0 and 1 share a high half of zero, and
// only the low 16 bits of a larger scale are kept.
uint32_t cycle_scale_tag(int scale, bool batched) {
    const uint32_t scale_part = scale < 2 ? 0u : static_cast<uint32_t>(scale) & 0xFFFFu;
    return scale_part << 16 | (batched ? kCycleScaleBatchedMarker : kCycleScaleUnbatchedMarker);
}

std::string mix_cycle_scale_tag(const std::string& fingerprint, uint32_t tag) {
    std::string fp = fingerprint.size() == 64 ? fingerprint : std::string(kDefaultPlanFingerprint);
    static const char kHex[] = "0123456789abcdef";
    // Eight digits cover the 32-bit tag, top digit first, and the other 56 characters stay as they
    // are. With tag 0002ba7c a fingerprint starting a1b2c3d4 becomes a1b079a8: the fourth digit is
    // 2 XOR 2 = 0, the fifth c XOR b = 7. A character that is not hexadecimal counts as 0.
    for (int i = 0; i < 8; ++i) {
        const char c = fp[i];
        const unsigned value = c >= '0' && c <= '9'   ? unsigned(c - '0')
                               : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                      : 0u;
        const unsigned digit = (tag >> (28 - 4 * i)) & 0xFu;
        fp[i] = kHex[value ^ digit];
    }
    return fp;
}

// Mouse and GunCon are settled by the device alone, whatever the pad type says; the pad type
// matters only for a keyboard or gamepad.
int seat_kind(int32_t device, int32_t pad_type) {
    using namespace psx::frontend;
    if (device == kDeviceMouse) return PSX_SEAT_MOUSE;
    if (device == kDeviceGuncon) return PSX_SEAT_GUNCON;
    if ((device == kDeviceKeyboard || device == kDeviceGamepad) && pad_type == kPadTypeNegcon) return PSX_SEAT_NEGCON;
    return PSX_SEAT_PAD;
}

int start_netplay_match(SessionSetup& s) {
    if (!s.netplay) return -1;
    PsxNetplayConfig& c = s.opts.netplay;
    const bool keep_lobby = psx::startup::session_values().keep_lobby;
    if (const int st = check_disc(s); st >= 0) return st;
    if (const int st = check_address(c); st >= 0) return st;
    configure_match(c);

    // N5: the match's port is player 1's.
    const psx::frontend::PlayerInput& player = psx::frontend::g_player;
    char seat_text[160] = "";
    // The seat check takes a port counted from 1, hence the + 1 on input_player, which
    // configure_match has set to 0. When the lobby is kept, a refusal does not stop here: the
    // start goes on and the refusal is acted on once the transport has opened.
    const bool seat_refused = netplay_seat_refusal(seat_kind(player.device, player.pad_type), c.input_player + 1,
                                                   seat_text, sizeof seat_text) != 0;
    if (seat_refused) {
        std::fprintf(stderr, "vavadadiz: netplay refused \u2014 %s\n", seat_text);
        if (!keep_lobby) {
            refuse("netplay_seat", kMatchTitle, seat_text);
            return 1;
        }
    }

    // N6.
    if (const int code = psx_netplay_start(&c); code != 0) {
        PsxNetplayStartFailure failure{};
        netplay_start_failure(code, &c, &failure);
        if (!keep_lobby) {
            refuse_start_reported(failure.player_text, failure.report_text);
            return 1;
        }
        // Returning -1 keeps the program running, so the soft exit, not an exit status, ends this
        // match.
        netplay_soft_exit("netplay_start_failed");
        return -1;
    }

    // N7.
    netplay_overlay_pin();
    apply_netplay_local_viewport_aspect(1);
    const char* transport = psx_netplay_transport_name();
    std::printf(
        "vavadadiz: netplay transport=%s slot=%d input_player=%d delay=%d force_turn=%d bind=%s peer=%s "
        "session=%u\n",
        transport, c.slot, c.input_player, c.delay, c.force_turn ? 1 : 0, c.bind,
        std::strcmp(transport, "ice") == 0 ? "(ice)" : c.peer, c.session_id);
    // Without keep_lobby a refused seat has already returned 1, so this is the lobby case: leave
    // the opened match and give the seat text as the reason.
    if (seat_refused && keep_lobby) {
        netplay_soft_exit("netplay_seat_not_pad");
        netplay_set_exit_reason(seat_text);
    }
    return -1;
}

} // namespace psx::app
