#include "win/winsock_handles.h"
#include "win/winsock_library.h"

#include "update/http_client.h"

#include <algorithm>
#include <climits>
#include <span>
#include <string_view>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/http_exchange.h"
#include "core/http_protocol.h"
#include "core/update_lines.h"
#include "update/file_write.h"
#include "win/name_lookup.h"
#include "win/scope_exit.h"
#include "win/threads.h"
#include "win/win32_error.h"

namespace {
constexpr char kNotStarted[] = "Impossible de démarrer le transfert.";
constexpr char kNoThread[] =
    "Impossible de démarrer le transfert : le système refuse un fil d'exécution de plus.";

// A failure of the system under a transfer: the short reason, and the account with the system's code and
// text, which the reason alone would lose.
std::string SystemAccount(const char* reason, int code) {
    return Win32ErrorText(std::string(reason) + " (code " + std::to_string(code) + ").",
                          static_cast<DWORD>(code));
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

// The exchange's socket over Winsock, driven by the transfer's worker thread: non-blocking, its waits on
// an event that also ends when `cancel` is set.
class WinsockSocket : public HttpSocket {
public:
    WinsockSocket(HANDLE cancel, const HttpClient::Resolver& resolver, bool winsockStarted)
        : cancel_(cancel), resolver_(resolver), winsockStarted_(winsockStarted) {}

    uint64_t NowMs() override { return GetTickCount64(); }

    Result Resolve(const HttpUrl& url, uint64_t untilMs) override {
        if (!winsockStarted_)
            throw HttpError(http_status::kNotFound, http_reason::kNoNetwork);
        auto resolution = std::make_shared<Resolution>();
        resolution->done = NewEvent();
        try {
            StartLookup(resolution, resolver_, url.host, url.port);
        } catch (const Win32Error& e) {
            throw TransferNotStarted(kNoThread, e.Code());
        }
        if (!Wait(resolution->done.get(), untilMs))
            return {Result::Kind::TimedOut, 0, 0};
        addresses_ = std::move(resolution->found);
        if (addresses_.empty())
            return {Result::Kind::Failed, 0, resolution->error};
        return {Result::Kind::Done, addresses_.size(), 0};
    }

    Result Connect(size_t index, uint64_t untilMs) override {
        const int code = TryConnect(addresses_.at(index), untilMs);
        if (code == 0)
            return {Result::Kind::Done, 0, 0};
        if (code == WSAETIMEDOUT)
            return {Result::Kind::TimedOut, 0, code};
        return {code == WSAECONNREFUSED ? Result::Kind::Refused : Result::Kind::Failed, 0, code};
    }

    Result Send(std::string_view bytes, uint64_t untilMs) override {
        const int size = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
        return Io([&] { return Winsock().send(socket_.get(), bytes.data(), size, 0); }, untilMs);
    }

    Result Receive(std::span<char> buffer, uint64_t untilMs) override {
        const int size = static_cast<int>(std::min<size_t>(buffer.size(), INT_MAX));
        return Io([&] { return Winsock().recv(socket_.get(), buffer.data(), size, 0); }, untilMs);
    }

    std::string Describe(const char* reason, int code) override { return SystemAccount(reason, code); }

private:
    // One send or recv, waiting by `untilMs` while the socket would block.
    template <typename Call> Result Io(const Call& call, uint64_t untilMs) {
        for (;;) {
            const int n = call();
            if (n >= 0)
                return {Result::Kind::Done, static_cast<size_t>(n), 0};
            if (const int code = Winsock().WSAGetLastError(); code != WSAEWOULDBLOCK)
                return {Result::Kind::Failed, 0, code};
            if (!Wait(event_.get(), untilMs))
                return {Result::Kind::TimedOut, 0, 0};
            ResetEvents();
        }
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
            const auto code = static_cast<int>(GetLastError());
            throw HttpError(http_status::kInternal, http_reason::kWaitFailed,
                            SystemAccount(http_reason::kWaitFailed, code));
        }
        }
    }

    // The event is manual-reset: clear it, and re-arm what was recorded, before waiting again.
    void ResetEvents() {
        WSANETWORKEVENTS events{};
        Winsock().WSAEnumNetworkEvents(socket_.get(), event_.get(), &events);
    }

    HANDLE cancel_;
    const HttpClient::Resolver& resolver_;
    bool winsockStarted_;
    std::vector<sockaddr_in> addresses_;
    UniqueSocket socket_;
    UniqueWsaEvent event_;
};

// Waits with `wait` until `done` is set. Throws 408 once `deadline` passes (0: none), TransferAborted
// when the wait reports Quit, 500 with the system's reason when it refuses the wait.
void WaitUntilDone(const Wait& wait, HANDLE done, ULONGLONG deadline) {
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (deadline && now >= deadline)
            throw HttpError(http_status::kTimeout, http_reason::kCheckTimeout);
        const DWORD left =
            deadline ? static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1)) : INFINITE;
        WaitResult result = WaitResult::TimedOut;
        try {
            result = wait(done, left);
        } catch (const Win32Error& e) {
            throw HttpError(http_status::kInternal, http_reason::kWaitFailed, e.what());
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
        throw HttpError(http_status::kConflict, http_reason::kBusy);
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
    WinsockSocket socket(cancel, resolver_, winsockStarted_);
    const HttpFetchEnd end = FetchHttp(url, socket, settings_, maxBodyBytes,
                                       [target](std::string_view body) { WriteAll(target, body); });
    if (end.kind != HttpFetchEnd::Kind::Fetched)
        throw [&end] {
            HttpError refused(end.status, end.reason);
            refused.SetAddress(end.address);
            return refused;
        }();
}
