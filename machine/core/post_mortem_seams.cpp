// The halt's seam table with its idle answers; the debug tools fill it.
#include "machine/core/post_mortem.h"

namespace psx {
constinit PostMortemSeams post_mortem_seams;
} // namespace psx
