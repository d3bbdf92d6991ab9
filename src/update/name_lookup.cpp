#include "win/winsock_handles.h"
#include "win/winsock_library.h"

#include "update/name_lookup.h"

#include <utility>

std::vector<sockaddr_in> SystemResolve(const std::string& host, uint16_t port, int& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    error = Winsock().getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (error != 0)
        return {};
    const UniqueAddrInfo found(list);
    std::vector<sockaddr_in> addresses;
    for (const addrinfo* a = found.get(); a; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in))
            addresses.push_back(*reinterpret_cast<const sockaddr_in*>(a->ai_addr));
    return addresses;
}

namespace {
// What the lookup's thread owns: its share of the resolution and its own copies of the request.
struct LookupTask {
    std::shared_ptr<Resolution> resolution;
    NameResolver resolver;
    std::string host;
    uint16_t port;
};

DWORD WINAPI LookUpOnItsOwnThread(void* parameter) {
    const std::unique_ptr<LookupTask> task(static_cast<LookupTask*>(parameter));
    Resolution& resolution = *task->resolution;
    // Its own hold on Winsock, which the client may give back while this thread still resolves.
    WSADATA data;
    const bool started = Winsock().WSAStartup(MAKEWORD(2, 2), &data) == 0;
    try {
        resolution.found = task->resolver ? task->resolver(task->host, task->port)
                                          : SystemResolve(task->host, task->port, resolution.error);
    } catch (...) {
        // An unknown host, as far as the transfer is concerned.
    }
    if (started)
        Winsock().WSACleanup();
    SetEvent(resolution.done.get());
    return 0;
}
} // namespace

// A system thread, not a detached std::thread: the MinGW runtime's threads can be lost, or started without
// their argument, when one ends while it is being detached, which a lookup that answers at once does.
bool StartLookup(const std::shared_ptr<Resolution>& resolution, const NameResolver& resolver,
                 const std::string& host, uint16_t port) {
    auto task = std::make_unique<LookupTask>(LookupTask{resolution, resolver, host, port});
    const UniqueHandle thread(CreateThread(nullptr, 0, LookUpOnItsOwnThread, task.get(), 0, nullptr));
    if (!thread)
        return false;
    static_cast<void>(task.release()); // the thread owns it now
    return true;
}
