/*
 * Runs each device's own attach function in a fixed order, GPU first, MDEC last.
 */
#include "devices/console_devices.h"

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"

void psx::console_devices_attach() {
    gpu_attach();
    cdrom_attach();
    spu_attach();
    sio_attach();
    mdec_attach();
}
