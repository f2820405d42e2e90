// Where func_override reads the override table: the mod runtime, unless a test lists its own.
#pragma once

#include <cstdint>

namespace psx::debug {

struct FuncOverrideSource {
    int (*count)();
    int (*get)(int index, char* id, int id_size, uint32_t* address, uint64_t* calls, uint64_t* guard_misses,
               int* guard_words, int* credit);
};
// Null puts the mod runtime back.
void set_func_override_source(const FuncOverrideSource* source);

} // namespace psx::debug
