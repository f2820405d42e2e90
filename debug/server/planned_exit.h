// How the debug server's quit ends the process: through the front end's planned exit
// (runtime shutdown, cards flushed, host threads stopped), which start-up registers. Until
// then the origin is recorded and the process exits normally.
#pragma once

namespace psx::debug {

using PlannedExit = void (*)(const char* origin, int code);
void set_planned_exit(PlannedExit exit);
[[noreturn]] void planned_exit(const char* origin, int code);

} // namespace psx::debug
