// When no connection of the server's comes, the program finds out why itself: a probe of the support
// server on a thread of its own.
#pragma once
#include <winsock2.h>
#include <ws2ipdef.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/channel_lines.h"
#include "win/tcp_table.h"

struct Resolution;

// The program's own probe of the support server, on a thread of its own (the name's lookup's,
// win/name_lookup.h): resolves the name and, with `tryPort`, connects to the port once (at most kTryMs)
// and closes at once. The name's lookup cannot be cancelled: a thread still inside it when the probe goes
// finishes alone.
class SupportProbe {
public:
    static constexpr DWORD kTryMs = 10000;
    // Throws AppError when Winsock cannot be had or no thread can be started.
    SupportProbe(const std::string& host, uint16_t port, bool tryPort);
    ~SupportProbe();
    SupportProbe(const SupportProbe&) = delete;
    SupportProbe& operator=(const SupportProbe&) = delete;

    bool Done() const;
    // Once Done: the name's addresses, and what the probe found.
    const std::vector<IpAddress>& Addresses() const;
    SupportReason Reason() const;
    int Code() const; // the system's code, for SupportReason::Other
    // The local port of the probe's own connection (host order), known before it connects; 0 before that.
    // Read it after the table of connections: a connection listed there was bound before.
    uint16_t OwnPort() const;

    struct Shared;

private:
    std::shared_ptr<Resolution> name_;
    std::shared_ptr<Shared> shared_;
};
