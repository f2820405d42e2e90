// The mod texture banks as the renderer reads them: 16-bit images by bank number, produced
// on demand by the bank resolver the mod session installs.
#pragma once

#include <cstdint>

namespace psx::modrt {

// Produces a bank's pixels and size (null when the bank does not exist). The pixels stay
// valid until the resolver is replaced.
using TextureBankResolver = const uint16_t* (*)(uint32_t bank, int* width, int* height);
// Installs the resolver (null: no bank has pixels). Tests supply banks through it.
void set_texture_bank_resolver(TextureBankResolver resolver);

} // namespace psx::modrt
