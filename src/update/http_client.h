// HTTP/1.0 client for the update files: one GET per transfer over a new connection, Location replies
// followed as core/http_relocations.h says (at most 5), the final body written to a file as it arrives,
// up to a cap. Synchronous for its caller, who waits with a wait of its own (update/wait.h: in the
// program, the window's pump, so that the window goes on handling its events): the transfer runs on a
// worker thread of its own, so that it goes on under any message loop (a modal box's too), and the host
// name is looked up on another (win/name_lookup.h), since a name server's answer cannot be cancelled.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "win/name_lookup.h"
#include "update/wait.h"
#include "win/win32_error.h"

class HttpReplyParser;

// A failed transfer: the status code and reason phrase shown as "Erreur : <status> <reason>", and, for a
// failure of the system rather than of the server, the whole account with the system's code and text.
class HttpError : public AppError {
public:
    HttpError(int status, std::string reason, std::string detail = "")
        : AppError(std::to_string(status) + " " + reason), status_(status), reason_(std::move(reason)),
          detail_(std::move(detail)) {}
    int Status() const { return status_; }
    const std::string& Reason() const { return reason_; }
    const std::string& Detail() const { return detail_; }
    // The address whose request failed: after relocations, the last one asked. Empty before a transfer.
    const std::string& Address() const { return address_; }
    void SetAddress(std::string address) { address_ = std::move(address); }

private:
    int status_;
    std::string reason_;
    std::string detail_;
    std::string address_;
};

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
    // failures the server does not word itself:
    //   400 address that cannot be read, or with user information
    //   404 host unknown, connection refused or impossible
    //   408 time-out resolving, connecting (every address) or waiting for data, slower than the minimum
    //       rate, or the deadline passed
    //   409 busy with another transfer            501 scheme other than http
    //   500 the system refused a wait of the transfer
    //   502 reply without status line, malformed (folded header line, any Transfer-Encoding), cut short,
    //       or longer than `maxBodyBytes`
    //   3xx with "Trop de redirections" after 5 relocations
    void Get(const std::string& url, HANDLE target, uint64_t maxBodyBytes);
    bool Busy() const { return busy_; }

    // Time-out for resolving the host name, for connecting (shared among the name's addresses) and for
    // each wait for data.
    void SetTimeoutMs(DWORD ms) { timeoutMs_ = ms; }
    // A GetTickCount64 value past which any transfer fails with 408 (0: none): the update check's
    // bound on its whole run.
    void SetDeadline(ULONGLONG tick) { deadline_ = tick; }
    // The slowest transfer that goes on: at least `bytes` in every `windowMs` (0 bytes: no minimum).
    void SetMinimumRate(uint64_t bytes, DWORD windowMs) {
        minBytesPerWindow_ = bytes;
        rateWindowMs_ = windowMs;
    }
    // Replaces getaddrinfo (tests: a slow or silent name server).
    void SetResolver(Resolver resolver) { resolver_ = std::move(resolver); }

private:
    // On the worker thread; every wait also ends when `cancel` is set.
    void Transfer(const std::string& url, HANDLE target, uint64_t maxBodyBytes, HANDLE cancel);
    void GetOnce(const std::string& url, HANDLE target, uint64_t maxBodyBytes, HttpReplyParser& reply,
                 HANDLE cancel);

    bool busy_ = false;
    DWORD timeoutMs_ = 30000;
    ULONGLONG deadline_ = 0;
    // 1 KiB/s over each minute: a stalled or dripping server is given up within two minutes, while
    // the slowest real link (a poor mobile connection brings several KiB/s) stays far above it. An
    // overall deadline could not tell the two apart: one that lets a real 128 MiB download finish
    // lets a drip go on for hours (the update check bounds its whole run with SetDeadline).
    uint64_t minBytesPerWindow_ = uint64_t{60} * 1024;
    DWORD rateWindowMs_ = 60000;
    Wait wait_;
    Resolver resolver_;
    bool winsockStarted_ = false;
};
