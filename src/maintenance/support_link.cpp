#include "maintenance/support_link.h"

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "win/name_lookup.h"
#include "win/threads.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/winsock_handles.h"

namespace {
constexpr char kLookRefused[] = "Impossible de vérifier la liaison au support :";

// A port as the network orders its two bytes, in the host's order: Winsock's own ntohs would be the one
// thing taken from it at load time.
uint16_t PortOf(DWORD networkOrder) {
    return static_cast<uint16_t>(((networkOrder & 0xFF) << 8) | ((networkOrder >> 8) & 0xFF));
}
} // namespace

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
    // The table may grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        table.resize(size);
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
        if (state != MIB_TCP_STATE_ESTAB || PortOf(remotePort) != port)
            return;
        if (std::find(addresses.begin(), addresses.end(), remote) == addresses.end())
            return;
        if (serverPid != 0 && pid != 0 && pid != serverPid)
            return;
        found.push_back(PortOf(localPort));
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

// What the look's thread and the look share, beside the name's resolution; the last of the two frees it.
struct SupportLook::Shared {
    Event cancel{kLookRefused};
    bool tryPort = false;
    // Written by the thread before the resolution's `done` is set.
    std::vector<SOCKADDR_INET> found; // both families, as the name's lookup gave them
    int lookupError = 0;
    std::vector<IpAddress> addresses;
    SupportReason reason = SupportReason::Other;
    int code = 0;
    volatile LONG ownPort = 0; // written by the thread before it connects
};

namespace {

SupportReason ReasonOfLookup(int code) {
    switch (NameFailureOf(code)) {
    case NameFailure::Unknown:
        return SupportReason::NameUnknown;
    case NameFailure::ServerSilent:
        return SupportReason::NameServerSilent;
    case NameFailure::Other:
        break;
    }
    return SupportReason::Other;
}

SupportReason ReasonOfConnect(int code) {
    switch (code) {
    case 0:
        return SupportReason::Answers;
    case WSAECONNREFUSED:
        return SupportReason::Refused;
    case WSAETIMEDOUT:
        return SupportReason::NoAnswer;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
        return SupportReason::NetworkUnreachable;
    default:
        return SupportReason::Other;
    }
}

// 0 when `address` answered within kTryMs, else the socket's error (WSAETIMEDOUT when nothing came).
int TryConnect(SupportLook::Shared& look, const SOCKADDR_INET& address) {
    const auto& ws = Winsock();
    const int family = address.si_family;
    const int length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const UniqueSocket s(ws.socket(family, SOCK_STREAM, IPPROTO_TCP));
    const UniqueWsaEvent event(ws.WSACreateEvent());
    if (!s || !event)
        return ws.WSAGetLastError();
    // Bound first, so that its port is known before the connection shows in the system's table: the
    // window must never take the program's own connection for the server's.
    SOCKADDR_INET local{};
    local.si_family = static_cast<ADDRESS_FAMILY>(family);
    int localLength = length;
    if (ws.bind(s.get(), reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        ws.getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ws.WSAEventSelect(s.get(), event.get(), FD_CONNECT) != 0)
        return ws.WSAGetLastError();
    // Both families keep the port at the same place.
    InterlockedExchange(&look.ownPort, PortOf(local.Ipv4.sin_port));
    if (ws.connect(s.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return 0;
    if (const int code = ws.WSAGetLastError(); code != WSAEWOULDBLOCK)
        return code;
    const HANDLE waits[] = {event.get(), look.cancel.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, SupportLook::kTryMs) != WAIT_OBJECT_0)
        return WSAETIMEDOUT;
    WSANETWORKEVENTS events{};
    if (ws.WSAEnumNetworkEvents(s.get(), event.get(), &events) != 0)
        return ws.WSAGetLastError();
    return events.iErrorCode[FD_CONNECT_BIT];
}

// On the lookup's thread, once the name is looked up: what it found, and the try at the port.
void AfterTheName(SupportLook::Shared& look) {
    for (const SOCKADDR_INET& a : look.found)
        look.addresses.push_back(IpAddressOf(a));
    if (look.found.empty()) {
        look.reason = ReasonOfLookup(look.lookupError);
        look.code = look.lookupError;
    } else if (look.tryPort) {
        look.code = TryConnect(look, look.found.front());
        look.reason = ReasonOfConnect(look.code);
    }
}

} // namespace

SupportLook::SupportLook(const std::string& host, uint16_t port, bool tryPort)
    : name_(std::make_shared<Resolution>()), shared_(std::make_shared<Shared>()) {
    name_->done = Event(kLookRefused);
    shared_->tryPort = tryPort;
    // Both families are looked up: the lookup's own result (IPv4 only) goes unused.
    const auto bothFamilies = [look = shared_](const std::string& name, uint16_t at) {
        look->found = SystemResolveAnyFamily(name, at, look->lookupError);
        return std::vector<sockaddr_in>{};
    };
    StartLookup(name_, bothFamilies, host, port, [look = shared_](Resolution&) { AfterTheName(*look); });
}

SupportLook::~SupportLook() {
    shared_->cancel.Set();
}

bool SupportLook::Done() const {
    return WaitForSingleObject(name_->done.get(), 0) == WAIT_OBJECT_0;
}

const std::vector<IpAddress>& SupportLook::Addresses() const {
    return shared_->addresses;
}

SupportReason SupportLook::Reason() const {
    return shared_->reason;
}

int SupportLook::Code() const {
    return shared_->code;
}

uint16_t SupportLook::OwnPort() const {
    return static_cast<uint16_t>(InterlockedCompareExchange(&shared_->ownPort, 0, 0));
}

ChannelMonitor::ChannelMonitor(std::string host, uint16_t port, HANDLE server, uint64_t nowMs)
    : host_(std::move(host)), port_(port), server_(server), serverPid_(server ? GetProcessId(server) : 0),
      watch_(nowMs) {}

void ChannelMonitor::ReadTables() {
    // Reading the tables costs Wine some 25 ms of a core: at most once a second of real time, however
    // fast the ticks come.
    const ULONGLONG realMs = GetTickCount64();
    if (tableRead_ && realMs - lastTableMs_ < kTableEveryMs)
        return;
    tableRead_ = true;
    lastTableMs_ = realMs;
    linked_ = false;
    if (addresses_.empty())
        return;
    const std::optional<std::vector<uint16_t>> ports = EstablishedConnections(addresses_, port_, serverPid_);
    if (look_)
        ownPort_ = look_->OwnPort(); // after the tables: a connection listed there was bound before
    if (ports)
        linked_ = std::any_of(ports->begin(), ports->end(), [this](uint16_t p) { return p != ownPort_; });
    else
        linked_.reset();
}

ChannelState ChannelMonitor::Look(uint64_t nowMs) {
    const bool serverRuns = !server_ || WaitForSingleObject(server_, 0) == WAIT_TIMEOUT;
    if (!serverRuns) {
        look_.reset();
        return watch_.Look(nowMs, false, false);
    }
    // The name's addresses are looked up once at the start, and again by each look at the port.
    if (!named_) {
        named_ = true;
        look_ = std::make_unique<SupportLook>(host_, port_, false);
    }
    bool reasonKnown = false;
    if (look_ && look_->Done()) {
        if (!look_->Addresses().empty())
            addresses_ = look_->Addresses();
        if (lookTriesPort_) {
            reason_ = look_->Reason();
            reasonCode_ = look_->Code();
            reasonKnown = true;
        }
        ownPort_ = look_->OwnPort();
        look_.reset();
        lookTriesPort_ = false;
    }
    ReadTables();
    if (!linked_) {
        // The tables cannot be read: the window says what it knows, that the server is trying, never a
        // reason that may be false.
        watch_.CannotTell(nowMs);
        return watch_.State();
    }
    watch_.Look(nowMs, true, *linked_);
    if (reasonKnown)
        watch_.ReasonFound();
    // One look at a time: the first lookup of the name may still run when the wait runs out.
    if (!look_ && watch_.TakeReasonDue(nowMs)) {
        look_ = std::make_unique<SupportLook>(host_, port_, true);
        lookTriesPort_ = true;
    }
    return watch_.State();
}
