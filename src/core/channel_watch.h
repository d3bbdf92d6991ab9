// What the window says of an open channel: whether the support staff can come in. It follows what the
// window sees once a second (whether the server it started still runs, and whether that server's own
// connection to the support server is established) and tells when to find out why no connection comes.
#pragma once
#include <cstdint>

enum class ChannelState {
    Connecting,  // no connection yet, or since a drop, for less than kSupportPatienceMs
    Linked,      // the server's connection to the support server is established
    Unreachable, // none for kSupportPatienceMs, and the reason is known
    ServerEnded, // the server ended by itself: nothing will connect any more
};

// How long a channel may go without its connection before the support server counts as unreachable.
inline constexpr uint64_t kSupportPatienceMs = 30000;

class ChannelWatch {
public:
    explicit ChannelWatch(uint64_t launchMs) : since_(launchMs) {}

    // What the window sees at `nowMs`. A server that ended stays ended; a connection that drops starts the wait again.
    ChannelState Observe(uint64_t nowMs, bool serverRuns, bool linked);
    // True once for each wait that has run out with no connection: the caller then finds out why, and
    // hands the reason to ReasonFound.
    bool TakeReasonDue(uint64_t nowMs);
    // The reason of the wait that ran out is known. Ignored when a connection came meanwhile.
    void ReasonFound();
    // Whether the server is connected cannot be known at `nowMs` (the system's tables cannot be read): the
    // channel counts as connecting, and its wait starts again from there.
    void CannotTell(uint64_t nowMs);
    ChannelState State() const { return state_; }

private:
    ChannelState state_ = ChannelState::Connecting;
    uint64_t since_;           // start of the current wait for a connection
    bool reasonAsked_ = false; // TakeReasonDue has answered true for the current wait
};
