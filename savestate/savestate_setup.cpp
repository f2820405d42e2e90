#include "savestate/savestate_setup.h"

#include "savestate/input_route_session.h"

