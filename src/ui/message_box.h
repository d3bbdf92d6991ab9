// The program's own modal message box: French buttons whatever the language of Windows,
// caption and icon by kind, centred on the primary screen, no sound.
#pragma once
#include <windows.h>

#include <string_view>

enum class MsgKind { Error, Information }; // "Erreur" + stop icon, "Information" + "i" icon
enum class MsgButtons { Ok, OkCancel };    // "OK", or "OK" and "Annuler"
enum class MsgAnswer { Ok, Cancel };

// Shows the box modally (owner disabled while it runs) and gives back the answer. "OK" is the default
// button and has the focus; Esc answers "Annuler" when present, else "OK"; the close box and Alt+F4
// answer "Annuler". A WM_QUIT received while the box runs ends it with "Annuler" (and is posted again).
// CR LF in the text breaks its lines. Throws Win32Error "Impossible d'afficher le message : <text>" with
// the system's reason when the box or one of its controls cannot be created; no box is left then.
MsgAnswer ShowMessageBox(HWND owner, MsgKind kind, std::string_view textUtf8, MsgButtons buttons);

// Window caption of a box of this kind, for tests that answer it.
const wchar_t* MessageBoxCaption(MsgKind kind);
