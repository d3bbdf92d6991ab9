#include "core/http_exchange.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/http_protocol.h"
#include "core/transfer_pace.h"
#include "core/update_lines.h"

namespace {
using Kind = HttpSocket::Result::Kind;

// Large reads: under Wine every recv and WriteFile costs a round trip to the server process, and 256 KiB
// reads fetch a large file more than twice as fast as 64 KiB ones (bench/download).
constexpr size_t kReceiveBuffer = size_t{256} * 1024;

// One request and its reply over `socket`, with the waits bounded as `settings` says.
class Exchange {
public:
    Exchange(HttpSocket& socket, const HttpClientSettings& settings) : socket_(socket), settings_(settings) {}

    // Writes the body only of a 2xx reply; of any other it reads the head only.
    void Run(const std::string& url, uint64_t maxBodyBytes, const HttpBodySink& sink,
             HttpReplyParser& reply) {
        const auto address = ParseUrl(url);
        if (!address)
            throw HttpError(http_status::kBadRequest, http_reason::kBadAddress);
        if (address->scheme != "http")
            throw HttpError(http_status::kNotImplemented, http_reason::UnsupportedScheme(address->scheme));
        Open(*address);
        SendAll(BuildRequest(*address));

        RateFloor pace(settings_.minBytesPerWindow, settings_.rateWindowMs, socket_.NowMs());
        std::vector<char> buffer(kReceiveBuffer);
        bool headSeen = false;
        uint64_t written = 0;
        for (;;) {
            const size_t n = Receive(buffer, pace);
            std::string_view body;
            if (n == 0)
                reply.Finish();
            else
                body = reply.Feed(std::string_view(buffer.data(), n));
            if (reply.Failed())
                throw HttpError(http_status::kBadGateway, reply.FailureReason());
            if (!headSeen && reply.HeadComplete()) {
                headSeen = true;
                if (!IsSuccessStatus(reply.Status()))
                    return;
                if (reply.ContentLength() && *reply.ContentLength() > maxBodyBytes)
                    throw HttpError(http_status::kBadGateway, http_reason::kTooLong);
            }
            if (!body.empty()) {
                if (body.size() > maxBodyBytes - written)
                    throw HttpError(http_status::kBadGateway, http_reason::kTooLong);
                sink(body);
                written += body.size();
            }
            if (reply.Complete())
                return;
        }
    }

private:
    // The end of a wait that starts now and lasts the time-out, or the deadline when that comes first.
    uint64_t WaitEnd() { return Capped(socket_.NowMs() + settings_.timeoutMs); }
    uint64_t Capped(uint64_t untilMs) const {
        return settings_.deadlineMs ? std::min(untilMs, settings_.deadlineMs) : untilMs;
    }
    // A wait that ran out: past the deadline the whole fetch has, else this wait has.
    [[noreturn]] void TimedOut(const char* reason) {
        if (settings_.deadlineMs && socket_.NowMs() >= settings_.deadlineMs)
            throw HttpError(http_status::kTimeout, http_reason::kCheckTimeout);
        throw HttpError(http_status::kTimeout, reason);
    }
    [[noreturn]] void SystemFailure(int status, const char* reason, int code) {
        throw HttpError(status, reason, socket_.Describe(reason, code));
    }

    // Tries every address the name gives, in turn. The one time-out is shared among them, so that an
    // address that drops packets leaves time for the next; 408 only when every address timed out.
    void Open(const HttpUrl& url) {
        const HttpSocket::Result found = socket_.Resolve(url, WaitEnd());
        if (found.kind == Kind::TimedOut)
            TimedOut(http_reason::kResolveTimeout);
        // The code, where the system gave one, tells an unknown host from a name server that did not answer.
        if (found.kind != Kind::Done && found.code != 0)
            SystemFailure(http_status::kNotFound, http_reason::kUnresolved, found.code);
        if (found.kind != Kind::Done || found.bytes == 0)
            throw HttpError(http_status::kNotFound, http_reason::kUnresolved);

        const uint64_t deadline = socket_.NowMs() + settings_.timeoutMs;
        HttpSocket::Result last;
        bool allTimedOut = true;
        for (size_t i = 0; i < found.bytes; ++i) {
            const uint64_t now = socket_.NowMs();
            const uint64_t share = now >= deadline ? 0 : (deadline - now) / (found.bytes - i);
            last = socket_.Connect(i, Capped(now + share));
            if (last.kind == Kind::Done)
                return;
            allTimedOut = allTimedOut && last.kind == Kind::TimedOut;
        }
        if (allTimedOut)
            TimedOut(http_reason::kConnectTimeout);
        if (last.kind == Kind::Refused)
            SystemFailure(http_status::kNotFound, http_reason::kRefused, last.code);
        SystemFailure(http_status::kNotFound, http_reason::kNoConnection, last.code);
    }

    void SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const HttpSocket::Result sent = socket_.Send(bytes, WaitEnd());
            if (sent.kind == Kind::TimedOut)
                TimedOut(http_reason::kServerTimeout);
            // A send that took nothing has broken off as surely as one that failed.
            if (sent.kind != Kind::Done || sent.bytes == 0)
                SystemFailure(http_status::kBadGateway, http_reason::kSendBroken, sent.code);
            bytes.remove_prefix(std::min(sent.bytes, bytes.size()));
        }
    }

    // Bytes received into `buffer`; 0 when the server has closed the connection. Each wait for data is
    // bounded by the time-out, and the whole stream by the minimum rate `pace`.
    size_t Receive(std::vector<char>& buffer, RateFloor& pace) {
        const uint64_t deadline = WaitEnd();
        for (;;) {
            const HttpSocket::Result got = socket_.Receive(buffer, std::min(deadline, pace.WindowEnd()));
            if (got.kind == Kind::Done) {
                if (got.bytes > 0) {
                    pace.Received(got.bytes);
                    CheckPace(pace);
                }
                // The end of the stream is not judged: nothing more to wait for.
                return std::min(got.bytes, buffer.size());
            }
            if (got.kind != Kind::TimedOut)
                SystemFailure(http_status::kBadGateway, http_reason::kReceiveBroken, got.code);
            CheckPace(pace);
            if (socket_.NowMs() >= deadline)
                TimedOut(http_reason::kReplyTimeout);
        }
    }

    void CheckPace(RateFloor& pace) {
        if (!pace.Holds(socket_.NowMs()))
            throw HttpError(http_status::kTimeout, http_reason::kTooSlow);
    }

    HttpSocket& socket_;
    const HttpClientSettings& settings_;
};
} // namespace

HttpFetchEnd FetchHttp(const std::string& url, HttpSocket& socket, const HttpClientSettings& settings,
                       uint64_t maxBodyBytes, const HttpBodySink& sink) {
    // A failure names the address it came from: of two files, or after a relocation, the status alone
    // does not tell which.
    std::string asked = url;
    try {
        return FollowRelocations(url, [&](const std::string& next, HttpReplyParser& reply) {
            asked = next;
            Exchange(socket, settings).Run(next, maxBodyBytes, sink, reply);
        });
    } catch (HttpError& e) {
        e.SetAddress(asked);
        throw;
    }
}
