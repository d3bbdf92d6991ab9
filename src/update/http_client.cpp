#include "win/winsock_handles.h"
#include "win/winsock_library.h"

#include "update/http_client.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/http_protocol.h"
#include "core/http_relocations.h"
#include "core/transfer_pace.h"
#include "core/update_lines.h"
#include "update/file_write.h"
#include "win/name_lookup.h"
#include "win/scope_exit.h"
#include "win/threads.h"
#include "win/win32_error.h"

namespace {
// Large reads: under Wine every recv and WriteFile costs a round trip to the server process, and 256 KiB
// reads fetch a large file more than twice as fast as 64 KiB ones (bench/download).
constexpr size_t kReceiveBuffer = size_t{256} * 1024;
constexpr char kNotStarted[] = "Impossible de démarrer le transfert.";
constexpr char kNoThread[] =
    "Impossible de démarrer le transfert : le système refuse un fil d'exécution de plus.";
// The status codes that the client's own failures carry, as the window shows them ("Erreur : 404 ...").
constexpr int kBadRequest = 400;     // an address the client cannot use
constexpr int kNotFound = 404;       // no server there, or no network
constexpr int kTimeout = 408;        // a wait that ran out
constexpr int kConflict = 409;       // a transfer already under way
constexpr int kNotImplemented = 501; // a protocol other than http
constexpr int kInternal = 500;       // a wait that the system refused
constexpr int kBadGateway = 502;     // a server that broke off or answered amiss

// A failure of the system under a transfer: the short reason, and the account with the system's code and
// text, which the reason alone would lose.
HttpError SystemFailure(int status, const char* reason, int code) {
    return HttpError(status, reason,
                     Win32ErrorText(std::string(reason) + " (code " + std::to_string(code) + ").",
                                    static_cast<DWORD>(code)));
}

// The window's thread has stopped the transfer (quit, the check's deadline): the worker ends quietly.
struct Cancelled {};

// What the transfer needs of the system before it begins: a refusal is a TransferNotStarted with the
// system's code, which the callers tell from a failure to write the file.
Event NewEvent() {
    try {
        return Event(kNotStarted);
    } catch (const Win32Error& e) {
        throw TransferNotStarted(kNotStarted, e.Code());
    }
}

// One connection, driven by the transfer's worker thread. Every wait also ends when `cancel` is set.
class Connection {
public:
    Connection(HANDLE cancel, DWORD timeoutMs) : cancel_(cancel), timeoutMs_(timeoutMs) {}

    // Tries every address the name gives, in turn. The one time-out is shared among them, so that an
    // address that drops packets leaves time for the next; 408 only when every address timed out.
    void Open(const HttpUrl& url, const HttpClient::Resolver& resolver) {
        const std::vector<sockaddr_in> addresses = Resolve(url, resolver);
        const ULONGLONG deadline = GetTickCount64() + timeoutMs_;
        int lastError = 0;
        bool allTimedOut = true;
        size_t left = addresses.size();
        for (const sockaddr_in& a : addresses) {
            const ULONGLONG now = GetTickCount64();
            lastError = TryConnect(a, now + (now >= deadline ? 0 : (deadline - now) / left--));
            if (lastError == 0)
                return;
            allTimedOut = allTimedOut && lastError == WSAETIMEDOUT;
        }
        if (allTimedOut)
            throw HttpError(kTimeout, http_reason::kConnectTimeout);
        if (lastError == WSAECONNREFUSED)
            throw SystemFailure(kNotFound, http_reason::kRefused, lastError);
        throw SystemFailure(kNotFound, http_reason::kNoConnection, lastError);
    }

    void SendAll(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int n =
                Winsock().send(socket_.get(), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (const int code = Winsock().WSAGetLastError(); code != WSAEWOULDBLOCK)
                throw SystemFailure(kBadGateway, http_reason::kSendBroken, code);
            if (!Wait(event_.get(), GetTickCount64() + timeoutMs_))
                throw HttpError(kTimeout, http_reason::kServerTimeout);
            ResetEvents();
        }
    }

    // Bytes received into `buffer`; 0 when the server has closed the connection. Each wait for data
    // is bounded by the time-out, and the whole stream by the minimum rate `pace`.
    size_t Receive(std::vector<char>& buffer, RateFloor& pace) {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs_;
        for (;;) {
            const int n = Winsock().recv(socket_.get(), buffer.data(), static_cast<int>(buffer.size()), 0);
            if (n > 0) {
                pace.Received(static_cast<uint64_t>(n));
                CheckPace(pace);
            }
            if (n >= 0)
                return static_cast<size_t>(
                    n); // the end of the stream is not judged: nothing more to wait for
            if (const int code = Winsock().WSAGetLastError(); code != WSAEWOULDBLOCK)
                throw SystemFailure(kBadGateway, http_reason::kReceiveBroken, code);
            if (!Wait(event_.get(), std::min<ULONGLONG>(deadline, pace.WindowEnd()))) {
                CheckPace(pace);
                if (GetTickCount64() >= deadline)
                    throw HttpError(kTimeout, http_reason::kReplyTimeout);
                continue;
            }
            ResetEvents();
        }
    }

private:
    static void CheckPace(RateFloor& pace) {
        if (!pace.Holds(GetTickCount64()))
            throw HttpError(kTimeout, http_reason::kTooSlow);
    }

    std::vector<sockaddr_in> Resolve(const HttpUrl& url, const HttpClient::Resolver& resolver) {
        auto resolution = std::make_shared<Resolution>();
        resolution->done = NewEvent();
        try {
            StartLookup(resolution, resolver, url.host, url.port);
        } catch (const Win32Error& e) {
            throw TransferNotStarted(kNoThread, e.Code());
        }
        if (!Wait(resolution->done.get(), GetTickCount64() + timeoutMs_))
            throw HttpError(kTimeout, http_reason::kResolveTimeout);
        std::vector<sockaddr_in> found = std::move(resolution->found);
        // The code, where getaddrinfo gave one, tells an unknown host from a name server that did not answer.
        if (found.empty() && resolution->error != 0)
            throw SystemFailure(kNotFound, http_reason::kUnresolved, resolution->error);
        if (found.empty())
            throw HttpError(kNotFound, http_reason::kUnresolved);
        return found;
    }

    // 0 when connected by `deadline`, else the socket error (WSAETIMEDOUT when the deadline passed).
    int TryConnect(const sockaddr_in& address, ULONGLONG deadline) {
        socket_.reset(Winsock().socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        event_.reset(Winsock().WSACreateEvent());
        if (!socket_ || !event_)
            return Winsock().WSAGetLastError();
        // Also makes the socket non-blocking.
        if (Winsock().WSAEventSelect(socket_.get(), event_.get(),
                                     FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
            return Winsock().WSAGetLastError();
        const int bufferSize = 1024 * 1024;
        Winsock().setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bufferSize),
                             sizeof bufferSize);
        if (Winsock().connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0)
            return 0;
        if (Winsock().WSAGetLastError() != WSAEWOULDBLOCK)
            return Winsock().WSAGetLastError();
        for (;;) {
            if (!Wait(event_.get(), deadline))
                return WSAETIMEDOUT;
            WSANETWORKEVENTS events{};
            if (Winsock().WSAEnumNetworkEvents(socket_.get(), event_.get(), &events) != 0)
                return Winsock().WSAGetLastError();
            if (events.lNetworkEvents & FD_CONNECT)
                return events.iErrorCode[FD_CONNECT_BIT];
        }
    }

    // True when `event` is set by `deadline`, false when the deadline passes first; throws Cancelled
    // when the transfer is stopped meanwhile, and the system's refusal of the wait (500): a wait that was
    // never made is no time-out.
    bool Wait(HANDLE event, ULONGLONG deadline) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left =
            now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
        const HANDLE handles[] = {cancel_, event};
        switch (WaitForMultipleObjects(2, handles, FALSE, left)) {
        case WAIT_OBJECT_0:
            throw Cancelled();
        case WAIT_OBJECT_0 + 1:
            return true;
        case WAIT_TIMEOUT:
            return false;
        default: {
            const DWORD code = GetLastError();
            throw SystemFailure(kInternal, http_reason::kWaitFailed, static_cast<int>(code));
        }
        }
    }

    // The event is manual-reset: clear it, and re-arm what was recorded, before waiting again.
    void ResetEvents() {
        WSANETWORKEVENTS events{};
        Winsock().WSAEnumNetworkEvents(socket_.get(), event_.get(), &events);
    }

    HANDLE cancel_;
    DWORD timeoutMs_;
    UniqueSocket socket_;
    UniqueWsaEvent event_;
};

// Waits with `wait` until `done` is set. Throws 408 once `deadline` passes (0: none), TransferAborted
// when the wait reports Quit, 500 with the system's reason when it refuses the wait.
void WaitUntilDone(const Wait& wait, HANDLE done, ULONGLONG deadline) {
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (deadline && now >= deadline)
            throw HttpError(kTimeout, http_reason::kCheckTimeout);
        const DWORD left =
            deadline ? static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1)) : INFINITE;
        WaitResult result = WaitResult::TimedOut;
        try {
            result = wait(done, left);
        } catch (const Win32Error& e) {
            throw HttpError(kInternal, http_reason::kWaitFailed, e.what());
        }
        if (result == WaitResult::Signalled)
            return;
        if (result == WaitResult::Quit)
            throw TransferAborted();
    }
}
} // namespace

HttpClient::HttpClient(Wait wait) : wait_(std::move(wait)) {
    WSADATA data;
    winsockStarted_ = Winsock().WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

HttpClient::~HttpClient() {
    if (winsockStarted_)
        Winsock().WSACleanup();
}

void HttpClient::Get(const std::string& url, HANDLE target, uint64_t maxBodyBytes) {
    if (busy_)
        throw HttpError(kConflict, http_reason::kBusy);
    busy_ = true;
    const ScopeExit notBusy([this] { busy_ = false; });

    const Event cancel = NewEvent();
    const Event done = NewEvent();

    // The socket and the file belong to a worker thread for the length of the transfer, so that it goes
    // on whichever message loop runs on the window's thread meanwhile: a modal box or dialog runs its own,
    // which would not read the socket, and a server stops sending to a client that does not read.
    std::exception_ptr failure;
    auto work = [&] {
        try {
            Transfer(url, target, maxBodyBytes, cancel.get());
        } catch (const Cancelled&) {
        } catch (...) {
            failure = std::current_exception();
        }
        done.Set();
    };
    const Thread worker = [&] {
        try {
            return Thread(work, kNoThread);
        } catch (const Win32Error& e) {
            throw TransferNotStarted(kNoThread, e.Code());
        }
    }();
    // On every way out the worker is stopped and waited for: it uses the caller's file.
    const ScopeExit joined([&] {
        cancel.Set();
        worker.Join();
    });

    WaitUntilDone(wait_, done.get(), deadline_);
    if (failure)
        std::rethrow_exception(failure);
}

void HttpClient::Transfer(const std::string& url, HANDLE target, uint64_t maxBodyBytes, HANDLE cancel) {
    // A failure names the address it came from: of two files, or after a relocation, the status alone
    // does not tell which.
    std::string asked = url;
    try {
        const HttpFetchEnd end = FollowRelocations(url, [&](const std::string& next, HttpReplyParser& reply) {
            asked = next;
            GetOnce(next, target, maxBodyBytes, reply, cancel);
        });
        if (end.kind != HttpFetchEnd::Kind::Fetched)
            throw HttpError(end.status, end.reason);
    } catch (HttpError& e) {
        e.SetAddress(asked);
        throw;
    }
}

// One request and its reply. Writes the body only of a 2xx reply; of any other it reads the head only.
void HttpClient::GetOnce(const std::string& url, HANDLE target, uint64_t maxBodyBytes, HttpReplyParser& reply,
                         HANDLE cancel) {
    const auto address = ParseUrl(url);
    if (!address)
        throw HttpError(kBadRequest, http_reason::kBadAddress);
    if (address->scheme != "http")
        throw HttpError(kNotImplemented, http_reason::UnsupportedScheme(address->scheme));
    if (!winsockStarted_)
        throw HttpError(kNotFound, http_reason::kNoNetwork);

    Connection connection(cancel, timeoutMs_);
    connection.Open(*address, resolver_);
    connection.SendAll(BuildRequest(*address));

    RateFloor pace(minBytesPerWindow_, rateWindowMs_, GetTickCount64());
    std::vector<char> buffer(kReceiveBuffer);
    bool headSeen = false;
    uint64_t written = 0;
    for (;;) {
        const size_t n = connection.Receive(buffer, pace);
        std::string_view body;
        if (n == 0)
            reply.Finish();
        else
            body = reply.Feed(std::string_view(buffer.data(), n));
        if (reply.Failed())
            throw HttpError(kBadGateway, reply.FailureReason());
        if (!headSeen && reply.HeadComplete()) {
            headSeen = true;
            if (!IsSuccessStatus(reply.Status()))
                return;
            if (reply.ContentLength() && *reply.ContentLength() > maxBodyBytes)
                throw HttpError(kBadGateway, http_reason::kTooLong);
        }
        if (!body.empty()) {
            if (body.size() > maxBodyBytes - written)
                throw HttpError(kBadGateway, http_reason::kTooLong);
            WriteAll(target, body);
            written += body.size();
        }
        if (reply.Complete())
            return;
    }
}
