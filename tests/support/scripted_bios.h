// A BIOS backend for tests whose dispatch runs the action scripted for each guest PC and
// logs every PC it is asked to run. Not product code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "codegen/bios/bios_registry.h"

namespace vdz_test {

struct ScriptedBios {
    std::map<uint32_t, std::function<void(CPUState*)>> actions; // by guest PC
    std::vector<uint32_t> dispatched;                           // every PC dispatched, in order
    PsxBiosImageInfo image{};
    PsxBiosBackend backend{}; // what the registry activates
};

// The process's one scripted backend (the registry keeps a pointer to it).
ScriptedBios& scripted_bios();

} // namespace vdz_test
