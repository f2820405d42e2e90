#include "frontend/host_hooks.h"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace {

struct DrawHook {
    PsxHostDrawFn draw = nullptr;
    void* user = nullptr;
    DrawHook* next_retired = nullptr;
};

// The overlay is swapped without a lock: a draw counts itself in before it loads the hook,
// so a setter that sees no draw in flight after its exchange knows nobody holds the old one.
std::atomic<DrawHook*> s_overlay{nullptr};
std::atomic<int> s_overlay_in_flight{0};
// Hooks replaced from inside a draw cannot be freed there (the draw would wait for itself);
// the next setter outside a draw frees them once the draws that may hold them are done.
std::atomic<DrawHook*> s_overlay_retired{nullptr};
thread_local bool t_in_overlay_draw = false;

std::atomic<uint8_t> s_hud_lock{0};
PsxHostDrawFn s_hud_draw = nullptr;
void* s_hud_user = nullptr;
std::atomic<int> s_hud_in_flight{0};
thread_local bool t_in_hud_draw = false;

PsxHostInputSink s_input_sink = nullptr;
void* s_input_sink_user = nullptr;
// Read by the debug server's thread as well.
std::atomic<bool> s_ui_capture{false};

void wait_until_idle(const std::atomic<int>& in_flight) {
    while (in_flight.load() != 0) sched_yield();
}

void retire_overlay(DrawHook* hook) {
    if (!hook) return;
    DrawHook* head = s_overlay_retired.load();
    do {
        hook->next_retired = head;
    } while (!s_overlay_retired.compare_exchange_weak(head, hook));
}

void free_overlay_chain(DrawHook* hook) {
    while (hook) {
        DrawHook* next = hook->next_retired;
        delete hook;
        hook = next;
    }
}

void hud_lock() {
    while (s_hud_lock.exchange(1, std::memory_order_acquire) != 0) sched_yield();
}

void hud_unlock() { s_hud_lock.store(0, std::memory_order_release); }

} // namespace

extern "C" {

void psx_host_overlay_set_draw_cb(PsxHostDrawFn draw, void* user) {
    DrawHook* next = nullptr;
    if (draw) {
        next = new (std::nothrow) DrawHook{draw, user, nullptr};
        if (!next) return;
    }
    DrawHook* old = s_overlay.exchange(next);
    if (t_in_overlay_draw) {
        retire_overlay(old);
        return;
    }
    // Taken before the wait: whatever was retired by now was swapped out before it too.
    DrawHook* retired = s_overlay_retired.exchange(nullptr);
    wait_until_idle(s_overlay_in_flight);
    delete old;
    free_overlay_chain(retired);
}

int psx_host_overlay_has_draw(void) { return s_overlay.load() ? 1 : 0; }

void psx_host_overlay_draw(int width, int height) {
    if (width <= 0 || height <= 0) return;
    s_overlay_in_flight.fetch_add(1);
    const DrawHook* hook = s_overlay.load();
    if (hook) {
        const bool outer = t_in_overlay_draw;
        t_in_overlay_draw = true;
        hook->draw(width, height, hook->user);
        t_in_overlay_draw = outer;
    }
    s_overlay_in_flight.fetch_sub(1);
}

void psx_host_set_hud_draw_cb(PsxHostDrawFn draw, void* user) {
    hud_lock();
    s_hud_user = user;
    s_hud_draw = draw;
    hud_unlock();
    if (!t_in_hud_draw) wait_until_idle(s_hud_in_flight);
}

void psx_host_hud_draw(int width, int height) {
    if (width <= 0 || height <= 0) return;
    hud_lock();
    const PsxHostDrawFn draw = s_hud_draw;
    void* const user = s_hud_user;
    s_hud_in_flight.fetch_add(1);
    hud_unlock();
    if (draw) {
        const bool outer = t_in_hud_draw;
        t_in_hud_draw = true;
        draw(width, height, user);
        t_in_hud_draw = outer;
    }
    s_hud_in_flight.fetch_sub(1);
}

void psx_host_set_ui_capture(int captured) { s_ui_capture = captured != 0; }

int psx_host_ui_capture_active(void) { return s_ui_capture.load() ? 1 : 0; }

void psx_host_set_input_sink(PsxHostInputSink sink, void* user) {
    s_input_sink = sink;
    s_input_sink_user = user;
}

int psx_host_input_sink_dispatch(const psx::platform::Event* event) {
    if (!event || !s_input_sink) return 0;
    return s_input_sink(event, s_input_sink_user) != 0 ? 1 : 0;
}
}
