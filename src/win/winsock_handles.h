// Owning wrappers for the Windows Sockets objects of the HTTP client. Only Winsock makes them, so the
// library is loaded by the time one is closed.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include "win/unique_handle.h"
#include "win/winsock_library.h"

namespace winsock_handles_detail {
inline void CloseSocketFn(SOCKET s) {
    Winsock().closesocket(s);
}
inline void CloseEventFn(WSAEVENT e) {
    Winsock().WSACloseEvent(e);
}
inline void FreeAddrInfoFn(addrinfo* a) {
    Winsock().freeaddrinfo(a);
}
} // namespace winsock_handles_detail

using UniqueSocket =
    UniqueAny<SOCKET, EmptyIs<SOCKET, INVALID_SOCKET>, winsock_handles_detail::CloseSocketFn>;
using UniqueWsaEvent = UniqueAny<WSAEVENT, EmptyIs<WSAEVENT, nullptr>, winsock_handles_detail::CloseEventFn>;
// The list getaddrinfo gives.
using UniqueAddrInfo =
    UniqueAny<addrinfo*, EmptyIs<addrinfo*, nullptr>, winsock_handles_detail::FreeAddrInfoFn>;
