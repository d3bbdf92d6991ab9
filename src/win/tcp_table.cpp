#include "win/tcp_table.h"

#include <iphlpapi.h>

#include <algorithm>
#include <cstring>

#include "win/system_libraries.h"

IpAddress IpAddressOf(const SOCKADDR_INET& address) {
    IpAddress ip{};
    if (address.si_family == AF_INET6) {
        memcpy(ip.data(), &address.Ipv6.sin6_addr, ip.size());
    } else {
        ip[10] = ip[11] = 0xFF;
        memcpy(ip.data() + 12, &address.Ipv4.sin_addr, 4);
    }
    return ip;
}

namespace {
// One of the system's tables of TCP connections with their owners, as it gives it; nothing when it
// cannot be read.
std::optional<std::vector<char>> TcpTable(ULONG family) {
    const auto& ip = IpHlpApi();
    std::vector<char> table;
    DWORD size = 0;
    // The table may grow between the call that sizes it and the one that fills it (other programs open
    // connections meanwhile): room for more rows than it said.
    for (int attempt = 0; attempt < 3; ++attempt) {
        table.resize(size + size / 2);
        size = static_cast<DWORD>(table.size());
        const DWORD result = ip.GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE,
                                                    family, TCP_TABLE_OWNER_PID_ALL, 0);
        if (result == NO_ERROR)
            return table;
        if (result != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
    }
    return std::nullopt;
}

// Calls `onRow(state, remote, remotePort, localPort, pid)` for each row of a table of `Table` rows.
template <typename Table, typename Row, typename F> void ForEachRow(const std::vector<char>& bytes, F&& onRow) {
    if (bytes.size() < offsetof(Table, table))
        return;
    const auto* rows = reinterpret_cast<const Table*>(bytes.data());
    const size_t fits = (bytes.size() - offsetof(Table, table)) / sizeof(Row);
    for (DWORD i = 0; i < std::min<size_t>(rows->dwNumEntries, fits); ++i)
        onRow(rows->table[i]);
}
} // namespace

std::optional<std::vector<uint16_t>> EstablishedConnections(const std::vector<IpAddress>& addresses,
                                                            uint16_t port, DWORD serverPid) {
    std::vector<uint16_t> found;
    const auto consider = [&](DWORD state, const IpAddress& remote, DWORD remotePort, DWORD localPort,
                              DWORD pid) {
        if (state != MIB_TCP_STATE_ESTAB || PortInHostOrder(remotePort) != port)
            return;
        if (std::find(addresses.begin(), addresses.end(), remote) == addresses.end())
            return;
        if (serverPid != 0 && pid != 0 && pid != serverPid)
            return;
        found.push_back(PortInHostOrder(localPort));
    };
    const std::optional<std::vector<char>> v4 = TcpTable(AF_INET);
    if (v4)
        ForEachRow<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(*v4, [&](const MIB_TCPROW_OWNER_PID& row) {
            SOCKADDR_INET remote{};
            remote.si_family = AF_INET;
            remote.Ipv4.sin_addr.s_addr = row.dwRemoteAddr;
            consider(row.dwState, IpAddressOf(remote), row.dwRemotePort, row.dwLocalPort, row.dwOwningPid);
        });
    const std::optional<std::vector<char>> v6 = TcpTable(AF_INET6);
    if (v6)
        ForEachRow<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(*v6, [&](const MIB_TCP6ROW_OWNER_PID& row) {
            IpAddress remote{};
            memcpy(remote.data(), row.ucRemoteAddr, remote.size());
            consider(row.dwState, remote, row.dwRemotePort, row.dwLocalPort, row.dwOwningPid);
        });
    // A connection found is one; none found says nothing when a table that may list it was not read (any
    // address may be in the IPv6 table, from a dual-stack socket).
    if (!found.empty() || (v4 && v6))
        return found;
    return std::nullopt;
}
