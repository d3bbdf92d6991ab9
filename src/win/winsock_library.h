// Winsock, loaded from the system directory (win/system_dll.h) by the first update check (F6) rather
// than at start-up, which it would slow down. Same contract as win/system_libraries.h: the accessor
// throws AppError, in French and naming the library, when it cannot be had.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

struct WinsockFunctions {
    decltype(&::WSAStartup) WSAStartup;
    decltype(&::WSACleanup) WSACleanup;
    decltype(&::WSAGetLastError) WSAGetLastError;
    decltype(&::WSACreateEvent) WSACreateEvent;
    decltype(&::WSACloseEvent) WSACloseEvent;
    decltype(&::WSAEventSelect) WSAEventSelect;
    decltype(&::WSAEnumNetworkEvents) WSAEnumNetworkEvents;
    decltype(&::getaddrinfo) getaddrinfo;
    decltype(&::freeaddrinfo) freeaddrinfo;
    decltype(&::socket) socket;
    decltype(&::setsockopt) setsockopt;
    decltype(&::connect) connect;
    decltype(&::bind) bind;
    decltype(&::getsockname) getsockname;
    decltype(&::send) send;
    decltype(&::recv) recv;
    decltype(&::closesocket) closesocket;
};
const WinsockFunctions& Winsock();
