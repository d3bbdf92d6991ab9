// Every line an update check (F6) can leave in the window's message line, in one place. The short line
// says what happened in words a shop can repeat on the phone; the whole account (paths, versions, the
// system's reason) goes with it as the failure's detail, in the line's tooltip. The README's table of
// update lines gives each one's cause and remedy, and a test holds the two together.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace update_line {
// The check's progress and its ends.
inline constexpr char kChecking[] = "Vérification version Maintenance";
inline constexpr char kUpToDate[] = "Version à jour";
inline constexpr char kDownloading[] = "Nouvelle version chargement en cours";
inline constexpr char kVersionNotRecorded[] = "Mise à jour installée : version non enregistrée";
inline constexpr char kUnexpected[] = "Mise à jour impossible : erreur inattendue";
// The version file came, but announces nothing: no VERSION key in a [GLOBAL] section (a web page that a
// site serves in its place), or it cannot be read back.
inline constexpr char kVersionFileUnreadable[] = "Mise à jour impossible : fichier de version illisible";

// What the server announced, and what the file's version resource says.
inline constexpr char kNotANumber[] = "Mise à jour refusée : version annoncée invalide";
inline constexpr char kNoneInFile[] = "Mise à jour refusée : fichier sans version";
inline constexpr char kOtherProgram[] = "Mise à jour refusée : fichier d'un autre programme";
inline constexpr char kNoIdentity[] = "Mise à jour refusée : fichier sans identité";
inline constexpr char kAmbiguous[] = "Mise à jour refusée : version du fichier ambiguë";

// The signature.
inline constexpr char kNotSigned[] = "Mise à jour refusée : fichier non signé";
inline constexpr char kOtherPublisher[] = "Mise à jour refusée : signée par un autre éditeur";
inline constexpr char kBadSignature[] = "Mise à jour refusée : signature invalide";
inline constexpr char kSignatureUncheckable[] = "Mise à jour refusée : signature non vérifiable";
inline constexpr char kUnreadable[] = "Mise à jour refusée : fichier illisible";

// A download that fails on this computer rather than on the network.
inline constexpr char kNotCreated[] = "Mise à jour impossible : fichier non créé";
inline constexpr char kNotWritten[] = "Mise à jour impossible : fichier non écrit";
inline constexpr char kDiskFull[] = "Mise à jour impossible : disque plein";
inline constexpr char kNotStarted[] = "Mise à jour impossible : transfert non démarré";

// Holding the downloaded file, and putting it in place of the running program.
inline constexpr char kNotHeld[] = "Mise à jour impossible : fichier téléchargé bloqué";
inline constexpr char kInterrupted[] = "Mise à jour interrompue : le programme se ferme";
inline constexpr char kOldCopyStays[] = "Mise à jour impossible : ancienne copie bloquée";
inline constexpr char kProgramStays[] = "Mise à jour impossible : programme non renommé";
inline constexpr char kNewVersionOut[] = "Mise à jour impossible : version non installée";
inline constexpr char kProgramRenamed[] = "Mise à jour impossible : programme à renommer";

// The box shown once an update is installed, after which the program ends: the one end told in a box
// rather than in the message line.
inline constexpr char kInstalledBox[] = "Maintenance mise a jour veuillez la relancer";

// A transfer the server or the network ended: "Erreur : 404 Not Found", the status and its reason as the
// server gave them, or as the client names its own failures (update/http_client.cpp).
inline std::string HttpError(int status, std::string_view reason) {
    return "Erreur : " + std::to_string(status) + " " + std::string(reason);
}

// The file's version is not the one announced: "Mise à jour refusée : reçue 2.0, annoncée 2.1".
// The two versions come first, so that the line holds them whole: the shop reads them out to the support
// staff.
inline std::string VersionMismatch(std::string_view inFile, std::string_view announced) {
    return "Mise à jour refusée : reçue " + std::string(inFile) + ", annoncée " + std::string(announced);
}

// The announced version is below the lowest one this build installs (TELEMAINT_MIN_UPDATE_VERSION):
// "Mise à jour refusée : version plus ancienne que 2.3". The floor is the build's own text.
inline std::string BelowFloor(std::string_view floor) {
    return "Mise à jour refusée : version plus ancienne que " + std::string(floor);
}

// The fixed lines of the message line, for whoever must list them all (kInstalledBox is not one).
inline constexpr std::array kFixed = {
    kChecking,           kUpToDate,       kDownloading,
    kVersionNotRecorded, kUnexpected,     kVersionFileUnreadable,
    kNotANumber,         kNoneInFile,     kOtherProgram,
    kNoIdentity,         kAmbiguous,      kNotSigned,
    kOtherPublisher,     kBadSignature,   kSignatureUncheckable,
    kUnreadable,         kNotCreated,     kNotWritten,
    kDiskFull,           kNotStarted,     kNotHeld,
    kInterrupted,        kOldCopyStays,   kProgramStays,
    kNewVersionOut,      kProgramRenamed,
};
} // namespace update_line

// The reasons in an "Erreur : <status> <reason>" line that the program gives itself, when the server gave
// none: a reply that cannot be read, a network that fails, a wait that runs out.
namespace http_reason {
// The reply's parser's (core/http_protocol.cpp).
inline constexpr char kNoReply[] = "Connexion fermée sans réponse";
inline constexpr char kTruncated[] = "Réponse interrompue avant la fin";
inline constexpr char kHeadTooLong[] = "En-têtes de réponse trop longs";
inline constexpr char kBadStatusLine[] = "Ligne d'état de la réponse invalide";
inline constexpr char kBadHeader[] = "En-tête de réponse invalide";
inline constexpr char kBadLength[] = "Longueur de réponse invalide";
inline constexpr char kFoldedHeader[] = "En-tête de réponse sur plusieurs lignes";
inline constexpr char kTransferEncoding[] = "Codage de transfert non pris en charge";
inline constexpr char kBareCr[] = "Retour chariot isolé dans la réponse";
inline constexpr char kNulByte[] = "Caractère nul dans la réponse";
inline constexpr char kTwoLocations[] = "Redirection vers deux adresses";
// The client's own (update/http_client.cpp).
inline constexpr char kResolveTimeout[] = "Délai de résolution du nom dépassé";
// Kept in English, as the line has always read.
inline constexpr char kUnresolved[] = "can't resolve hostname to IP address";
inline constexpr char kConnectTimeout[] = "Délai de connexion au serveur dépassé";
inline constexpr char kRefused[] = "Connexion refusée par le serveur";
inline constexpr char kNoConnection[] = "Connexion au serveur impossible";
inline constexpr char kSendBroken[] = "Envoi de la demande interrompu";
inline constexpr char kServerTimeout[] = "Délai d'attente du serveur dépassé";
inline constexpr char kReceiveBroken[] = "Connexion interrompue par le serveur";
inline constexpr char kReplyTimeout[] = "Délai d'attente de la réponse dépassé";
inline constexpr char kTooSlow[] = "Transfert trop lent";
inline constexpr char kCheckTimeout[] = "Délai de la mise à jour dépassé";
inline constexpr char kWaitFailed[] = "Attente du transfert impossible";
inline constexpr char kBusy[] = "Un transfert est déjà en cours";
inline constexpr char kTooManyRedirects[] = "Trop de redirections";
inline constexpr char kBadAddress[] = "Adresse invalide";
inline constexpr char kNoNetwork[] = "Réseau indisponible";
inline constexpr char kTooLong[] = "Réponse trop longue";
// "Protocole non pris en charge : https"
inline std::string UnsupportedScheme(std::string_view scheme) {
    return "Protocole non pris en charge : " + std::string(scheme);
}

// The fixed reasons, for whoever must list them all.
inline constexpr std::array kAll = {
    kNoReply,        kTruncated,        kHeadTooLong,  kBadStatusLine, kBadHeader,     kBadLength,
    kFoldedHeader,   kTransferEncoding, kBareCr,       kNulByte,       kTwoLocations,  kResolveTimeout,
    kConnectTimeout, kRefused,          kNoConnection, kSendBroken,    kServerTimeout, kReceiveBroken,
    kReplyTimeout,   kTooSlow,          kCheckTimeout, kWaitFailed,    kBusy,          kTooManyRedirects,
    kBadAddress,     kNoNetwork,        kTooLong,      kUnresolved,
};
} // namespace http_reason
