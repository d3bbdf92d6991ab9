#include "maintenance/support_link.h"

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <algorithm>

#include "core/errors.h"
#include "win/name_lookup.h"
#include "win/system_libraries.h"
#include "win/unique_handle.h"
#include "win/winsock_handles.h"

namespace {
// A port as the network orders its two bytes, in the host's order: Winsock's own ntohs would be the one
// thing taken from it at load time.
uint16_t PortOf(DWORD networkOrder) {
    return static_cast<uint16_t>(((networkOrder & 0xFF) << 8) | ((networkOrder >> 8) & 0xFF));
}
} // namespace

std::vector<uint16_t> EstablishedConnections(const std::vector<uint32_t>& addresses, uint16_t port,
                                             DWORD serverPid) {
    const auto& ip = IpHlpApi();
    std::vector<char> table;
    DWORD size = 0;
    // The table may grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        table.resize(size);
        const DWORD result = ip.GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE,
                                                    AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
        if (result == NO_ERROR)
            break;
        if (result != ERROR_INSUFFICIENT_BUFFER)
            return {};
        if (attempt == 2)
            return {};
    }
    std::vector<uint16_t> found;
    if (table.size() < sizeof(DWORD))
        return found;
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    const size_t fits =
        (table.size() - offsetof(MIB_TCPTABLE_OWNER_PID, table)) / sizeof(MIB_TCPROW_OWNER_PID);
    for (DWORD i = 0; i < std::min<size_t>(rows->dwNumEntries, fits); ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        if (row.dwState != MIB_TCP_STATE_ESTAB || PortOf(row.dwRemotePort) != port)
            continue;
        if (std::find(addresses.begin(), addresses.end(), row.dwRemoteAddr) == addresses.end())
            continue;
        if (serverPid != 0 && row.dwOwningPid != 0 && row.dwOwningPid != serverPid)
            continue;
        found.push_back(PortOf(row.dwLocalPort));
    }
    return found;
}

// What the look's thread and the look share, beside the name's resolution; the last of the two frees it.
struct SupportLook::Shared {
    UniqueHandle cancel{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool tryPort = false;
    // Written by the thread before the resolution's `done` is set.
    std::vector<uint32_t> addresses;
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
int TryConnect(SupportLook::Shared& look, const sockaddr_in& address) {
    const auto& ws = Winsock();
    const UniqueSocket s(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const UniqueWsaEvent event(ws.WSACreateEvent());
    if (!s || !event)
        return ws.WSAGetLastError();
    // Bound first, so that its port is known before the connection shows in the system's table: the
    // window must never take the program's own connection for the server's.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    int length = sizeof local;
    if (ws.bind(s.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ws.getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        ws.WSAEventSelect(s.get(), event.get(), FD_CONNECT) != 0)
        return ws.WSAGetLastError();
    InterlockedExchange(&look.ownPort, PortOf(local.sin_port));
    if (ws.connect(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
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
void AfterTheName(SupportLook::Shared& look, const Resolution& name) {
    for (const sockaddr_in& a : name.found)
        look.addresses.push_back(a.sin_addr.s_addr);
    if (name.found.empty()) {
        look.reason = ReasonOfLookup(name.error);
        look.code = name.error;
    } else if (look.tryPort) {
        look.code = TryConnect(look, name.found.front());
        look.reason = ReasonOfConnect(look.code);
    }
}

} // namespace

SupportLook::SupportLook(const std::string& host, uint16_t port, bool tryPort)
    : name_(std::make_shared<Resolution>()), shared_(std::make_shared<Shared>()) {
    name_->done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!name_->done || !shared_->cancel)
        throw AppError("Impossible de vérifier la liaison au support : le système refuse un événement.");
    shared_->tryPort = tryPort;
    StartLookup(name_, {}, host, port, [look = shared_](Resolution& name) { AfterTheName(*look, name); });
}

SupportLook::~SupportLook() {
    SetEvent(shared_->cancel.get());
}

bool SupportLook::Done() const {
    return WaitForSingleObject(name_->done.get(), 0) == WAIT_OBJECT_0;
}

const std::vector<uint32_t>& SupportLook::Addresses() const {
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
    // Reading the table costs Wine some 25 ms of a core: at most once a second of real time, however
    // fast the ticks come.
    const ULONGLONG realMs = GetTickCount64();
    if (!tableRead_ || realMs - lastTableMs_ >= kTableEveryMs) {
        tableRead_ = true;
        lastTableMs_ = realMs;
        linked_ = false;
        if (!addresses_.empty()) {
            const std::vector<uint16_t> ports = EstablishedConnections(addresses_, port_, serverPid_);
            if (look_)
                ownPort_ = look_->OwnPort(); // after the table: a connection listed there was bound before
            linked_ = std::any_of(ports.begin(), ports.end(), [this](uint16_t p) { return p != ownPort_; });
        }
    }
    watch_.Look(nowMs, true, linked_);
    if (reasonKnown)
        watch_.ReasonFound();
    // One look at a time: the first lookup of the name may still run when the wait runs out.
    if (!look_ && watch_.TakeReasonDue(nowMs)) {
        look_ = std::make_unique<SupportLook>(host_, port_, true);
        lookTriesPort_ = true;
    }
    return watch_.State();
}
