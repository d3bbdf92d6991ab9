// How the window learns whether the support staff can come in: the remote-control server's own
// connection to the support server, seen in the system's table of TCP connections, and, when none comes,
// a look of the program's own at the support server to say why. Nothing here runs while no channel is
// open: the monitor is made at the server's launch and goes with the channel.
#pragma once
#include <winsock2.h>
#include <ws2ipdef.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channel_watch.h"

struct Resolution;

// An address of either family in IPv6 form, an IPv4 address as ::ffff:a.b.c.d: Windows lists a
// connection made from a dual-stack socket to an IPv4 address that way, in its IPv6 table.
using IpAddress = std::array<uint8_t, 16>;
IpAddress IpAddressOf(const SOCKADDR_INET& address);

// The local ports (host order) of the established connections to one of `addresses` on `port` that
// `serverPid` owns, or that no process is said to own (Wine gives no owner for any connection; Windows
// gives one for each), from the IPv4 and the IPv6 tables of connections. Nothing when neither table can
// be read, or when the one that cannot be read might hold the connection: nothing is known then.
// Throws AppError when the library of the tables cannot be loaded.
std::optional<std::vector<uint16_t>> EstablishedConnections(const std::vector<IpAddress>& addresses,
                                                            uint16_t port, DWORD serverPid);

// One look of the program's own at the support server, on a thread of its own (the name's lookup's,
// win/name_lookup.h): resolves the name and, with `tryPort`, connects to the port once (at most kTryMs)
// and closes at once. The name's lookup cannot be cancelled: a thread still inside it when the look goes
// finishes alone.
class SupportLook {
public:
    static constexpr DWORD kTryMs = 10000;
    // Throws AppError when Winsock cannot be had or no thread can be started.
    SupportLook(const std::string& host, uint16_t port, bool tryPort);
    ~SupportLook();
    SupportLook(const SupportLook&) = delete;
    SupportLook& operator=(const SupportLook&) = delete;

    bool Done() const;
    // Once Done: the name's addresses, and what the look found.
    const std::vector<IpAddress>& Addresses() const;
    SupportReason Reason() const;
    int Code() const; // the system's code, for SupportReason::Other
    // The local port of the look's own connection (host order), known before it connects; 0 before that.
    // Read it after the table of connections: a connection listed there was bound before.
    uint16_t OwnPort() const;

    struct Shared;

private:
    std::shared_ptr<Resolution> name_;
    std::shared_ptr<Shared> shared_;
};

// The open channel, as the window shows it. Made when the server is launched, with the process it gave
// (null when the shell gave none: the server is then taken to run, and any owner of a connection counts).
class ChannelMonitor {
public:
    ChannelMonitor(std::string host, uint16_t port, HANDLE server, uint64_t nowMs);
    ChannelMonitor(const ChannelMonitor&) = delete;
    ChannelMonitor& operator=(const ChannelMonitor&) = delete;
    // One look, once a second while the channel is open. Throws AppError when a library or a thread
    // cannot be had.
    ChannelState Look(uint64_t nowMs);
    SupportReason Reason() const { return reason_; }
    int ReasonCode() const { return reasonCode_; }

private:
    // Whether the server's connection is established, from the system's tables (linked_).
    void ReadTables();

    std::string host_;
    uint16_t port_;
    HANDLE server_;
    DWORD serverPid_;
    ChannelWatch watch_;
    std::vector<IpAddress> addresses_;
    std::unique_ptr<SupportLook> look_;
    bool named_ = false;         // the first lookup of the name has been started
    bool lookTriesPort_ = false; // look_ connects to the port, for the reason of a wait that ran out
    uint16_t ownPort_ = 0;       // the local port of the program's own last connection
    static constexpr ULONGLONG kTableEveryMs = 900;
    bool tableRead_ = false;
    ULONGLONG lastTableMs_ = 0; // GetTickCount64 at the last reading of the table
    std::optional<bool> linked_; // what it said; nothing when the tables could not be read
    SupportReason reason_ = SupportReason::Other;
    int reasonCode_ = 0;
};
