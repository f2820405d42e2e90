/*
 * Parses the projection scale strictly and gives the mod runtime two callbacks, which look up the
 * selected disc each time they are called.
 */
#include "app/stages/startup_routines.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "devices/cdrom/cdrom.h"
#include "modrt/plan/mod_runtime.h"

extern "C" int psx_projection_scale_parse(const char* text, double* out) {
    if (!text || !out) return 0;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || errno == ERANGE) return 0;
    for (; *end; ++end)
        if (!std::isspace((unsigned char)*end)) return 0;
    // strtod also accepts "inf" and "nan"; a NaN would slip through both comparisons, so
    // finiteness is tested first.
    if (!std::isfinite(v) || v <= 0.0 || v > 8.0) return 0;
    *out = v;
    return 1;
}

namespace psx::app {

const char* mounted_disc_path() { return cdrom_disc_roster_path(cdrom_disc_selected()); }
int mounted_disc_index() { return cdrom_disc_selected(); }

void register_mounted_disc_resolver() {
    if (cdrom_disc_roster_count() > 1) mod_runtime_set_mounted_disc_resolver(mounted_disc_path, mounted_disc_index);
}

} // namespace psx::app
