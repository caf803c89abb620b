// SPDX-License-Identifier: Apache-2.0
// The socket headers of each system.
#ifndef PRNINFO_TRANSPORT_SOCKET_HEADERS_H
#define PRNINFO_TRANSPORT_SOCKET_HEADERS_H

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#endif
