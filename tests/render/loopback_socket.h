// A listening socket on this machine's loopback address at a free port, for the tests' own servers.
#pragma once

#include <winsock2.h>

// Starts the socket library (the caller ends it with WSACleanup) and listens; port gets the port.
inline SOCKET Loopback_Listen(int* port)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int size = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    *port = ntohs(a.sin_port);
    listen(s, 4);
    return s;
}
