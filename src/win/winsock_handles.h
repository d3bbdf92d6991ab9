// Owning wrappers for the Windows Sockets objects of the HTTP client.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include "win/unique_handle.h"

namespace winsock_handles_detail {
inline void CloseSocketFn(SOCKET s) {
    closesocket(s);
}
inline void CloseEventFn(WSAEVENT e) {
    WSACloseEvent(e);
}
inline void FreeAddrInfoFn(addrinfo* a) {
    freeaddrinfo(a);
}
} // namespace winsock_handles_detail

using UniqueSocket =
    UniqueAny<SOCKET, EmptyIs<SOCKET, INVALID_SOCKET>, winsock_handles_detail::CloseSocketFn>;
using UniqueWsaEvent = UniqueAny<WSAEVENT, EmptyIs<WSAEVENT, nullptr>, winsock_handles_detail::CloseEventFn>;
// The list getaddrinfo gives.
using UniqueAddrInfo =
    UniqueAny<addrinfo*, EmptyIs<addrinfo*, nullptr>, winsock_handles_detail::FreeAddrInfoFn>;
