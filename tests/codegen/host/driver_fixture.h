// One setup-host run in-process: a project, its environment, the working folder and fake tools.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codegen/host/codegen_host.h"
#include "codegen/host/generator_driver.h"
#include "codegen/host/host_state.h"
#include "fakes/host_project.h"
#include "launcher/launcher_c_api.h"

namespace host_test {

// Fixed time for all runs, so stamps can be written as exact ages such as kNow - 60.
constexpr int64_t kNow = 1700000000;
inline int64_t fixed_clock() { return kNow; }

// Members are built in declaration order and several need project.temp(), so project must stay
// first. It is also destroyed last, after the environment, folder and tools that depend on it.
struct HostRun {
    explicit HostRun(const std::string& folder = "project") : project(folder), cwd(project.temp()) {
        codegen_host::reset_host_state();
        codegen_host::set_host_clock(fixed_clock);
        project.apply_env(env);
        // Clears settings from the developer's machine that could steer the host. This follows
        // apply_env, and tests set what they need afterwards.
        for (const char* var : {"RIVU_VIZED_OZURI_OSTREL_FORCE_SETUP", "RIVU_VIZED_OZURI_OSTREL_BUILD_DIR",
                                "VAVADADIZ_TOOLCHAIN_DIR", "BRAMCOR_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "CMAKE",
                                "BRAMCOR_TOOLCHAIN_MIN_VERSION", "BRAMCOR_TOOLCHAIN_CACHE", "BRAMCOR_DATA_HOME",
                                "XDG_DATA_HOME", "PYTHON", "APPIMAGE", "VAVADADIZ_DIAGNOSTIC"})
            env.unset(var);
        env.set("HOME", (project.temp() / "home").string());
        env.set("TMPDIR", project.temp().string());
        tools.add_standard_set();
        // Replaces PATH instead of extending it, so a tool removed from the fake set cannot be
        // found elsewhere.
        env.set("PATH", tools.dir().string());
    }
    ~HostRun() { codegen_host::set_host_clock(nullptr); }

    int apply() { return vavadadiz_codegen_host_apply(&info, &kCodegenConfig); }

    HostProject project;
    ScopedEnv env;
    vdz_test::ScopedCwd cwd;
    FakeTools tools{project.temp() / "fakebin"};
    OstrelLauncherCGameInfo info{};
};

struct ProgressLog {
    std::vector<std::pair<std::string, float>> events;
    // A null text is stored as "<null>", which keeps it distinct from an empty one.
    static int record(void* job, const char* text, float fraction) {
        static_cast<ProgressLog*>(job)->events.emplace_back(text ? text : "<null>", fraction);
        return 0;
    }
    bool saw(const std::string& text, float fraction) const {
        for (const auto& [t, f] : events)
            if (t == text && f == fraction) return true;
        return false;
    }
};

} // namespace host_test
