// Stand-in for the multitap: none is ever plugged in, so no pad sits on one. (The analog
// flag a multitap would carry is the port's own and kept there.) The multitap replaces
// this file as a whole.
#include "devices/sio/sio.h"

extern "C" {

void sio_set_multitap(int) {}
void sio_set_multitap_port(int) {}
int sio_get_multitap(void) { return 0; }
int sio_get_multitap_port(void) { return 0; }
int sio_pad_on_multitap(void) { return 0; }

} // extern "C"
