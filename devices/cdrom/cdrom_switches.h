// Environment switches of the CD-ROM drive (table: cdrom_switches.cpp). The model
// variables are read at every drive reset; an empty value counts as unset.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

using CdModelText = env::Switch<std::optional<std::string>>;

// "default" or "octoshock-2.2.2".
extern const CdModelText kCdFirmwareModel;     // "PSX_CD_FIRMWARE_MODEL": Test 0x20's version reply
extern const CdModelText kCdXaEofModel;        // "PSX_CD_XA_EOF_MODEL": XA end-of-file handling
extern const CdModelText kCdColdStatusModel;   // "PSX_CD_COLD_STATUS_MODEL": reset status and GetStat
extern const CdModelText kCdTocSeekModel;      // "PSX_CD_TOC_SEEK_MODEL": ReadTOC seeks to the start
extern const CdModelText kCdExplicitSeekModel; // "PSX_CD_EXPLICIT_SEEK_MODEL": SeekL/SeekP by distance
// "octoshock-2.2.2-pipeline" enables; anything else is the default.
extern const CdModelText kCdReadStartModel; // "PSX_CD_READ_START_MODEL"
// Paths of the reference clock tape and of a longer tape that extends it.
extern const CdModelText kCdSourceClockTape;          // "PSX_CD_SOURCE_CLOCK_TAPE"
extern const CdModelText kCdSourceClockTapeExtension; // "PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION"
// Reference drive model, its Init draw order, CD audio, DMA and tray models.
extern const CdModelText kCdDriveModel;    // "PSX_CD_DRIVE_MODEL"
extern const CdModelText kCdInitDrawOrder; // "PSX_CD_INIT_DRAW_ORDER"
extern const CdModelText kCdCddaModel;     // "PSX_CD_CDDA_MODEL"
extern const CdModelText kCdDmaModel;      // "PSX_CD_DMA_MODEL": "octoshock-2.2.2" enables
extern const CdModelText kCdTrayModel;     // "PSX_CD_TRAY_MODEL": "octoshock-2.10"

// "PSX_CD_DMA_TRACE": set and not "0" traces every word DMA channel 3 takes; read once.
extern const env::Switch<bool> kCdDmaTrace;
// "PSX_RB_CD_BISECT": set and not "0" writes the read-arm line of the bisect log.
extern const env::Switch<bool> kCdBisect;
// "PSX_POST_LOAD_PROBE": starting with '1' logs the post-load boost's caps.
extern const env::Switch<bool> kPostLoadProbe;

} // namespace psx::switches
