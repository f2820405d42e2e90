// Stand-in for the DuckStation-layout pack's dump authoring: no draw records usage yet, so a
// source never holds anything to hand to the worker and finalizing or flushing always
// succeeds. The dump authoring replaces this file as a whole.
#include "hdassets/duck_texture_pack_internal.h"

namespace psx::duckpack {

bool finalize_source(DuckTexturePack&, Source&, bool) { return true; }

bool flush_dumps(DuckTexturePack&, std::string&) { return true; }

} // namespace psx::duckpack
