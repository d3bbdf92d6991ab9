#include "maintenance/support_probe.h"

#include <ws2tcpip.h>

#include "core/errors.h"
#include "win/name_lookup.h"
#include "win/threads.h"
#include "win/system_libraries.h"
#include "win/winsock_handles.h"

namespace {
constexpr char kProbeRefused[] = "Impossible de vérifier la liaison au support :";
} // namespace

// What the probe's thread and the probe share, beside the name's resolution; the last of the two frees it.
struct SupportProbe::Shared {
    Event cancel{kProbeRefused};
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
int TryConnect(SupportProbe::Shared& probe, const SOCKADDR_INET& address) {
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
    InterlockedExchange(&probe.ownPort, PortInHostOrder(local.Ipv4.sin_port));
    if (ws.connect(s.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return 0;
    if (const int code = ws.WSAGetLastError(); code != WSAEWOULDBLOCK)
        return code;
    const HANDLE waits[] = {event.get(), probe.cancel.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, SupportProbe::kTryMs) != WAIT_OBJECT_0)
        return WSAETIMEDOUT;
    WSANETWORKEVENTS events{};
    if (ws.WSAEnumNetworkEvents(s.get(), event.get(), &events) != 0)
        return ws.WSAGetLastError();
    return events.iErrorCode[FD_CONNECT_BIT];
}

// On the lookup's thread, once the name is looked up: what it found, and the try at the port.
void AfterTheName(SupportProbe::Shared& probe) {
    for (const SOCKADDR_INET& a : probe.found)
        probe.addresses.push_back(IpAddressOf(a));
    if (probe.found.empty()) {
        probe.reason = ReasonOfLookup(probe.lookupError);
        probe.code = probe.lookupError;
    } else if (probe.tryPort) {
        probe.code = TryConnect(probe, probe.found.front());
        probe.reason = ReasonOfConnect(probe.code);
    }
}

} // namespace

SupportProbe::SupportProbe(const std::string& host, uint16_t port, bool tryPort)
    : name_(std::make_shared<Resolution>()), shared_(std::make_shared<Shared>()) {
    name_->done = Event(kProbeRefused);
    shared_->tryPort = tryPort;
    // Both families are looked up: the lookup's own result (IPv4 only) goes unused.
    const auto bothFamilies = [probe = shared_](const std::string& name, uint16_t at) {
        probe->found = SystemResolveAnyFamily(name, at, probe->lookupError);
        return std::vector<sockaddr_in>{};
    };
    StartLookup(name_, bothFamilies, host, port, [probe = shared_](Resolution&) { AfterTheName(*probe); });
}

SupportProbe::~SupportProbe() {
    shared_->cancel.Set();
}

bool SupportProbe::Done() const {
    return WaitForSingleObject(name_->done.get(), 0) == WAIT_OBJECT_0;
}

const std::vector<IpAddress>& SupportProbe::Addresses() const {
    return shared_->addresses;
}

SupportReason SupportProbe::Reason() const {
    return shared_->reason;
}

int SupportProbe::Code() const {
    return shared_->code;
}

uint16_t SupportProbe::OwnPort() const {
    return static_cast<uint16_t>(InterlockedCompareExchange(&shared_->ownPort, 0, 0));
}
