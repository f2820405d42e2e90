/* What a player reads when a match ended or could not start, and the refusal of a
 * controller that cannot take part. Pure functions: no state, no socket. */
#ifndef VDZ_NETPLAY_MATCH_TEXTS_H
#define VDZ_NETPLAY_MATCH_TEXTS_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The message of an exit reason code ("netplay_peer_disconnect", ...); null when unknown. */
PSX_EXPORT const char* netplay_exit_reason_text(const char* code);

/* Failure kinds of a start that returned -3. */
enum {
    PSX_NETPLAY_FAIL_BIND = 1,    /* the local port could not be bound */
    PSX_NETPLAY_FAIL_ADDRESS = 2, /* the bind text is not an address and a port */
    PSX_NETPLAY_FAIL_SOCKET = 3,  /* no socket */
    PSX_NETPLAY_FAIL_PEER = 4     /* the peer's address could not be used */
};
/* The start-failure message for a result code, into out (truncated to size). A build
 * without the transport (built_with_transport 0) always says so. */
PSX_EXPORT void netplay_start_failure_text(int code, int built_with_transport, const char* bind, const char* peer,
                                           int kind, int sys_errno, const char* sys_text, char* out, size_t size);
/* The same with the addresses masked, for reports that leave the machine. */
PSX_EXPORT void netplay_start_failure_report_text(int code, int built_with_transport, const char* bind,
                                                  const char* peer, int kind, int sys_errno, const char* sys_text,
                                                  char* out, size_t size);
/* 1 address in use, 2 access denied, 3 address not available, 0 anything else. */
PSX_EXPORT int bind_error_kind(int sys_errno);

/* Seat kinds of the match's input port. */
enum { PSX_SEAT_PAD = 0, PSX_SEAT_MOUSE = 1, PSX_SEAT_NEGCON = 2, PSX_SEAT_GUNCON = 3 };
/* 1, with the player's text in out, for every kind but a pad or the keyboard (0, ""). */
PSX_EXPORT int netplay_seat_refusal(int kind, int port, char* out, size_t size);

PSX_END_DECLS

#endif
