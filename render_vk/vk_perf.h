/* The Vulkan renderer's per-frame figures. */
#ifndef VDZ_RENDER_VK_VK_PERF_H
#define VDZ_RENDER_VK_VK_PERF_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The newest records (at most max_records, at most 256), oldest first, as a JSON array that
 * always fits the buffer; returns the text's length. */
PSX_EXPORT int vk_perf_json(char* buffer, size_t size, int max_records);

PSX_END_DECLS

#endif
