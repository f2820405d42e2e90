#include "frontend/host_keymap.h"

namespace psx::frontend {

namespace {
struct KeymapState {
    std::string path;
};
KeymapState s_keymap;
} // namespace

void host_keymap_load(const char* path) { s_keymap.path = path ? path : ""; }

const std::string& host_keymap_path() { return s_keymap.path; }

} // namespace psx::frontend
