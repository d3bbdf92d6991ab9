// A host name's lookup on a thread of its own: getaddrinfo, since a name server's answer cannot be
// cancelled and whoever waits for it must be able to stop waiting. The update's HTTP client
// (update/http_client.h) and the support probe (maintenance/support_probe.h) both look names up here.
#pragma once
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win/threads.h"

// Finds a host's IPv4 addresses, with `port`, in the order getaddrinfo gives them; none when the host
// is unknown. Stands for getaddrinfo in the tests (a slow or silent name server).
using NameResolver = std::function<std::vector<sockaddr_in>(const std::string& host, uint16_t port)>;

// getaddrinfo's IPv4 addresses for `host`, with `port`. None when it finds none: `error` then holds its
// code, which tells a host the name servers do not know (WSAHOST_NOT_FOUND) from a name server that did
// not answer (WSATRY_AGAIN), or 0 when it answered with no IPv4 address. Winsock must be started on the
// calling thread. Throws AppError when ws2_32 cannot be loaded.
std::vector<sockaddr_in> SystemResolve(const std::string& host, uint16_t port, int& error);

// getaddrinfo's addresses of both families for `host`, with `port`: IPv6 (the support server may be
// reached over it) and IPv4, as SystemResolve otherwise.
std::vector<SOCKADDR_INET> SystemResolveAnyFamily(const std::string& host, uint16_t port, int& error);

// What a lookup that found nothing says of the name, read from its code (Resolution::error).
enum class NameFailure {
    Unknown,      // the name servers do not know it, or know no IPv4 address of it (code 0 included)
    ServerSilent, // a name server did not answer, or failed
    Other,        // any other code: Winsock itself failed
};
NameFailure NameFailureOf(int code);

// What a lookup's thread and the one that started it share. That one may stop waiting (time-out, cancel)
// and go; the thread then finishes alone and the last of the two frees what was found.
struct Resolution {
    Event done;                     // a manual-reset event, unset, given by the caller; set by the thread
    std::vector<sockaddr_in> found; // written by the thread before `done` is set
    // When it found nothing: getaddrinfo's code, or WSAStartup's when the thread could not start
    // Winsock; 0 from a `resolver`.
    int error = 0;
};

// Work that follows the lookup on its thread, once `found` and `error` are written and before `done` is
// set, with the thread's Winsock still started when the lookup found addresses (the support link's try at
// the port). What it throws is dropped.
using AfterLookup = std::function<void(Resolution&)>;

// Looks `host` up on a thread of its own, with `resolver` (empty: SystemResolve), which holds its own hold
// on Winsock, then runs `after` there. A resolver that throws finds nothing. Throws Win32Error "Impossible
// de chercher l'adresse de <host> : le système refuse un fil d'exécution. <the system's text>" when the
// system refuses the thread (nothing was started and `done` is never set), AppError when ws2_32 cannot be
// loaded.
void StartLookup(const std::shared_ptr<Resolution>& resolution, const NameResolver& resolver,
                 const std::string& host, uint16_t port, AfterLookup after = {});
