// HTTP/1.0 client for the update files: one GET per transfer over a new connection, Location replies
// followed (at most 5), the final body written to a file as it arrives. Synchronous for its caller,
// while the window goes on handling its events.
#pragma once
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>

class HttpReplyParser;

// A failed transfer: the status code and reason phrase shown as "Erreur : <status> <reason>".
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string reason)
        : std::runtime_error(std::to_string(status) + " " + reason), status_(status),
          reason_(std::move(reason)) {}
    int Status() const { return status_; }
    const std::string& Reason() const { return reason_; }

private:
    int status_;
    std::string reason_;
};

// The program is quitting (WM_QUIT arrived during a transfer): the caller stops without touching the window.
class TransferAborted : public std::runtime_error {
public:
    TransferAborted() : std::runtime_error("transfer aborted") {}
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Fetches `url` into the open file `target`. Throws HttpError when the transfer fails (any final
    // status outside 2xx, unreachable or silent server, reply cut short, busy with another request),
    // TransferAborted when WM_QUIT arrives meanwhile, AppError when the file cannot be written.
    // Statuses of the failures the server does not word itself:
    //   400 address that cannot be read           404 host unknown, connection refused or impossible
    //   408 time-out connecting or waiting for data  409 busy with another transfer
    //   501 scheme other than http                502 reply without status line, malformed or cut short
    //   3xx with "Trop de redirections" after 5 relocations
    void Get(const std::string& url, HANDLE target);
    bool Busy() const { return busy_; }

    // Time-outs for connecting and for each wait for data.
    void SetTimeoutMs(DWORD ms) { timeoutMs_ = ms; }

    // Sees each message the transfer's wait takes before it is dispatched (the main window's
    // PreviewMessage, so that its keys work whatever has the focus).
    void SetMessagePreview(std::function<void(const MSG&)> preview) { preview_ = std::move(preview); }

private:
    void GetOnce(const std::string& url, HANDLE target, HttpReplyParser& reply);

    bool busy_ = false;
    DWORD timeoutMs_ = 30000;
    std::function<void(const MSG&)> preview_;
    bool winsockStarted_ = false;
};
