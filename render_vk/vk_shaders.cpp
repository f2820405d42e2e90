/*
 * Maps each Program value to its embedded SPIR-V array, handing out a pointer to static words and
 * their length, so callers neither copy nor free anything.
 */
#include "render_vk/vk_shaders.h"

#include "spv_blit_frag.h"
#include "spv_blit_vert.h"
#include "spv_geo_frag.h"
#include "spv_geo_tex_frag.h"
#include "spv_geo_tex_vert.h"
#include "spv_geo_vert.h"
#include "spv_pack_comp.h"
#include "spv_present_frag.h"
#include "spv_present_vert.h"

namespace psx::vk {

SpirvProgram spirv(Program program) {
    switch (program) {
        // sizeof counts bytes, not words, as Vulkan's codeSize expects; it works only while the
        // full array type is visible here.
        case Program::GeoVert: return {spv_geo_vert, sizeof spv_geo_vert};
        case Program::GeoFrag: return {spv_geo_frag, sizeof spv_geo_frag};
        case Program::GeoTexVert: return {spv_geo_tex_vert, sizeof spv_geo_tex_vert};
        case Program::GeoTexFrag: return {spv_geo_tex_frag, sizeof spv_geo_tex_frag};
        case Program::BlitVert: return {spv_blit_vert, sizeof spv_blit_vert};
        case Program::BlitFrag: return {spv_blit_frag, sizeof spv_blit_frag};
        case Program::PackComp: return {spv_pack_comp, sizeof spv_pack_comp};
        case Program::PresentVert: return {spv_present_vert, sizeof spv_present_vert};
        case Program::PresentFrag: return {spv_present_frag, sizeof spv_present_frag};
    }
    // Reached only by a value outside the enumeration.
    return {nullptr, 0};
}

} // namespace psx::vk
