// What the layers above the machine core answer when nothing has armed them, for test
// programs that link only the core's layer libraries. Names whose idle answer is not zero
// go here; tests/support/make_seam_fakes.py writes the rest and skips the names below.
// Every such name is now reached through a seam table whose entry starts at its idle
// answer, so none is left.
#include <cstdint>
