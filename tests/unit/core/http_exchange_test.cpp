// The one exchange that the program and the vendor's tool fetch with, over a scripted socket on a clock of
// its own: each server's reply as pieces, silences and ends, so that time-outs, the pace floor and the
// deadline are told in milliseconds rather than waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/http_exchange.h"
#include "core/update_lines.h"

namespace {
using Kind = HttpSocket::Result::Kind;

// What a server does next: sends bytes (after `ms`), says nothing for `ms`, closes, or breaks off.
struct Step {
    enum class What { Data, Silence, Close, Break } what;
    std::string bytes;
    // Receive counts this down as its waits time out, so a silence longer than one wait carries on
    // into the next call. Close and Break ignore it.
    uint64_t ms = 0;
};
Step Data(std::string bytes, uint64_t ms = 0) {
    return {Step::What::Data, std::move(bytes), ms};
}
Step Silence(uint64_t ms) {
    return {Step::What::Silence, "", ms};
}
const Step kClose{Step::What::Close, "", 0};
const Step kBreak{Step::What::Break, "", 0};

std::vector<Step> Whole(std::string reply) {
    return {Data(std::move(reply)), kClose};
}

// Hosts by name: "unknown" is not found, "silent-dns" never answers, "refusing" refuses, "dropping"
// drops every packet, "half-dropping" drops the first of its two addresses, "deaf" never takes the
// request, "taking-nothing" takes none of it; any other has one address and answers each path from
// `replies` (404 for the others).
class ScriptedSocket : public HttpSocket {
public:
    // The keys are the host followed directly by the path, without scheme or port, as in
    // "h/dir/pieces".
    explicit ScriptedSocket(std::map<std::string, std::vector<Step>> replies)
        : replies_(std::move(replies)) {}

    // Time moves only when a wait runs out or Receive passes a step's delay; a connection or a
    // send that succeeds takes none.
    uint64_t NowMs() override { return now_; }

    Result Resolve(const HttpUrl& url, uint64_t untilMs) override {
        // Connect and Send get no host of their own, so they behave according to the one kept
        // here.
        host_ = url.host;
        if (host_ == "unknown")
            return {Kind::Failed, 0, 0};
        if (host_ == "silent-dns")
            return Wait(untilMs);
        return {Kind::Done, host_ == "half-dropping" || host_ == "dropping" ? size_t{2} : size_t{1}, 0};
    }

    Result Connect(size_t index, uint64_t untilMs) override {
        // Noted before the outcome is known, so attempts that fail are listed too.
        connectWaits.push_back(untilMs - now_);
        if (host_ == "refusing")
            return {Kind::Refused, 0, 111};
        if (host_ == "dropping" || (host_ == "half-dropping" && index == 0))
            return Wait(untilMs);
        // A relocation connects again on the same socket: without this, its request would be
        // appended to the previous one and the old path would be read from it.
        steps_.clear();
        request_.clear();
        return {Kind::Done, 0, 0};
    }

    Result Send(std::string_view bytes, uint64_t untilMs) override {
        if (host_ == "deaf")
            return Wait(untilMs);
        if (host_ == "taking-nothing")
            return {Kind::Done, 0, 0};
        // A few bytes at a time: the exchange must send the rest.
        const size_t n = std::min<size_t>(bytes.size(), 7);
        request_ += bytes.substr(0, n);
        // The blank line ends the request, and only then is the reply chosen. The last piece is
        // cut to what remains, so the request's end is also the end of a piece.
        if (request_.ends_with("\r\n\r\n")) {
            // "GET " takes 4 characters and the path runs to the next space: "GET /dir/pieces
            // HTTP/1.0" gives "/dir/pieces", looked up as "h/dir/pieces".
            const std::string path = request_.substr(4, request_.find(' ', 4) - 4);
            const auto found = replies_.find(host_ + path);
            // The script is copied, because Receive uses up its bytes and delays; "/loop" can thus
            // be asked for again and again and answer the same each time.
            steps_ = found != replies_.end() ? found->second : Whole("HTTP/1.0 404 Not Found\r\n\r\n");
            next_ = 0;
        }
        return {Kind::Done, n, 0};
    }

    Result Receive(std::span<char> buffer, uint64_t untilMs) override {
        for (;;) {
            // A script that has run out reads as a closed connection: Done with 0 bytes.
            if (next_ == steps_.size())
                return {Kind::Done, 0, 0};
            Step& step = steps_[next_];
            switch (step.what) {
            case Step::What::Silence:
            case Step::What::Data:
                // A step due exactly at untilMs still arrives; only a later one times out.
                // Silence(301) under a wait of 300 times out with 1 ms left over, which the next
                // call would wait for first.
                if (step.ms > 0 && now_ + step.ms > untilMs) {
                    step.ms -= untilMs - now_;
                    now_ = untilMs;
                    return {Kind::TimedOut, 0, 0};
                }
                now_ += step.ms;
                step.ms = 0;
                if (step.what == Step::What::Silence) {
                    ++next_;
                    continue;
                }
                {
                    // A piece larger than the buffer is handed out in parts. Its delay is already
                    // 0 by then, so the rest follows at once, and the script moves on only when
                    // the piece is empty.
                    const size_t n = std::min(step.bytes.size(), buffer.size());
                    std::copy_n(step.bytes.begin(), n, buffer.begin());
                    step.bytes.erase(0, n);
                    if (step.bytes.empty())
                        ++next_;
                    return {Kind::Done, n, 0};
                }
            // The script stays on this step, so reading again finds the connection still closed.
            case Step::What::Close:
                return {Kind::Done, 0, 0};
            case Step::What::Break:
                return {Kind::Failed, 0, 104};
            }
        }
    }

    // The code is put in brackets so that a case can check both the reason and the socket's code
    // that reached the error's detail.
    std::string Describe(const char* reason, int code) override {
        return std::string(reason) + " [" + std::to_string(code) + "]";
    }

    std::vector<uint64_t> connectWaits; // how long each connection attempt was given

private:
    Result Wait(uint64_t untilMs) {
        // The clock jumps straight to the end of the wait, and max keeps it from going back when
        // that moment has already passed.
        now_ = std::max(now_, untilMs);
        return {Kind::TimedOut, 0, 0};
    }

    std::map<std::string, std::vector<Step>> replies_;
    uint64_t now_ = 1000;
    std::string host_;
    std::string request_;
    std::vector<Step> steps_;
    size_t next_ = 0;
};

struct Outcome {
    // Stays Refused when FetchHttp throws, since the catch sets no kind; the rows that end in an
    // HttpError therefore expect Refused.
    HttpFetchEnd::Kind kind = HttpFetchEnd::Kind::Refused;
    int status = 0;
    std::string reason;
    std::string detail;
    std::string address;
    std::string body;
};

Outcome Fetch(ScriptedSocket& socket, const std::string& url, uint64_t cap,
              const HttpClientSettings& settings) {
    Outcome o;
    try {
        // The body is gathered as it is handed over, so what came before a failure remains:
        // "/short" ends with status 502 and the body "abc".
        const HttpFetchEnd end =
            FetchHttp(url, socket, settings, cap, [&o](std::string_view b) { o.body += b; });
        o.kind = end.kind;
        o.status = end.status;
        o.reason = end.reason;
        o.address = end.address;
    } catch (const HttpError& e) {
        o.status = e.Status();
        o.reason = e.Reason();
        o.detail = e.Detail();
        o.address = e.Address();
    }
    return o;
}

// A 200 whose body comes as `pieces` of `pieceBytes`, one every `everyMs`.
std::vector<Step> Drip(size_t pieces, size_t pieceBytes, uint64_t everyMs) {
    // The head is 19 bytes and comes without delay, so four pieces of 20 bytes bring the first
    // second to 19 + 80 = 99.
    std::vector<Step> steps{Data("HTTP/1.0 200 OK\r\n\r\n")};
    for (size_t i = 0; i < pieces; ++i)
        steps.push_back(Data(std::string(pieceBytes, 'd'), everyMs));
    steps.push_back(kClose);
    return steps;
}

TEST(FetchHttp, EachReplyEndsAsTheProgramShowsIt) {
    using End = HttpFetchEnd::Kind;
    // Stops before the blank line, so that each reply can add its own headers or end the head
    // itself.
    const std::string ok = "HTTP/1.0 200 OK\r\n";
    // The minute of silence after the five bytes of "/pieces" shows that the fetch ends at the
    // declared length: waiting for the close would time out. "/silent" and "/late" lie on either
    // side of the 300 ms time-out.
    const std::map<std::string, std::vector<Step>> replies{
        {"h/pieces", {Data(ok + "Content-"), Data("Length: 5\r\n\r\nab"), Data("cde"), Silence(60000)}},
        {"h/closed", Whole(ok + "\r\nwhole")},
        {"h/moved", Whole("HTTP/1.0 302 Found\r\nLocation: /dir/pieces\r\n\r\nnot this")},
        {"h/dir/pieces", Whole(ok + "\r\nthere")},
        {"h/gone", Whole("HTTP/1.0 410 Parti\r\nContent-Length: 3\r\n\r\nnon")},
        {"h/cap", Whole(ok + "\r\n0123456789")},
        {"h/declared", Whole(ok + "Content-Length: 11\r\n\r\n")},
        {"h/over", Whole(ok + "\r\n0123456789A")},
        {"h/bare-cr", Whole("HTTP/1.0 200 OK\rX: y\r\n\r\n")},
        {"h/short", Whole(ok + "Content-Length: 9\r\n\r\nabc")},
        {"h/headless", Whole("HTTP/1.0 200 OK\r\nX: ")},
        {"h/silent", {Silence(301)}},
        {"h/late", {Silence(290), Data(ok + "\r\nlate"), kClose}},
        {"h/broken", {Data(ok + "\r\nab"), kBreak}},
        // 100 bytes a second needed, the head's counted: 30 bytes every 250 ms keep it over three
        // windows; 20 bring 99 bytes in the first, and the piece that ends it short is not handed on.
        {"h/slow", Drip(12, 30, 250)},
        {"h/drip", Drip(12, 20, 250)},
        {"h/loop", Whole("HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n")},
    };
    const struct {
        const char* url;
        // The largest body accepted: with 10, ten bytes pass and eleven are refused, whether the
        // length is declared in the head or shows only as the body comes.
        uint64_t cap;
        End kind; // when no HttpError
        int status;
        std::string reason;
        std::string body;
        // The address the fetch ended on, which after a relocation is the new one: "/moved" ends
        // at "/dir/pieces".
        std::string address;
        // Filled where the socket's code is reported: a refused connection, a broken receive and a
        // send that takes nothing.
        std::string detail;
    } cases[] = {
        {"http://h/pieces", 1000, End::Fetched, 200, "OK", "abcde", "http://h/pieces", ""},
        {"http://h/closed", 1000, End::Fetched, 200, "OK", "whole", "http://h/closed", ""},
        {"http://h/moved", 1000, End::Fetched, 200, "OK", "there", "http://h/dir/pieces", ""},
        {"http://h/gone", 1000, End::Refused, 410, "Parti", "", "http://h/gone", ""},
        {"http://h/loop", 1000, End::TooManyRelocations, 302, http_reason::kTooManyRedirects, "",
         "http://h/loop", ""},
        {"http://h/cap", 10, End::Fetched, 200, "OK", "0123456789", "http://h/cap", ""},
        {"http://h/declared", 10, End::Refused, 502, http_reason::kTooLong, "", "http://h/declared", ""},
        {"http://h/over", 10, End::Refused, 502, http_reason::kTooLong, "", "http://h/over", ""},
        {"http://h/bare-cr", 1000, End::Refused, 502, http_reason::kBareCr, "", "http://h/bare-cr", ""},
        {"http://h/short", 1000, End::Refused, 502, http_reason::kTruncated, "abc", "http://h/short", ""},
        {"http://h/headless", 1000, End::Refused, 502, http_reason::kTruncated, "", "http://h/headless", ""},
        {"http://h/silent", 1000, End::Refused, 408, http_reason::kReplyTimeout, "", "http://h/silent", ""},
        {"http://h/late", 1000, End::Fetched, 200, "OK", "late", "http://h/late", ""},
        {"http://h/broken", 1000, End::Refused, 502, http_reason::kReceiveBroken, "ab", "http://h/broken",
         std::string(http_reason::kReceiveBroken) + " [104]"},
        {"http://h/slow", 1000, End::Fetched, 200, "OK", std::string(360, 'd'), "http://h/slow", ""},
        {"http://h/drip", 1000, End::Refused, 408, http_reason::kTooSlow, std::string(60, 'd'),
         "http://h/drip", ""},
        {"http://unknown/x", 1000, End::Refused, 404, http_reason::kUnresolved, "", "http://unknown/x", ""},
        {"http://silent-dns/x", 1000, End::Refused, 408, http_reason::kResolveTimeout, "",
         "http://silent-dns/x", ""},
        {"http://refusing/x", 1000, End::Refused, 404, http_reason::kRefused, "", "http://refusing/x",
         std::string(http_reason::kRefused) + " [111]"},
        {"http://dropping/x", 1000, End::Refused, 408, http_reason::kConnectTimeout, "", "http://dropping/x",
         ""},
        {"http://deaf/x", 1000, End::Refused, 408, http_reason::kServerTimeout, "", "http://deaf/x", ""},
        {"http://taking-nothing/x", 1000, End::Refused, 502, http_reason::kSendBroken, "",
         "http://taking-nothing/x", std::string(http_reason::kSendBroken) + " [0]"},
        {"http://user@h/x", 1000, End::Refused, 400, http_reason::kBadAddress, "", "http://user@h/x", ""},
        {"https://h/x", 1000, End::Refused, 501, http_reason::UnsupportedScheme("https"), "", "https://h/x",
         ""},
    };
    HttpClientSettings settings;
    // Longer than the 250 ms between the dripped pieces, so "/drip" fails on its pace and not on a
    // silent server.
    settings.timeoutMs = 300;
    settings.minBytesPerWindow = 100;
    settings.rateWindowMs = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A new socket for each case starts its clock at 1000 and its scripts unused, so the cases
        // do not depend on their order.
        ScriptedSocket socket(replies);
        const Outcome o = Fetch(socket, c.url, c.cap, settings);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.reason, c.reason);
        EXPECT_EQ(o.body, c.body);
        EXPECT_EQ(o.address, c.address);
        EXPECT_EQ(o.detail, c.detail);
    }
}

TEST(FetchHttp, TheConnectTimeOutIsSharedAmongTheAddressesAndTheDeadlineEndsAnyWait) {
    const std::map<std::string, std::vector<Step>> replies{
        {"half-dropping/x", Whole("HTTP/1.0 200 OK\r\n\r\nhere")},
        {"h/silent", {Silence(30001)}},
    };
    {
        // The first of two addresses gets half the time-out, the second all that is left.
        ScriptedSocket socket(replies);
        const Outcome o = Fetch(socket, "http://half-dropping/x", 100, HttpClientSettings{});
        EXPECT_EQ(o.kind, HttpFetchEnd::Kind::Fetched);
        EXPECT_EQ(o.body, "here");
        // The first attempt uses up its 15000 of the 30000 ms; if that time were not counted, the
        // second would be given more than 15000.
        EXPECT_EQ(socket.connectWaits, (std::vector<uint64_t>{15000, 15000}));
    }
    // The whole fetch's deadline cuts every wait short, with its own reason.
    for (const char* url : {"http://h/silent", "http://dropping/x", "http://silent-dns/x", "http://deaf/x"}) {
        SCOPED_TRACE(url);
        ScriptedSocket socket(replies);
        HttpClientSettings settings;
        // The deadline is a moment on the socket's own clock, not a duration: 1000 + 5000 = 6000.
        settings.deadlineMs = socket.NowMs() + 5000;
        const Outcome o = Fetch(socket, url, 100, settings);
        EXPECT_EQ(o.status, 408);
        // Other time-outs end with 408 too, so only the reason shows that it was the deadline that
        // ended the fetch.
        EXPECT_EQ(o.reason, http_reason::kCheckTimeout);
        // The scripted waits move the clock to the very end they were given, so a wait not cut to
        // the deadline would leave it past 6000.
        EXPECT_EQ(socket.NowMs(), settings.deadlineMs);
    }
}

} // namespace
