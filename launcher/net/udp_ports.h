/* Local UDP ports for netplay, found by binding a throw-away socket, and the port part of
 * the host:port texts the player types. Stateless; UI thread. */
#ifndef VDZ_LAUNCHER_UDP_PORTS_H
#define VDZ_LAUNCHER_UDP_PORTS_H

#include <stddef.h>

#include "machine/exported.h"

#define LAUNCHER_DEFAULT_GAME_PORT 7777
#define LAUNCHER_FIRST_GUEST_PORT 7778
#define LAUNCHER_PORT_TRIES 32

PSX_BEGIN_DECLS

/* 1 when an IPv4 UDP socket binds 0.0.0.0:port right now, else 0. */
PSX_EXPORT int launcher_udp_port_available(int port);
/* The first port from first (outside 1..65535: 7777) that binds within tries probes (0 or
 * less: 32), never past 65535; else -1. */
PSX_EXPORT int launcher_udp_find_free_port(int first, int tries);
/* 0 with buf holding "0.0.0.0:<port>" for the first free guest port, else -1 (also for
 * a buffer under 16 bytes). */
PSX_EXPORT int launcher_udp_prepare_guest_bind(char* buf, size_t size);
/* The port after the last ":" of an endpoint, or 7777. */
PSX_EXPORT int launcher_endpoint_port(const char* endpoint);
/* Replaces the endpoint's port in place: 0, or -1 with buf unchanged. */
PSX_EXPORT int launcher_endpoint_set_port(char* buf, size_t size, int port);

PSX_END_DECLS

#endif
