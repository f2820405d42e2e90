// State of the renderer backend interface shared by its selection and drawing halves.
#pragma once

#include <cstdint>
#include <type_traits>

#include "gpu/renderer.h"

namespace psx::gr {

struct RendererState {
    const GpuRendererBackend* table = &SW_BACKEND;
    int number = GR_BACKEND_SOFTWARE;
    // The selection while a test table is in use.
    const GpuRendererBackend* selected_table = nullptr;
    int selected_number = GR_BACKEND_SOFTWARE;
    // Remembered from the wrappers for the HD-texture bookkeeping.
    int offset_x = 0, offset_y = 0;
    uint32_t texture_window = 0;
    int semi_enabled = 0;
    bool perspective_armed = false;
};
extern RendererState g_render;

inline const GpuRendererBackend& ops() { return *g_render.table; }

// Calls a slot when it is filled; an empty slot does nothing and answers R{}.
template <typename R = void, typename Fn, typename... Args>
R call(Fn slot, Args... args) {
    if (!slot) return R{};
    if constexpr (std::is_void_v<R>)
        slot(args...);
    else
        return slot(args...);
}

} // namespace psx::gr
