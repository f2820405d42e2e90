/* The end-of-run survey of a comparison run (PSX_E_SURVEY = "1"): how often the CPU
 * boundaries met pending work in the GPU model, the source DMA, the interrupt slot and the
 * serial port's state machines, and the serial port's section sizes. */
#ifndef VDZ_GPU_SOURCE_SURVEY_H
#define VDZ_GPU_SOURCE_SURVEY_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Registered with the process exit handlers; prints nothing unless the survey is on. */
PSX_EXPORT void e_survey_report(void);

PSX_END_DECLS

#endif
