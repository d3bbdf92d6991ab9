#include "win/winsock_handles.h"
#include "win/winsock_library.h"

#include "win/name_lookup.h"

#include <utility>

namespace {
// getaddrinfo's addresses of `family` (AF_INET, or AF_UNSPEC for both) for `host`, with `port`.
std::vector<SOCKADDR_INET> Resolve(const std::string& host, uint16_t port, int family, int& error) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    error = Winsock().getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (error != 0)
        return {};
    const UniqueAddrInfo found(list);
    std::vector<SOCKADDR_INET> addresses;
    for (const addrinfo* a = found.get(); a; a = a->ai_next) {
        SOCKADDR_INET address{};
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in))
            address.Ipv4 = *reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6))
            address.Ipv6 = *reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
        else
            continue;
        addresses.push_back(address);
    }
    return addresses;
}
} // namespace

std::vector<sockaddr_in> SystemResolve(const std::string& host, uint16_t port, int& error) {
    std::vector<sockaddr_in> addresses;
    for (const SOCKADDR_INET& a : Resolve(host, port, AF_INET, error))
        if (a.si_family == AF_INET)
            addresses.push_back(a.Ipv4);
    return addresses;
}

std::vector<SOCKADDR_INET> SystemResolveAnyFamily(const std::string& host, uint16_t port, int& error) {
    return Resolve(host, port, AF_UNSPEC, error);
}

NameFailure NameFailureOf(int code) {
    switch (code) {
    case 0:
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
        return NameFailure::Unknown;
    case WSATRY_AGAIN:
    case WSANO_RECOVERY:
        return NameFailure::ServerSilent;
    default:
        return NameFailure::Other;
    }
}

namespace {
// What the lookup's thread owns: its share of the resolution and its own copies of the request.
struct LookupTask {
    std::shared_ptr<Resolution> resolution;
    NameResolver resolver;
    std::string host;
    uint16_t port;
    AfterLookup after;
};

void LookUp(const LookupTask& task) {
    Resolution& resolution = *task.resolution;
    // Its own hold on Winsock, which the one that started it may give back while this thread still resolves.
    WSADATA data;
    const int started = Winsock().WSAStartup(MAKEWORD(2, 2), &data);
    try {
        if (started != 0)
            resolution.error = started;
        else
            resolution.found = task.resolver ? task.resolver(task.host, task.port)
                                             : SystemResolve(task.host, task.port, resolution.error);
    } catch (...) {
        // An unknown host, as far as the caller is concerned.
    }
    if (task.after) {
        try {
            task.after(resolution);
        } catch (...) {
            // Nothing to tell it to: the thread's end is all its caller waits for.
        }
    }
    if (started == 0)
        Winsock().WSACleanup();
    resolution.done.Set();
}
} // namespace

// The thread is not joined: the one that started it may stop waiting and go, and the resolution, shared,
// lives until the last of the two lets it go.
void StartLookup(const std::shared_ptr<Resolution>& resolution, const NameResolver& resolver,
                 const std::string& host, uint16_t port, AfterLookup after) {
    static_cast<void>(Winsock()); // loaded here, where its failure can be told
    const std::string context =
        "Impossible de chercher l'adresse de " + host + " : le système refuse un fil d'exécution.";
    const Thread thread(
        [task = LookupTask{resolution, resolver, host, port, std::move(after)}] { LookUp(task); }, context);
}
