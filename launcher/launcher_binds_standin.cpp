// Stand-in for the binding stores, which are not built yet: the model's zapper switches
// stay in the model until the NES store can keep them.
#include "launcher/launcher_binds.h"

void launcher_binds_set_zapper(int, int) {}
