#include "codegen/host/host_switches.h"

#include <cstdlib>
#include <vector>

#include "machine/core/env_switches.h"

namespace codegen_host::env {
namespace {

using psx::env::ReadAt;
using psx::env::Switch;

const char* as_text(const char* t) { return t; }
const char* nonempty_text(const char* t) { return t && *t ? t : nullptr; }

const Switch<bool> kNoForward{"VAVADADIZ_NO_FORWARD", psx::env::set_nonempty_not_zero, ReadAt::EachUse};
const Switch<bool> kDiagnostic{"VAVADADIZ_DIAGNOSTIC", psx::env::set_nonempty_not_zero, ReadAt::EachUse};
const Switch<bool> kNoLauncher{"PSX_NO_LAUNCHER", psx::env::set_at_all, ReadAt::EachUse};
const Switch<bool> kHeadless{"PSX_HEADLESS", psx::env::set_nonempty_not_zero, ReadAt::EachUse};
const Switch<const char*> kAppImage{"APPIMAGE", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kBramcorPython{"BRAMCOR_PYTHON", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kPython{"PYTHON", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kCmake{"CMAKE", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kMinVersion{"BRAMCOR_TOOLCHAIN_MIN_VERSION", as_text, ReadAt::EachUse};
const Switch<const char*> kTmpDir{"TMPDIR", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kPath{"PATH", as_text, ReadAt::EachUse};
const Switch<const char*> kHome{"HOME", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kXdgDataHome{"XDG_DATA_HOME", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kBramcorDataHome{"BRAMCOR_DATA_HOME", nonempty_text, ReadAt::EachUse};
const Switch<const char*> kToolchainCache{"BRAMCOR_TOOLCHAIN_CACHE", nonempty_text, ReadAt::EachUse};
// In search order.
const Switch<const char*> kToolchainDirs[] = {
    {"BRAMCOR_TOOLCHAIN_DIR", nonempty_text, ReadAt::EachUse},
    {"VAVADADIZ_TOOLCHAIN_DIR", nonempty_text, ReadAt::EachUse},
    {"TOOLCHAIN_DIR", nonempty_text, ReadAt::EachUse},
};
const psx::env::NamedSwitch<const char*> kConfigNamed{as_text};
const psx::env::NamedSwitch<bool> kConfigNamedFlag{psx::env::set_nonempty_not_zero};

} // namespace

const char* named(const char* name) { return kConfigNamed.get(name); }
bool named_flag(const char* name) { return kConfigNamedFlag.get(name); }

std::vector<const char*> toolchain_dirs() {
    std::vector<const char*> out;
    for (const auto& s : kToolchainDirs)
        if (const char* v = s.get()) out.push_back(v);
    return out;
}

bool no_forward() { return kNoForward.get(); }
bool diagnostic() { return kDiagnostic.get(); }
bool no_launcher() { return kNoLauncher.get(); }
bool headless() { return kHeadless.get(); }
const char* appimage() { return kAppImage.get(); }
const char* python_override() { return kBramcorPython.get(); }
const char* python() { return kPython.get(); }
const char* cmake() { return kCmake.get(); }
const char* toolchain_min_version() { return kMinVersion.get(); }
const char* tmpdir() { return kTmpDir.get(); }
const char* path() { return kPath.get(); }
const char* home() { return kHome.get(); }
const char* xdg_data_home() { return kXdgDataHome.get(); }
const char* bramcor_data_home() { return kBramcorDataHome.get(); }
const char* toolchain_cache() { return kToolchainCache.get(); }

void set_reported_toolchain_dir(const char* dir) {
    if (dir) ::setenv("VAVADADIZ_TOOLCHAIN_DIR", dir, 1);
}

} // namespace codegen_host::env
