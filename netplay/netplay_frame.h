/* The netplay session's part of each host frame. Without a transport every frame is
 * local: nothing to finish, admit, resume or catch up. */
#ifndef VDZ_NETPLAY_NETPLAY_FRAME_H
#define VDZ_NETPLAY_NETPLAY_FRAME_H

#include <stdint.h>

#include "codegen/seams/netplay.h"
#include "machine/exported.h"
#include "machine/seams/netplay.h"

PSX_BEGIN_DECLS

PSX_EXPORT void psx_netplay_finish_frame(void);
PSX_EXPORT void netplay_barrier_admit(int32_t pad_word);
PSX_EXPORT void psx_netplay_rb_flush_resume(void);
PSX_EXPORT int psx_netplay_rb_tip_holding(void);
PSX_EXPORT int psx_netplay_catchup_budget(void);
PSX_EXPORT void psx_netplay_catchup_consume_frame(void);

PSX_END_DECLS

#endif
