/*
 * Defines the drive's environment switches as constants, each tying a variable name to the parser
 * that turns its raw text into a value and to the moment it is read.
 */
#include "devices/cdrom/cdrom_switches.h"

#include <cstring>

namespace psx::switches {
namespace {
std::optional<std::string> nonempty_text(const char* t) {
    // The null test must come first, since both the dereference and building a std::string need a
    // real pointer.
    if (!t || !*t) return std::nullopt;
    return std::string(t);
}
// Compares the whole text, so "00", "no" and even an empty value give true; only null and exactly
// "0" give false.
bool set_and_not_zero(const char* t) { return t && std::strcmp(t, "0") != 0; }

} // namespace

using env::ReadAt;

// The parser passes on any non-empty text, so a misspelt model name still arrives as a value. A
// new switch also needs its extern line in the header, because a namespace-scope const is
// otherwise local to this file.
const CdModelText kCdFirmwareModel{"PSX_CD_FIRMWARE_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdXaEofModel{"PSX_CD_XA_EOF_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdColdStatusModel{"PSX_CD_COLD_STATUS_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdTocSeekModel{"PSX_CD_TOC_SEEK_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdExplicitSeekModel{"PSX_CD_EXPLICIT_SEEK_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdReadStartModel{"PSX_CD_READ_START_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdSourceClockTape{"PSX_CD_SOURCE_CLOCK_TAPE", nonempty_text, ReadAt::EachUse};
const CdModelText kCdSourceClockTapeExtension{"PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", nonempty_text, ReadAt::EachUse};
const CdModelText kCdDriveModel{"PSX_CD_DRIVE_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdInitDrawOrder{"PSX_CD_INIT_DRAW_ORDER", nonempty_text, ReadAt::EachUse};
const CdModelText kCdCddaModel{"PSX_CD_CDDA_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdDmaModel{"PSX_CD_DMA_MODEL", nonempty_text, ReadAt::EachUse};
const CdModelText kCdTrayModel{"PSX_CD_TRAY_MODEL", nonempty_text, ReadAt::EachUse};

const env::Switch<bool> kCdDmaTrace{"PSX_CD_DMA_TRACE", set_and_not_zero, ReadAt::FirstUse};
const env::Switch<bool> kCdBisect{"PSX_RB_CD_BISECT", set_and_not_zero, ReadAt::FirstUse};
// Stricter than the two above: "10" turns it on, but "2" or "yes" does not.
const env::Switch<bool> kPostLoadProbe{"PSX_POST_LOAD_PROBE", env::starts_with_one, ReadAt::EachUse};

} // namespace psx::switches
