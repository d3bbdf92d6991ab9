// HTTP/1.0 client for the update files: the exchange of core/http_exchange.h (one GET per transfer over
// a new connection, Location replies followed, at most 5, the final body up to a cap) over Winsock, the
// body written to a file as it arrives. Synchronous for its caller, who waits with a wait of its own
// (update/wait.h: in the program, the window's pump, so that the window goes on handling its events): the
// transfer runs on a worker thread of its own, so that it goes on under any message loop (a modal box's too),
// and the host name is looked up on another (win/name_lookup.h), since a name server's answer cannot be
// cancelled.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/http_exchange.h"
#include "win/name_lookup.h"
#include "update/wait.h"
#include "win/win32_error.h"

// The system refused what a transfer needs before it begins (an event to wait on, a thread): nothing was
// sent for it, nothing written.
class TransferNotStarted : public Win32Error {
public:
    using Win32Error::Win32Error;
};

// The program is quitting (the wait reported Quit during a transfer): the caller stops without touching
// the window. A signal, not an error: no handler of errors catches it by mistake, whatever their order.
struct TransferAborted {};

class HttpClient {
public:
    // As win/name_lookup.h's NameResolver: it runs on a thread of its own and may go on after the
    // transfer has stopped waiting for it (time-out, quit).
    using Resolver = NameResolver;

    // Every transfer waits for its end with `wait`.
    explicit HttpClient(Wait wait);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Fetches `url` into the open file `target`, whose body may not pass `maxBodyBytes` (nothing past
    // it is written), waiting for its end with the client's wait. Throws HttpError when the transfer fails
    // (any final status outside 2xx, unreachable, silent or too slow server, reply cut short or too long,
    // busy with another request, deadline passed), TransferAborted when the wait reports Quit meanwhile,
    // Win32Error "Impossible d'écrire le fichier téléchargé. <reason>" when the file cannot be written
    // (a write that comes back short counts as ERROR_DISK_FULL), TransferNotStarted "Impossible de
    // démarrer le transfert. <reason>" when the system refuses its events, "Impossible de démarrer le
    // transfert : le système refuse un fil d'exécution de plus. <reason>" when it refuses its threads. A
    // failure of a socket or of a wait carries the system's code and text in its detail. Statuses of the
    // failures the server does not word itself: FetchHttp's (core/http_exchange.h), and
    //   404 no network (Winsock would not start)       409 busy with another transfer
    //   408 the deadline (SetDeadline) passed           500 the system refused a wait of the transfer
    void Get(const std::string& url, HANDLE target, uint64_t maxBodyBytes);
    bool Busy() const { return busy_; }

    // As HttpClientSettings says.
    void SetTimeoutMs(DWORD ms) { settings_.timeoutMs = ms; }
    // A GetTickCount64 value past which any transfer fails with 408 (0: none): the update check's
    // bound on its whole run.
    void SetDeadline(ULONGLONG tick) { deadline_ = tick; }
    // The slowest transfer that goes on: at least `bytes` in every `windowMs` (0 bytes: no minimum).
    void SetMinimumRate(uint64_t bytes, DWORD windowMs) {
        settings_.minBytesPerWindow = bytes;
        settings_.rateWindowMs = windowMs;
    }
    // Replaces getaddrinfo (tests: a slow or silent name server).
    void SetResolver(Resolver resolver) { resolver_ = std::move(resolver); }

private:
    // On the worker thread; every wait also ends when `cancel` is set.
    void Transfer(const std::string& url, HANDLE target, uint64_t maxBodyBytes, HANDLE cancel);

    bool busy_ = false;
    // The deadline is the window thread's to keep (SetDeadline), which stops the worker at it.
    HttpClientSettings settings_;
    ULONGLONG deadline_ = 0;
    Wait wait_;
    Resolver resolver_;
    bool winsockStarted_ = false;
};
