/* Text translation: the game's Shift-JIS text replaced from TOML tables in the project's
 * "translations" folder, found where the game hands it to a function, written over known
 * labels and messages in RAM, and over known pixel rectangles of uploaded images.
 * The start-up entry points (text_xlate_init, text_xlate_set_language) are declared with
 * the other enhancement calls in enhance/widescreen.h; the machine's and the GPU's hooks
 * in their seams. */
#ifndef VDZ_ENHANCE_TEXT_XLATE_H
#define VDZ_ENHANCE_TEXT_XLATE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* A translator's report as JSON ("stats" when name is null; "reload", "vpatch", "glyph",
 * "todo", anything else the whole capture list). Returns the characters the report needs,
 * which exceed size when it was cut; 0 without writing for a null buffer or size < 1. */
PSX_EXPORT int text_xlate_debug_json(const char* name, char* buffer, int size);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstddef>
#include <string>
#include <vector>

namespace psx::text_xlate {
// The game's full-width code for an ASCII character, lead byte high.
uint16_t fw_sjis_for_ascii(uint32_t code);
// Contiguous hex pairs; any non-hex digit in a pair empties the result, an odd last digit
// is ignored. Halfwords are little-endian byte pairs; an odd or empty byte count gives none.
std::vector<uint8_t> hex_to_bytes(const std::string& hex);
std::vector<uint16_t> hex_to_halfwords(const std::string& hex);
// The key of a table entry: FNV-1a 64 from the title's own start value.
uint64_t text_hash(const uint8_t* bytes, size_t length);
// No control byte but line feed and 0x10 outside double-byte characters.
bool sj_clean_text(const uint8_t* bytes, uint32_t length);
// Whether calls must pass the dispatch hook (capture or apply is on).
bool hooks_active();
// Tests: every table, capture, counter and remembered switch back to the start.
void reset_for_tests();
} // namespace psx::text_xlate
#endif

#endif
