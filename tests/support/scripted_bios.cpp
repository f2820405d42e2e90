/*
 * Logs each dispatched address before running its registered action, if there is one. The single
 * shared instance is built on first use and never destroyed, so its log persists between callers.
 */
#include "support/scripted_bios.h"

namespace vdz_test {

namespace {
void scripted_dispatch(CPUState* ctx, uint32_t pc) {
    ScriptedBios& bios = scripted_bios();
    bios.dispatched.push_back(pc);
    auto it = bios.actions.find(pc);
    if (it != bios.actions.end()) it->second(ctx);
}
} // namespace

ScriptedBios& scripted_bios() {
    static ScriptedBios* bios = [] {
        auto* b = new ScriptedBios;
        b->backend = {&b->image, scripted_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};
        return b;
    }();
    return *bios;
}

} // namespace vdz_test
