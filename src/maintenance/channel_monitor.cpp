#include "maintenance/channel_monitor.h"

#include <algorithm>

ChannelMonitor::ChannelMonitor(std::string host, uint16_t port, HANDLE server, uint64_t nowMs)
    : host_(std::move(host)), port_(port), server_(server), watch_(nowMs) {}

std::optional<ChannelState> ChannelMonitor::Poll(uint64_t nowMs) {
    const ChannelState state = Follow(nowMs);
    if (state == given_)
        return std::nullopt;
    given_ = state;
    return state;
}

bool ChannelMonitor::TakeProbe() {
    if (!probe_ || !probe_->Done())
        return false;
    if (!probe_->Addresses().empty())
        addresses_ = probe_->Addresses();
    const bool reasonKnown = probeTriesPort_;
    if (reasonKnown) {
        reason_ = probe_->Reason();
        reasonCode_ = probe_->Code();
    }
    ownPort_ = probe_->OwnPort();
    probe_.reset();
    probeTriesPort_ = false;
    return reasonKnown;
}

void ChannelMonitor::ReadTables() {
    const ULONGLONG realMs = GetTickCount64();
    if (tableRead_ && realMs - lastTableMs_ < kTableEveryMs)
        return;
    tableRead_ = true;
    lastTableMs_ = realMs;
    linked_ = false;
    if (addresses_.empty())
        return;
    const std::optional<std::vector<uint16_t>> ports =
        EstablishedConnections(addresses_, port_, server_ ? GetProcessId(server_) : 0);
    if (probe_)
        ownPort_ = probe_->OwnPort(); // after the tables: a connection listed there was bound before
    if (ports)
        linked_ = std::any_of(ports->begin(), ports->end(), [this](uint16_t p) { return p != ownPort_; });
    else
        linked_.reset();
}

ChannelState ChannelMonitor::Follow(uint64_t nowMs) {
    const bool serverRuns = !server_ || WaitForSingleObject(server_, 0) == WAIT_TIMEOUT;
    if (!serverRuns) {
        probe_.reset();
        return watch_.Observe(nowMs, false, false);
    }
    // The name's addresses are looked up once at the start, and again by each probe of the port.
    if (!named_) {
        named_ = true;
        probe_ = std::make_unique<SupportProbe>(host_, port_, false);
    }
    const bool reasonKnown = TakeProbe();
    ReadTables();
    if (!linked_) {
        // The tables cannot be read: the window says what it knows, that the server is trying, never a
        // reason that may be false.
        watch_.CannotTell(nowMs);
        return watch_.State();
    }
    watch_.Observe(nowMs, true, *linked_);
    if (reasonKnown)
        watch_.ReasonFound();
    // One probe at a time: the first lookup of the name may still run when the wait runs out.
    if (!probe_ && watch_.TakeReasonDue(nowMs)) {
        probe_ = std::make_unique<SupportProbe>(host_, port_, true);
        probeTriesPort_ = true;
    }
    return watch_.State();
}
