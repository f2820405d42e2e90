// Seam entries are defined in the core, whose own table (the halt's) uses them too; the
// seam headers above it include them from here.
#ifndef VDZ_MACHINE_SEAMS_SEAM_ENTRY_H
#define VDZ_MACHINE_SEAMS_SEAM_ENTRY_H

#include "machine/core/seam_entry.h"

#endif
