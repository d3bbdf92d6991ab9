#include "core/channel_watch.h"

ChannelState ChannelWatch::Look(uint64_t nowMs, bool serverRuns, bool linked) {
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

SupportReasonText DescribeSupportReason(SupportReason reason, const std::string& host, int port,
                                        const std::string& systemText) {
    const std::string where = host + ", port " + std::to_string(port);
    switch (reason) {
    case SupportReason::NameUnknown:
        return {"nom du serveur inconnu", "Le nom du serveur de support est inconnu : " + where +
                                              ". Vérifiez la connexion à Internet et le serveur de noms."};
    case SupportReason::NameServerSilent:
        return {"serveur de noms sans réponse",
                "Le serveur de noms ne répond pas pour " + where + ". Vérifiez la connexion à Internet."};
    case SupportReason::Refused:
        return {"connexion refusée", "Le serveur de support refuse la connexion : " + where + "."};
    case SupportReason::NoAnswer:
        return {"pas de réponse (pare-feu ?)",
                "Aucune réponse de " + where + " : un pare-feu ferme peut-être ce port."};
    case SupportReason::NetworkUnreachable:
        return {"réseau inaccessible", "Aucun chemin vers " + where + " depuis ce poste."};
    case SupportReason::Answers:
        return {"winvnc ne s'y connecte pas",
                "Le serveur de support répond (" + where + "), mais winvnc ne s'y connecte pas."};
    case SupportReason::Other:
        break;
    }
    return {"erreur réseau", systemText + " (" + where + ")"};
}
