/*
 * Prints the counters gathered in g_e_survey to stderr as a few tagged lines, once the survey
 * switch has been checked. The counters are only read here and not reset, so a second call would
 * print them again. The serial port's section sizes are not counters; they are fetched through the
 * device seam at print time.
 */
#include "gpu/source/source_survey.h"

#include <cstdint>
#include <cstdio>

#include "gpu/gpu_switches.h"
#include "gpu/seams/devices.h"
#include "machine/kernel/step_boundary.h"

extern "C" void e_survey_report(void) {
    if (!psx::switches::kESurvey.get()) return;
    using ull = unsigned long long;
    const PsxESurveyCounters& s = g_e_survey;
    std::fprintf(stderr,
                 "[e-survey] boundaries=%llu queue_nonzero=%llu words_nonzero=%llu words_total=%llu "
                 "budget_nonzero=%llu\n",
                 ull(s.boundaries), ull(s.queue_nonzero), ull(s.words_nonzero), ull(s.words_total),
                 ull(s.budget_nonzero));
    std::fprintf(stderr, "[e-survey] source-dma live: upload=%llu ll=%llu spu=%llu (of %llu boundaries)\n",
                 ull(s.dma_upload_live), ull(s.dma_ll_live), ull(s.dma_spu_live), ull(s.boundaries));
    std::fprintf(
        stderr, "[e-survey] IRQ_TIMING transient: source_irq_slot_nonzero=%llu s_defer_switch_nonzero=%llu (of %llu)\n",
        ull(s.irq_slot_live), ull(s.defer_switch_live), ull(s.boundaries));
    std::fprintf(stderr, "[e-survey] source-sio fsm live: pad_ack=%llu memcard=%llu (of %llu boundaries)\n",
                 ull(s.sio_pad_ack_live), ull(s.sio_memcard_live), ull(s.boundaries));
    // The array starts at zero, and its entries are printed in the order the format names them,
    // pads first and mc_slots last.
    uint32_t sizes[5] = {};
    psx::gpu_devices_seams.sio_source_survey_sizes(sizes);
    std::fprintf(stderr,
                 "[e-survey] source-sio sizes: pads=%u memcard=%u fsm_pace=%u unemitted_scalars=%u mc_slots=%u\n",
                 sizes[0], sizes[1], sizes[2], sizes[3], sizes[4]);
}
