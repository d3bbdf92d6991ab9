// The system's tables of TCP connections, IPv4 and IPv6, read for the connections to one server: how the
// window learns whether the remote-control server's own connection to the support server is up.
#pragma once
#include <winsock2.h>
#include <ws2ipdef.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// An address of either family in IPv6 form, an IPv4 address as ::ffff:a.b.c.d: Windows lists a
// connection made from a dual-stack socket to an IPv4 address that way, in its IPv6 table.
using IpAddress = std::array<uint8_t, 16>;
IpAddress IpAddressOf(const SOCKADDR_INET& address);

// A port as the network orders its two bytes, in the host's order: Winsock's own ntohs would be the one
// thing taken from it at load time.
inline uint16_t PortInHostOrder(uint32_t networkOrder) {
    return static_cast<uint16_t>(((networkOrder & 0xFF) << 8) | ((networkOrder >> 8) & 0xFF));
}

// The local ports (host order) of the established connections to one of `addresses` on `port` that
// `serverPid` owns, or that no process is said to own (Wine gives no owner for any connection; Windows
// gives one for each), from the IPv4 and the IPv6 tables of connections. Nothing when neither table can
// be read, or when the one that cannot be read might hold the connection: nothing is known then.
// Throws AppError when the library of the tables cannot be loaded.
std::optional<std::vector<uint16_t>> EstablishedConnections(const std::vector<IpAddress>& addresses,
                                                            uint16_t port, DWORD serverPid);
