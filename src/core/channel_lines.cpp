#include "core/channel_lines.h"

namespace channel_line {
std::string Unreachable(std::string_view reason) {
    return "Support injoignable : " + std::string(reason);
}
} // namespace channel_line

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
