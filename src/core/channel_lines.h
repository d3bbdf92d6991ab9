// Every line the window's channel line can show, in one place, and why a support server is unreachable
// in the shop's words. The README's table of channel lines names the same lines, and a test holds the two
// together.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace channel_line {
inline constexpr char kConnecting[] = "Connexion au support en cours";
inline constexpr char kLinked[] = "Relié au support";
inline constexpr char kServerEnded[] = "winvnc s'est arrêté";
// The channel could not be looked at (a library or a thread refused): said once, and not looked at again.
inline constexpr char kUnknown[] = "Liaison au support : état inconnu";
// "Support injoignable : connexion refusée"
std::string Unreachable(std::string_view reason);

// The fixed lines, for whoever must list them all.
inline constexpr std::array kFixed = {kConnecting, kLinked, kServerEnded, kUnknown};
} // namespace channel_line

// Why the program's own probe of the support server found no way to it.
enum class SupportReason {
    NameUnknown,        // the name server does not know the support server's name
    NameServerSilent,   // the name server did not answer, or failed
    Refused,            // the support server's computer refuses the connection: nothing listens there
    NoAnswer,           // nothing answered in time: a firewall may be dropping the connection
    NetworkUnreachable, // no route to that address from here
    Answers,            // the support server answers: it is the remote-control server that does not connect
    Other,              // another failure, with the system's code
};

// Every reason, for whoever must list them all.
inline constexpr std::array kSupportReasons = {
    SupportReason::NameUnknown, SupportReason::NameServerSilent,   SupportReason::Refused,
    SupportReason::NoAnswer,    SupportReason::NetworkUnreachable, SupportReason::Answers,
    SupportReason::Other};

// The line's reason, short enough for the window, and its explanation for the tooltip, in French; the
// tooltip names `host` and `port`. `systemText` is the system's reason for SupportReason::Other.
struct SupportReasonText {
    std::string shortText;
    std::string detail;
};
SupportReasonText DescribeSupportReason(SupportReason reason, const std::string& host, int port,
                                        const std::string& systemText = {});
