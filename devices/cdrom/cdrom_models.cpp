/*
 * Turns the model switches into one Models value at a drive reset and loads the recorded tape the
 * reference clock draws from. The checks follow their dependencies: the tape needs both seek
 * models and the pipeline, the tape extension, drive model and CD audio model need the tape, and
 * the draw order needs a drive model. A combination that fails one of these checks ends the
 * process, so the caller gets no half-valid result.
 */
#include "devices/cdrom/cdrom_models.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "devices/cdrom/cdrom_switches.h"

namespace psx::cdrom {
namespace {

using Text = std::optional<std::string>;
using switches::CdModelText;

[[noreturn]] void refuse_value(const char* name, const std::string& value) {
    std::fprintf(stderr, "[CDROM] Unsupported %s=%s\n", name, value.c_str());
    std::fflush(stderr);
    std::exit(2);
}

// An unset switch and a different value both give false; refusing unknown values is left to the
// caller.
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

} // namespace

void refuse_unqualified(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(2);
}

Models select_models_at_reset(CdClockTape& tape) {
    Models m;
    m.firmware = two_way(switches::kCdFirmwareModel);
    m.xa_eof = two_way(switches::kCdXaEofModel);
    m.cold_status = two_way(switches::kCdColdStatusModel);
    m.toc_seek = two_way(switches::kCdTocSeekModel);
    m.explicit_seek = two_way(switches::kCdExplicitSeekModel);
    m.pipeline = is(switches::kCdReadStartModel.get(), "octoshock-2.2.2-pipeline");

    // The old tape is replaced first, so a reset without a tape path keeps no words or cursor from
    // the previous run.
    tape = CdClockTape{};
    if (const Text path = switches::kCdSourceClockTape.get()) {
        m.clock = cd_tape_load(&tape, path->c_str());
        if (!m.clock || !m.toc_seek || !m.explicit_seek || !m.pipeline)
            refuse_unqualified("[CDROM] Source clock needs a valid tape, source seek models and source pipeline\n");
    }
    if (const Text path = switches::kCdSourceClockTapeExtension.get()) {
        CdClockTape longer;
        // The extension must be strictly longer and match the loaded words: a tape of 1000 words
        // needs at least 1001, the first 1000 of them unchanged.
        if (!m.clock || !cd_tape_load(&longer, path->c_str()) || longer.words.size() <= tape.words.size() ||
            !cd_tape_identity_matches(longer, tape.identity, (uint32_t)tape.words.size(), tape.cursor))
            refuse_unqualified("[CDROM] Source clock extension must preserve the entire original tape prefix\n");
        // The cursor and the draw count move over with it, so the next draw reads the word it
        // would have read from the shorter tape.
        longer.cursor = tape.cursor;
        longer.draws = tape.draws;
        tape = std::move(longer);
    }

    const Text drive = switches::kCdDriveModel.get();
    if (drive && !drive_model_known(*drive)) refuse_value(switches::kCdDriveModel.name, *drive);
    if (drive && !m.clock) refuse_unqualified("[CDROM] PSX_CD_DRIVE_MODEL needs the source clock tape\n");
    const Text order = switches::kCdInitDrawOrder.get();
    if (order && *order != "jitter-first" && *order != "floor-first")
        refuse_value(switches::kCdInitDrawOrder.name, *order);
    if (order && !drive) refuse_unqualified("[CDROM] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL\n");
    m.drive = drive.has_value();
    // A nymashock value sets drive but none of these three flags, so spins_up() stays false for
    // it.
    m.os27 = is(drive, "octoshock-2.7");
    m.os242 = is(drive, "octoshock-2.4.2");
    m.os262 = is(drive, "octoshock-2.6.2");
    // The octoshock drives draw the jitter first, the nymashock ones the floor.
    m.jitter_first = m.os27 || m.os242 || m.os262;
    // An explicit order overrides the one the drive model implies.
    if (order) m.jitter_first = *order == "jitter-first";

    const Text cdda = switches::kCdCddaModel.get();
    if (cdda && (*cdda != "octoshock-2.3" || !m.clock))
        refuse_unqualified("[CDROM] Invalid source CDDA model or missing clock\n");
    m.cdda = cdda.has_value();

    m.dma = is(switches::kCdDmaModel.get(), "octoshock-2.2.2");
    m.tray = m.os27 && is(switches::kCdTrayModel.get(), "octoshock-2.10");
    return m;
}

} // namespace psx::cdrom
