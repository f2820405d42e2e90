#include "frontend/frame/frame_hooks.h"

#include <mutex>
#include <vector>

#include "frontend/frame/frame_steps.h"

namespace psx::frontend {

namespace {
// Plugins may register from their own threads; the frame runs on the emulator thread.
std::mutex s_hooks_mutex;
std::vector<PsxFrameHook>& hooks() {
    static std::vector<PsxFrameHook> list;
    return list;
}
} // namespace

void run_frame_hooks() {
    std::unique_lock<std::mutex> lock(s_hooks_mutex);
    // A hook may register another: that one starts with the next frame.
    const size_t count = hooks().size();
    for (size_t i = 0; i < count; ++i) {
        const PsxFrameHook hook = hooks()[i];
        lock.unlock();
        hook();
        lock.lock();
    }
}

size_t frame_hook_count() {
    std::lock_guard<std::mutex> lock(s_hooks_mutex);
    return hooks().size();
}

void frame_hooks_reset() {
    std::lock_guard<std::mutex> lock(s_hooks_mutex);
    hooks().clear();
}

} // namespace psx::frontend

extern "C" void mod_register_frame_hook(PsxFrameHook hook) {
    if (!hook) return;
    std::lock_guard<std::mutex> lock(psx::frontend::s_hooks_mutex);
    psx::frontend::hooks().push_back(hook);
}
