// Stand-in for the launcher's binding stores, not built yet: the zapper switches stay in
// the model until the NES store keeps them. The bindings front's own file replaces this.
#include "launcher/launcher_binds.h"

void launcher_binds_set_zapper(int, int) {}
