// A listener on a port of the loopback that the system chooses, and a connection of the test's own to it,
// by way of either family: what the tests of the channel read in the system's tables of connections.
#pragma once
#include <winsock2.h>
#include <ws2ipdef.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "win/tcp_table.h"


inline constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1, in the network's order

inline IpAddress Ipv4(uint32_t networkOrder) {
    SOCKADDR_INET a{};
    a.si_family = AF_INET;
    a.Ipv4.sin_addr.s_addr = networkOrder;
    return IpAddressOf(a);
}
inline const IpAddress kLoopback4 = Ipv4(kLoopback);
inline const IpAddress kLoopback6 = [] {
    SOCKADDR_INET a{};
    a.si_family = AF_INET6;
    a.Ipv6.sin6_addr.s6_addr[15] = 1; // ::1
    return IpAddressOf(a);
}();

// How the test's own connection reaches its listener on the loopback.
enum class Way {
    Ipv4,      // 127.0.0.1 from an IPv4 socket
    Ipv6,      // ::1
    DualStack, // 127.0.0.1 from an IPv6 socket, as ::ffff:127.0.0.1: listed in the IPv6 table
};

// A listener on a port of the loopback that the system chooses, and a connection of this process to it.
struct LoopbackPair {
    explicit LoopbackPair(Way way = Way::Ipv4) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        const int family = way == Way::Ipv6 ? AF_INET6 : AF_INET;
        listener = socket(family, SOCK_STREAM, IPPROTO_TCP);
        SOCKADDR_INET at{};
        at.si_family = static_cast<ADDRESS_FAMILY>(family);
        if (family == AF_INET)
            at.Ipv4.sin_addr.s_addr = kLoopback;
        else
            at.Ipv6.sin6_addr.s6_addr[15] = 1;
        int length = sizeof at;
        bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        listen(listener, 4);
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.Ipv4.sin_port);
        SOCKADDR_INET to = at;
        if (way == Way::DualStack) {
            to = SOCKADDR_INET{};
            to.si_family = AF_INET6;
            to.Ipv6.sin6_port = at.Ipv4.sin_port;
            to.Ipv6.sin6_addr.s6_addr[10] = to.Ipv6.sin6_addr.s6_addr[11] = 0xFF;
            memcpy(&to.Ipv6.sin6_addr.s6_addr[12], &at.Ipv4.sin_addr, 4);
        }
        client = socket(to.si_family, SOCK_STREAM, IPPROTO_TCP);
        const DWORD v6only = 0;
        if (way == Way::DualStack)
            setsockopt(client, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6only), sizeof v6only);
        connected = connect(client, reinterpret_cast<const sockaddr*>(&to),
                            to.si_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) == 0;
        SOCKADDR_INET local{};
        length = sizeof local;
        getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
        localPort = ntohs(local.Ipv4.sin_port);
    }
    ~LoopbackPair() {
        closesocket(client);
        closesocket(listener);
        WSACleanup();
    }
    SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET;
    uint16_t port = 0, localPort = 0;
    bool connected = false;
};
