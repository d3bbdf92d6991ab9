// The update's downloads and the authenticity check of what they bring, as the update check uses them.
#pragma once
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "update/held_update.h"
#include "win/unique_handle.h"

class HttpClient;

// Creates the file, or empties it, with exclusive access: nothing else may read a half-written download.
// Throws Win32Error "Impossible de créer le fichier "<path>". <system's text>" when it cannot.
UniqueFile CreateTarget(const std::string& path);

// One transfer of `url` into the file at `path`, created first, flushed to the disk when complete, and
// closed on every path, of a body of at most `maxBytes`. Gives the text to show when it failed:
// "Erreur : <status> <reason>" for the client's HTTP error, else a download line of core/update_lines.h
// with its detail;
// a file it created is then deleted. Only TransferAborted (the program is quitting) is thrown on, the
// incomplete file deleted all the same.
[[nodiscard]] Failure Fetch(HttpClient& client, const std::string& url, const std::string& path,
                            uint64_t maxBytes);

// Why the downloaded executable may not be installed ("Mise à jour refusée : ..."), when its signature
// fails the check against the vendor's certificates, or cannot be checked (WinTrust or CryptoAPI
// cannot be loaded: the reason goes with the line). Never throws.
[[nodiscard]] Failure AuthenticityFailure(const HeldUpdate& update, const std::string& pinnedCertPem);

// Why the downloaded executable may not be installed when the server announced `announced`: its
// version resource names another program, or none, or holds another number, or none, or cannot be told
// apart from another, or the announcement is no version number (core/update_file.h), or the file cannot
// be read. Never throws.
[[nodiscard]] Failure VersionFailure(const HeldUpdate& update, const std::string& announced);
