// Bring-up of the console's devices: each one attaches its register windows, its DMA
// port and its clock units to the machine.
#pragma once

namespace psx {

// Attaches the GPU, the CD-ROM drive, the SPU, the serial port and the MDEC. Run once
// the machine is set up for a session (and by tests that reset the machine); running it
// again changes nothing.
void console_devices_attach();
// Hands the machine the device calls it makes through its seam table (every attach does).
void devices_fill_machine_seams();
// Hands the GPU the device calls it makes through its seam table (the motion decoder's and
// the serial port's attach do).
void devices_fill_gpu_seams();

} // namespace psx
