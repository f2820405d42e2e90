#include "frontend/frame/fast_forward.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend_switches.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {
bool s_active = false;

double nearest_tenth(double v) { return std::floor(v * 10.0 + 0.5) / 10.0; }
} // namespace

bool fast_forward_active() { return s_active; }
void set_fast_forward_active(bool on) { s_active = on; }

double manual_fast_forward_multiplier() {
    const char* text = psx::switches::kFastForwardSpeed.get();
    if (text && *text) {
        if (!std::strcmp(text, "max") || !std::strcmp(text, "MAX") || !std::strcmp(text, "0")) return -1;
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end && *end == '\0' && std::isfinite(v) && v >= 1 && v <= 16) return nearest_tenth(v);
    }
    const double setting = psx::startup::session_values().fast_forward_speed;
    if (!std::isfinite(setting)) return 4.0;
    return nearest_tenth(setting < 1 ? 1 : setting > 5 ? 5 : setting);
}

} // namespace psx::frontend
