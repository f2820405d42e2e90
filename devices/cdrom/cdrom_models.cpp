#include "devices/cdrom/cdrom_models.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "devices/cdrom/cdrom_clock_tape.h"
#include "devices/cdrom/cdrom_switches.h"

namespace psx::cdrom {
namespace {

using Text = std::optional<std::string>;
using switches::CdModelText;

[[noreturn]] void refuse(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(2);
}

[[noreturn]] void refuse_value(const char* name, const std::string& value) {
    std::fprintf(stderr, "[CDROM] Unsupported %s=%s\n", name, value.c_str());
    std::fflush(stderr);
    std::exit(2);
}

bool is(const Text& t, const char* value) { return t && *t == value; }

// "default" or "octoshock-2.2.2"; true for the reference value.
bool two_way(const CdModelText& sw) {
    const Text t = sw.get();
    if (!t || *t == "default") return false;
    if (*t == "octoshock-2.2.2") return true;
    refuse_value(sw.name, *t);
}

bool drive_model_known(const std::string& v) {
    return v == "octoshock-2.7" || v == "octoshock-2.4.2" || v == "octoshock-2.6.2" || v == "nymashock-1.29.0" ||
           v == "nymashock-1.32.1";
}

struct Selection {
    const CdModelText* sw;
    bool on;
};

} // namespace

void select_models_at_reset() {
    // The five two-way models and the read start model.
    const Selection firmware{&switches::kCdFirmwareModel, two_way(switches::kCdFirmwareModel)};
    const Selection xa_eof{&switches::kCdXaEofModel, two_way(switches::kCdXaEofModel)};
    const Selection cold{&switches::kCdColdStatusModel, two_way(switches::kCdColdStatusModel)};
    const Selection toc{&switches::kCdTocSeekModel, two_way(switches::kCdTocSeekModel)};
    const Selection seek{&switches::kCdExplicitSeekModel, two_way(switches::kCdExplicitSeekModel)};
    const Selection pipeline{&switches::kCdReadStartModel,
                             is(switches::kCdReadStartModel.get(), "octoshock-2.2.2-pipeline")};

    // The clock tape and its extension.
    CdClockTape tape;
    bool tape_loaded = false;
    if (const Text path = switches::kCdSourceClockTape.get()) {
        tape_loaded = cd_tape_load(&tape, path->c_str());
        if (!tape_loaded || !toc.on || !seek.on || !pipeline.on)
            refuse("[CDROM] Source clock needs a valid tape, source seek models and source pipeline\n");
    }
    if (const Text path = switches::kCdSourceClockTapeExtension.get()) {
        CdClockTape longer;
        if (!tape_loaded || !cd_tape_load(&longer, path->c_str()) || longer.words.size() <= tape.words.size() ||
            !cd_tape_identity_matches(longer, tape.identity, (uint32_t)tape.words.size(), tape.cursor))
            refuse("[CDROM] Source clock extension must preserve the entire original tape prefix\n");
        longer.cursor = tape.cursor;
        longer.draws = tape.draws;
        tape = std::move(longer);
    }
    const Selection clock{&switches::kCdSourceClockTape, tape_loaded};

    // Drive model, its draw order, the CD audio model.
    const Text drive = switches::kCdDriveModel.get();
    if (drive && !drive_model_known(*drive)) refuse_value(switches::kCdDriveModel.name, *drive);
    if (drive && !tape_loaded) refuse("[CDROM] PSX_CD_DRIVE_MODEL needs the source clock tape\n");
    const Text order = switches::kCdInitDrawOrder.get();
    if (order && *order != "jitter-first" && *order != "floor-first")
        refuse_value(switches::kCdInitDrawOrder.name, *order);
    if (order && !drive) refuse("[CDROM] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL\n");
    const Text cdda = switches::kCdCddaModel.get();
    if (cdda && (*cdda != "octoshock-2.3" || !tape_loaded))
        refuse("[CDROM] Invalid source CDDA model or missing clock\n");
    const Selection drive_model{&switches::kCdDriveModel, drive.has_value()};
    const Selection cdda_model{&switches::kCdCddaModel, cdda.has_value()};

    // The DMA model; the tray model counts only beside "octoshock-2.7".
    const Selection dma{&switches::kCdDmaModel, is(switches::kCdDmaModel.get(), "octoshock-2.2.2")};
    const Selection tray{&switches::kCdTrayModel,
                         is(drive, "octoshock-2.7") && is(switches::kCdTrayModel.get(), "octoshock-2.10")};

    for (const Selection& s :
         {firmware, xa_eof, cold, toc, seek, pipeline, clock, drive_model, cdda_model, dma, tray}) {
        if (!s.on) continue;
        std::fprintf(stderr, "[CDROM] %s=%s selects a reference drive model, which is not built\n", s.sw->name,
                     s.sw->get().value_or("").c_str());
        std::fflush(stderr);
        std::exit(2);
    }
}

} // namespace psx::cdrom
