#include "core/channel_watch.h"

ChannelState ChannelWatch::Observe(uint64_t nowMs, bool serverRuns, bool linked) {
    if (state_ == ChannelState::ServerEnded)
        return state_;
    if (!serverRuns) {
        state_ = ChannelState::ServerEnded;
    } else if (linked) {
        state_ = ChannelState::Linked;
        reasonAsked_ = false;
    } else if (state_ == ChannelState::Linked) {
        // Dropped: the server tries again by itself, and is given the same time as at the launch.
        state_ = ChannelState::Connecting;
        since_ = nowMs;
    }
    return state_;
}

bool ChannelWatch::TakeReasonDue(uint64_t nowMs) {
    if (state_ != ChannelState::Connecting || reasonAsked_ || nowMs < since_ ||
        nowMs - since_ < kSupportPatienceMs)
        return false;
    reasonAsked_ = true;
    return true;
}

void ChannelWatch::ReasonFound() {
    if (state_ == ChannelState::Connecting && reasonAsked_)
        state_ = ChannelState::Unreachable;
}

void ChannelWatch::CannotTell(uint64_t nowMs) {
    if (state_ == ChannelState::ServerEnded)
        return;
    state_ = ChannelState::Connecting;
    since_ = nowMs;
    reasonAsked_ = false;
}
