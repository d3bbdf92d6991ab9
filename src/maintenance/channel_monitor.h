// How the window learns whether the support staff can come in: the remote-control server's own
// connection to the support server, seen in the system's tables of TCP connections (win/tcp_table.h),
// and, when none comes, a probe of the program's own at the support server to say why
// (support_probe.h). Nothing here runs while no channel is open: the monitor is made at the server's
// launch and goes with the channel.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channel_lines.h"
#include "core/channel_watch.h"
#include "maintenance/support_probe.h"
#include "win/tcp_table.h"

// The open channel, as the window shows it. Made when the server is launched, with the process it gave
// (null when the shell gave none: the server is then taken to run, and any owner of a connection counts).
class ChannelMonitor {
public:
    ChannelMonitor(std::string host, uint16_t port, HANDLE server, uint64_t nowMs);
    ChannelMonitor(const ChannelMonitor&) = delete;
    ChannelMonitor& operator=(const ChannelMonitor&) = delete;
    // One poll at `nowMs` (the window's clock), once a second while the channel is open: the channel's
    // state when it differs from the one the last poll gave (Connecting before the first), else nothing.
    // Throws AppError when a library or a thread cannot be had.
    std::optional<ChannelState> Poll(uint64_t nowMs);
    ChannelState State() const { return watch_.State(); }
    // Why the support server is unreachable, once State() says so: the probe's finding and the system's
    // code (for SupportReason::Other).
    SupportReason Reason() const { return reason_; }
    int ReasonCode() const { return reasonCode_; }

private:
    ChannelState Follow(uint64_t nowMs);
    // Takes what a finished probe found.
    bool TakeProbe();
    // Whether the server's connection is established, from the system's tables (linked_).
    void ReadTables();

    std::string host_;
    uint16_t port_;
    HANDLE server_;
    ChannelWatch watch_;
    ChannelState given_ = ChannelState::Connecting; // what the last poll gave
    std::vector<IpAddress> addresses_;
    std::unique_ptr<SupportProbe> probe_;
    bool named_ = false;          // the first lookup of the name has been started
    bool probeTriesPort_ = false; // probe_ connects to the port, for the reason of a wait that ran out
    uint16_t ownPort_ = 0;        // the local port of the program's own last connection
    // Reading the tables costs Wine some 25 ms of a core: at most once a second of real time, whatever
    // the window's clock says (the tests' clock runs far faster), a cost bound rather than the channel's
    // time.
    static constexpr ULONGLONG kTableEveryMs = 900;
    bool tableRead_ = false;
    ULONGLONG lastTableMs_ = 0;  // GetTickCount64 at the last reading of the tables
    std::optional<bool> linked_; // what they said; nothing when they could not be read
    SupportReason reason_ = SupportReason::Other;
    int reasonCode_ = 0;
};
