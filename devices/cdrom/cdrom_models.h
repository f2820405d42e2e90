// The drive's timing and quirk models, chosen at each reset by the PSX_CD_ model
// variables. Only the default drive is built: a reference model selected by a valid value
// stops the reset instead of running the default drive under its name.
#pragma once

namespace psx::cdrom {

// Reads and checks every model variable; a bad or inconsistent value, or a reference
// model, prints its line on standard error and ends the process with status 2.
void select_models_at_reset();

} // namespace psx::cdrom
