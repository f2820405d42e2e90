// What a run does until game sessions can be set up: bring the machine core up, run the
// run loop once and report what it could do.
#pragma once

namespace psx::app {
int run_machine_self_test();
}
