// The update's downloads and the authenticity check of what they bring, as the update check uses them.
#pragma once
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "win/unique_handle.h"

class HttpClient;

// Creates the file, or empties it, with exclusive access: nothing else may read a half-written download.
// Throws Win32Error "Impossible de créer le fichier "<path>". <system's text>" when it cannot.
UniqueFile CreateTarget(const std::string& path);

// One transfer of `url` into the file at `path`, created first and closed on every path, of a body of at
// most `maxBytes`. Gives the text to show when the transfer failed ("Erreur : <status> <reason>"). Only
// the client's HTTP error is a failed transfer; TransferAborted and the rest are thrown on.
[[nodiscard]] Failure Fetch(HttpClient& client, const std::string& url, const std::string& path,
                            uint64_t maxBytes);

// Why the downloaded executable at `path` may not be installed ("Mise à jour refusée : ..."), when its
// signature fails the check against the vendor's certificate. Never throws.
[[nodiscard]] Failure AuthenticityFailure(const std::string& path, const std::string& pinnedCertPem);
