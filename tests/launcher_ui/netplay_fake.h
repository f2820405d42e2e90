// A netplay table for tests: every slot records its call by name in `calls` and answers
// from the public fields; a test empties a slot by setting it to null in `t`.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_c_api.h"
#include "launcher/model/launcher_model.h"

namespace netplay_test {

// Backs a C table of function pointers with plain fields, so a test sets an answer, runs the code
// under test and then reads what was recorded. The constructor stores the object's own address in
// `t.user` and fills the slots with lambdas that capture nothing; they get the object back from
// that pointer through `of`. Some setter slots only record their argument, as `set_input_delay`
// does, while others also change what later calls answer, as `set_rollback` does. `model_with`
// gives a launcher model the table's address, not a copy, so the object must outlive the model and
// a slot changed later is seen by it.
struct FakeNet {
    // answers
    int connected = 0, connecting = 0, in_lobby = 0, host = 0, room_seats = 0, relay_ice = 0;
    int spectators_allowed = 0, max_spectators = 0, spectator_base = 0, link_mode = 0, link = 0;
    int signin_available = 0, signin_state = 0, signin_start_result = 0, account_name_result = 0;
    int name_blocked = 0, join_result = 0, chat_send_result = 0, take_result = 0;
    std::string last_error, cooldown, signin_name, signin_handle, signin_error, server_url;
    // While this is true the cooldown slot answers null and `cooldown` is ignored, so a test that
    // sets a text must clear the flag too. Cleared with an empty `cooldown`, the slot answers an
    // empty string, which is a different case from null.
    bool cooldown_null = true;
    std::vector<OstrelLauncherCLobbyEntry> lobbies;
    std::vector<OstrelLauncherCNetAddress> addresses;
    std::string local_address;
    std::vector<OstrelLauncherCLobbyMember> members;
    std::vector<OstrelLauncherCLobbyModOffer> offers;
    std::vector<OstrelLauncherCChatLine> chat;
    OstrelLauncherCNetplayLaunch launch{};
    // answers of the browser, hosting and room operations
    std::vector<OstrelLauncherCOnlinePlayer> online;
    std::vector<OstrelLauncherCAutomatchQueue> queues;
    int automatch_state = 0, automatch_join_result = 0, create_result = 0, start_result = 0, pending = 0;
    // `delay` and `prediction` do not follow their setters: after `set_input_delay(6)` the 6 is in
    // `delays_set`, but `input_delay` still answers 4. `rollback` does follow `set_rollback`.
    int delay = 4, prediction = 8, rollback = 1, move_result = 0, move_self_result = 0, swap_request_result = 0;
    // `swap_seat` and `swap_name` are handed out only while `swap_incoming` is nonzero, so a test
    // sets all three for a pending request.
    int may_spectate = 0, swap_incoming = 0, swap_seat = -1, swap_out = 0, report_result = 0, spectators_on = 0;
    std::string swap_name;
    // records
    std::vector<std::string> blocked_lists, joined_queues, reports;
    std::vector<int> delays_set, predictions_set, moves_self, swap_requests, swap_answers, kicks;
    // The two seats of each `move_member` call, in argument order.
    std::vector<std::pair<int, int>> moves;
    std::string created_endpoint, created_name;
    // `created_lan` starts at -1 so that a lobby created with lan 0 can be told from no lobby
    // created.
    int created_players = 0, created_lan = -1;
    std::vector<std::string> calls;
    std::vector<std::string> sent, display_names, lobby_urls;
    std::string join_bind, join_password;
    // A copy of the chosen entry, so it stays readable after the test changes `lobbies`.
    OstrelLauncherCLobbyEntry joined{};
    // The empty braces null the whole table first, so a slot the constructor does not assign reads
    // as null.
    OstrelLauncherCNetplay t{};

    // The cast is unchecked: `u` has to be the `user` pointer of a table filled by this struct.
    static FakeNet* of(void* u) { return static_cast<FakeNet*>(u); }
    // A table's indexed get: 1 and the row, or 0 outside the list.
    template <class Row> static int copy_at(const std::vector<Row>& rows, int i, Row* out) {
        // The negative test must come before the index is cast, since -1 as `size_t` would be a
        // huge index. On 0 the row in `out` is left as the caller had it.
        if (i < 0 || i >= static_cast<int>(rows.size())) return 0;
        *out = rows[static_cast<size_t>(i)];
        return 1;
    }
    // Compares whole strings, so slots that add their argument to the name need it in the query:
    // after `set_ready(1)`, "set_ready:1" counts 1 and "set_ready" counts 0.
    int count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }

    FakeNet() {
        t.user = this;
// Being an expression, the macro can stand left of a comma: the call is recorded first and the
// right-hand operand becomes the lambda's result. It expects the user pointer to be named `u`, and
// is undefined again below so that it does not reach files that include this header.
#define REC(name) of(u)->calls.push_back(name)
        t.is_connected = [](void* u) { return REC("is_connected"), of(u)->connected; };
        t.is_connecting = [](void* u) { return REC("is_connecting"), of(u)->connecting; };
        // Reports 0 without touching `connected` or `connecting`; a test moves the connection
        // along by setting those fields.
        t.connect = [](void* u) { return REC("connect"), 0; };
        t.in_lobby = [](void* u) { return REC("in_lobby"), of(u)->in_lobby; };
        t.request_lobby_list = [](void* u) { REC("request_lobby_list"); };
        t.set_display_name = [](void* u, const char* n) { REC("set_display_name"), of(u)->display_names.push_back(n); };
        // The pointer goes into the string itself, so it holds only until the test or
        // `clear_last_error` changes `last_error`.
        t.last_error = [](void* u) { return REC("last_error"), of(u)->last_error.c_str(); };
        t.clear_last_error = [](void* u) { REC("clear_last_error"), of(u)->last_error.clear(); };
        t.matchmaking_cooldown_text = [](void* u) -> const char* {
            REC("matchmaking_cooldown_text");
            return of(u)->cooldown_null ? nullptr : of(u)->cooldown.c_str();
        };
        t.relay_via_ice = [](void* u) { return REC("relay_via_ice"), of(u)->relay_ice; };
        // The launch is copied out whatever `take_result` says, and it is not used up: a second
        // call gives the same one.
        t.take_launch = [](void* u, OstrelLauncherCNetplayLaunch* out) {
            REC("take_launch");
            *out = of(u)->launch;
            return of(u)->take_result;
        };
        t.clear_launch_pending = [](void* u) { REC("clear_launch_pending"); };
        t.lobby_count = [](void* u) { return REC("lobby_count"), static_cast<int>(of(u)->lobbies.size()); };
        t.lobby_list_get = [](void* u, int i, OstrelLauncherCLobbyEntry* out) {
            REC("lobby_list_get");
            return copy_at(of(u)->lobbies, i, out);
        };
        // All three pointers must be non-null, because the entry is dereferenced and the strings
        // are built from the other two; no password is passed as "". The call is recorded in full
        // even when `join_result` is a refusal.
        t.join_lobby = [](void* u, const OstrelLauncherCLobbyEntry* e, const char* pw, const char* bind) {
            REC("join_lobby");
            of(u)->joined = *e;
            of(u)->join_password = pw;
            of(u)->join_bind = bind;
            return of(u)->join_result;
        };
        // The mode becomes part of the recorded name, for example "lan_discovery:1", so order and
        // argument can be checked together in `calls`.
        t.lan_discovery = [](void* u, int mode) { REC("lan_discovery:" + std::to_string(mode)); };
        t.local_address_get = [](void* u, int i, OstrelLauncherCNetAddress* out) {
            REC("local_address_get");
            return copy_at(of(u)->addresses, i, out);
        };
        t.local_address = [](void* u, char* buf, int size) {
            REC("local_address");
            std::strncpy(buf, of(u)->local_address.c_str(), static_cast<size_t>(size) - 1);
            // An empty address still runs through the copy above, which writes zeros; the 0 result
            // is what marks it as absent.
            return of(u)->local_address.empty() ? 0 : 1;
        };
        t.is_host = [](void* u) { return REC("is_host"), of(u)->host; };
        t.room_seats = [](void* u) { return REC("room_seats"), of(u)->room_seats; };
        t.member_count = [](void* u) { return REC("member_count"), static_cast<int>(of(u)->members.size()); };
        t.member_get = [](void* u, int i, OstrelLauncherCLobbyMember* out) {
            REC("member_get");
            return copy_at(of(u)->members, i, out);
        };
        t.spectators_allowed = [](void* u) { return REC("spectators_allowed"), of(u)->spectators_allowed; };
        t.max_spectators = [](void* u) { return REC("max_spectators"), of(u)->max_spectators; };
        // The argument is ignored: the base is the same for any value passed.
        t.spectator_seat_base = [](void* u, int) { return REC("spectator_seat_base"), of(u)->spectator_base; };
        t.link_lobby_mode = [](void* u) { return REC("link_lobby_mode"), of(u)->link_mode; };
        t.link_lobby = [](void* u) { return REC("link_lobby"), of(u)->link; };
        t.offered_mod_count = [](void* u) { return REC("offered_mod_count"), static_cast<int>(of(u)->offers.size()); };
        t.offered_mod_get = [](void* u, int i, OstrelLauncherCLobbyModOffer* out) {
            REC("offered_mod_get");
            return copy_at(of(u)->offers, i, out);
        };
        // `sent` holds attempts, not accepted lines: the text is added before the result is given.
        // Nothing is put into `chat`, so a sent line does not come back by itself.
        t.chat_send = [](void* u, const char* text) {
            REC("chat_send");
            of(u)->sent.push_back(text);
            return of(u)->chat_send_result;
        };
        t.chat_count = [](void* u) { return REC("chat_count"), static_cast<int>(of(u)->chat.size()); };
        t.chat_get = [](void* u, int i, OstrelLauncherCChatLine* out) {
            REC("chat_get");
            return copy_at(of(u)->chat, i, out);
        };
        t.pump = [](void* u) { REC("pump"); };
        t.lobby_server_url = [](void* u) { return REC("lobby_server_url"), of(u)->server_url.c_str(); };
        t.set_lobby_url = [](void* u, const char* url) { REC("set_lobby_url"), of(u)->lobby_urls.push_back(url); };
        t.signin_available = [](void* u) { return REC("signin_available"), of(u)->signin_available; };
        t.signin_state = [](void* u) { return REC("signin_state"), of(u)->signin_state; };
        // Starting leaves `signin_state` as it is, so a test steps through the sign-in by setting
        // the state between frames.
        t.signin_start = [](void* u) { return REC("signin_start"), of(u)->signin_start_result; };
        t.signin_name = [](void* u) { return REC("signin_name"), of(u)->signin_name.c_str(); };
        t.signin_handle = [](void* u) { return REC("signin_handle"), of(u)->signin_handle.c_str(); };
        t.signin_error = [](void* u) { return REC("signin_error"), of(u)->signin_error.c_str(); };
        t.signout = [](void* u) { REC("signout"); };
        // The name is dropped here and in `name_blocked`, so the verdict is the same for any name
        // and only the number of calls can be checked.
        t.set_account_name = [](void* u, const char*) { return REC("set_account_name"), of(u)->account_name_result; };
        t.name_blocked = [](void* u, const char*) { return REC("name_blocked"), of(u)->name_blocked; };
        t.set_blocked_list = [](void* u, const char* ids) { REC("set_blocked_list"), of(u)->blocked_lists.push_back(ids); };
        t.browser_switch_a = [](void* u, int on) { REC("browser_switch_a:" + std::to_string(on)); };
        t.browser_switch_b = [](void* u, int on) { REC("browser_switch_b:" + std::to_string(on)); };
        t.online_count = [](void* u) { return REC("online_count"), static_cast<int>(of(u)->online.size()); };
        t.online_get = [](void* u, int i, OstrelLauncherCOnlinePlayer* out) {
            REC("online_get");
            return copy_at(of(u)->online, i, out);
        };
        // Fixed at 1 with no field behind it; a test that needs another answer replaces the slot.
        t.automatch_supported = [](void* u) { return REC("automatch_supported"), 1; };
        t.automatch_state = [](void* u) { return REC("automatch_state"), of(u)->automatch_state; };
        t.automatch_queue_count = [](void* u) { return REC("automatch_queue_count"), static_cast<int>(of(u)->queues.size()); };
        t.automatch_queue_get = [](void* u, int i, OstrelLauncherCAutomatchQueue* out) {
            REC("automatch_queue_get");
            return copy_at(of(u)->queues, i, out);
        };
        t.automatch_join = [](void* u, const char* q) {
            REC("automatch_join");
            of(u)->joined_queues.push_back(q);
            return of(u)->automatch_join_result;
        };
        // Name, endpoint, lan flag and player count are kept; the unnamed string and the settings
        // are not recorded. `in_lobby` and `host` do not change, so a test sets them to enter the
        // room.
        t.create_lobby = [](void* u, const char* name, const char* ep, const char*, const OstrelLauncherCSettings*,
                            int lan, int players) {
            REC("create_lobby");
            of(u)->created_name = name;
            of(u)->created_endpoint = ep;
            of(u)->created_lan = lan;
            of(u)->created_players = players;
            return of(u)->create_result;
        };
        t.leave_lobby = [](void* u) { REC("leave_lobby"); };
        t.set_link_lobby_mode = [](void* u, int mode) { REC("set_link_lobby_mode"), of(u)->link_mode = mode; };
        t.set_rollback = [](void* u, int on) { REC("set_rollback"), of(u)->rollback = on; };
        t.rollback_enabled = [](void* u) { return REC("rollback_enabled"), of(u)->rollback; };
        t.input_delay = [](void* u) { return REC("input_delay"), of(u)->delay; };
        t.set_input_delay = [](void* u, int f) { REC("set_input_delay"), of(u)->delays_set.push_back(f); };
        t.input_prediction = [](void* u) { return REC("input_prediction"), of(u)->prediction; };
        t.set_input_prediction = [](void* u, int f) { REC("set_input_prediction"), of(u)->predictions_set.push_back(f); };
        t.set_ready = [](void* u, int r) { REC("set_ready:" + std::to_string(r)); };
        // A start does not raise `pending`; the test sets it when `launch_pending` should answer
        // otherwise.
        t.start_match = [](void* u, const OstrelLauncherCSettings*) { return REC("start_match"), of(u)->start_result; };
        t.launch_pending = [](void* u) { return REC("launch_pending"), of(u)->pending; };
        // Refused moves are recorded as well, and `members` keeps its order either way.
        t.move_member = [](void* u, int a, int b) {
            REC("move_member");
            of(u)->moves.emplace_back(a, b);
            return of(u)->move_result;
        };
        t.kick_member = [](void* u, int seat) { REC("kick_member"), of(u)->kicks.push_back(seat); };
        t.host_may_spectate = [](void* u) { return REC("host_may_spectate"), of(u)->may_spectate; };
        t.seat_move_self = [](void* u, int seat) {
            REC("seat_move_self");
            of(u)->moves_self.push_back(seat);
            return of(u)->move_self_result;
        };
        t.seat_swap_request = [](void* u, int seat) {
            REC("seat_swap_request");
            of(u)->swap_requests.push_back(seat);
            return of(u)->swap_request_result;
        };
        t.seat_swap_incoming = [](void* u, char* name, int size, int* seat) {
            REC("seat_swap_incoming");
            // With no request pending, `name` and `seat` are not written, so the caller may read
            // them only after a 1.
            if (!of(u)->swap_incoming) return 0;
            std::strncpy(name, of(u)->swap_name.c_str(), static_cast<size_t>(size) - 1);
            *seat = of(u)->swap_seat;
            return 1;
        };
        // Either answer ends the request, so the next `seat_swap_incoming` gives 0 until the test
        // sets the flag again.
        t.seat_swap_respond = [](void* u, int swap) {
            REC("seat_swap_respond");
            of(u)->swap_answers.push_back(swap);
            of(u)->swap_incoming = 0;
        };
        t.seat_swap_outgoing = [](void* u) { return REC("seat_swap_outgoing"), of(u)->swap_out; };
        t.seat_swap_clear = [](void* u) { REC("seat_swap_clear"), of(u)->swap_out = 0; };
        t.spectators_enabled = [](void* u) { return REC("spectators_enabled"), of(u)->spectators_on; };
        t.set_spectators_enabled = [](void* u, int on) { REC("set_spectators_enabled"), of(u)->spectators_on = on; };
        t.report_message = [](void* u, const char* const* ids, int n, const char* reason, const char* note) {
            REC("report_message");
            // Folds a report into one string of first id, reason and note: id "msg-7", reason
            // "spam" and an empty note give "msg-7|spam|". Further ids are left out, and with `n`
            // 0 the first part is empty.
            of(u)->reports.push_back(std::string(n > 0 ? ids[0] : "") + "|" + reason + "|" + note);
            return of(u)->report_result;
        };
#undef REC
    }
    // A copied table would still carry the first object's address in `t.user`, so calls through
    // the copy would be answered and recorded by the wrong object.
    FakeNet(const FakeNet&) = delete;
    FakeNet& operator=(const FakeNet&) = delete;
};

// The struct starts zeroed and the copy stops one byte short, so an overlong name is cut and still
// terminated. Members are ready unless the test says otherwise.
inline OstrelLauncherCLobbyMember member(int seat, const char* name, int ready = 1) {
    OstrelLauncherCLobbyMember mem{};
    mem.seat = seat;
    std::strncpy(mem.display_name, name, sizeof mem.display_name - 1);
    mem.ready = ready;
    return mem;
}

// `notice` stays 0, which makes an ordinary player line; a test sets it afterwards for a notice.
// Long strings are cut as in `member`.
inline OstrelLauncherCChatLine chat_line(int seq, const char* author, const char* account, const char* text) {
    OstrelLauncherCChatLine l{};
    l.sequence = seq;
    std::strncpy(l.author, author, sizeof l.author - 1);
    std::strncpy(l.account_id, account, sizeof l.account_id - 1);
    std::strncpy(l.text, text, sizeof l.text - 1);
    return l;
}

// A launcher model in netplay mode over the fake's table.
inline std::unique_ptr<LauncherModel> model_with(FakeNet& net) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    // Both fields are set after the init call so that it cannot overwrite them.
    m->netplay_enabled = true;
    m->netplay = &net.t;
    return m;
}

} // namespace netplay_test
