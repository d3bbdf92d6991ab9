// One fetch of an update file, free of any operating system: the request sent, the reply read as it
// arrives, the relocations followed (core/http_relocations.h), the body of the final 2xx reply handed on
// up to a cap, every wait bounded, the pace floor held, and each failure given its status and reason.
// The socket alone is the caller's (HttpSocket): Winsock in the program (update/http_client.cpp), POSIX
// in the vendor's tool (tools/fetch_update_file.cpp), so that both fetch by the same rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/http_relocations.h"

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

// The status codes that the client's own failures carry, as the window shows them ("Erreur : 404 ...").
namespace http_status {
inline constexpr int kBadRequest = 400;     // an address the client cannot use
inline constexpr int kNotFound = 404;       // no server there, or no network
inline constexpr int kTimeout = 408;        // a wait that ran out
inline constexpr int kConflict = 409;       // a transfer already under way
inline constexpr int kInternal = 500;       // a wait that the system refused
inline constexpr int kNotImplemented = 501; // a protocol other than http
inline constexpr int kBadGateway = 502;     // a server that broke off or answered amiss
} // namespace http_status

// How the program's client is set, and so the vendor's tool that fetches as it does.
struct HttpClientSettings {
    // Resolving the host name, connecting (shared among the name's addresses), and each wait for data.
    uint64_t timeoutMs = 30000;
    // The slowest transfer that goes on: at least minBytesPerWindow in every rateWindowMs (0 bytes: no
    // minimum). 1 KiB/s over each minute: a stalled or dripping server is given up within two minutes,
    // while the slowest real link (a poor mobile connection brings several KiB/s) stays far above it. An
    // overall deadline could not tell the two apart: one that lets a real 128 MiB download finish lets a
    // drip go on for hours.
    uint64_t minBytesPerWindow = uint64_t{60} * 1024;
    uint64_t rateWindowMs = 60000;
    // A time of the socket's clock (HttpSocket::NowMs) past which the fetch fails with 408
    // http_reason::kCheckTimeout, the update check's bound on its whole run; 0: none.
    uint64_t deadlineMs = 0;
};

// One connection at a time, to one of the addresses of the last name resolved. Each call waits at most
// until `untilMs` (a time of NowMs) and says how it ended; it throws only what the caller's side means to
// end the fetch with (the program's cancellation, a wait the system refused), which FetchHttp lets
// through.
class HttpSocket {
public:
    struct Result {
        enum class Kind {
            Done,     // sent or received `bytes` (received 0: the server closed), resolved `bytes` addresses
            TimedOut, // `untilMs` came first
            Refused,  // Connect: the server refused the connection (`code`)
            Failed,   // the system's `code` (0 from Resolve: the name is unknown, no code given)
        };
        Kind kind = Kind::Done;
        size_t bytes = 0;
        int code = 0;
    };

    virtual ~HttpSocket() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t NowMs() = 0;
    // Looks up `url`'s host (IPv4), for the Connects that follow. Done with 0 addresses counts as unknown.
    virtual Result Resolve(const HttpUrl& url, uint64_t untilMs) = 0;
    // Connects to the `index`th address found, closing any earlier connection.
    virtual Result Connect(size_t index, uint64_t untilMs) = 0;
    // Sends some of `bytes` (at least one when Done).
    virtual Result Send(std::string_view bytes, uint64_t untilMs) = 0;
    // Receives into `buffer` what has come, waiting for some when nothing has.
    virtual Result Receive(std::span<char> buffer, uint64_t untilMs) = 0;
    // The account of a failure of the system (`code`) under `reason`, for HttpError's detail.
    virtual std::string Describe(const char* reason, int code) = 0;
};

// Takes each piece of the final 2xx reply's body, in order; what it throws ends the fetch.
using HttpBodySink = std::function<void(std::string_view body)>;

// Fetches `url` over `socket`, following relocations, and hands the body of the final 2xx reply to `sink`,
// which never gets more than `maxBodyBytes` of it. Returns how the fetch ended: Fetched, or the server's
// own refusal (a final status outside 2xx, too many relocations), with the address last asked. Throws
// HttpError, whose Address() is the address last asked, for the client's own failures:
//   400 address that cannot be read, or with user information          501 scheme other than http
//   404 host unknown, connection refused or impossible
//   408 time-out resolving, connecting (every address), sending or waiting for data, slower than the
//       minimum rate, or the deadline passed
//   502 reply without status line, malformed (folded header line, any Transfer-Encoding), cut short,
//       broken off, or longer than `maxBodyBytes`
// A failure of the socket carries Describe's account in its detail. What the socket or the sink throws
// otherwise goes through unchanged.
HttpFetchEnd FetchHttp(const std::string& url, HttpSocket& socket, const HttpClientSettings& settings,
                       uint64_t maxBodyBytes, const HttpBodySink& sink);
