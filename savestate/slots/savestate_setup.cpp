#include "savestate/slots/savestate_setup.h"

#include "savestate/routes/input_route_session.h"

