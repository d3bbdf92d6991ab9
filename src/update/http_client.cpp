#include <winsock2.h>
#include <ws2tcpip.h>

#include "update/http_client.h"

#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/http_protocol.h"
#include "ui/message_pump.h"
#include "update/system_text.h"
#include "win/unique_handle.h"
#include "win/winsock_library.h"

namespace {
constexpr int kMaxRelocations = 5;
// Large reads: under Wine every recv and WriteFile costs a round trip to the server process, and 256 KiB
// reads fetch a large file more than twice as fast as 64 KiB ones (bench/download).
constexpr size_t kReceiveBuffer = 256 * 1024;
// While data keeps coming the socket never makes us wait, so the window gets its turn this often.
constexpr ULONGLONG kPumpIntervalMs = 50;

inline void CloseSocketFn(SOCKET s) {
    Winsock().closesocket(s);
}
inline void CloseEventFn(WSAEVENT e) {
    Winsock().WSACloseEvent(e);
}
using UniqueSocket = UniqueAny<SOCKET, INVALID_SOCKET, CloseSocketFn>;
using UniqueWsaEvent = UniqueAny<WSAEVENT, nullptr, CloseEventFn>;

struct AddrInfoDeleter {
    void operator()(addrinfo* a) const { Winsock().freeaddrinfo(a); }
};

class Connection {
public:
    Connection(const std::function<bool(const MSG&)>& preview, DWORD timeoutMs)
        : preview_(preview), timeoutMs_(timeoutMs) {}

    void Open(const HttpUrl& url) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        if (Winsock().getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) != 0 ||
            !found)
            throw HttpError(404, "can't resolve hostname to IP address");
        std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
        int lastError = 0;
        for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
            lastError = TryConnect(*a);
            if (lastError == 0)
                return;
        }
        if (lastError == WSAECONNREFUSED)
            throw HttpError(404, "Connexion refusée par le serveur");
        throw HttpError(404, "Connexion au serveur impossible");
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
            if (Winsock().WSAGetLastError() != WSAEWOULDBLOCK)
                throw HttpError(502, "Connexion interrompue pendant l'envoi de la demande");
            Wait(GetTickCount64() + timeoutMs_, "Délai d'attente du serveur dépassé");
            ResetEvents();
        }
    }

    // Bytes received into `buffer`; 0 when the server has closed the connection.
    size_t Receive(std::vector<char>& buffer) {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs_;
        for (;;) {
            if (GetTickCount64() - lastPump_ >= kPumpIntervalMs) {
                lastPump_ = GetTickCount64();
                if (PumpMessagesUntil(event_.get(), 0, preview_) == PumpResult::Quit)
                    throw TransferAborted();
            }
            const int n = Winsock().recv(socket_.get(), buffer.data(), static_cast<int>(buffer.size()), 0);
            if (n >= 0)
                return static_cast<size_t>(n);
            if (Winsock().WSAGetLastError() != WSAEWOULDBLOCK)
                throw HttpError(502, "Connexion interrompue par le serveur");
            Wait(deadline, "Délai d'attente de la réponse dépassé");
            ResetEvents();
        }
    }

private:
    // 0 when connected, else the socket error.
    int TryConnect(const addrinfo& address) {
        socket_.reset(Winsock().socket(address.ai_family, address.ai_socktype, address.ai_protocol));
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
        if (Winsock().connect(socket_.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0)
            return 0;
        if (Winsock().WSAGetLastError() != WSAEWOULDBLOCK)
            return Winsock().WSAGetLastError();
        const ULONGLONG deadline = GetTickCount64() + timeoutMs_;
        for (;;) {
            Wait(deadline, "Délai de connexion au serveur dépassé");
            WSANETWORKEVENTS events{};
            if (Winsock().WSAEnumNetworkEvents(socket_.get(), event_.get(), &events) != 0)
                return Winsock().WSAGetLastError();
            if (events.lNetworkEvents & FD_CONNECT)
                return events.iErrorCode[FD_CONNECT_BIT];
        }
    }

    void Wait(ULONGLONG deadline, const char* timeoutReason) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        switch (PumpMessagesUntil(event_.get(), left, preview_)) {
        case PumpResult::Signalled:
            lastPump_ = GetTickCount64();
            return;
        case PumpResult::TimedOut:
            throw HttpError(408, timeoutReason);
        case PumpResult::Quit:
            throw TransferAborted();
        }
    }

    // The event is manual-reset: clear it, and re-arm what was recorded, before waiting again.
    void ResetEvents() {
        WSANETWORKEVENTS events{};
        Winsock().WSAEnumNetworkEvents(socket_.get(), event_.get(), &events);
    }

    const std::function<bool(const MSG&)>& preview_;
    DWORD timeoutMs_;
    UniqueSocket socket_;
    UniqueWsaEvent event_;
    ULONGLONG lastPump_ = GetTickCount64();
};

bool IsRelocation(int status) {
    return status >= 300 && status < 400;
}
} // namespace

HttpClient::HttpClient() {
    WSADATA data;
    winsockStarted_ = Winsock().WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

HttpClient::~HttpClient() {
    if (winsockStarted_)
        Winsock().WSACleanup();
}

void HttpClient::Get(const std::string& url, HANDLE target) {
    if (busy_)
        throw HttpError(409, "Un transfert est déjà en cours");
    busy_ = true;
    struct BusyReset {
        bool& busy;
        ~BusyReset() { busy = false; }
    } busyReset{busy_};

    std::string current = url;
    for (int relocations = 0;; ++relocations) {
        HttpReplyParser reply;
        GetOnce(current, target, reply);
        const int status = reply.Status();
        if (status >= 200 && status < 300)
            return;
        if (!IsRelocation(status) || !reply.Location())
            throw HttpError(status, reply.Reason());
        if (relocations == kMaxRelocations)
            throw HttpError(status, "Trop de redirections");
        const auto next = ResolveLocation(*ParseUrl(current), *reply.Location());
        if (!next)
            throw HttpError(status, reply.Reason());
        current = *next;
    }
}

// One request and its reply. Writes the body only of a 2xx reply; of any other it reads the head only.
void HttpClient::GetOnce(const std::string& url, HANDLE target, HttpReplyParser& reply) {
    const auto address = ParseUrl(url);
    if (!address)
        throw HttpError(400, "Adresse invalide");
    if (address->scheme != "http")
        throw HttpError(501, "Protocole non pris en charge : " + address->scheme);
    if (!winsockStarted_)
        throw HttpError(404, "Réseau indisponible");

    Connection connection(preview_, timeoutMs_);
    connection.Open(*address);
    connection.SendAll(BuildRequest(*address));

    std::vector<char> buffer(kReceiveBuffer);
    bool headSeen = false;
    for (;;) {
        const size_t n = connection.Receive(buffer);
        std::string_view body;
        if (n == 0)
            reply.Finish();
        else
            body = reply.Feed(std::string_view(buffer.data(), n));
        if (reply.Failed())
            throw HttpError(502, reply.FailureReason());
        if (!headSeen && reply.HeadComplete()) {
            headSeen = true;
            if (reply.Status() < 200 || reply.Status() >= 300)
                return;
        }
        if (!body.empty()) {
            DWORD written = 0;
            if (!WriteFile(target, body.data(), static_cast<DWORD>(body.size()), &written, nullptr) ||
                written != body.size())
                throw AppError("Impossible d'écrire le fichier téléchargé. " +
                               SystemErrorText(GetLastError()));
        }
        if (reply.Complete())
            return;
    }
}
