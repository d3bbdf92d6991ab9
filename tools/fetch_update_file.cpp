// Fetches one of the update's files as installed programs fetch it, for tools/check_published.sh, so that
// what the check reads is what the program reads: the fetch is the program's own (core/http_exchange.h:
// its request, its reply parser, its relocations, its waits, its pace floor, its caps and its words), over
// POSIX sockets where the program has Winsock.
//
//   fetch_update_file URL MAX_BYTES SECONDS OUT_FILE
//
// The program's client as the update check sets it (HttpClientSettings), its whole run bounded by SECONDS,
// the body of at most MAX_BYTES. Writes the body to OUT_FILE and prints "STATUS REASON" of the final reply;
// or prints the line installed programs show ("Erreur : 502 Retour chariot isolé dans la réponse",
// "Erreur : 404 Not Found") and exits 1, with what failed on standard error unless the server's own
// status says it (a network failure names the address). Exits 2 when called wrongly or OUT_FILE cannot
// be written.
#include <algorithm>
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

#include "core/http_exchange.h"
#include "core/update_lines.h"

namespace {

// The exchange's socket over POSIX: non-blocking, each wait a poll. The name is looked up with
// getaddrinfo, which cannot be bounded: a name server that does not answer holds the tool as long as the
// system's resolver waits.
class PosixSocket : public HttpSocket {
public:
    PosixSocket() = default;
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;
    ~PosixSocket() override { Close(); }

    uint64_t NowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }

    Result Resolve(const HttpUrl& url, uint64_t /*untilMs*/) override {
        where_ = url.host + ":" + std::to_string(url.port);
        addresses_.clear();
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) == 0) {
            for (const addrinfo* a = found; a; a = a->ai_next)
                addresses_.push_back(*reinterpret_cast<const sockaddr_in*>(a->ai_addr));
            freeaddrinfo(found);
        }
        return {Result::Kind::Done, addresses_.size(), 0};
    }

    Result Connect(size_t index, uint64_t untilMs) override {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return Failed(errno);
        const sockaddr_in& address = addresses_.at(index);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return {};
        if (errno != EINPROGRESS)
            return Failed(errno);
        if (!Ready(POLLOUT, untilMs))
            return {Result::Kind::TimedOut, 0, 0};
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return Failed(errno);
        return error == 0 ? Result{} : Failed(error);
    }

    Result Send(std::string_view bytes, uint64_t untilMs) override {
        return Io(POLLOUT, untilMs, [&] { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    }

    Result Receive(std::span<char> buffer, uint64_t untilMs) override {
        return Io(POLLIN, untilMs, [&] { return recv(fd_, buffer.data(), buffer.size(), 0); });
    }

    std::string Describe(const char* /*reason*/, int code) override {
        return where_ + ": " + std::strerror(code);
    }

    // "host:port" of the last name looked up.
    const std::string& Where() const { return where_; }

private:
    static Result Failed(int code) {
        if (code == ETIMEDOUT)
            return {Result::Kind::TimedOut, 0, code};
        return {code == ECONNREFUSED ? Result::Kind::Refused : Result::Kind::Failed, 0, code};
    }

    template <typename Call> Result Io(short events, uint64_t untilMs, const Call& call) {
        for (;;) {
            const ssize_t n = call();
            if (n >= 0)
                return {Result::Kind::Done, static_cast<size_t>(n), 0};
            if (errno != EAGAIN && errno != EINTR)
                return {Result::Kind::Failed, 0, errno};
            if (!Ready(events, untilMs))
                return {Result::Kind::TimedOut, 0, 0};
        }
    }

    // True when the socket is ready for `events` by `untilMs`, or when poll fails: the call that follows
    // says what is wrong.
    bool Ready(short events, uint64_t untilMs) {
        for (;;) {
            const uint64_t now = NowMs();
            const uint64_t left = now >= untilMs ? 0 : std::min<uint64_t>(untilMs - now, INT32_MAX);
            pollfd p{fd_, events, 0};
            const int n = poll(&p, 1, static_cast<int>(left));
            if (n > 0)
                return true;
            if (n == 0)
                return false;
            if (errno != EINTR)
                return true;
        }
    }

    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    std::string where_;
    std::vector<sockaddr_in> addresses_;
    int fd_ = -1;
};

// The body could not be written to OUT_FILE.
struct NotWritten {};

// Why the fetch failed, in the vendor's words, when no system's code says it: the program's own reasons,
// with what the check compares against (its address, its cap, its bounds).
std::string Account(const HttpError& e, const PosixSocket& socket, const HttpClientSettings& settings,
                    uint64_t maxBytes) {
    if (!e.Detail().empty())
        return e.Detail();
    const std::string& reason = e.Reason();
    const std::string seconds = std::to_string(settings.timeoutMs / 1000) + " s";
    if (e.Status() == http_status::kBadRequest)
        return e.Address();
    if (e.Status() == http_status::kNotImplemented)
        return e.Address() + ": not http://";
    if (reason == http_reason::kUnresolved)
        return socket.Where() + ": no IPv4 address";
    if (reason == http_reason::kConnectTimeout)
        return socket.Where() + ": no connection within " + seconds;
    if (reason == http_reason::kServerTimeout)
        return e.Address() + ": the request not taken in " + seconds;
    if (reason == http_reason::kReplyTimeout)
        return e.Address() + ": no answer within " + seconds;
    if (reason == http_reason::kTooSlow)
        return e.Address() + ": slower than " + std::to_string(settings.minBytesPerWindow / 1024) +
               " KiB in " + std::to_string(settings.rateWindowMs / 1000) + " s";
    if (reason == http_reason::kCheckTimeout)
        return e.Address() + ": not fetched within the update check's bound";
    if (reason == http_reason::kTooLong)
        return "larger than the " + std::to_string(maxBytes) + " bytes installed programs take";
    return "a reply that installed programs refuse";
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
    const char* outName = argv[4];
    std::FILE* out = std::fopen(outName, "wb");
    if (!out) {
        std::fprintf(stderr, "fetch_update_file: cannot write %s\n", outName);
        return 2;
    }
    PosixSocket socket;
    HttpClientSettings settings;
    settings.deadlineMs = socket.NowMs() + seconds * 1000;
    std::optional<HttpFetchEnd> end;
    std::string detail;
    bool written = true;
    try {
        end = FetchHttp(argv[1], socket, settings, maxBytes, [out](std::string_view body) {
            if (std::fwrite(body.data(), 1, body.size(), out) != body.size())
                throw NotWritten();
        });
        if (end->kind == HttpFetchEnd::Kind::TooManyRelocations)
            detail = "more than " + std::to_string(kMaxHttpRelocations) + " relocations";
    } catch (const HttpError& e) {
        end = HttpFetchEnd{HttpFetchEnd::Kind::Refused, e.Status(), e.Reason(), e.Address()};
        detail = Account(e, socket, settings, maxBytes);
    } catch (const NotWritten&) {
        written = false;
    }
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "fetch_update_file: %s: cannot write the body\n", outName);
        return 2;
    }
    if (end->kind == HttpFetchEnd::Kind::Fetched) {
        std::printf("%d %s\n", end->status, end->reason.c_str());
        return 0;
    }
    std::printf("%s\n", update_line::HttpError(end->status, end->reason).c_str());
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    return 1;
}
