// A PsxMenuHost whose callbacks answer from one record and keep what they were asked.
#pragma once

#include <string>
#include <vector>

#include "frontend/menus/menu_host.h"

namespace menu_host_fake {

// Lets a test play the host of a menu: plain callbacks take their answers from one shared record
// and log the arguments of the calls that ask for a change. The callbacks have no user pointer, so
// the record is a single static object. A test fills it before driving the menu and reads the call
// lists afterwards; nothing here resets it between tests.
struct HostRecord {
    int netplay = 0;
    int pause_answer = 1;
    std::vector<int> pause_calls;
    PsxHostVideoSettings video{};
    std::vector<PsxHostVideoSettings> applied;
    int apply_answer = 0;
    std::vector<int> exits;
    int discs = 0;
    int mounted = 0;
    int insert_answer = 0;
    std::vector<int> inserts;
};

inline HostRecord& record() {
    static HostRecord r;
    return r;
}

inline int set_paused(int paused) {
    record().pause_calls.push_back(paused);
    // Only pausing can be refused: with pause_answer at 0, set_paused(1) gives 0 while
    // set_paused(0) still gives 1.
    return paused ? record().pause_answer : 1;
}
inline int netplay_active() { return record().netplay; }
inline void video_get(PsxHostVideoSettings* out) { *out = record().video; }
inline int video_apply(const PsxHostVideoSettings* v) {
    record().applied.push_back(*v);
    return record().apply_answer;
}
inline void request_exit(int code) { record().exits.push_back(code); }
inline int disc_count() { return record().discs; }
inline int disc_mounted() { return record().mounted; }
inline const char* disc_path(int disc) {
    // Static so that the returned pointer outlives the call; the next call overwrites the text.
    static std::string path;
    // Discs count from 1. With discs = 2, disc 2 gives "/discs/disc2.cue", while 0 and 3 give an
    // empty string rather than null.
    path = disc >= 1 && disc <= record().discs ? "/discs/disc" + std::to_string(disc) + ".cue" : "";
    return path.c_str();
}
inline int disc_insert(int disc) {
    // Only logged: mounted does not change, so a test that needs the new disc mounted sets it
    // itself.
    record().inserts.push_back(disc);
    return record().insert_answer;
}

// Every callback this menu uses; the launcher and mod ones stay null.
inline PsxMenuHost host(uint32_t version = 1) {
    PsxMenuHost h{};
    h.version = version;
    h.set_paused = set_paused;
    h.netplay_active = netplay_active;
    h.video_get = video_get;
    h.video_apply = video_apply;
    h.request_exit = request_exit;
    h.disc_count = disc_count;
    h.disc_mounted = disc_mounted;
    h.disc_path = disc_path;
    h.disc_insert = disc_insert;
    return h;
}

} // namespace menu_host_fake
