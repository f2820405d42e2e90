// Boot timing marks: the step since the previous mark and the total since the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_test_util.h"
#include "launcher/boot_timing.h"
#include "launcher/launcher_switches.h"

namespace {

std::string marks(const std::pair<const char*, double> (&at)[3]) {
    VAVAdadizV4::launcher_boot_timing_reset();
    std::FILE* f = std::tmpfile();
    for (const auto& [name, ms] : at) VAVAdadizV4::launcher_boot_timing_mark_at(name, ms, f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back((char)c);
    std::fclose(f);
    return text;
}

TEST(BootTiming, StepAndTotal) {
    const std::pair<const char*, double> at[3] = {
        {"host:main_enter", 1000.0}, {"host:crash_handlers", 1012.25}, {"host:before_sdl_init", 1500.0}};
    EXPECT_EQ(marks(at),
              "[boot-timing] +    0.0 ms  total     0.0 ms  host:main_enter\n"
              "[boot-timing] +   12.2 ms  total    12.2 ms  host:crash_handlers\n"
              "[boot-timing] +  487.8 ms  total   500.0 ms  host:before_sdl_init\n");
}

TEST(BootTiming, SilentUnlessSwitchedOn) {
    app_test::ScopedEnv env;
    env.unset("PSX_LAUNCHER_BOOT_TIMING");
    env.unset("VAV_BOOT_TIMING");
    psx::switches::kLauncherSwitches.boot_timing.reset();
    psx::switches::kLauncherSwitches.boot_timing_short.reset();
    testing::internal::CaptureStderr();
    launcher_boot_timing_mark("host:main_enter");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    env.set("VAV_BOOT_TIMING", "1");
    psx::switches::kLauncherSwitches.boot_timing_short.reset();
    testing::internal::CaptureStderr();
    launcher_boot_timing_mark("host:main_enter");
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("[boot-timing] +", 0), 0u);
    psx::switches::kLauncherSwitches.boot_timing_short.reset();
}

} // namespace
