// The host name's lookup for the HTTP client (update/http_client.h): getaddrinfo, on a thread of its own,
// since a name server's answer cannot be cancelled and the transfer must be able to stop waiting for it.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win/unique_handle.h"

// Finds a host's IPv4 addresses, with `port`, in the order getaddrinfo gives them; none when the host
// is unknown. Stands for getaddrinfo in the tests (a slow or silent name server).
using NameResolver = std::function<std::vector<sockaddr_in>(const std::string& host, uint16_t port)>;

// getaddrinfo's IPv4 addresses for `host`, with `port`. None when it finds none: `error` then holds its
// code, which tells a host the name servers do not know (WSAHOST_NOT_FOUND) from a name server that did
// not answer (WSATRY_AGAIN), or 0 when it answered with no IPv4 address. Winsock must be started on the
// calling thread. Throws AppError when ws2_32 cannot be loaded.
std::vector<sockaddr_in> SystemResolve(const std::string& host, uint16_t port, int& error);

// What a lookup's thread and the transfer that started it share. The transfer may stop waiting (time-out,
// cancel) and go; the thread then finishes alone and the last of the two frees what was found.
struct Resolution {
    UniqueHandle done;              // a manual-reset event, unset, given by the caller; set by the thread
    std::vector<sockaddr_in> found; // written by the thread before `done` is set
    int error = 0;                  // getaddrinfo's code when it found nothing; 0 from a `resolver`
};

// Looks `host` up on a thread of its own, with `resolver` (empty: SystemResolve), which holds its own hold
// on Winsock. A resolver that throws finds nothing. False, with the system's reason in GetLastError, when
// the system refuses the thread: nothing was started and `done` is never set. Never throws otherwise.
bool StartLookup(const std::shared_ptr<Resolution>& resolution, const NameResolver& resolver,
                 const std::string& host, uint16_t port);
