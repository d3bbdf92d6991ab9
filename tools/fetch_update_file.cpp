// Fetches one of the update's files as installed programs fetch it (src/update/http_client.cpp), for
// tools/check_published.sh, so that what the check reads is what the program reads, with the program's own
// code: its address reading (ParseUrl), its request bytes (BuildRequest), its reply parser
// (HttpReplyParser), its following of relocations (FollowRelocations), its pace floor (RateFloor) and its
// words.
//
//   fetch_update_file URL MAX_BYTES SECONDS OUT_FILE
//
// HTTP/1.0 over IPv4, http:// only, at most 5 relocations, the body of a final 2xx reply only, and at most
// MAX_BYTES of it; each wait bounded by 30 s (connecting to all of a name's addresses included), the
// transfer by 60 KiB a minute, the whole by SECONDS (the update check's bound), as the program's client is
// set. Writes the body to OUT_FILE and prints "STATUS REASON" of the final reply; or prints the line
// installed programs show ("Erreur : 502 Retour chariot isolé dans la réponse", "Erreur : 404 Not Found")
// and exits 1, with what failed on standard error unless the server's own status says it (a network
// failure names the address). Exits 2 when called wrongly or OUT_FILE cannot be written.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/http_protocol.h"
#include "core/http_relocations.h"
#include "core/transfer_pace.h"
#include "core/update_lines.h"

namespace {

// The program's client, as the update check sets it (src/update/http_client.h).
constexpr uint64_t kTimeoutMs = 30000;
constexpr uint64_t kMinBytesPerWindow = uint64_t{60} * 1024;
constexpr uint64_t kRateWindowMs = 60000;
// Its status codes for its own failures.
constexpr int kBadRequest = 400, kNotFound = 404, kTimeout = 408, kNotImplemented = 501, kBadGateway = 502;

// What ends a fetch: the status and reason of the line "Erreur : STATUS REASON", and for a failure of the
// network, what failed, for the vendor.
struct Refusal {
    int status;
    std::string reason;
    std::string detail;
};

// When the whole fetch must have ended (milliseconds of NowMs).
uint64_t g_deadline = UINT64_MAX;

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// True when `fd` is ready for `events` by `deadline` (milliseconds of NowMs) and the whole fetch's.
bool Ready(int fd, short events, uint64_t deadline) {
    deadline = std::min(deadline, g_deadline);
    for (;;) {
        const uint64_t now = NowMs();
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, now >= deadline ? 0 : static_cast<int>(deadline - now));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true; // the call that follows says what is wrong
    }
}

Refusal CheckTimeout(const std::string& where) {
    return Refusal{kTimeout, http_reason::kCheckTimeout,
                   where + ": not fetched within the update check's bound"};
}

class Connection {
public:
    ~Connection() {
        if (fd_ >= 0)
            close(fd_);
    }

    // Every IPv4 address of the host in turn, sharing one time-out, as the program does.
    std::optional<Refusal> Open(const HttpUrl& url) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string where = url.host + ":" + std::to_string(url.port);
        if (getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) != 0 || !found)
            return Refusal{kNotFound, http_reason::kUnresolved, where + ": no IPv4 address"};
        std::vector<sockaddr_in> addresses;
        for (const addrinfo* a = found; a; a = a->ai_next)
            addresses.push_back(*reinterpret_cast<const sockaddr_in*>(a->ai_addr));
        freeaddrinfo(found);
        const uint64_t deadline = NowMs() + kTimeoutMs;
        int lastError = 0;
        bool allTimedOut = true;
        size_t left = addresses.size();
        for (const sockaddr_in& a : addresses) {
            const uint64_t now = NowMs();
            lastError = TryConnect(a, now + (now >= deadline ? 0 : (deadline - now) / left--));
            if (lastError == 0)
                return std::nullopt;
            allTimedOut = allTimedOut && lastError == ETIMEDOUT;
        }
        if (NowMs() >= g_deadline)
            return CheckTimeout(where);
        if (allTimedOut)
            return Refusal{kTimeout, http_reason::kConnectTimeout, where + ": no connection within 30 s"};
        return Refusal{kNotFound,
                       lastError == ECONNREFUSED ? http_reason::kRefused : http_reason::kNoConnection,
                       where + ": " + std::strerror(lastError)};
    }

    std::optional<Refusal> SendAll(const std::string& bytes, const std::string& where) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (!Ready(fd_, POLLOUT, NowMs() + kTimeoutMs))
                return NowMs() >= g_deadline ? CheckTimeout(where)
                                             : Refusal{kTimeout, http_reason::kServerTimeout,
                                                       where + ": the request not taken in 30 s"};
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else if (errno != EAGAIN && errno != EINTR)
                return Refusal{kBadGateway, http_reason::kSendBroken, where + ": " + std::strerror(errno)};
        }
        return std::nullopt;
    }

    // Bytes received into `buffer` (0: the server closed), or why the wait ended.
    std::optional<Refusal> Receive(std::vector<char>& buffer, RateFloor& pace, size_t& received,
                                   const std::string& where) {
        const uint64_t deadline = NowMs() + kTimeoutMs;
        for (;;) {
            const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
            if (n >= 0) {
                pace.Received(static_cast<uint64_t>(n));
                if (!pace.Holds(NowMs()))
                    return Refusal{kTimeout, http_reason::kTooSlow, where + ": slower than 60 KiB a minute"};
                received = static_cast<size_t>(n);
                return std::nullopt;
            }
            if (errno != EAGAIN && errno != EINTR)
                return Refusal{kBadGateway, http_reason::kReceiveBroken, where + ": " + std::strerror(errno)};
            if (!Ready(fd_, POLLIN, std::min(deadline, pace.WindowEnd()))) {
                if (NowMs() >= g_deadline)
                    return CheckTimeout(where);
                if (!pace.Holds(NowMs()))
                    return Refusal{kTimeout, http_reason::kTooSlow, where + ": slower than 60 KiB a minute"};
                if (NowMs() >= deadline)
                    return Refusal{kTimeout, http_reason::kReplyTimeout, where + ": no answer within 30 s"};
            }
        }
    }

private:
    // 0 when connected by `deadline`, else the error (ETIMEDOUT when the deadline passed).
    int TryConnect(const sockaddr_in& address, uint64_t deadline) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return errno;
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 0;
        if (errno != EINPROGRESS)
            return errno;
        if (!Ready(fd_, POLLOUT, deadline))
            return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        return error;
    }

    int fd_ = -1;
};

std::string TooLong(uint64_t maxBytes) {
    return "larger than the " + std::to_string(maxBytes) + " bytes installed programs take";
}

// One request and its reply, as the program's GetOnce: the body of a 2xx reply goes to `out`, of any
// other only the head is read.
std::optional<Refusal> GetOnce(const std::string& url, uint64_t maxBytes, std::FILE* out,
                               HttpReplyParser& reply) {
    const auto address = ParseUrl(url);
    if (!address)
        return Refusal{kBadRequest, http_reason::kBadAddress, url};
    if (address->scheme != "http")
        return Refusal{kNotImplemented, http_reason::UnsupportedScheme(address->scheme),
                       url + ": not http://"};
    Connection connection;
    if (auto refused = connection.Open(*address))
        return refused;
    if (auto refused = connection.SendAll(BuildRequest(*address), url))
        return refused;
    RateFloor pace(kMinBytesPerWindow, kRateWindowMs, NowMs());
    std::vector<char> buffer(size_t{256} * 1024);
    bool headSeen = false;
    uint64_t written = 0;
    for (;;) {
        size_t n = 0;
        if (auto refused = connection.Receive(buffer, pace, n, url))
            return refused;
        std::string_view body;
        if (n == 0)
            reply.Finish();
        else
            body = reply.Feed(std::string_view(buffer.data(), n));
        if (reply.Failed())
            return Refusal{kBadGateway, reply.FailureReason(), "a reply that installed programs refuse"};
        if (!headSeen && reply.HeadComplete()) {
            headSeen = true;
            if (!IsSuccessStatus(reply.Status()))
                return std::nullopt;
            if (reply.ContentLength() && *reply.ContentLength() > maxBytes)
                return Refusal{kBadGateway, http_reason::kTooLong, TooLong(maxBytes)};
        }
        if (!body.empty()) {
            if (body.size() > maxBytes - written)
                return Refusal{kBadGateway, http_reason::kTooLong, TooLong(maxBytes)};
            if (std::fwrite(body.data(), 1, body.size(), out) != body.size())
                return Refusal{0, "", "cannot write the body"};
            written += body.size();
        }
        if (reply.Complete())
            return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto number = [](std::string_view text, uint64_t& value) {
        return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), value).ptr ==
                                    text.data() + text.size();
    };
    uint64_t maxBytes = 0, seconds = 0;
    if (argc != 5 || !number(argv[2], maxBytes) || !number(argv[3], seconds) || seconds == 0) {
        std::fprintf(stderr, "usage: fetch_update_file URL MAX_BYTES SECONDS OUT_FILE\n");
        return 2;
    }
    g_deadline = NowMs() + seconds * 1000;
    const char* outName = argv[4];
    std::FILE* out = std::fopen(outName, "wb");
    if (!out) {
        std::fprintf(stderr, "fetch_update_file: cannot write %s\n", outName);
        return 2;
    }
    std::optional<Refusal> refused;
    // As the program's Transfer: relocations followed, the last reply judged. A failure of one exchange
    // ends the fetch with its own refusal.
    try {
        const HttpFetchEnd end =
            FollowRelocations(argv[1], [&](const std::string& url, HttpReplyParser& reply) {
                if (std::fseek(out, 0, SEEK_SET) != 0 || ftruncate(fileno(out), 0) != 0)
                    throw Refusal{0, "", "cannot write the body"};
                if (auto failed = GetOnce(url, maxBytes, out, reply))
                    throw *failed;
            });
        if (end.kind == HttpFetchEnd::Kind::Fetched)
            std::printf("%d %s\n", end.status, end.reason.c_str());
        else if (end.kind == HttpFetchEnd::Kind::TooManyRelocations)
            refused = Refusal{end.status, end.reason,
                              "more than " + std::to_string(kMaxHttpRelocations) + " relocations"};
        else
            refused = Refusal{end.status, end.reason, ""};
    } catch (const Refusal& failed) {
        refused = failed;
    }
    if (std::fclose(out) != 0 && !refused)
        refused = Refusal{0, "", "cannot write the body"};
    if (!refused)
        return 0;
    if (refused->status == 0) {
        std::fprintf(stderr, "fetch_update_file: %s: %s\n", outName, refused->detail.c_str());
        return 2;
    }
    std::printf("%s\n", update_line::HttpError(refused->status, refused->reason).c_str());
    if (!refused->detail.empty())
        std::fprintf(stderr, "%s\n", refused->detail.c_str());
    return 1;
}
