// A stand-in mod for the mouse policy tests: the three callbacks record into one place
// the test owns, and answer what the test sets.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/input/mouse/mouse_policy_records.h"

namespace mouse_test {

struct Mod {
    std::vector<DOZIzeMouseEvent> events;
    int allow = 1;
    DOZIzeMouseSample answer{16, 0, 128, 128}; // what sample_fn writes
    DOZIzeMouseSample seen{};                  // what sample_fn was handed
    int samples = 0;

    // Events received since `from`, by kind only.
    std::vector<uint32_t> kinds(size_t from = 0) const {
        std::vector<uint32_t> out;
        for (size_t i = from; i < events.size(); ++i) out.push_back(events[i].kind);
        return out;
    }
};

inline Mod* g_mod = nullptr;
inline std::vector<DOZIzeMouseEvent>* g_other_events = nullptr;

inline int allow(uint32_t) { return g_mod->allow; }
inline void on_event(const DOZIzeMouseEvent* e) { g_mod->events.push_back(*e); }
inline void on_other_event(const DOZIzeMouseEvent* e) {
    if (g_other_events) g_other_events->push_back(*e);
}
inline void sample(uint64_t, DOZIzeMouseSample* s) {
    ++g_mod->samples;
    g_mod->seen = *s;
    *s = g_mod->answer;
}

inline DOZIzeMousePolicy policy(uint32_t hold = 0) { return DOZIzeMousePolicy{32, hold, allow, on_event, sample}; }

constexpr uint64_t kMs = 1'000'000;

} // namespace mouse_test
