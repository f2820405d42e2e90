// The nine SPIR-V programs compiled into the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::vk {

struct SpirvProgram {
    const uint32_t* words;
    size_t bytes;
};

enum class Program {
    GeoVert,
    GeoFrag,
    GeoTexVert,
    GeoTexFrag,
    BlitVert,
    BlitFrag,
    PackComp,
    PresentVert,
    PresentFrag
};

SpirvProgram spirv(Program program);

} // namespace psx::vk
