// A game-info record with its description that a test fills, and a model on the heap.
#pragma once

#include <memory>

#include "launcher/model/launcher_model.h"

namespace launcher_test {

struct GameInfo {
    OstrelLauncherCGameInfo info{};
    OstrelLauncherCGameDescription d{};
    GameInfo() { info.description = &d; }
    GameInfo(const GameInfo&) = delete;
    const OstrelLauncherCGameInfo* get() const { return &info; }
};

inline std::unique_ptr<LauncherModel> new_model() { return std::make_unique<LauncherModel>(); }

} // namespace launcher_test
